/*
 * Exercises the toolkit's text views, image views and tinted button in real widgets and checks
 * what a user would notice: where the focus goes, what the text reads, and which colours are
 * painted. The focus tests place a view between or before plain line edits and send it keys, after
 * the window has been made active. The colour tests start from one black square on a transparent
 * ground, so another colour in the grabbed picture shows that the widget recoloured it.
 */
#include <gtest/gtest.h>

#include "analysis/value_transformers.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/drawing.h"
#include "ui/toolkit/image_view.h"
#include "ui/toolkit/text_field.h"
#include "widget_test_helpers.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace {

TEST(ZRTextViews, TextViewMovesFocusWithTab)
{
    // The view sits between two line edits so that both Tab and Shift+Tab have a neighbour to land
    // on.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* view = new ZRTextView;
    auto* after = new QLineEdit;
    layout->addWidget(before);
    layout->addWidget(view);
    layout->addWidget(after);
    // The tag is an ordinary property, set by name and read back through its getter.
    view->setProperty("tag", 7);
    EXPECT_EQ(view->tag(), 7);
    // A widget reports focus only while its window is active, so the focus checks below depend on
    // this.
    ASSERT_TRUE(showActive(&window));

    view->setFocus();
    // Text is typed before the Tab keys, so a tab character inserted by mistake would show up in
    // the final comparison.
    QTest::keyClicks(view, QStringLiteral("ab"));
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    view->setFocus();
    // Qt reports Shift+Tab as a key of its own, Backtab.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
    EXPECT_EQ(view->toPlainText(), QStringLiteral("ab")) << "no tab was typed";
    EXPECT_EQ(view->document()->documentMargin(), 0);
    EXPECT_EQ(view->viewport()->geometry().top() - view->contentsRect().top(), 4) << "2, and 2 more above";
}

// The first function reads typed text into a value, the second turns a value back into text. Both
// hold a copy of the context, so they keep working after this function returns. The fixed date
// supplies what the user leaves out: "3.4." has no year, takes 2026 and is shown as 03.04.26.
ZRTextFieldTransformer shortDates()
{
    ZRValueContext context;
    context.locale = QLocale(QStringLiteral("de_DE"));
    context.now = QDateTime(QDate(2026, 6, 15), QTime(10, 30));
    return { [context](const QString& text) { return ZRShortDateTransformer(context).reverseTransformedValue(text); },
        [context](
            const QVariant& value) { return ZRShortDateTransformer(context).transformedValue(value).toString(); } };
}

// One field has a transformer and the other has none, so the same focus change shows both
// behaviours. Return adds a line in the field without a transformer, and leaving it keeps its text
// as typed.
TEST(ZRTextViews, EditorFieldAddsLinesAndNormalises)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* notes = new ZRTextEditorField;
    auto* date = new ZRTextEditorField;
    auto* other = new QLineEdit;
    layout->addWidget(notes);
    layout->addWidget(date);
    layout->addWidget(other);
    date->setTransformer(shortDates());
    QStringList events;
    QObject::connect(date, &ZRTextEditorField::textFieldWillBecomeFirstResponder, [&] { events << "willBecome"; });
    QObject::connect(date, &ZRTextEditorField::textFieldDidBecomeFirstResponder, [&] { events << "didBecome"; });
    // The text is recorded at the moment of the signal. "willResign:03.04.26" in the expected list
    // therefore proves that the date is rewritten before listeners hear that the field is about to
    // lose focus.
    QObject::connect(date, &ZRTextEditorField::textFieldWillResignFirstResponder,
        [&](ZRTextEditorField* field) { events << "willResign:" + field->toPlainText(); });
    QObject::connect(date, &ZRTextEditorField::textFieldDidResignFirstResponder, [&] { events << "didResign"; });
    ASSERT_TRUE(showActive(&window));

    notes->doBecomeFirstResponder();
    QTest::keyClicks(notes, QStringLiteral("first"));
    QTest::keyClick(notes, Qt::Key_Return);
    QTest::keyClicks(notes, QStringLiteral("second"));
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("first\nsecond")) << "Return adds a line";
    EXPECT_TRUE(notes->hasFocus());
    QTest::keyClick(notes, Qt::Key_Tab);
    EXPECT_TRUE(date->hasFocus()) << "Tab moves on";
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("first\nsecond")) << "no transformer: kept as typed";

    QTest::keyClicks(date, QStringLiteral("3.4."));
    other->setFocus();
    EXPECT_EQ(date->toPlainText(), QStringLiteral("03.04.26")) << "shown in full on leaving";
    EXPECT_EQ(events, QStringList({ "willBecome", "didBecome", "willResign:03.04.26", "didResign" }));
}

