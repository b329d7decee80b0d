// The application's menu items, their validation and the settings window, and a debug switch
// that the library's sync timer obeys.
#include "app_test_fixture.h"

#include "app/new_library_files.h"
#include "library/library_creation.h"
#include "library/sync_engine_setup.h"
#include "log_capture.h"
#include "ui/settings/preference_panes.h"
#include "ui/settings/settings_window.h"
#include "ui/window/library_window.h"

#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QUrlQuery>

namespace {

// A global, because the engines are made by a factory and owned by the library, where the tests
// keep no pointer to them. A test must reset it before counting.
int g_rounds = 0;

/// Takes the web addresses the desktop is asked to open.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    // The handler is set for the whole process, and Qt finds the slot by the name "open", so
    // renaming the slot would break this without a compile error. The destructor has to unset it,
    // or Qt would go on calling a deleted object.
    LinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// Counts the forced rounds instead of running them; the rest of the engine's behaviour is
// inherited.
class CountingEngine : public SyncDataObserverCRDT {
public:
    using SyncDataObserverCRDT::SyncDataObserverCRDT;
    void triggerSyncForce() override { ++g_rounds; }
};

} // namespace

TEST(ApplicationItems, TheCrashItemFollowsTheDebugStartAndOthersStayEnabled)
{
    for (const bool debug : { true, false }) {
        // Fresh actions for each pass, so that visibility set in the first pass cannot satisfy the
        // second.
        QAction crash;
        crash.setObjectName(QStringLiteral("doCrash"));
        QAction help;
        help.setObjectName(QStringLiteral("doShowHelp"));
        EXPECT_EQ(zrValidateApplicationItem(&crash, debug), debug);
        EXPECT_EQ(crash.isVisible(), debug);
        EXPECT_TRUE(zrValidateApplicationItem(&help, debug));
        EXPECT_TRUE(help.isVisible());
    }
    // Without the product's site the help item has nothing to open and is not offered.
    QSettings().setValue(QStringLiteral("ProductWebSite"), QString());
    // The site setting is present but empty here. In the loop above it was not set by this test
    // and help was offered, so an empty value is what takes the item away.
    QAction help;
    help.setObjectName(QStringLiteral("doShowHelp"));
    EXPECT_FALSE(zrValidateApplicationItem(&help, false));
    EXPECT_FALSE(help.isVisible());
    // Settings outlive the test, so the key is removed again; otherwise later tests would find no
    // help item.
    QSettings().remove(QStringLiteral("ProductWebSite"));
}

