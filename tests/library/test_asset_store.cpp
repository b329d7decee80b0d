/*
 * Runs AssetStore against real files in a temporary package and checks what lands on disk, which
 * URL comes back and on which thread the answer is given. PackageEngine gives the store its client
 * identifier, index counter and writes, which run on Qt's global thread pool, and StoreFixture
 * ties engine and store to one temporary folder. A typical test stores bytes, polls until the file
 * or the answer is there, then compares the bytes. Callbacks write to the test's locals by
 * reference, so a test has to wait for the answer before it returns.
 */
#include "event_wait.h"
#include "library/asset_store.h"

#include "foundation/identifiers.h"
#include "foundation/no_replace_write.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "log_capture.h"
#include "zimkit/file.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

/// An engine over a real package folder: its counter and its writes are what the store relies on.
class PackageEngine : public AssetStoreEngine {
public:
    // Only works out the path; no folder is made here. The assets folder first appears with a
    // write, and tests that expect an untouched disk depend on that.
    PackageEngine(const QString& packagePath, const QString& extension)
        : m_assets(QDir(packagePath).filePath(QStringLiteral("assets")))
        , m_extension(extension)
    {
    }
    // Queued writes may still be running when a test ends. Waiting here lets them finish while the
    // temporary folder still exists, since StoreFixture destroys the engine before the folder.
    ~PackageEngine() override { QThreadPool::globalInstance()->waitForDone(); }

    QString localClientId() const override { return clientId; }
    QString filesFolderUrl() const override { return m_assets; }
    QString extForStorage() const override { return m_extension; }
    QString workspaceId() const override { return workspace; }
    qint64 nextLocalAssetIndex() override
    {
        // Stores can ask from a worker thread, so the counter is raised under a lock. It is raised
        // before it is returned, so the first index is 1, and no index is given back when a store
        // fails.
        QMutexLocker locker(&m_mutex);
        return ++m_index;
    }
    void qvWriteData(const QByteArray& data, const QString& path) override
    {
        // The task copies data and path, so it needs nothing from the engine or the caller once
        // queued. The write's result is dropped: whoever wants to know it has to look at the disk.
        QThreadPool::globalInstance()->start([data, path] { writeAssetFileNoReplace(data, path); });
    }
    void qvWriteDataAndWait(const QByteArray& data, const QString& path, std::function<void(bool)> done) override
    {
        // Calls done on the pool thread that wrote, after the write has ended, with false if the
        // write was refused.
        QThreadPool::globalInstance()->start([data, path, done] { done(writeAssetFileNoReplace(data, path)); });
    }

    QString clientId = qvUUID();
    QString workspace = qvUUID();

private:
    QString m_assets;
    QString m_extension;
    QMutex m_mutex;
    qint64 m_index = 0;
};

// A file that is missing or can't be opened reads as empty bytes, the same as an empty file, so a
// comparison proves that the file exists only when the expected bytes are not empty.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct StoreFixture {
    explicit StoreFixture(const QString& extension = QStringLiteral(".dat"))
        : engine(dir.filePath(QStringLiteral("Lib.quorvel")), extension)
    {
        store.setEngine(&engine);
        store.setLibraryUrl(libraryUrlForPath(dir.filePath(QStringLiteral("Lib.quorvel"))));
    }
    // The store's temporary copies lie under the private application support folder, outside dir,
    // so deleting dir would leave them behind. This body runs before the members are destroyed, so
    // the store can still be called.
    ~StoreFixture() { store.removeTmpFolder(); }

    QString clientFolder() const { return QDir(engine.filesFolderUrl()).filePath(engine.clientId); }

    /// Stores and waits for the file.
    QString storeAndWait(const QByteArray& data, const QString& name, const QString& type)
    {
        // The URL can come back before the bytes are on disk, so the file is polled. The checks
        // are EXPECT because a fatal gtest check needs a function returning void; after a failure
        // the caller goes on, with an empty URL if none was given.
        const std::optional<QString> url = store.assetStoreLocally(data, name, type);
        EXPECT_TRUE(url.has_value());
        const std::optional<QString> path = url ? store.fileUrlForAssetUrl(*url) : std::nullopt;
        EXPECT_TRUE(path && waitUntil([&] { return readFile(*path) == data; }));
        return url.value_or(QString());
    }

    // The order matters: the engine's path is built from dir, and the store points at the engine.
    // Destruction runs backwards, so the store goes first, then the engine waits for its writes,
    // and the folder is deleted last.
    QTemporaryDir dir;
    PackageEngine engine;
    AssetStore store;
};

} // namespace

