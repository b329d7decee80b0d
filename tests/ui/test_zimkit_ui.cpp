/*
 * Tests four small helpers of the toolkit: images flattened onto a colour and encoded as PNG, dark
 * mode read from a palette, a walk over subviews that survives deletions, and an alert run as a
 * modal sheet. The image tests compare pixels, also after decoding the PNG again. The alert blocks
 * while it runs, so its box is inspected and answered from a watcher set up beforehand.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/alert.h"
#include "ui/toolkit/appearance.h"
#include "ui/toolkit/image.h"
#include "ui/toolkit/subviews.h"
#include "widget_test_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

TEST(ZimImage, DrawnOnAColourAndWrittenAsPng)
{
    QImage image(4, 2, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is cleared before one pixel is set.
    image.fill(Qt::transparent);
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    const QImage onWhite = imageOnColor(image, Qt::white);
    EXPECT_EQ(onWhite.size(), image.size());
    EXPECT_FALSE(onWhite.hasAlphaChannel());
    EXPECT_EQ(onWhite.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(onWhite.pixelColor(3, 1), QColor(Qt::white)) << "transparent parts show the colour";
    // A null image stays null and does not become a block of the colour; likewise its PNG data
    // below is empty.
    EXPECT_TRUE(imageOnColor(QImage(), Qt::white).isNull());

    const QByteArray png = dataForPNG(onWhite);
    // These are the eight signature bytes that every PNG starts with.
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(QImage::fromData(png, "PNG").pixelColor(3, 1), QColor(Qt::white));
    EXPECT_TRUE(dataForPNG(QImage()).isEmpty());
}

TEST(ZimAppearance, DarkFollowsTheEffectivePalette)
{
    EXPECT_FALSE(isDarkMode(nullptr));
    QWidget parent;
    // The child gets no palette of its own, so the answer for it has to come from the palette it
    // inherits.
    auto* child = new QLabel(&parent);
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QPalette dark;
    // Dark means a window colour of 30 below a text colour of 230; the light palette has them the
    // other way round.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    parent.setPalette(light);
    EXPECT_FALSE(isDarkMode(child));
    parent.setPalette(dark);
    EXPECT_TRUE(isDarkMode(child)) << "a child draws with its parent's palette";
    EXPECT_TRUE(isDarkMode(&parent));
}

TEST(ZimSubviews, EverySubviewOnceAndARemovedOneSkipped)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new QWidget;
    layout->addWidget(panel);
    auto* inner = new QVBoxLayout(panel);
    auto* download = new QPushButton(QStringLiteral("Download All"));
    download->setObjectName(QStringLiteral("doDownloadAllItems"));
    inner->addWidget(download);
    auto* label = new QLabel(download);
    label->setObjectName(QStringLiteral("insideTheButton"));
    inner->addWidget(new QLabel(QStringLiteral("kept")));

    QStringList seen;
    visitSubviewsAndPerformBlock(&window, [&](QWidget* view) {
        seen.append(view->metaObject()->className());
        // Deleting the button also deletes its child label, so the walk must not touch either of
        // them again and still has to reach the label after the button.
        if (view->objectName() == QLatin1String("doDownloadAllItems"))
            delete view;
    });
    // The window itself is not in the list: the single QWidget is the panel, visited before its
    // children.
    EXPECT_EQ(
        seen, (QStringList { QStringLiteral("QWidget"), QStringLiteral("QPushButton"), QStringLiteral("QLabel") }))
        << "the removed button's label is not visited";
    EXPECT_EQ(window.findChild<QPushButton*>(), nullptr);
}

TEST(ZRAlert, AnswersTheButtonThatClosedIt)
{
    QWidget window;
    ASSERT_TRUE(showActive(&window));
    struct Case {
        bool hasCancel;
        bool pressCancel;
        int answer;
    };
    // Cancel is the second button where it exists. Pressing it without having it is no case, as
    // the box then has one button and value(1) would be null.
    const Case cases[] = {
        { true, false, ZRAlert::firstButtonReturn },
        { true, true, ZRAlert::secondButtonReturn },
        { false, false, ZRAlert::firstButtonReturn },
    };
    for (const Case& c : cases) {
        const auto alert = ZRAlert::alertWithTitle(QStringLiteral("VAT-Tax"), QStringLiteral("Open?"), c.hasCancel);
        int buttons = 0;
        const auto watch = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
            buttons = int(box->buttons().size());
            EXPECT_EQ(box->text(), QStringLiteral("VAT-Tax"));
            EXPECT_EQ(box->informativeText(), QStringLiteral("Open?"));
            return c.pressCancel ? box->buttons().value(1) : box->buttons().value(0);
        });
        // Returns only after the watcher has closed the box, so the button count is filled in by
        // the next line.
        EXPECT_EQ(alert->runModalSheetForWindow(&window), c.answer);
        EXPECT_EQ(buttons, c.hasCancel ? 2 : 1);
    }
}

} // namespace
