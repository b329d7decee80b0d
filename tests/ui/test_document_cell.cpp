// A row of the document list as its delegate paints it, over a real store.
#include "browse/browse_fixture.h"

#include "browse/document_list_model.h"
#include "ui/list/document_cell_delegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

namespace {

// Paints single rows into images in memory, so the checks read pixels and need no window or list
// view.
class DocumentCellTest : public BrowseTest {
protected:
    /// The row of `document` painted `width` pixels wide on white.
    static QImage paintedRow(DocumentSchema* document, int width)
    {
        // The variant has to hold exactly a ManagedObject pointer: QVariant keeps the static type
        // it was given, so a DocumentSchema pointer would be stored as another type.
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), QVariant::fromValue(static_cast<ManagedObject*>(document)),
            ZRDocumentListModel::DocumentRole);
        ZRDocumentCellDelegate delegate([] { return QString(); });
        // The image has the row's full height, and the white fill counts as blank in the ink test
        // below.
        QImage image(width, ZRDocumentCellDelegate::kRowHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.font = QApplication::font();
        option.palette = QApplication::palette();
        option.state = QStyle::State_Enabled;
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0, 0));
        return image;
    }
    /// Whether the contact line's band of `image` has ink in column `x`.
    static bool inkInContactLine(const QImage& image, int x)
    {
        // Grey runs from 0 for black to 255 for white. Faint smoothing at the edge of a glyph
        // stays at 160 or above and counts as blank.
        for (int y = ZRDocumentCellLayout::kProviderY;
             y < ZRDocumentCellLayout::kProviderY + ZRDocumentCellLayout::kProviderHeight; ++y)
            if (qGray(image.pixel(x, y)) < 160)
                return true;
        return false;
    }
};

TEST_F(DocumentCellTest, TheContactLineEndsBeforeTheAmountAtItsRight)
{
    // The amount alone on the line says where it starts.
    DocumentSchema* alone = document(QStringLiteral("alone"));
    alone->setGross(*Decimal::fromString(QStringLiteral("-3597.89")));
    DocumentSchema* named = document(QStringLiteral("named"));
    named->setGross(*Decimal::fromString(QStringLiteral("-3597.89")));
    named->setContact(record<ContactSchema>(
        QStringLiteral("c"), QStringLiteral("Regional Water, Gas and Electricity Supply Company of the Upper Valley"))
                          ->uid());
    save();
    // The three widths give the contact's long name different amounts of room, so it has to be cut
    // at a different place each time.
    for (const int width : { 290, 424, 700 }) {
        SCOPED_TRACE(width);
        const QImage amountOnly = paintedRow(alone, width);
        // Scans from the left edge of the contact line to the first column with ink. This document
        // has no contact, so that column is where the amount begins. At a width of 290 it must lie
        // beyond 145.
        int amountLeft = ZRDocumentCellLayout::kProviderX;
        while (amountLeft < width && !inkInContactLine(amountOnly, amountLeft))
            ++amountLeft;
        ASSERT_GT(amountLeft, width / 2) << "the amount stands at the right";

        const QImage row = paintedRow(named, width);
        EXPECT_TRUE(inkInContactLine(row, ZRDocumentCellLayout::kProviderX + 4)) << "the contact is drawn";
        for (int x = amountLeft - 4; x < amountLeft; ++x)
            EXPECT_FALSE(inkInContactLine(row, x)) << "a gap before the amount at " << x;
        // The comparison covers the row from its top to the end of the contact line. Equal pixels
        // mean that the contact's name neither moves the amount nor runs under it.
        for (int x = amountLeft; x < width; ++x)
            for (int y = 0; y < ZRDocumentCellLayout::kProviderY + ZRDocumentCellLayout::kProviderHeight; ++y)
                ASSERT_EQ(row.pixel(x, y), amountOnly.pixel(x, y)) << "the amount as drawn alone, at " << x;
    }
}

} // namespace
