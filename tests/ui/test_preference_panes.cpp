// The application's preference panes and the settings window: what each pane is, controls that
// write their defaults at once and follow writes made elsewhere, and pictures of every pane.
#include "ui/settings/preference_panes.h"
#include "ui/settings/settings_window.h"

#include "test_pictures.h"
#include "ui/toolkit/localize.h"
#include "zimkit/defaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PreferencePanesTest : public ::testing::Test {
protected:
    // Every stored default is cleared before and after each test, so a pane starts from unset keys
    // unless the test writes some before building it.
    void SetUp() override
    {
        QSettings().clear();
        zrLoadStringTable();
    }
    void TearDown() override { QSettings().clear(); }

    /// The pane's content in a window of its own, shown.
    std::unique_ptr<QWidget> show(const ZRSettingsPane& pane)
    {
        // The window becomes the parent of the content and deletes it when the returned pointer
        // goes. A test that builds a pane without `show` has to delete the content itself.
        auto window = std::make_unique<QWidget>();
        pane.content->setParent(window.get());
        // The larger of hint and minimum is taken for each side: a hint 150 high becomes 200, one
        // 400 high stays 400.
        window->resize(pane.content->sizeHint().expandedTo(QSize(zrPreferenceContentWidth, 200)));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // Finds a control by both its type and its object name. A miss is reported but null is still
    // returned, as a function with a result cannot use a fatal assertion; callers check it where
    // they need to.
    template <typename T> static T* child(const ZRSettingsPane& pane, const char* name)
    {
        T* found = pane.content->findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
};

} // namespace

TEST_F(PreferencePanesTest, EachPaneHasItsIdentifierTitleAndIcon)
{
    struct Case {
        ZRSettingsPane pane;
        const char* identifier;
        const char* titleKey;
        const char* iconName;
    };
    const QList<Case> cases {
        { generalPreferencePane(), "general", "g.general", "preferences-system" },
        { debugPreferencePane(), "debug", "s.debug", "tools-report-bug" },
        { ocrPreferencePane({}), "ocr", "g.ocr", "insert-text" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pane.identifier, QLatin1String(c.identifier));
        EXPECT_EQ(c.pane.title, localizedText(QLatin1String(c.titleKey)));
        // A text equal to its key would mean the string table has no entry, and the comparison
        // above alone would not notice that.
        EXPECT_NE(c.pane.title, QLatin1String(c.titleKey)) << "the string table names it";
        EXPECT_EQ(c.pane.iconName, QLatin1String(c.iconName));
        EXPECT_FALSE(c.pane.icon.isNull()) << c.identifier;
        ASSERT_TRUE(c.pane.content);
        EXPECT_EQ(c.pane.content->width(), zrPreferenceContentWidth);
        // No window has taken this content over, so it is deleted here.
        delete c.pane.content.data();
    }
}

