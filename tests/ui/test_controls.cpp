/*
 * Puts the toolkit's buttons, text fields, labels and menus into real windows, sends them mouse
 * and key events, and checks focus, text, signals and menu positions. The menu button tests go
 * through pressAndWatch(), which arranges the answer to a popup before pressing, since what
 * happens while a menu is open can be seen only from inside it. The text field test uses
 * FieldWindow, which logs the focus signals as one ordered list. Tests that depend on focus or
 * clicks first wait for an active window. The translation and link tests need no window at all.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/menu.h"
#include "ui/toolkit/open_url.h"
#include "ui/toolkit/text_field.h"
#include "widget_test_helpers.h"
#include "zimkit/string.h"

#include <QVBoxLayout>

#include <stdexcept>

namespace {

TEST(ZRControls, ButtonsTakePartInKeyboardNavigation)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    auto* button = new ZRButton(QStringLiteral("Button"));
    auto* popUp = new ZRPopUpButton;
    popUp->addItem(QStringLiteral("EUR"));
    // The order in which the widgets join the window is also their Tab order, so the expectations
    // below rest on these three calls.
    layout->addWidget(field);
    layout->addWidget(button);
    layout->addWidget(popUp);
    // Only the active window can hold keyboard focus; without this the focus checks would fail
    // whatever the buttons do.
    ASSERT_TRUE(showActive(&window));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Tab);
    EXPECT_TRUE(popUp->hasFocus());
}

TEST(ZRControls, PopUpTurnsDashItemsIntoSeparators)
{
    ZRPopUpButton popUp;
    // Three near cases: a plain title, an exact "---", and a title that merely starts with it.
    popUp.addItems({ "A", "---", "B", "---", "---x" });
    ASSERT_TRUE(showActive(&popUp));
    popUp.showPopup();
    popUp.hidePopup();
    // Separators keep their rows: five titles give five rows, so "B" is still at index 2 and code
    // that works by index is not shifted.
    ASSERT_EQ(popUp.count(), 5);
    const auto isSeparator = [&](int i) {
        // QComboBox marks its separators with this text in the accessible description role, so the
        // test asks for what Qt itself draws by.
        return popUp.itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    };
    EXPECT_TRUE(isSeparator(1));
    EXPECT_TRUE(isSeparator(3));
    EXPECT_FALSE(isSeparator(4));
    EXPECT_EQ(popUp.itemText(4), QStringLiteral("---x")) << "a title that only begins with --- stays an item";
    EXPECT_EQ(popUp.itemText(2), QStringLiteral("B"));
}

// A window that offers camera insertion and keeps each switch in order, so a test can check both
// the last state and the sequence that led to it.
class CameraWindow : public QWidget, public ZRContinuityHost {
public:
    void setAllowContinuity(bool allow) override { calls.append(allow); }
    QList<bool> calls;
};

// The defaults describe a menu that never opened, so `shown` stays false when the press brings up
// none.
struct PopUpObservation {
    bool shown = false;
    bool downWhileOpen = false;
    QPoint menuPos;
    // A copy taken at that moment, because the host's own list goes on growing when the menu
    // closes.
    QList<bool> callsWhileOpen;
};

// Presses `button` and records what is seen while its menu is open.
PopUpObservation pressAndWatch(ZRMenuBaseButton* button, CameraWindow* host)
{
    PopUpObservation seen;
    // Set up before the press, because the menu is handled while the press is still being
    // delivered. The lambda writes into `seen`, so both stay in scope until the release.
    const auto answer = answerNextPopup([&](QMenu* menu) {
        seen.shown = true;
        seen.downWhileOpen = button->isDown();
        seen.menuPos = menu->pos();
        // Null stands for a window that takes no camera insertion; then there are no calls to
        // copy.
        if (host)
            seen.callsWhileOpen = host->calls;
    });
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    return seen;
}

TEST(ZRControls, MenuButtonsPopUpBelowOnPress)
{
    CameraWindow window;
    window.resize(300, 200);
    auto* plain = new ZRMenuBaseButton(QStringLiteral("Menu"), &window);
    plain->setGeometry(10, 10, 80, 24);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    plain->setPopupMenu(&menu);
    ASSERT_TRUE(showActive(&window));

    int closed = 0;
    QObject::connect(plain, &ZRMenuBaseButton::menuDidClose, [&] { ++closed; });
    const PopUpObservation seen = pressAndWatch(plain, &window);
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(seen.downWhileOpen) << "highlighted while the menu is open";
    EXPECT_FALSE(plain->isDown());
    // Six pixels below the button's lower edge: with a height of 24 the menu starts 30 below the
    // button's top, at (10, 40) in the window.
    EXPECT_EQ(seen.menuPos, plain->mapToGlobal(QPoint(0, plain->height() + 6)));
    // One opening gives one closing signal; a second would make listeners clean up twice.
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(window.calls.isEmpty()) << "a plain menu button leaves camera insertion alone";

    // Disabled, or without a menu, it is an ordinary button.
    int clicked = 0;
    QObject::connect(plain, &QPushButton::clicked, [&] { ++clicked; });
    plain->setPopupMenu(nullptr);
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_EQ(clicked, 1);
    // The menu is put back before the button is disabled, so being disabled is the only reason
    // left for no popup.
    plain->setPopupMenu(&menu);
    plain->setEnabled(false);
    EXPECT_FALSE(pressAndWatch(plain, &window).shown);
}

TEST(ZRControls, MenuButtonsSwitchCameraInsertion)
{
    CameraWindow window;
    window.resize(300, 200);
    // Both buttons share this menu, so a difference in the recorded calls can come only from the
    // kind of button.
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    auto* off = new ZRMenuButton(QStringLiteral("Import"), &window);
    off->setGeometry(10, 10, 80, 24);
    off->setPopupMenu(&menu);
    auto* on = new ZRMenuContinuityButton(QStringLiteral("Insert"), &window);
    on->setGeometry(100, 10, 80, 24);
    on->setPopupMenu(&menu);
    ASSERT_TRUE(showActive(&window));

    PopUpObservation seen = pressAndWatch(off, &window);
    EXPECT_EQ(seen.callsWhileOpen, QList<bool>({ false }));
    // Drops what the first button recorded, or the exact sequence checked for the second would
    // begin with foreign entries.
    window.calls.clear();
    seen = pressAndWatch(on, &window);
    EXPECT_EQ(seen.callsWhileOpen, QList<bool>({ true })) << "on while the menu is open";
    EXPECT_EQ(window.calls, QList<bool>({ true, false })) << "off again once it has closed";

    // In a window that takes no camera insertion the menu still shows.
    QWidget other;
    // Its window is a plain QWidget, not a ZRContinuityHost, so the button finds no one to switch.
    auto* elsewhere = new ZRMenuContinuityButton(QStringLiteral("Insert"), &other);
    elsewhere->setPopupMenu(&menu);
    ASSERT_TRUE(showActive(&other));
    EXPECT_TRUE(pressAndWatch(elsewhere, nullptr).shown);
}

// A field to edit and a second one to move the focus to. The layout hands both to the window,
// which deletes them. The connections capture `this`, so the object must stay where it was built.
struct FieldWindow {
    QWidget window;
    ZRTextField* field = new ZRTextField;
    QLineEdit* other = new QLineEdit;
    QStringList events;
    FieldWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        QObject::connect(field, &ZRTextField::textFieldWillBecomeFirstResponder, [this] { events << "willBecome"; });
        QObject::connect(field, &ZRTextField::textFieldDidBecomeFirstResponder, [this] { events << "didBecome"; });
        // The text is logged with the event, which shows whether it had already been rewritten
        // when the signal came.
        QObject::connect(field, &ZRTextField::textFieldWillResignFirstResponder,
            [this] { events << "willResign:" + field->text(); });
        QObject::connect(field, &QLineEdit::editingFinished, [this] { events << "finished"; });
        QObject::connect(field, &ZRTextField::textFieldDidResignFirstResponder, [this] { events << "didResign"; });
    }
};

// Parses a whole number and writes it back with its unit: " 12" is trimmed to 12 and becomes "12
// units". Text that is no number throws. Its own output does not parse again, so the tests clear
// the field before typing a new value.
ZRTextFieldTransformer unitsTransformer()
{
    return { [](const QString& text) -> QVariant {
                bool ok = false;
                const int value = text.trimmed().toInt(&ok);
                if (!ok)
                    throw std::invalid_argument("not a number");
                return value;
            },
        [](const QVariant& value) { return QStringLiteral("%1 units").arg(value.toInt()); } };
}

TEST(ZRControls, TextFieldNormalisesAndReportsFocus)
{
    FieldWindow w;
    w.field->setTransformer(unitsTransformer());
    ASSERT_TRUE(showActive(&w.window));
    w.field->doBecomeFirstResponder();
    QTest::keyClicks(w.field, QStringLiteral(" 12"));
    w.other->setFocus();
    EXPECT_EQ(w.field->text(), QStringLiteral("12 units"));
    // Fixes the order for listeners: the text is normalised before the field announces that it
    // will resign, and editingFinished comes before the field reports that it has.
    EXPECT_EQ(w.events, QStringList({ "willBecome", "didBecome", "willResign:12 units", "finished", "didResign" }));

    w.field->setFocus();
    w.field->clear();
    QTest::keyClicks(w.field, QStringLiteral("7"));
    // The focus stays in the field here, so the rewriting must hang on the end of the edit and not
    // only on leaving.
    QTest::keyClick(w.field, Qt::Key_Return);
    EXPECT_EQ(w.field->text(), QStringLiteral("7 units")) << "Return ends the edit too";

    // Starts after the successful edits, so the error found in it belongs to the failing one.
    LogCapture capture;
    w.field->clear();
    QTest::keyClicks(w.field, QStringLiteral("abc"));
    w.other->setFocus();
    EXPECT_EQ(w.field->text(), QStringLiteral("abc")) << "a failing transformer leaves the typed text";
    EXPECT_TRUE(capture.contains(QStringLiteral("not a number"), ZimLogLevelError));

    w.field->setTransformer(std::nullopt);
    w.field->setFocus();
    w.field->setText(QStringLiteral(" 5"));
    // The leading space survives, which shows that trimming is the transformer's work and not the
    // field's.
    w.other->setFocus();
    EXPECT_EQ(w.field->text(), QStringLiteral(" 5")) << "without a transformer the text stays as typed";
}

TEST(ZRControls, LabelLetsClicksThroughAndPlaceholders)
{
    QWidget window;
    window.resize(200, 100);
    auto* button = new QPushButton(QStringLiteral("Beneath"), &window);
    button->setGeometry(0, 0, 200, 100);
    auto* label = new ZRLabel(QStringLiteral("Over"), &window);
    label->setGeometry(0, 0, 200, 100);
    // Puts the label above the button it covers completely; otherwise the click would reach the
    // button in any case.
    label->raise();
    ASSERT_TRUE(showActive(&window));
    int clicked = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
    // Sent to the native window, so Qt itself chooses the widget under the point. A click sent
    // straight to the button would pass even if the label blocked it.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_EQ(window.childAt(100, 50), button);
    EXPECT_EQ(clicked, 1);

    EXPECT_TRUE(label->setIBValue(QStringLiteral("Shadow"), QStringLiteral("yes")));
    EXPECT_TRUE(label->isRaised());
    label->setText(QString());
    EXPECT_EQ(label->text(), QString());

    QLineEdit field;
    field.setPlaceholderText(QStringLiteral("old"));
    // No value must clear the old placeholder, not leave it standing.
    setDynamicPlaceholderString(&field, std::nullopt);
    EXPECT_EQ(field.placeholderText(), QString());
    setDynamicPlaceholderString(&field, QStringLiteral("IBAN"));
    EXPECT_EQ(field.placeholderText(), QStringLiteral("IBAN"));
    QComboBox box;
    // A combo box has a line edit, and so a place for the placeholder, only while it is editable.
    box.setEditable(true);
    setDynamicPlaceholderString(&box, QStringLiteral("Bank"));
    EXPECT_EQ(box.lineEdit()->placeholderText(), QStringLiteral("Bank"));
}

TEST(ZRControls, MenuTranslatesOnlyWhenAsked)
{
    lcAddStrings({ { "t.menu.item", "Translated item" } });
    ZRMenu plain;
    plain.addAction(QStringLiteral("t.menu.item"));
    plain.awakeFromNib();
    // Without the mark the key itself stays visible, even though a translation for it is loaded.
    EXPECT_EQ(plain.actions().first()->text(), QStringLiteral("t.menu.item"));

    ZRMenu marked;
    marked.addAction(QStringLiteral("t.menu.item"));
    // Setting the prefix is what marks the menu, as the flag on the next line shows;
    // awakeFromNib() then translates the items.
    EXPECT_TRUE(marked.setIBValue(QStringLiteral("prefix"), QStringLiteral("menu.")));
    EXPECT_TRUE(marked.localizeFlag());
    marked.awakeFromNib();
    EXPECT_EQ(marked.actions().first()->text(), QStringLiteral("Translated item"));
}

TEST(ZRControls, TrackedLinks)
{
    struct Case {
        const char* url;
        std::optional<QString> expected;
    };
    // With version "2.1" and id "U 1" the two parameters are ref=quorvel-2.1 and appid=U%201. They
    // follow "?" or, after an existing query, "&", and stand before the fragment. Of two fragments
    // only the first is kept, and an empty address gives no result.
    const Case cases[] = {
        { "https://quorvel.example/help#observe",
            QStringLiteral("https://quorvel.example/help?ref=quorvel-2.1&appid=U%201#observe") },
        { "https://quorvel.example/help?lang=de",
            QStringLiteral("https://quorvel.example/help?lang=de&ref=quorvel-2.1&appid=U%201") },
        { "https://quorvel.example/help#one#two",
            QStringLiteral("https://quorvel.example/help?ref=quorvel-2.1&appid=U%201#one") },
        { "", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvTrackedUrl(QString::fromLatin1(c.url), QStringLiteral("2.1"), QStringLiteral("U 1")), c.expected)
            << c.url;
}

} // namespace
