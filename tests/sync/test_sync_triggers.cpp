/*
 * Exercises what makes the sync engine start an operation and what must leave it idle, by writing
 * transaction files into a shared package folder while a simulated client has it open. Tests take
 * operationCount() as a baseline, cause an event, wait for its visible effect (a document or a log
 * line), and then compare the count again. That order matters: a count compared before the effect
 * has shown could pass simply because nothing had happened yet.
 */
#include "log_capture.h"
#include "sync/file_access.h"
#include "sync_machine.h"

namespace {

/// The package with file reports turned on, as the application runs.
class SyncTriggerTest : public SyncSimulationTest {
protected:
    void SetUp() override
    {
        // The setting is written after the base set-up and before a test builds its Machine, so
        // the engine already finds file reports turned on when it is created.
        SyncSimulationTest::SetUp();
        QSettings().setValue(QStringLiteral("SyncIgnoreFileChanges"), false);
    }

    /// Writes transaction `index` of the client `writer` with one new document `uid`, as a file-syncing
    /// tool delivers it.
    void drop(const QString& writer, qint64 index, const QString& uid)
    {
        const JsonValue change(
            JsonObject { { QStringLiteral("_id"), JsonValue(uid) }, { QStringLiteral("_type"), JsonValue("doc") },
                { QStringLiteral("_v"), JsonValue(qint64(1)) }, { QStringLiteral("title"), JsonValue("dropped") } });
        const QString path = syncTransactionPath(
            package.path + QStringLiteral("/transactions/") + writer, index, QStringLiteral(".dat"));
        // A failed ASSERT here leaves this helper but not the calling test, which runs on and then
        // usually fails at its next wait.
        ASSERT_EQ(syncWriteFile(writeTransaction({ change }, 1700000000), path, SyncWriteMode::createOnly),
            SyncWriteResult::written);
    }

    /// True when no further operation starts within `ms` (a negative check needs its quiet time).
    static bool staysAt(const SyncEngine& engine, int operations, int ms = 800)
    {
        // The wait is for the unwanted change, so the result is inverted: a further operation ends
        // it early with false, while success costs the full `ms`.
        return !waitUntil([&] { return engine.operationCount() != operations; }, ms);
    }
};

} // namespace

TEST_F(SyncTriggerTest, AFileInAnotherClientsFolderStartsOneRoundAndABurstStartsOneRound)
{
    Machine b(package, clientIdStartingWith('b'));
    const QString writer = clientIdStartingWith('c');
    int operations = b.engine->operationCount();

    drop(writer, 0, QStringLiteral("x0"));
    EXPECT_TRUE(waitUntil([&] { return b.engine->operationCount() == operations + 1; }, 1000))
        << "no round within a second";
    ASSERT_TRUE(waitUntil([&] { return b.document(QStringLiteral("x0")) != nullptr; }));
    b.idle();
    EXPECT_EQ(b.engine->operationCount(), operations + 1);
    operations = b.engine->operationCount();

    // Five files within half a second: one round after the last.
    for (int i = 1; i <= 5; ++i)
        drop(writer, i, QStringLiteral("x%1").arg(i));
    // x5 is the last file of the burst, so its arrival marks the end of the wait; the loop below
    // then checks that the earlier four came too.
    ASSERT_TRUE(waitUntil([&] { return b.document(QStringLiteral("x5")) != nullptr; }, 3000));
    b.idle();
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(b.document(QStringLiteral("x%1").arg(i))) << i;
    EXPECT_TRUE(staysAt(*b.engine, operations + 1));
    // Transactions 0 to 5 were dropped, so the expected index is 6, one past the last one read.
    EXPECT_EQ(b.engine->status().remoteClientIndex.value(writer), 6);
}