// The setting is changed before each library is opened, and each pass looks at the menu of its own
// new window.
TEST_F(AppFixture, TheHelpMenuOffersBugReportsAndIdeasOnlyWithAnIssueTracker)
{
    makeDelegate();
    for (const bool tracker : { false, true }) {
        if (tracker)
            QSettings().setValue(QStringLiteral("IssueTrackerURL"), QStringLiteral("https://tracker.example/owner"));
        else
            QSettings().remove(QStringLiteral("IssueTrackerURL"));
        ASSERT_TRUE(openNewLibrary(tracker ? QStringLiteral("Tracked") : QStringLiteral("Untracked")));
        ZRLibraryWindow* window = delegate->windowControllerFor(openLibrary())->libraryWindow();
        auto* help = window->menuBar()->findChild<QMenu*>(QStringLiteral("helpMenu"));
        ASSERT_TRUE(help);
        QAction* bug = help->findChild<QAction*>(QStringLiteral("doOpenBugReport"));
        QAction* idea = help->findChild<QAction*>(QStringLiteral("doOpenFeatureRequest"));
        // The items must be absent, not merely hidden: findChild() would still find a hidden
        // action.
        EXPECT_EQ(bool(bug), tracker);
        EXPECT_EQ(bool(idea), tracker);
        if (!tracker)
            continue;
        // Made only for the pass with a tracker and gone at its end, so https links are caught
        // just while the two items are triggered.
        LinkCatcher catcher;
        bug->trigger();
        idea->trigger();
        ASSERT_EQ(catcher.opened.size(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(catcher.opened[i].toString(QUrl::RemoveQuery),
                QStringLiteral("https://tracker.example/owner/quorvel-api/issues/new"));
            // The labels value has other text before the comma, so only its end is compared. Index
            // 0 is the bug report, as it was triggered first.
            EXPECT_TRUE(QUrlQuery(catcher.opened[i])
                            .queryItemValue(QStringLiteral("labels"))
                            .endsWith(i == 0 ? QLatin1String(",bug_report") : QLatin1String(",feature_request")));
        }
    }
    QSettings().remove(QStringLiteral("IssueTrackerURL"));
}

TEST_F(AppFixture, TheMenusOfALibraryWindowOpenTheSettingsWindowOnce)
{
    g_rounds = 0;
    // Set before the delegate is made, so that the library opened below gets the counting engine.
    engineFactory = [](ZRQuorvelLibrary& library, bool force) -> std::unique_ptr<SyncDataObserverCRDT> {
        return std::make_unique<CountingEngine>(&library, force);
    };
    makeDelegate();
    const QString path = packagePath(QStringLiteral("Menus"));
    ASSERT_TRUE(prepareLibraryPackage(path));
    writeNewLibraryFiles(path, StateCreate());
    delegate->applicationOpenFiles({ path });
    ASSERT_TRUE(waitForOpenLibrary());
    ZRLibraryWindow* window = delegate->windowControllerFor(openLibrary())->libraryWindow();

    auto* help = window->menuBar()->findChild<QMenu*>(QStringLiteral("helpMenu"));
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->findChild<QAction*>(QStringLiteral("doShowHelp")));
    EXPECT_TRUE(help->findChild<QAction*>(QStringLiteral("doOpenLogFile")));
    EXPECT_FALSE(help->findChild<QAction*>(QStringLiteral("checkForUpdates"))) << "no update checker was set";
    QAction* crash = help->findChild<QAction*>(QStringLiteral("doCrash"));
    ASSERT_TRUE(crash);
    EXPECT_EQ(crash->isVisible(), debugEnabled());
    LogCapture capture;
    // The signal is emitted by hand, so the log line can be checked without showing a menu. The
    // capture has to exist before this.
    help->aboutToShow();
    EXPECT_TRUE(capture.contains(QStringLiteral("Menu will open"), ZimLogLevelDebug));

    auto* file = window->findChild<QMenu*>(QStringLiteral("fileMenu"));
    ASSERT_TRUE(file);
    QAction* settings = file->findChild<QAction*>(QStringLiteral("doShowAppSettings"));
    ASSERT_TRUE(settings);
    settings->trigger();
    ZRSettingsWindow* shown = delegate->settingsWindow();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    // Debug mode adds one pane to the usual two.
    EXPECT_EQ(shown->paneIdentifiers().size(), debugEnabled() ? 3 : 2);
    shown->close();
    settings->trigger();
    EXPECT_EQ(delegate->settingsWindow(), shown) << "made once, kept for the process";

    // The debug switch that the library's timer obeys.
    const ZRSettingsPane debug = debugPreferencePane();
    // No settings window takes this pane, so the test owns the widget and deletes it.
    std::unique_ptr<QWidget> content(debug.content.data());
    auto* noTimer = content->findChild<QCheckBox*>(QStringLiteral("syncIgnoreTimeInterval"));
    ASSERT_TRUE(noTimer);
    // Opening the library may already have caused rounds, so counting starts again here.
    g_rounds = 0;
    // The first click turns the switch on and the timer call makes no round. The second turns it
    // off, and the same call then makes exactly one.
    noTimer->click();
    openLibrary()->triggerSyncTimer();
    EXPECT_EQ(g_rounds, 0);
    noTimer->click();
    openLibrary()->triggerSyncTimer();
    EXPECT_EQ(g_rounds, 1);
}

TEST_F(AppFixture, ASupportRequestCarriesTheFirstLaunchAndTheBetaFlag)
{
    makeDelegate();
    QVariantMap info;
    QSettings().setValue(QStringLiteral("AppFirstLaunch"), QStringLiteral("2024-03-01T10:00:00"));
    QSettings().setValue(QStringLiteral("Beta"), true);
    delegate->tellwiseModifyInfo(info);
    EXPECT_EQ(info.value(QStringLiteral("App First Launch")).toString(), QStringLiteral("2024-03-01T10:00:00"));
    EXPECT_EQ(info.value(QStringLiteral("App Beta")).toString(), QStringLiteral("YES"));
    QSettings().setValue(QStringLiteral("Beta"), false);
    // The map is changed in place, so without clearing it "App Beta" from the first call would
    // still be there and the last check would fail.
    info.clear();
    delegate->tellwiseModifyInfo(info);
    // When the flag is off the key is missing; it is not written as "NO".
    EXPECT_FALSE(info.contains(QStringLiteral("App Beta")));
}

#include "test_app_preferences.moc"
