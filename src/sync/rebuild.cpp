// Filling an empty store from the package: the round of a new machine (or a rebuilt store). The
// files are read and checked several at a time, the next ones while the records of the last ones
// are built; the records are built under the conflict rule by the same code as every round, in a
// context of their own over the store that nobody observes, and the whole result goes into the
// file in one store transaction with the read positions; the window is told once instead of
// record by record. The objects, the parsed files and the connection are let go when it ends (and
// the freed memory handed back), so a new machine keeps about what one that opens its library
// again holds.
#include "sync/engine.h"

#include "foundation/log.h"
#include "library/duplicate_cache.h"
#include "library/quorvel_library.h"
#include "library/quorvel_library_environment.h"
#include "model/schema.h"
#include "store/object_context.h"
#include "sync/change_digest.h"
#include "sync/read_round.h"
#include "sync/refresh.h"

#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <malloc.h>
#include <memory>
#include <mutex>

namespace {

/// Files per worker in a window: two windows are in memory at a time (one read while the other is
/// applied), enough to keep the workers busy, few enough that their parsed records (which the
/// workers' heaps keep as high-water marks) stay small beside the records the round builds.
constexpr int kFilesPerWorker = 2;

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

namespace {

/// One window of a client's files being read and decoded on the workers.
template <typename Loaded> struct ReadWindow {
    qint64 first = 0;
    std::vector<QString> paths;
    std::vector<std::optional<SyncFileStamp>> stamps; ///< as the window found them: each file is checked once
    std::vector<std::optional<SyncFileStamp>> refused;
    std::vector<Loaded> loaded;
    /// One per worker; the records read ahead point into the reader that read them, so the
    /// readers go with the window, once its files are applied.
    std::vector<std::unique_ptr<SyncChangeReader>> readers;
    bool last = false; ///< ends at a file that is not there: the client has no files after it
    std::atomic_int next { 0 };
    std::atomic_int stop { 0 };
    std::atomic_int working { 0 };
    std::mutex mutex;
    std::condition_variable done;

    void wait()
    {
        std::unique_lock locker(mutex);
        done.wait(locker, [this] { return working.load() == 0; });
    }
};

} // namespace

void SyncEngine::readClientInParallel(const QString& clientId, RoundState& round)
{
    const QString folder = transactionsFolderUrl() + u'/' + clientId;
    std::unique_ptr<ReadWindow<LoadedFile>> window;
    std::unique_ptr<ReadWindow<LoadedFile>> ahead;
    // Declared before the pool, whose end waits for the workers still reading into them.
    QThreadPool pool;
    pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8));
    // The applied files are let go on the pool too; its end waits for that as well.
    round.discard = &pool;
    struct Discard {
        RoundState& round;
        ~Discard() { round.discard = nullptr; }
    } discard { round };
    const int most = pool.maxThreadCount() * kFilesPerWorker;
    const auto startWindow = [&](qint64 first) {
        auto w = std::make_unique<ReadWindow<LoadedFile>>();
        w->first = first;
        // A window holds as many files as keep the workers busy, but no more bytes than a batch
        // of the incremental round: large files are parsed a few at a time. It ends at the first
        // file that is not there.
        qint64 bytes = 0;
        while (int(w->paths.size()) < most && (w->paths.empty() || bytes < kSyncRoundBatchBytes)) {
            w->paths.push_back(syncTransactionPath(folder, first + qint64(w->paths.size()), extForStorage()));
            const auto found = m_refusedFiles.constFind(w->paths.back());
            w->refused.push_back(found != m_refusedFiles.constEnd() ? std::optional(*found) : std::nullopt);
            w->stamps.push_back(syncFileStamp(w->paths.back()));
            if (!w->stamps.back()) {
                w->last = true;
                break;
            }
            bytes += w->stamps.back()->size;
        }
        const int size = int(w->paths.size());
        w->loaded.resize(size_t(size));
        w->stop = size;
        // Workers take the files in index order; none reads beyond the first file the client stops at.
        const int workers = std::min(size, pool.maxThreadCount());
        w->working = workers;
        for (int worker = 0; worker < workers; ++worker)
            w->readers.push_back(std::make_unique<SyncChangeReader>(m_moc->model(), round.dayDates));
        for (int worker = 0; worker < workers; ++worker) {
            pool.start([this, w = w.get(), size, reader = w->readers[size_t(worker)].get()] {
                for (int i = w->next++; i < size && i < w->stop.load(); i = w->next++) {
                    w->loaded[size_t(i)]
                        = loadRoundFile(w->paths[size_t(i)], w->stamps[size_t(i)], w->refused[size_t(i)], reader);
                    if (!w->loaded[size_t(i)].transaction) {
                        int seen = w->stop.load();
                        while (i < seen && !w->stop.compare_exchange_weak(seen, i)) { }
                    }
                }
                std::lock_guard locker(w->mutex);
                if (--w->working == 0)
                    w->done.notify_all();
            });
        }
        return w;
    };
    window = startWindow(round.result.remoteClientIndex.value(clientId));
    for (;;) {
        window->wait();
        const int size = int(window->paths.size());
        const int usable = std::min(window->stop.load() + 1, size);
        // The next window is read while this one is applied, unless the client ends in this one.
        if (!window->last && usable == size)
            ahead = startWindow(window->first + size);
        for (int i = 0; i < usable; ++i) {
            std::optional<RoundFile> file = acceptRoundFile(
                clientId, window->first + i, window->paths[size_t(i)], std::move(window->loaded[size_t(i)]));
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
        if (!ahead)
            return;
        window = std::move(ahead);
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
                // The fill raised no change set in the main context: what the library keeps of its
                // settings record (export template, currency, tax rates, …) is read anew here.
                if (ZRQuorvelLibrary* lib = library())
                    lib->environment().refreshSettings();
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
    // Read back through the connection that wrote them. The main one would load the schema the
    // rebuild changed (its indexes and triggers were made again) here, amid the round's objects,
    // and those few hundred small blocks would keep pages of the freed heap resident after it.
    return takeSavedPositions(progress, &store);
}
