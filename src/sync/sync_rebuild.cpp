// Filling an empty store from the package: the round of a new machine (or a rebuilt store). The
// files are read and checked several at a time, the records are built under the conflict rule by
// the same code as every round, in a context of their own over the store that nobody observes, and
// the whole result goes into the file in one store transaction with the read positions; the window
// is told once instead of record by record. The objects, the parsed files and the connection are
// let go when it ends (and the freed memory handed back), so a new machine keeps about what one
// that opens its library again holds.
#include "sync/sync_engine.h"

#include "foundation/zim_log.h"
#include "library/duplicate_cache.h"
#include "library/quorvel_library.h"
#include "model/schema.h"
#include "store/object_context.h"
#include "sync/sync_read_round.h"
#include "sync/sync_refresh.h"

#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <malloc.h>

namespace {

/// Files read ahead per worker: enough to keep the workers busy, few enough that a window of large
/// files stays small beside the records the round builds.
constexpr int kFilesPerWorker = 4;

} // namespace

bool SyncEngine::storeIsEmpty() const
{
    if (!m_moc || m_moc->hasChanges())
        return false;
    FetchRequest request(BaseSchema::schemaEntityName());
    request.fetchLimit = 1;
    const std::optional<qint64> count = m_moc->count(request);
    return count && *count == 0;
}

void SyncEngine::readClientInParallel(const QString& clientId, RoundState& round)
{
    const QString folder = transactionsFolderUrl() + u'/' + clientId;
    QThreadPool pool;
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8));
    const int most = pool.maxThreadCount() * kFilesPerWorker;
    for (qint64 first = round.result.remoteClientIndex.value(clientId);;) {
        // A window holds as many files as keep the workers busy, but no more bytes than a batch
        // of the incremental round: large files are parsed a few at a time. It ends at the first
        // file that is not there.
        std::vector<QString> paths;
        std::vector<std::optional<SyncFileStamp>> refused;
        qint64 bytes = 0;
        while (int(paths.size()) < most && (paths.empty() || bytes < kSyncRoundBatchBytes)) {
            paths.push_back(syncTransactionPath(folder, first + qint64(paths.size()), extForStorage()));
            const auto found = m_refusedFiles.constFind(paths.back());
            refused.push_back(found != m_refusedFiles.constEnd() ? std::optional(*found) : std::nullopt);
            const std::optional<SyncFileStamp> stamp = syncFileStamp(paths.back());
            if (!stamp)
                break;
            bytes += stamp->size;
        }
        const int window = int(paths.size());
        // Workers take the files in index order; none reads beyond the first file the client stops at.
        std::vector<LoadedFile> loaded;
        loaded.resize(size_t(window));
        std::atomic_int next { 0 };
        std::atomic_int stop { window };
        for (int worker = 0; worker < std::min(window, pool.maxThreadCount()); ++worker) {
            pool.start([&] {
                for (int i = next++; i < window && i < stop.load(); i = next++) {
                    loaded[size_t(i)] = loadRoundFile(paths[size_t(i)], refused[size_t(i)]);
                    if (!loaded[size_t(i)].transaction) {
                        int seen = stop.load();
                        while (i < seen && !stop.compare_exchange_weak(seen, i)) { }
                    }
                }
            });
        }
        pool.waitForDone();
        const int usable = std::min(stop.load() + 1, window);
        for (int i = 0; i < usable; ++i) {
            std::optional<RoundFile> file
                = acceptRoundFile(clientId, first + i, paths[size_t(i)], std::move(loaded[size_t(i)]));
            if (!file) {
                applyBatch(round);
                return;
            }
            round.batchRecords += qint64(file->transaction.changes.size());
            round.batchBytes += file->size;
            round.batch.push_back(std::move(*file));
        }
        // Applied window by window: the parsed files go as soon as their records are built.
        if (!applyBatch(round))
            return;
        first += window;
    }
}

void SyncEngine::runRebuild()
{
    log().info(QStringLiteral("#sync #read Filling the empty store from the package"));
    SyncRoundResult round;
    {
        ObjectContext store(m_moc->sharedStore());
        store.setEnvironment(m_moc->sharedEnvironment());
        store.setBulkInsert(true);
        {
            RemoteOriginScope remote(store);
            round = applyRemoteChanges(
                &store,
                [this](ObjectContext* context, const SyncRoundResult& progress) {
                    return saveRebuild(*context, progress);
                },
                true);
        }
    }
    // The round's objects and parsed files are gone: their memory goes back to the system.
    malloc_trim(0);
    if (round.interrupted)
        return;
    commitRound(round);
    if (round.recordCount > 0) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_closed)
                    return;
                Refresh refresh;
                refresh.tree = refresh.view = refresh.badge = refresh.documentCount = refresh.pdfView = true;
                refresh.post();
            },
            Qt::QueuedConnection);
    }
}

bool SyncEngine::saveRebuild(ObjectContext& store, const SyncRoundResult& progress)
{
    // The records' histories stay in the store alone: the cache takes each when a later round or
    // edit meets its record.
    StoreError error;
    if (!store.save(&error)) {
        log().error(
            QStringLiteral("#sync #op Filling the store failed; it is read again next round: ") + error.description());
        return false;
    }
    return takeSavedPositions(progress);
}
