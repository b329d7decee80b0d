/*
 * Paints a document row in layers: the style draws the background and selection, then the texts
 * and the status column go on top. paint() takes the document from the index, has its facts turned
 * into a layout, and draws what that layout marks as shown. The status symbols are vector shapes
 * rendered into transparent images by statusImage(), which needs no delegate instance. No row
 * state is kept between calls; the node uid is asked for anew at each paint.
 */
#include "ui/list/document_cell_delegate.h"

#include "browse/document_list_model.h"
#include "browse/linked_titles.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "ui/toolkit/image_view.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kImageSize = 12;
constexpr int kImageX = 9;

// Grey is the fallback, and plain "ListUnpaid" relies on it; unknown names are turned away by
// statusImage() before they get here.
QColor statusColor(const QString& name)
{
    if (name == QLatin1String("ListStar"))
        return QColor(0xf2, 0xb0, 0x1e);
    if (name == QLatin1String("ListUnconfirmed"))
        return QColor(0x2f, 0x7d, 0xe1);
    if (name == QLatin1String("ListDuplicate"))
        return QColor(0x8e, 0x4e, 0xc6);
    if (name == QLatin1String("ListUnpaidOrange"))
        return QColor(0xf0, 0x8a, 0x24);
    if (name == QLatin1String("ListUnpaidRed"))
        return QColor(0xd9, 0x30, 0x25);
    return QColor(0x8a, 0x8a, 0x8a);
}

} // namespace

ZRDocumentCellDelegate::ZRDocumentCellDelegate(std::function<QString()> nodeUid, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_nodeUid(std::move(nodeUid))
{
}

QImage ZRDocumentCellDelegate::statusImage(const QString& name, int size)
{
    // Without this check an unknown name would reach the last branch below and be drawn as an
    // unpaid coin.
    static const QStringList known { "ListStar", "ListUnconfirmed", "ListDuplicate", "ListUnpaid", "ListUnpaidOrange",
        "ListUnpaidRed" };
    if (!known.contains(name))
        return QImage();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = statusColor(name);
    // Inset by half a pixel on each side: at size 24 the box runs from 0.5 to 23.5, so it is 23
    // wide with its center at 12.
    const QRectF box(0.5, 0.5, size - 1.0, size - 1.0);
    if (name == QLatin1String("ListStar")) {
        QPainterPath star;
        const QPointF c = box.center();
        // Ten corners, 36 degrees apart, alternate between the outer and the inner radius; at size
        // 24 these are 11.5 and 5.06. The start at -90 degrees points up, since y grows downward.
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2 ? 0.22 : 0.5) * box.width();
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        p.fillPath(star, color);
    } else if (name == QLatin1String("ListUnconfirmed")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
    } else if (name == QLatin1String("ListDuplicate")) {
        p.setPen(QPen(color, 1.5));
        p.setBrush(Qt::NoBrush);
        // Two overlapping circles, the outlined one behind. Each is 62% of the box wide and the
        // second starts at 38%, so together they span exactly the full width.
        p.drawEllipse(QRectF(box.left(), box.top() + 2, box.width() * 0.62, box.height() * 0.62));
        p.setBrush(color);
        p.drawEllipse(QRectF(box.left() + box.width() * 0.38, box.top() + 1, box.width() * 0.62, box.height() * 0.62));
    } else {
        // Unpaid: a coin with a clear bar across, for the amount still due.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        // Clear mode erases to transparency instead of painting, so the row's background shows
        // through the bar. At size 24 the bar is 11.5 wide and 3.68 high.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        const double bar = box.height() * 0.16;
        p.drawRect(QRectF(box.left() + box.width() * 0.25, box.center().y() - bar / 2, box.width() * 0.5, bar));
    }
    return image;
}

QSize ZRDocumentCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The style decides the width alone; the height is fixed because the texts and images sit at
    // fixed offsets in the row.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

void ZRDocumentCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The text is emptied so that the style paints the row without it; the delegate places its own
    // texts below.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    auto* document
        = dynamic_cast<DocumentSchema*>(index.data(ZRDocumentListModel::DocumentRole).value<ManagedObject*>());
    // A row without a document keeps just the background drawn above.
    if (!document)
        return;
    const ZRDocumentCellLayout layout = zrDocumentCellLayout(zrDocumentCellFacts(*document, m_nodeUid()));
    const bool selected = option.state & QStyle::State_Selected;
    // In an inactive window the selection has other colors, so the text color must come from the
    // same group to stay readable on it.
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? text : option.palette.color(group, QPalette::PlaceholderText);

    painter->save();
    // From here on the coordinates are relative to the row's top left corner, until restore() at
    // the end. An early return in between would leave the painter shifted for the next row.
    painter->translate(option.rect.topLeft());
    const int width = option.rect.width();

    const ZRValueContext values = zrValueContext(document->context());
    const ZRDocumentMoney money = documentMoney(*document);
    QString amount = money.isDefaultCurrency() ? money.grossString(values).value_or(QString())
                                               : money.grossWithCurrencyString(values).value_or(QString());
    const QFont amountFont = option.font;

    // Contact line, and below it the date and title. The contact ends before the amount at the
    // right of its line, so a long name never runs under it.
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(text);
    int providerWidth = layout.providerWidth(width);
    // In a row 300 wide with an amount 60 wide, the contact must end at 300 - 8 - 60 - 6 = 226,
    // less its own start. In a very narrow row this turns negative, hence the limit to 0 below.
    if (!amount.isEmpty())
        providerWidth = std::min(providerWidth,
            width - 8 - QFontMetrics(amountFont).horizontalAdvance(amount) - 6 - ZRDocumentCellLayout::kProviderX);
    const QRect provider(ZRDocumentCellLayout::kProviderX, ZRDocumentCellLayout::kProviderY, std::max(0, providerWidth),
        ZRDocumentCellLayout::kProviderHeight);
    QString contact = zrListContactTitle(*document);
    if (contact.isEmpty())
        contact = document->title();
    painter->drawText(provider, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(bold).elidedText(contact, Qt::ElideRight, provider.width()));

    QFont small = option.font;
    small.setPointSizeF(small.pointSizeF() * 0.9);
    painter->setFont(small);
    painter->setPen(secondary);
    const QRect detail(ZRDocumentCellLayout::kProviderX, ZRDocumentCellLayout::kProviderY + 18,
        width - ZRDocumentCellLayout::kProviderX - 8, 15);
    const int amountWidth = QFontMetrics(small).horizontalAdvance(amount) + 4;
    QStringList second;
    if (const auto date = dateString(*document, values))
        second.append(*date);
    // Without a contact the title already stands in the line above, so it is not repeated here.
    if (!document->title().isEmpty() && document->title() != contact)
        second.append(document->title());
    painter->drawText(detail.adjusted(0, 0, -amountWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(small).elidedText(
            second.join(QStringLiteral(" · ")), Qt::ElideRight, detail.width() - amountWidth));
    painter->setFont(amountFont);
    // The green of a credit gives way to the highlight color in a selected row.
    painter->setPen(money.isCredit() && !selected ? QColor(0x4f, 0x9a, 0x1e) : text);
    // The amount is drawn in a larger font than the one amountWidth was measured with; the extra
    // 120 gives it room. Being right-aligned, it still ends 8 pixels before the row's edge.
    painter->drawText(QRect(width - 8 - amountWidth - 120, ZRDocumentCellLayout::kProviderY, amountWidth + 120,
                          ZRDocumentCellLayout::kProviderHeight),
        Qt::AlignRight | Qt::AlignVCenter, amount);

    // The status column.
    auto draw = [&](const QString& name, int y) {
        // `y` is the image's center: 24 gives a square from 18 to 30. The image is rendered at 24
        // pixels for a 12 pixel square, which keeps it sharp on high-density screens.
        zrDrawRowImage(*painter, QRectF(kImageX, y - kImageSize / 2.0, kImageSize, kImageSize),
            statusImage(name, kImageSize * 2), name, selected);
    };
    if (layout.starShown)
        draw(QStringLiteral("ListStar"), layout.starY);
    if (layout.statusShown)
        draw(layout.statusImage, layout.statusY);
    if (layout.unpaidShown)
        draw(layout.unpaidImage, layout.unpaidY);
    // The number is centered in the 28 pixels left of the texts, and is drawn for 0 as well, since
    // the test asks whether a value is present.
    if (layout.dueDays) {
        QFont tiny = option.font;
        tiny.setPointSizeF(tiny.pointSizeF() * 0.75);
        painter->setFont(tiny);
        painter->setPen(secondary);
        painter->drawText(QRect(0, 8, 28, 14), Qt::AlignHCenter | Qt::AlignVCenter, QString::number(*layout.dueDays));
    }
    painter->restore();
}