TEST(AssetStore, FirstAssetLandsAtIndexOneWithTheStorageExtension)
{
    for (const QString& extension : { QStringLiteral(".dat"), QString() }) {
        StoreFixture fixture(extension);
        const QString url
            = fixture.storeAndWait("abc", QStringLiteral("Scan March.pdf"), QStringLiteral("application/pdf"));
        // In the URL, "/1/" is the index, s=3 the length of "abc" and d its checksum; the space in
        // the name is written as %20. The file on disk does not carry the name, only the index.
        EXPECT_EQ(url,
            QStringLiteral("asset:///") + fixture.engine.clientId
                + QStringLiteral(
                    "/1/Scan%20March.pdf?t=application/pdf&s=3&d=ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0"));
        const QString expected = fixture.clientFolder() + QStringLiteral("/1/1") + extension;
        EXPECT_EQ(readFile(expected), QByteArray("abc")) << expected.toStdString();
        // No temporary file is left beside the asset.
        EXPECT_EQ(QDir(fixture.clientFolder() + QStringLiteral("/1")).entryList(QDir::Files | QDir::Hidden),
            QStringList { QStringLiteral("1") + extension });
    }
}

TEST(AssetStore, ResolvesNestedPathsOfAnyClientWithoutCreatingFolders)
{
    StoreFixture fixture;
    const QString other = qvUUID();
    // The index is cut into groups of three decimal digits, and the first folder tells how many
    // groups there are. So 1234567 has the groups 1, 234 and 567 and becomes "3/1/234/567.dat",
    // while 1000 gives "2/1/0.dat": a group is written without leading zeros.
    struct Case {
        qint64 index;
        const char* path;
    } cases[] = {
        { 0, "1/0.dat" },
        { 1, "1/1.dat" },
        { 999, "1/999.dat" },
        { 1000, "2/1/0.dat" },
        { 1000000, "3/1/0/0.dat" },
        { 1234567, "3/1/234/567.dat" },
    };
    for (const Case& c : cases) {
        const QString url = assetUrlFromAssetInfo(other, c.index, assetInfoFromData("x", std::nullopt, std::nullopt));
        EXPECT_EQ(fixture.store.fileUrlForAssetUrl(url),
            QDir(fixture.engine.filesFolderUrl()).filePath(other + QLatin1Char('/') + QString::fromUtf8(c.path)));
    }
    EXPECT_FALSE(QFileInfo::exists(fixture.engine.filesFolderUrl()));

    // Outside input never leads out of the asset folder.
    EXPECT_FALSE(fixture.store.fileUrlForAssetUrl(QStringLiteral("asset:///../1/x?s=1&d=X")).has_value());
    // %2E%2E is ".." once decoded, so the check has to hold for the decoded client part, not only
    // for the raw text.
    EXPECT_FALSE(fixture.store.fileUrlForAssetUrl(QStringLiteral("asset:///%2E%2E/1/x?s=1&d=X")).has_value());
    EXPECT_FALSE(fixture.store.fileUrlForAssetUrl(QStringLiteral("asset:///abc/-3/x?s=1&d=X")).has_value());

    fixture.store.setEngine(nullptr);
    EXPECT_FALSE(fixture.store.fileUrlForAssetUrl(QStringLiteral("asset:///abc/1/x?s=1&d=X")).has_value());
}