TEST_F(PreferencePanesTest, TheReminderRowFollowsTheReminderSwitchAndWritesItsChoices)
{
    // Both values are written before the pane is built, to show that it starts from what is
    // stored: period 1 is the "month" entry.
    zrSetDefault(QStringLiteral("ReminderActive"), false);
    zrSetDefault(QStringLiteral("ReminderPeriod"), 1);
    int checks = 0;
    const ZRSettingsPane pane = generalPreferencePane([&checks] { ++checks; });
    auto window = show(pane);
    auto* row = child<QWidget>(pane, "reminderRow");
    auto* active = child<QCheckBox>(pane, "reminderActive");
    auto* period = child<QComboBox>(pane, "reminderPeriod");
    ASSERT_TRUE(row && active && period);
    EXPECT_FALSE(row->isEnabled());
    EXPECT_FALSE(active->isChecked());
    EXPECT_EQ(period->currentText(), localizedText(QStringLiteral("g.reminder.month"))) << "the stored choice shows";

    // The click is aimed at the box at the left edge. The middle of a check box that is wider than
    // its text may not react to the mouse.
    QTest::mouseClick(active, Qt::LeftButton, {}, QPoint(4, active->height() / 2));
    EXPECT_TRUE(zrDefaultsBool(QStringLiteral("ReminderActive")));
    EXPECT_TRUE(row->isEnabled());

    period->setFocus();
    // One step down moves from index 1 to 2, and the index itself is what gets stored.
    QTest::keyClick(period, Qt::Key_Down);
    EXPECT_EQ(period->currentIndex(), 2);
    EXPECT_EQ(QSettings().value(QStringLiteral("ReminderPeriod")).toInt(), 2);
    // A write made elsewhere shows at once.
    zrSetDefault(QStringLiteral("ReminderActive"), false);
    // The switch and the row it governs must both follow the write, although nobody clicked.
    EXPECT_FALSE(active->isChecked());
    EXPECT_FALSE(row->isEnabled());

    child<QPushButton>(pane, "checkForUpdates")->click();
    EXPECT_EQ(checks, 1);
    auto* beta = child<QCheckBox>(pane, "beta");
    beta->click();
    EXPECT_TRUE(zrDefaultsBool(QStringLiteral("Beta")));
    EXPECT_TRUE(child<QLabel>(pane, "helpLink")->isVisible());
    EXPECT_TRUE(child<QLabel>(pane, "helpLink")->text().contains(QStringLiteral("/help?ref=app")));
}

TEST_F(PreferencePanesTest, AnEmptySiteSettingHidesTheHelpLink)
{
    // An empty value differs from an unset key: with all settings cleared the link is shown, as
    // the reminder test checks.
    QSettings().setValue(QStringLiteral("ProductWebSite"), QString());
    const ZRSettingsPane pane = generalPreferencePane();
    // The window has to be shown, because `isVisible` is false for any child of a hidden window
    // and the check would pass for the wrong reason.
    auto window = show(pane);
    EXPECT_FALSE(child<QLabel>(pane, "helpLink")->isVisible());
}

TEST_F(PreferencePanesTest, TheLanguageMenuOffersTheListAndKeepsAStoredCodeOutsideIt)
{
    {
        const ZRSettingsPane pane = ocrPreferencePane({});
        auto* menu = child<QComboBox>(pane, "visionLanguage");
        // An empty list of languages still yields one entry, "en-US", so the menu is never without
        // a choice.
        ASSERT_EQ(menu->count(), 1);
        EXPECT_EQ(menu->itemData(0).toString(), QStringLiteral("en-US"));
        EXPECT_EQ(menu->currentIndex(), 0);
        delete pane.content.data();
    }
    zrSetDefault(QStringLiteral("VisionLanguage"), QStringLiteral("pt-BR"));
    const ZRSettingsPane pane = ocrPreferencePane({ QStringLiteral("en-US"), QStringLiteral("de-DE") });
    auto window = show(pane);
    auto* menu = child<QComboBox>(pane, "visionLanguage");
    ASSERT_EQ(menu->count(), 2);
    EXPECT_EQ(menu->itemText(1), localizedText(QStringLiteral("vision_de-DE")));
    // A stored code outside the list is neither added nor replaced: nothing is selected and the
    // setting stays "pt-BR" until the user picks an entry.
    EXPECT_EQ(menu->currentIndex(), -1);
    EXPECT_EQ(QSettings().value(QStringLiteral("VisionLanguage")).toString(), QStringLiteral("pt-BR"));
    menu->setFocus();
    // From -1 the first key press selects entry 0 and the second entry 1, which stores "de-DE".
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->currentIndex(), 1);
    EXPECT_EQ(QSettings().value(QStringLiteral("VisionLanguage")).toString(), QStringLiteral("de-DE"));

    auto* guess = child<QCheckBox>(pane, "visionGuessLanguage");
    EXPECT_TRUE(guess->isChecked()) << "what text recognition reads for an unset key";
    EXPECT_TRUE(child<QCheckBox>(pane, "visionBest")->isChecked());
    // The box starts checked with no key stored, so the click has to write an explicit `false`.
    guess->click();
    EXPECT_FALSE(zrDefaultsBool(QStringLiteral("VisionGuessLanguage")));
    zrSetDefault(QStringLiteral("VisionBest"), false);
    EXPECT_FALSE(child<QCheckBox>(pane, "visionBest")->isChecked());
}