TEST_F(SyncTriggerTest, OwnFilesAssetsAndIgnoredReportsStartNothing)
{
    Machine b(package, clientIdStartingWith('b'));
    const int operations = b.engine->operationCount();
    LogCapture logs;
    DocumentSchema::qvCreateRecordWithMoc(b.moc(), QStringLiteral("own"), QStringLiteral("mine"));
    b.commit();
    ASSERT_TRUE(
        syncWriteFile("asset", b.engine->localFilesFolderUrl() + QStringLiteral("/1/1.dat"), SyncWriteMode::createOnly)
        == SyncWriteResult::written);
    // This log line proves that a file report arrived and was turned down. Without it the quiet
    // check could pass before any report was delivered.
    ASSERT_TRUE(waitUntil([&] { return logs.contains(QStringLiteral("Skip changed folder: ")); }, 2000));
    EXPECT_TRUE(staysAt(*b.engine, operations));

    QSettings().setValue(QStringLiteral("SyncIgnoreFileChanges"), true);
    // The setting changed while the engine was open, so this also checks that it takes effect
    // without a new engine.
    drop(clientIdStartingWith('c'), 0, QStringLiteral("ignored"));
    EXPECT_TRUE(staysAt(*b.engine, operations));
    // A forced round still reads it.
    b.engine->triggerSyncForce();
    ASSERT_TRUE(waitUntil([&] { return b.document(QStringLiteral("ignored")) != nullptr; }));
}

TEST_F(SyncTriggerTest, ClosingRecordsThePendingEditAndStartsNoRoundAfterwards)
{
    auto b = std::make_unique<Machine>(package, clientIdStartingWith('b'));
    // Read before the edit, so `pending` names the file that the edit's transaction is expected to
    // take.
    const qint64 next = b->engine->status().localIndex;
    const QString pending = syncTransactionPath(b->engine->localChangesFolderUrl(), next, b->engine->extForStorage());
    // A round due in half a second, and an edit the event loop has not processed yet.
    LogCapture logs;
    drop(clientIdStartingWith('c'), 0, QStringLiteral("late"));
    ASSERT_TRUE(waitUntil([&] { return logs.contains(QStringLiteral("🔫 #sync #op triggerSyncLazy")); }));
    DocumentSchema::qvCreateRecordWithMoc(b->moc(), QStringLiteral("last"), QStringLiteral("last edit"));
    SyncEngine* engine = b->engine;
    const int operations = engine->operationCount();
    engine->removeObservers();
    EXPECT_TRUE(engine->isClosed());
    // There is no wait between closing and this check: removeObservers() must have written the
    // edit by the time it returns.
    ASSERT_TRUE(QFileInfo::exists(pending));
    QFile file(pending);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto transaction = readTransaction(file.readAll());
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->changes.front()["_id"].toString(), QStringLiteral("last"));
    EXPECT_TRUE(staysAt(*engine, operations));
    // Even a forced round, which gets past the ignore setting in the test above, must do nothing
    // once the engine is closed.
    engine->triggerSyncForce();
    EXPECT_EQ(engine->operationCount(), operations);
}

TEST_F(SyncTriggerTest, TheFirstOperationEndsLoadingWithTheLibrarysCurrency)
{
    QSettings().setValue(QStringLiteral("SyncIgnoreFileChanges"), true);
    {
        // The scope destroys this client before the next one opens, so the currency can reach `b`
        // only through what was committed to the package.
        Machine a(package, clientIdStartingWith('a'));
        EXPECT_EQ(a.finishedLoading, 1);
        a.library->settingsShare()->setSCurrency(QStringLiteral("EUR"));
        a.commit();
    }
    // Capturing starts before the Machine is built because the messages checked below are logged
    // while it is being set up.
    LogCapture logs;
    Machine b(package);
    EXPECT_EQ(DocumentSchema::defaultCurrencyCode(b.moc()), QStringLiteral("EUR"));
    EXPECT_FALSE(logs.contains(QStringLiteral("settings currency is empty")));
    EXPECT_TRUE(logs.contains(QStringLiteral("#op init 0.")));
    EXPECT_TRUE(logs.contains(QStringLiteral("#op finish loading 0.")));
    EXPECT_EQ(b.finishedLoading, 1);
    EXPECT_EQ(b.migrations, 1);

    // Later rounds neither end the loading again nor convert settings (the store is built).
    int completed = 0;
    QObject::connect(b.engine, &SyncEngine::syncOperationCompleted, [&] { ++completed; });
    b.engine->triggerSyncForce();
    ASSERT_TRUE(waitUntil([&] { return completed == 1; }));
    // Operations are numbered from 0: the opening one logged 0 above, so the forced round is 1.
    EXPECT_TRUE(logs.contains(QStringLiteral("#op task done 1.")));
    EXPECT_EQ(b.finishedLoading, 1);
    EXPECT_EQ(b.migrations, 1);
}