TEST(AssetStore, WithoutEngineNothingIsStored)
{
    AssetStore store;
    LogCapture capture;
    EXPECT_FALSE(store.assetStoreLocally("abc", std::nullopt, std::nullopt).has_value());
    EXPECT_TRUE(capture.contains(QStringLiteral("Error storing"), ZimLogLevelWarning));
    // The outer optional tells whether the callback has run, the inner one is its answer. With one
    // level, an answer of none could not be told from no answer yet.
    std::optional<std::optional<QString>> result;
    store.assetStoreLocallyAsync("abc", std::nullopt, std::nullopt, [&](std::optional<QString> url) { result = url; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
    EXPECT_FALSE(store.getTmpFolder().has_value());
}

TEST(AssetStore, WaitingStoreAnswersOnTheMainThreadOnceTheBytesAreOnDisk)
{
    StoreFixture fixture;
    const QByteArray data(3 * 1048576 + 5, 'q');
    std::optional<std::optional<QString>> result;
    bool onDiskAtCompletion = false;
    bool onMainThread = false;
    fixture.store.assetStoreLocallyAsync(
        data, QStringLiteral("big.pdf"), std::nullopt, [&](std::optional<QString> url) {
            // Thread and file are looked at inside the callback, because only there do they show
            // the state at the moment of the answer; a check after the wait could be passed by a
            // write that ended late.
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            onDiskAtCompletion = url && readFile(*fixture.store.fileUrlForAssetUrl(*url)) == data;
            result = url;
        });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());
    EXPECT_TRUE(onDiskAtCompletion);
    EXPECT_TRUE(onMainThread);
    // The type was left out, and the ".pdf" in the name does not supply one: the general binary
    // type is used.
    EXPECT_EQ(assetInfoFromAssetUrl(**result)->type, QStringLiteral("application/octet-stream"));

    // Asked from a worker thread (as the import does), the answer still comes on the main thread.
    result.reset();
    onMainThread = false;
    QThread* worker = QThread::create([&] {
        fixture.store.assetStoreLocallyAsync("w", QStringLiteral("w.txt"), QStringLiteral("text/plain"), [&](auto url) {
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            result = url;
        });
    });
    worker->start();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    worker->wait();
    delete worker;
    EXPECT_TRUE(onMainThread);
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ(assetInfoFromAssetUrl(**result)->index, 2);
}

TEST(AssetStore, AnExistingFileIsNeverReplacedAndTheWaitingStoreGetsNone)
{
    StoreFixture fixture;
    // A file already at index 1 (say, delivered by the sync service after a lost status file).
    const QString taken = fixture.clientFolder() + QStringLiteral("/1/1.dat");
    // The engine's counter starts at 0 and does not look at the disk, so the first store below is
    // given index 1 and meets this file. The write also makes the missing parent folders.
    ASSERT_TRUE(writeAssetFileNoReplace("earlier", taken));
    std::optional<std::optional<QString>> result;
    fixture.store.assetStoreLocallyAsync("later", std::nullopt, std::nullopt, [&](auto url) { result = url; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(readFile(taken), QByteArray("earlier"));

    QString error;
    EXPECT_FALSE(writeAssetFileNoReplace("again", taken, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(taken), QByteArray("earlier"));
    EXPECT_EQ(QDir(fixture.clientFolder() + QStringLiteral("/1")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(AssetStore, AFailedStoreSpendsItsIndex)
{
    StoreFixture fixture;
    // A file where the client's folder should be: no folder can be made below it.
    ASSERT_TRUE(QDir().mkpath(fixture.engine.filesFolderUrl()));
    QFile blocker(fixture.clientFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture capture;
    EXPECT_FALSE(fixture.store.assetStoreLocally("a", std::nullopt, std::nullopt).has_value());
    EXPECT_TRUE(capture.contains(QStringLiteral("Error storing asset "), ZimLogLevelWarning));

    ASSERT_TRUE(QFile::remove(fixture.clientFolder()));
    const QString url = fixture.storeAndWait("b", QStringLiteral("b"), QStringLiteral("text/plain"));
    // The failed store had already taken index 1, and it is not used again even though no file was
    // written, so this one gets 2.
    EXPECT_EQ(assetInfoFromAssetUrl(url)->index, 2);
}

TEST(AssetStore, AClientIdThatIsNoIdentifierMakesNoFolder)
{
    for (const char* clientId : { "..", "../outside", "a/b", "", "Client" }) {
        SCOPED_TRACE(clientId);
        StoreFixture fixture;
        fixture.engine.clientId = QString::fromLatin1(clientId);
        LogCapture capture;
        EXPECT_EQ(fixture.store.assetStoreLocally("a", std::nullopt, std::nullopt), std::nullopt);
        EXPECT_TRUE(capture.contains(QStringLiteral("Error storing asset "), ZimLogLevelWarning));
        bool called = false;
        std::optional<QString> result = QStringLiteral("unset");
        fixture.store.assetStoreLocallyAsync("b", std::nullopt, std::nullopt, [&](std::optional<QString> url) {
            called = true;
            result = url;
        });
        ASSERT_TRUE(waitUntil([&] { return called; }));
        EXPECT_EQ(result, std::nullopt);
        // Nothing was made anywhere: not in the package, not beside it.
        EXPECT_EQ(QDir(fixture.dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
}

TEST(AssetStore, HighestIndexOnDiskSkipsEmptyFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(highestAssetIndexOnDisk(dir.filePath(QStringLiteral("missing")), QStringLiteral(".dat")), 0);
    for (quint64 index : { 1, 999, 1000, 1001 })
        ASSERT_TRUE(writeAssetFileNoReplace("x",
            QStringLiteral("%1/%2").arg(dir.path(),
                index < 1000 ? QStringLiteral("1/%1.dat").arg(index)
                             : QStringLiteral("2/1/%1.dat").arg(index - 1000))));
    EXPECT_EQ(highestAssetIndexOnDisk(dir.path(), QStringLiteral(".dat")), 1001);
    // Folders made for a write that never happened, and files that are no asset.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("3/5/7"))));
    // Read as indexes, 3/5/7 would stand for 5007000 and up, and 2/9 for 9000 and up. The search
    // must therefore step back from a high but empty folder to a lower one that holds an asset.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("2/9"))));
    ASSERT_TRUE(writeAssetFileNoReplace("x", dir.filePath(QStringLiteral("2/1/5.tmp"))));
    // Dropping the zeros would make this 1007, above 1001. Groups are written without leading
    // zeros, so the name is no asset's and does not count.
    ASSERT_TRUE(writeAssetFileNoReplace("x", dir.filePath(QStringLiteral("2/1/007.dat"))));
    EXPECT_EQ(highestAssetIndexOnDisk(dir.path(), QStringLiteral(".dat")), 1001);
    ASSERT_TRUE(writeAssetFileNoReplace("x", dir.filePath(QStringLiteral("3/1/0/0.dat"))));
    EXPECT_EQ(highestAssetIndexOnDisk(dir.path(), QStringLiteral(".dat")), 1000000);

    QTemporaryDir bare;
    ASSERT_TRUE(writeAssetFileNoReplace("x", bare.filePath(QStringLiteral("1/12"))));
    EXPECT_EQ(highestAssetIndexOnDisk(bare.path(), QString()), 12);
}

TEST(AssetStore, TemporaryCopiesAreCheckedBeforeReuse)
{
    StoreFixture fixture;
    const QString url
        = fixture.storeAndWait("%PDF-1.4 body", QStringLiteral("Invoice.pdf"), QStringLiteral("application/pdf"));
    const std::optional<QString> copy = fixture.store.copyAssetToTmpFolder(url, QStringLiteral("2024/Invoice ACME"));
    ASSERT_TRUE(copy.has_value());
    const QString tmp = *fixture.store.getTmpFolder();
    EXPECT_EQ(*copy, tmp + QLatin1Char('/') + fixture.engine.clientId + QStringLiteral("/1/Invoice ACME.pdf"));
    EXPECT_EQ(readFile(*copy), QByteArray("%PDF-1.4 body"));
    EXPECT_TRUE(pathLiesUnder(tmp, zrPrivateApplicationSupportFolder() + QStringLiteral("/tmp")));

    // A copy changed since (same size, other bytes) is made again; a good one is reused.
    {
        // Both texts have 13 bytes, so a comparison of sizes alone would take this copy for good;
        // only its content gives the change away.
        QFile file(*copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 BODY");
    }
    EXPECT_EQ(fixture.store.copyAssetToTmpFolder(url, QStringLiteral("Invoice ACME")), copy);
    EXPECT_EQ(readFile(*copy), QByteArray("%PDF-1.4 body"));

    const std::optional<QString> original
        = fixture.store.copyAssetOriginalToTmpFolder(url, QStringLiteral("Invoice ACME"), QString());
    ASSERT_TRUE(original.has_value());
    EXPECT_TRUE(original->endsWith(QStringLiteral("/1/Invoice ACME.bin")));
    // The extension becomes part of the path, so one with path separators is refused, whereas an
    // empty one, as above, turns into ".bin".
    EXPECT_FALSE(fixture.store.copyAssetOriginalToTmpFolder(url, QStringLiteral("x"), QStringLiteral("../../y")));

    // Nothing to copy: no asset, an asset that has not arrived, an URL that does not parse.
    const QString notArrived = assetUrlFromAssetInfo(qvUUID(), 4, assetInfoFromData("z", std::nullopt, std::nullopt));
    EXPECT_FALSE(fixture.store.copyAssetToTmpFolder(std::nullopt, QStringLiteral("a")).has_value());
    EXPECT_FALSE(fixture.store.copyAssetToTmpFolder(notArrived, QStringLiteral("a")).has_value());
    EXPECT_FALSE(fixture.store.copyAssetToTmpFolder(QStringLiteral("nonsense"), QStringLiteral("a")).has_value());

    fixture.store.removeTmpFolder();
    EXPECT_FALSE(QFileInfo::exists(tmp));
}

TEST(AssetStore, OpeningRunsOnlyDocumentTypes)
{
    // The choice rests on the file's extension, in any letter case, as "a.JPG" shows. A type that
    // is not listed as a document, or a name with no extension, is only shown in the file manager.
    struct Case {
        const char* name;
        AssetOpenAction action;
    } cases[] = {
        { "a.pdf", AssetOpenAction::openWithDefaultApplication },
        { "a.png", AssetOpenAction::openWithDefaultApplication },
        { "a.JPG", AssetOpenAction::openWithDefaultApplication },
        { "a.tiff", AssetOpenAction::openWithDefaultApplication },
        { "a.html", AssetOpenAction::openWithDefaultApplication },
        { "a.eml", AssetOpenAction::openWithDefaultApplication },
        { "a.xml", AssetOpenAction::openWithDefaultApplication },
        { "a.txt", AssetOpenAction::openWithDefaultApplication },
        { "a.sh", AssetOpenAction::revealInFileManager },
        { "a.desktop", AssetOpenAction::revealInFileManager },
        { "a.exe", AssetOpenAction::revealInFileManager },
        { "a.js", AssetOpenAction::revealInFileManager },
        { "a.py", AssetOpenAction::revealInFileManager },
        { "a.jar", AssetOpenAction::revealInFileManager },
        { "a.bin", AssetOpenAction::revealInFileManager },
        { "a", AssetOpenAction::revealInFileManager },
    };
    for (const Case& c : cases)
        EXPECT_EQ(assetOpenActionForFile(QString::fromUtf8(c.name)), c.action) << c.name;

    StoreFixture fixture;
    QStringList opened;
    fixture.store.setOpenHandler([&](const QString& path, AssetOpenAction action) {
        opened.append(
            QFileInfo(path).fileName() + (action == AssetOpenAction::openWithDefaultApplication ? "=open" : "=show"));
    });
    const QString url = fixture.storeAndWait("#!/bin/sh", QStringLiteral("run.sh"), QStringLiteral("application/x-sh"));
    // The plain copy is named "Doc.pdf" although a shell script was stored, so it counts as a
    // document. The original takes the extension passed in, "sh", and is only shown. Without a URL
    // the handler is not called, hence two entries for three calls.
    fixture.store.qvAssetOpenInFinder(url, QStringLiteral("Doc"));
    fixture.store.qvAssetOriginalOpenInFinder(url, QStringLiteral("Doc"), QStringLiteral("sh"));
    fixture.store.qvAssetOpenInFinder(std::nullopt, QStringLiteral("Doc"));
    EXPECT_EQ(opened, (QStringList { QStringLiteral("Doc.pdf=open"), QStringLiteral("Doc.sh=show") }));
}

TEST(AssetStore, AStoreThatGoesAwayStillAnswersOnce)
{
    StoreFixture fixture;
    // Made on the heap, apart from the fixture's own store, so that it can be destroyed while its
    // write may still be under way. The engine outlives it.
    auto* store = new AssetStore;
    store->setEngine(&fixture.engine);
    int answers = 0;
    std::optional<QString> answer = QStringLiteral("unset");
    store->assetStoreLocallyAsync("abc", std::nullopt, std::nullopt, [&](std::optional<QString> url) {
        ++answers;
        answer = url;
    });
    delete store;
    ASSERT_TRUE(waitUntil([&] { return answers > 0; }));
    // A second answer could still be waiting in the event queue; handling the queue now lets it
    // show up in the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(answer.has_value());
}

TEST(AssetStore, AWorkerStoreAnswersOnTheWriterWhileTheMainThreadIsBusy)
{
    StoreFixture fixture;
    // A file already at index 1: the first store must answer none and leave it as it was.
    const QString taken = fixture.clientFolder() + QStringLiteral("/1/1.dat");
    ASSERT_TRUE(writeAssetFileNoReplace("earlier", taken));
    const QByteArray data(1048576 + 3, 'w');
    struct Answer {
        std::optional<QString> url;
        bool onDisk = false;
        bool onMainThread = true;
    };
    // Only the worker adds to this, and the main thread reads it after wait() has returned, so it
    // needs no lock.
    std::vector<Answer> answers;
    // The main thread blocks in wait() below and runs no event: an answer that needed it never comes.
    QThread* worker = QThread::create([&] {
        // The first round is given index 1 and meets the existing file; the second gets index 2
        // and succeeds, which shows that a refused write does not block later ones.
        for (const QByteArray& bytes : { QByteArray("first"), data }) {
            std::mutex mutex;
            std::condition_variable changed;
            std::optional<Answer> answer;
            fixture.store.assetStoreLocallyFromWorker(
                bytes, QStringLiteral("w.pdf"), QStringLiteral("application/pdf"), [&](std::optional<QString> url) {
                    Answer given { url, url && readFile(*fixture.store.fileUrlForAssetUrl(*url)) == bytes,
                        QThread::currentThread() == QCoreApplication::instance()->thread() };
                    // Notified while the lock is held, so the worker cannot wake, leave the round
                    // and destroy the condition variable before notify_all has returned.
                    std::lock_guard lock(mutex);
                    answer = given;
                    changed.notify_all();
                });
            std::unique_lock lock(mutex);
            // Two rounds of at most 20 seconds stay below the main thread's limit of 60. After a
            // timeout the worker stops, and the missing entry fails the size check.
            if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return answer.has_value(); }))
                return;
            answers.push_back(*answer);
        }
    });
    worker->start();
    ASSERT_TRUE(worker->wait(QDeadlineTimer(60000)));
    delete worker;
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[0].url.has_value());
    EXPECT_EQ(readFile(taken), QByteArray("earlier"));
    for (const QString& name :
        QDir(fixture.clientFolder() + QStringLiteral("/1")).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(isContainedWriteTemporaryName(name)) << name.toStdString();
    ASSERT_TRUE(answers[1].url.has_value());
    EXPECT_TRUE(answers[1].onDisk);
    EXPECT_FALSE(answers[1].onMainThread);
    EXPECT_EQ(assetInfoFromAssetUrl(*answers[1].url)->index, 2);
    EXPECT_EQ(assetInfoFromAssetUrl(*answers[1].url)->type, QStringLiteral("application/pdf"));

    // Without an engine nothing is stored, and the answer still comes once, at once.
    AssetStore bare;
    int calls = 0;
    std::optional<QString> none = QStringLiteral("unset");
    bare.assetStoreLocallyFromWorker("abc", std::nullopt, std::nullopt, [&](std::optional<QString> url) {
        ++calls;
        none = url;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(none.has_value());
}