TEST_F(PreferencePanesTest, LanguageNamesComeFromTheTableElseTheLocaleElseEnglish)
{
    EXPECT_EQ(zrVisionLanguageName(QStringLiteral("de-DE")), localizedText(QStringLiteral("vision_de-DE")));
    // An empty code is named like "en-US".
    EXPECT_EQ(zrVisionLanguageName(QString()), localizedText(QStringLiteral("vision_en-US")));
    EXPECT_FALSE(zrVisionLanguageName(QStringLiteral("pt-BR")).isEmpty());
    // This code must be named by its locale and not fall through to the last resort, which is what
    // the unknown code below gets.
    EXPECT_NE(zrVisionLanguageName(QStringLiteral("pt-BR")), QStringLiteral("English"));
    EXPECT_EQ(zrVisionLanguageName(QStringLiteral("qqx-ZZ")), QStringLiteral("English"));
}

TEST_F(PreferencePanesTest, TheDebugSwitchesWriteTheSyncKeys)
{
    const ZRSettingsPane pane = debugPreferencePane();
    auto window = show(pane);
    for (const auto& [name, key] : std::initializer_list<std::pair<const char*, const char*>> {
             { "syncIgnoreTimeInterval", "SyncIgnoreTimeInterval" },
             { "syncIgnoreFileChanges", "SyncIgnoreFileChanges" },
             { "syncIgnoreWindowActive", "SyncIgnoreWindowActive" } }) {
        auto* box = child<QCheckBox>(pane, name);
        ASSERT_TRUE(box);
        EXPECT_FALSE(box->isChecked());
        box->click();
        EXPECT_TRUE(zrDefaultsBool(QLatin1String(key))) << key;
        // The second click shows that switching off is written as well, not just switching on.
        box->click();
        EXPECT_FALSE(zrDefaultsBool(QLatin1String(key))) << key;
    }
}

TEST_F(PreferencePanesTest, TheSettingsWindowHasTheDebugPaneOnlyForDebugStarts)
{
    for (const auto& [debug, identifiers] : std::initializer_list<std::pair<bool, QStringList>> {
             { true, { QStringLiteral("general"), QStringLiteral("debug"), QStringLiteral("ocr") } },
             { false, { QStringLiteral("general"), QStringLiteral("ocr") } } }) {
        ZRSettingsWindow window(zrApplicationPreferencePanes(debug));
        EXPECT_EQ(window.paneIdentifiers(), identifiers);
        EXPECT_EQ(window.toolBar()->actions().size(), identifiers.size());
        EXPECT_EQ(window.currentPane(), QStringLiteral("general"));
        // Text recognition is the last pane in both lists, so the same action fits with and
        // without the debug pane.
        window.toolBar()->actions().last()->trigger();
        EXPECT_EQ(window.currentPane(), QStringLiteral("ocr"));
        EXPECT_EQ(window.windowTitle(), localizedText(QStringLiteral("g.ocr")));
    }
}

TEST_F(PreferencePanesTest, PicturesOfTheSettingsWindowWithEachPane)
{
    ZRSettingsWindow window(zrApplicationPreferencePanes(true));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const QString& identifier : window.paneIdentifiers()) {
        window.selectPane(identifier);
        // The panes differ in height, so the window is fitted after each change; the pass through
        // the event loop that follows lets the new layout settle before the picture is taken.
        window.adjustSize();
        QTest::qWait(0);
        // A fatal failure inside the helper ends just the helper, so this wrapper is what stops
        // the loop.
        ASSERT_NO_FATAL_FAILURE(
            keepTestPicture(window.grab().toImage(), QStringLiteral("settings-%1.png").arg(identifier)));
    }
}
