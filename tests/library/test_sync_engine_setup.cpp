#include "library/sync_engine_setup.h"

#include "foundation/index_path.h"
#include "library/library_fixture.h"
#include "library/sync_status.h"
#include "log_capture.h"

#include <QSet>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <mutex>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

/// An engine set up for the package the way the opening does it: the library points at it and
/// carries the description the opening read.
struct EngineRun {
    EngineRun(const TestPackage& package, bool forceRebuild = false)
    {
        library.setFileUrl(package.path);
        engine = std::make_unique<SyncDataObserverCRDT>(&library, forceRebuild);
        engine->waitForQueuedWrites();
    }
    ZRQuorvelLibrary library;
    std::unique_ptr<SyncDataObserverCRDT> engine;
};

/// An engine whose status queue a test can hold, as a long write ahead of it would.
class HeldEngine : public SyncDataObserverCRDT {
public:
    using SyncDataObserverCRDT::SyncDataObserverCRDT;
    void holdQueue(std::function<void()> block) { queue.async(std::move(block)); }
};

/// How often a file named `name` appeared in `folder` (made or renamed into place) while `run` ran
/// and the engine's writes after it landed.
int appearancesOf(const QString& folder, const QString& name, const std::function<void()>& run)
{
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO) < 0)
        return -1;
    run();
    int count = 0;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && QString::fromUtf8(event->name) == name)
                ++count;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    return count;
}

QString nested(const QString& folder, quint64 index, const QString& extension)
{
    return *qvNestedDirectoryURL(index, folder, extension, true);
}

} // namespace

TEST(SyncEngineSetUp, FirstOpeningRebuildsUnderANewClientAndTheSecondKeepsIt)
{
    TestPackage package;
    QString firstClient;
    {
        LogCapture logs;
        EngineRun run(package);
        SyncDataObserverCRDT& engine = *run.engine;
        ASSERT_TRUE(engine.isReady());
        EXPECT_TRUE(engine.isFreshBuild());
        EXPECT_EQ(engine.workspaceId(), package.workspaceId);
        EXPECT_EQ(engine.extForStorage(), QStringLiteral(".dat"));
        EXPECT_EQ(engine.localStorageUrl(), package.dataFolder());
        EXPECT_EQ(engine.statusFileUrl(), QDir(package.dataFolder()).filePath(QStringLiteral("status-5.json")));
        EXPECT_TRUE(logs.contains(QStringLiteral("status.json not created yet at ") + engine.statusFileUrl()));
        EXPECT_TRUE(logs.contains(QStringLiteral("Force rebuild")));
        firstClient = engine.localClientId();
        EXPECT_EQ(readSyncStatus(engine.statusFileUrl())->localClientId, firstClient);
        EXPECT_EQ(
            engine.localChangesFolderUrl(), QDir(package.path).filePath(QStringLiteral("transactions/") + firstClient));
        EXPECT_EQ(engine.localFilesFolderUrl(), QDir(package.path).filePath(QStringLiteral("assets/") + firstClient));
        EXPECT_EQ(engine.filesFolderUrl(), QDir(package.path).filePath(QStringLiteral("assets")));
        // No folder is made before the first write into it.
        EXPECT_FALSE(QFileInfo::exists(engine.transactionsFolderUrl()));
        EXPECT_EQ(engine.fieldWriteMap().toExt(QStringLiteral("archived")), QStringLiteral("hide"));
        EXPECT_EQ(engine.fieldReadMap().toInt(QStringLiteral("ibanString")), QStringLiteral("iban"));
        EXPECT_EQ(engine.fieldWriteMap().toInt(QStringLiteral("ibanString")), QStringLiteral("ibanString"));
        EXPECT_EQ(engine.fieldReadMap().intToExtDict.size(), 10);
        EXPECT_EQ(engine.fieldWriteMap().intToExtDict.size(), 9);
    }
    writeFileText(package.databasePath(), QByteArray());
    LogCapture logs;
    EngineRun second(package);
    EXPECT_EQ(second.engine->localClientId(), firstClient);
    EXPECT_FALSE(second.engine->isFreshBuild());
    ASSERT_FALSE(logs.messages().isEmpty());
    const QString last = logs.messages().last();
    EXPECT_TRUE(last.startsWith(QStringLiteral("#sync init ready url=") + libraryUrlForPath(package.path).toString()))
        << last.toStdString();
    EXPECT_TRUE(last.contains(QStringLiteral(", firstRun=false, workspaceId=") + package.workspaceId))
        << last.toStdString();

    // Forcing a rebuild replaces the client identifier even with everything in place.
    EngineRun forced(package, true);
    EXPECT_TRUE(forced.engine->isFreshBuild());
    EXPECT_NE(forced.engine->localClientId(), firstClient);
}

TEST(SyncEngineSetUp, StorageExtensionFollowsTheApiVersion)
{
    for (const auto& [apiVersion, extension] :
        { std::pair { 2, QString() }, std::pair { 3, QStringLiteral(".dat") } }) {
        TestPackage package;
        package.writeInfo(
            QStringLiteral(R"({"apiVersion": %1, "createClientId": "c", "createDate": 1, "workspaceId": "%2",
            "workspaceType": "quorvel2"})")
                .arg(apiVersion)
                .arg(package.workspaceId)
                .toUtf8());
        EngineRun run(package);
        EXPECT_EQ(run.engine->extForStorage(), extension) << apiVersion;
    }
}