// Draws a black square of 12 by 12 pixels with a transparent border 2 pixels wide. The pixel at
// (8, 8) lies inside the square.
QImage blackSquare()
{
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so the border has to be cleared explicitly.
    icon.fill(Qt::transparent);
    // The temporary painter is destroyed at the end of this statement, which finishes the drawing
    // before the image is returned.
    QPainter(&icon).fillRect(2, 2, 12, 12, Qt::black);
    return icon;
}

TEST(ZRTextViews, ImageViewIsWhiteOnASelectedRow)
{
    QListWidget list;
    list.addItems({ "A", "B" });
    list.resize(200, 100);
    auto* inRow = new ZRImageView;
    // The name is the key under which recoloured variants are counted further down.
    inRow->setImage(blackSquare(), QStringLiteral("test-square"));
    inRow->resize(16, 16);
    // The list takes ownership of the view and places it inside the row, where the view can find
    // the list as its parent.
    list.setItemWidget(list.item(0), inRow);
    ZRImageView alone;
    alone.setImage(blackSquare());
    alone.resize(16, 16);
    EXPECT_FALSE(inRow->acceptDrops());
    EXPECT_EQ(inRow->tableRowView(), &list);
    EXPECT_EQ(alone.tableRowView(), nullptr);

    const auto centre = [](ZRImageView& view) { return view.grab().toImage().pixelColor(8, 8); };
    struct Case {
        ZRImageView* view;
        ZRBackgroundStyle style;
        bool dropTarget;
        QColor expected;
    };
    // The cases reuse two views, so both the style and the drop state are set every time;
    // otherwise the state of the row before would carry over. Inside a row, either emphasis or
    // being the drop target turns the icon white.
    const Case cases[] = {
        { inRow, ZRBackgroundStyle::Normal, false, Qt::black },
        { inRow, ZRBackgroundStyle::Emphasized, false, Qt::white },
        { inRow, ZRBackgroundStyle::Normal, true, Qt::white },
        { &alone, ZRBackgroundStyle::Emphasized, false, Qt::black }, // outside a row: the image itself
    };
    for (const Case& c : cases) {
        c.view->setBackgroundStyle(c.style);
        c.view->setDropTarget(c.dropTarget);
        EXPECT_EQ(centre(*c.view), c.expected) << int(c.style) << c.dropTarget;
    }
    // Two of the cases painted this image white, yet one variant is stored, so the second reused
    // the first.
    EXPECT_EQ(WTColorImageCache::sharedCache().variantCount(QStringLiteral("test-square")), 1);

    // A delegate draws the icons of a list the same way: white only on the selected row.
    QListWidget icons;
    // A view does not take ownership of its delegate, so the delegate gets the list as its parent.
    icons.setItemDelegate(new ZRImageItemDelegate(&icons));
    icons.setIconSize(QSize(16, 16));
    for (const char* name : { "one", "two" })
        icons.addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(blackSquare())), QString::fromLatin1(name)));
    icons.resize(200, 100);
    icons.setCurrentRow(1);
    ASSERT_TRUE(showActive(&icons));
    const QImage shot = icons.viewport()->grab().toImage();
    // The first pixel along the row's middle that differs from the row's background is the icon's.
    const auto iconColor = [&](int row) {
        const QRect item = icons.visualItemRect(icons.item(row));
        const QColor background = shot.pixelColor(item.left() + 1, item.center().y());
        for (int x = item.left() + 1; x < item.left() + 40; ++x) {
            if (const QColor color = shot.pixelColor(x, item.center().y()); color != background)
                return color;
        }
        return QColor();
    };
    EXPECT_EQ(iconColor(0), QColor(Qt::black));
    EXPECT_EQ(iconColor(1), QColor(Qt::white));
}

TEST(ZRTextViews, ConfirmButtonIsTinted)
{
    ZRConfirmTintButton button(QStringLiteral("OK"));
    QPalette palette = button.palette();
    // An unusual highlight colour makes it unlikely that a match comes from other parts of the
    // button.
    palette.setColor(QPalette::Highlight, QColor(200, 0, 100));
    button.setPalette(palette);
    button.setIcon(QIcon(QPixmap::fromImage(blackSquare())));
    button.setIconSize(QSize(16, 16));
    button.resize(120, 40);
    EXPECT_EQ(button.tintColor(), QColor(200, 0, 100));
    const QImage shot = button.grab().toImage();
    // Only exact matches are counted, so blended pixels at the edges of letters fall in neither
    // group. The icon alone gives 12 * 12 = 144 tinted pixels; the label may add more, hence a
    // lower bound.
    int tinted = 0;
    int black = 0;
    for (int x = 0; x < shot.width(); ++x) {
        for (int y = 0; y < shot.height(); ++y) {
            tinted += shot.pixelColor(x, y) == QColor(200, 0, 100);
            black += shot.pixelColor(x, y) == QColor(Qt::black);
        }
    }
    EXPECT_GE(tinted, 12 * 12) << "the icon's shape in the tint";
    EXPECT_EQ(black, 0) << "nothing of the icon's own colour or black text";
}

} // namespace
