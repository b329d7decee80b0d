// Quit while the open library's changes cannot be saved (its private data disk is full): the
// user is asked whether to try again, quit anyway or stay; a quit signal cannot ask, so it logs an
// error and ends with a failing status. The full disk is a real small one (see small_mount.h).
#include "app_test_fixture.h"

#include "log_capture.h"
#include "model/schema.h"
#include "small_mount.h"
#include "store/sqlite_connection.h"
#include "ui/window/library_window.h"
#include "zimkit/file.h"

#include <QLabel>

#include <QDir>

#include <csignal>

TEST_F(AppFixture, QuitWithChangesThatCannotBeSavedAsksAndASignalEndsWithAnError)
{
    SmallMount disk(QDir(zrPrivateApplicationSupportFolder()).filePath(QStringLiteral("data")), 16 * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a small disk here";
    makeDelegate();
    ASSERT_TRUE(openNewLibrary(QStringLiteral("Full")));
    ZRQuorvelLibrary* library = openLibrary();
    {
        // The log goes back to nothing, so the next save needs new space on the disk.
        SqliteConnection c;
        StoreError error;
        ASSERT_TRUE(c.open(library->moc()->store()->path(), error, false));
        ASSERT_TRUE(c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), error));
    }
    ASSERT_TRUE(disk.fill());
    for (int i = 0; i < 15; ++i)
        DocumentSchema::qvCreateRecordWithMoc(
            library->moc(), QStringLiteral("quit%1").arg(i), QStringLiteral("Receipt"))
            ->setContent(QString(64 * 1024, QLatin1Char('q')));

    // The window says so at once, in the banner of the library's write problems.
    ZRQuorvelWindowController* controller = delegate->windowControllerFor(library);
    ASSERT_TRUE(controller);
    QLabel* banner = controller->libraryWindow()->writeProblemBanner();
    library->saveDocument();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner->isHidden(); }, 10000));
    EXPECT_TRUE(banner->text().contains(QStringLiteral("cannot be saved on this computer")))
        << banner->text().toStdString();
    EXPECT_FALSE(controller->libraryWindow()->fullSyncAction()->isEnabled());

    QStringList asked;
    QList<CocoaAppDelegate::UnsavedQuitChoice> answers { CocoaAppDelegate::UnsavedQuitChoice::stay };
    delegate->setUnsavedQuitQuestion([&](const QString& text) {
        asked.append(text);
        const auto answer = answers.takeFirst();
        if (answer == CocoaAppDelegate::UnsavedQuitChoice::retry)
            disk.release(); // the user made space before trying again
        return answer;
    });
    // Staying keeps the library open with its changes.
    delegate->doQuit();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Full: "))) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QStringLiteral("full"))) << asked[0].toStdString();
    EXPECT_EQ(openLibrary(), library);
    EXPECT_TRUE(library->hasUnsavedChanges());
    // Closing its window asks the same.
    answers = { CocoaAppDelegate::UnsavedQuitChoice::stay };
    EXPECT_FALSE(controller->libraryWindow()->close());
    EXPECT_EQ(asked.size(), 2);
    EXPECT_TRUE(controller->libraryWindow()->isVisible());

    {
        // Nobody to ask: an error in the log and a failing status.
        LogCapture logs;
        EXPECT_EQ(delegate->quitStatusForSignal(SIGTERM), 1);
        EXPECT_TRUE(logs.contains(QStringLiteral("could not be saved"), ZimLogLevelError));
    }

    // Asked again, the user tries again once space is back: saved, no further question.
    asked.clear();
    answers = { CocoaAppDelegate::UnsavedQuitChoice::retry };
    delegate->doQuit();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(library->hasUnsavedChanges());
    EXPECT_TRUE(library->storeProblem().isEmpty());
    EXPECT_TRUE(banner->isHidden());
    EXPECT_EQ(delegate->quitStatusForSignal(SIGTERM), 0);
    delegate->applicationShouldTerminate(); // the library closes while its disk is still there
}
