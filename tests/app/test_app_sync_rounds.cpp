// Sync rounds of a library the application opened with the real engine: the first round ends the
// window's loading state, and files that another machine's sync drops into its transaction folder
// start rounds after a short quiet time. The tests wait on what the engine logs of its rounds, never
// on the clock, so a slow machine only makes them take longer.
#include "app_test_fixture.h"

#include "foundation/identifiers.h"
#include "log_capture.h"
#include "model/schema.h"
#include "sync/engine.h"
#include "sync/transaction.h"
#include "ui/window/library_window.h"

#include <QDir>
#include <QFile>
#include <QLabel>

#include <cerrno>

class SyncRoundFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        makeDelegate();
        path = packagePath(QStringLiteral("Rounds"));
        ASSERT_TRUE(openNewLibrary(QStringLiteral("Rounds")));
        engine = qobject_cast<SyncEngine*>(openLibrary()->sync());
        ASSERT_TRUE(engine);
        ZRQuorvelWindowController* controller = delegate->windowControllerFor(openLibrary());
        ASSERT_TRUE(controller);
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller->didFinishLoading(); }, 10000))
            << "first round ends loading";
        EXPECT_FALSE(controller->loadingOverlay());
        // Another machine's folder, made before the test's drops (making it is a change of its own).
        LogCapture logs;
        other = QDir(path).filePath(QStringLiteral("transactions/") + qvUUID() + QStringLiteral("/1"));
        ASSERT_TRUE(QDir().mkpath(other));
        waitUntilSettled(logs);
    }

    /// Waits until no round runs and the last thing the engine logged of its rounds (since `logs`
    /// began) is the end of one that left only the periodic poll due: a change notice or a
    /// follow-up round after it means another round comes soon.
    void waitUntilSettled(const LogCapture& logs)
    {
        const auto settled = [&] {
            if (engine->pendingOperationCount() > 0)
                return false;
            const QStringList messages = logs.messages();
            for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
                if (it->contains(QStringLiteral("#op init interval sync")))
                    return true;
                if (it->contains(QStringLiteral("#op triggerSyncLazy"))
                    || it->contains(QStringLiteral("#op Trigger next lazy sync"))
                    || it->contains(QStringLiteral("#op triggerSyncExecute")))
                    return false;
            }
            return false;
        };
        ASSERT_TRUE(QTest::qWaitFor(settled, 60000)) << logs.messages().join(u'\n').toStdString();
    }

    void drop(int index)
    {
        QFile file(QDir(other).filePath(QStringLiteral("%1.dat").arg(index)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}\n");
    }

    QString path;
    QString other;
    SyncEngine* engine = nullptr;
};

TEST_F(SyncRoundFixture, ADroppedFileStartsOneRoundAfterTheQuietTime)
{
    LogCapture logs;
    const int before = engine->operationCount();
    drop(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->operationCount() > before; }, 60000));
    waitUntilSettled(logs);
    EXPECT_TRUE(logs.contains(QStringLiteral("#op Performing lazy sync"))) << "the drop's notice, not the poll";
    // Nothing else is due: the next round is the periodic poll.
    EXPECT_EQ(engine->operationCount(), before + 1);
}

TEST_F(SyncRoundFixture, TheNoticesOfABurstOfDropsStartOneRound)
{
    LogCapture logs;
    const int before = engine->operationCount();
    // Five notices of another machine's folder, as the watcher reports drops landing one after
    // another. They are given here without a pass of the event loop between them (and without
    // files, whose own notice could come late), so that however slow the machine, all of them fall
    // within one quiet time.
    for (int i = 0; i < 5; ++i)
        engine->triggerSyncLazy(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->operationCount() > before; }, 60000));
    waitUntilSettled(logs);
    EXPECT_EQ(engine->operationCount(), before + 1);
}

TEST_F(SyncRoundFixture, AWriteProblemShowsABannerWithItsReasonUntilWritingWorksAgain)
{
    ZRQuorvelWindowController* controller = delegate->windowControllerFor(openLibrary());
    QLabel* banner = controller->libraryWindow()->writeProblemBanner();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isHidden());
    engine->fileAccess().setWriteFault([](const QString&) { return ENOSPC; });
    // The user's edit is saved and its file tried at once, without a save of the user's.
    DocumentSchema::qvCreateRecordWithMoc(openLibrary()->moc(), qvUUID(), QStringLiteral("kept"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner->isHidden(); }, 10000));
    EXPECT_TRUE(banner->text().contains(QStringLiteral("No space left on device"))) << banner->text().toStdString();
    EXPECT_EQ(engine->outboxCount(), 1);
    EXPECT_FALSE(controller->libraryWindow()->fullSyncAction()->isEnabled())
        << "a rebuild would drop the waiting changes";

    engine->fileAccess().setWriteFault({});
    engine->retryPendingWrites(); // what the retry timer does a few seconds later
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isHidden(); }, 10000));
    EXPECT_EQ(engine->outboxCount(), 0);
    EXPECT_TRUE(controller->libraryWindow()->fullSyncAction()->isEnabled());
}

TEST_F(SyncRoundFixture, AnUnreadableFileOfAnotherMachineShowsABannerUntilItReads)
{
    ZRQuorvelWindowController* controller = delegate->windowControllerFor(openLibrary());
    QLabel* banner = controller->libraryWindow()->readProblemBanner();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->isHidden());
    drop(0); // no transaction: a damaged file
    engine->triggerSyncForce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !banner->isHidden(); }, 10000));
    EXPECT_TRUE(banner->text().contains(QStringLiteral("/1/0.dat"))) << banner->text().toStdString();
    EXPECT_TRUE(banner->text().contains(QStringLiteral("is damaged or incomplete (3 bytes)")))
        << banner->text().toStdString();

    // The file syncing tool completes it: it reads, and the banner goes.
    const JsonValue record(
        JsonObject { { QStringLiteral("_id"), JsonValue(qvUUID()) }, { QStringLiteral("_type"), JsonValue("doc") },
            { QStringLiteral("_v"), JsonValue(qint64(1)) }, { QStringLiteral("title"), JsonValue("arrived") } });
    QFile file(QDir(other).filePath(QStringLiteral("0.dat")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(writeTransaction({ record }, 1700000000));
    file.close();
    engine->triggerSyncForce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return banner->isHidden(); }, 10000));
}