TEST(SyncEngineSetUp, APackageWithoutDescriptionGetsANewWorkspaceButAnUnreadableOneStays)
{
    TestPackage package;
    QFile::remove(*infoFileUrl(package.path));
    {
        EngineRun run(package);
        const std::optional<SyncInfoFile> written = readInfoFile(package.path);
        ASSERT_TRUE(written.has_value());
        EXPECT_NE(written->workspaceId, package.workspaceId);
        EXPECT_EQ(written->workspaceId, run.engine->workspaceId());
        EXPECT_EQ(written->createClientId, run.engine->localClientId());
        EXPECT_TRUE(run.engine->isFreshBuild());
        QDir(run.engine->localStorageUrl()).removeRecursively();
    }
    // A description that cannot be read is never written over.
    package.writeInfo("{\"apiVersion\": 9, \"future\"");
    EngineRun run(package);
    EXPECT_TRUE(run.engine->isReady());
    EXPECT_EQ(readFileText(*infoFileUrl(package.path)), QByteArray("{\"apiVersion\": 9, \"future\""));
    QDir(run.engine->localStorageUrl()).removeRecursively();
}

TEST(SyncEngineSetUp, AForeignWorkspaceIdentifierTouchesNothing)
{
    TestPackage package;
    package.writeInfo(R"({"apiVersion": 3, "createClientId": "c", "createDate": 1, "workspaceId": "../../x",
        "workspaceType": "quorvel2"})");
    EngineRun run(package);
    EXPECT_FALSE(run.engine->isReady());
    EXPECT_TRUE(run.engine->localStorageUrl().isEmpty());
}

TEST(SyncEngineAssets, IndexesStartAtOneAreNeverHandedOutTwiceAndFollowTheDisk)
{
    TestPackage package;
    QString client;
    {
        EngineRun run(package);
        SyncDataObserverCRDT& engine = *run.engine;
        client = engine.localClientId();
        EXPECT_EQ(engine.nextLocalAssetIndex(), 1);
        engine.waitForQueuedWrites();
        EXPECT_EQ(readSyncStatus(engine.statusFileUrl())->localAssetIndex, 1);

        // Concurrent callers get distinct indexes, and the file ends with the highest.
        std::mutex mutex;
        QSet<qint64> seen;
        QThreadPool pool;
        pool.setMaxThreadCount(8);
        for (int i = 0; i < 200; ++i) {
            pool.start([&] {
                const qint64 index = engine.nextLocalAssetIndex();
                std::lock_guard guard(mutex);
                seen.insert(index);
            });
        }
        pool.waitForDone();
        engine.waitForQueuedWrites();
        EXPECT_EQ(seen.size(), 200);
        EXPECT_EQ(*std::max_element(seen.cbegin(), seen.cend()), 201);
        EXPECT_EQ(readSyncStatus(engine.statusFileUrl())->localAssetIndex, 201);

        // The engine's asset writes never replace a file.
        const QString path = nested(engine.localFilesFolderUrl(), 300, engine.extForStorage());
        bool first = false;
        bool second = true;
        engine.qvWriteDataAndWait("one", path, [&](bool written) { first = written; });
        engine.waitForQueuedWrites();
        engine.qvWriteDataAndWait("two", path, [&](bool written) { second = written; });
        engine.waitForQueuedWrites();
        EXPECT_TRUE(first);
        EXPECT_FALSE(second);
        EXPECT_EQ(readFileText(path), QByteArray("one"));
    }
    // Asset files on disk beyond what the status says (a status write that never landed) raise the
    // asset counter, so no asset index is reused. Transaction files do not move the transaction
    // index: readers stop at the first missing index, so skipping to a file far ahead would put
    // every later write out of their reach; the writer probes each index instead (never replacing).
    writeFileText(package.databasePath(), QByteArray());
    const qint64 localIndex
        = readSyncStatus(QDir(package.dataFolder()).filePath(QStringLiteral("status-5.json")))->localIndex;
    const QString transactions = QDir(package.path).filePath(QStringLiteral("transactions/") + client);
    writeFileText(nested(transactions, 1002, QStringLiteral(".dat")), "t");
    writeFileText(nested(transactions, 7, QStringLiteral(".dat")), "t");
    EngineRun reopened(package);
    ASSERT_EQ(reopened.engine->localClientId(), client);
    EXPECT_EQ(reopened.engine->status().localIndex, localIndex);
    EXPECT_EQ(reopened.engine->nextLocalAssetIndex(), 301);
    reopened.engine->waitForQueuedWrites();
    EXPECT_EQ(readSyncStatus(reopened.engine->statusFileUrl())->localIndex, localIndex);
}

TEST(SyncEngineAssets, ABurstOfIndexesWritesTheStatusFileOnceWithTheLastOne)
{
    TestPackage package;
    ZRQuorvelLibrary library;
    library.setFileUrl(package.path);
    HeldEngine engine(&library, false);
    engine.waitForQueuedWrites();
    const QFileInfo status(engine.statusFileUrl());
    std::mutex held;
    std::unique_lock hold(held);
    const int appeared = appearancesOf(status.absolutePath(), status.fileName(), [&] {
        // The queue is busy (a transaction being written, say) while an import takes 300 indexes.
        engine.holdQueue([&] { std::lock_guard wait(held); });
        for (int i = 0; i < 300; ++i)
            engine.nextLocalAssetIndex();
        hold.unlock();
        engine.waitForQueuedWrites();
    });
    EXPECT_EQ(appeared, 1);
    EXPECT_EQ(readSyncStatus(engine.statusFileUrl())->localAssetIndex, 300);

    // A change after that write is written too.
    EXPECT_EQ(engine.nextLocalAssetIndex(), 301);
    engine.waitForQueuedWrites();
    EXPECT_EQ(readSyncStatus(engine.statusFileUrl())->localAssetIndex, 301);
}
