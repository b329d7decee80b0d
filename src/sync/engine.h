// The working sync engine of one open library, built on the library's engine set-up and state
// (SyncDataObserverCRDT): it records every local change of the library's main context as the next
// transaction file of this machine, applies the transaction files of the other machines attribute
// by attribute under the conflict rule, and decides when to read (a forced round, a burst of file
// changes in other machines' folders, and the 8-second poll after every round).
//
// Saved means written: a batch of change records goes into the local store's outbox in the same
// SQLite transaction as the save of the changes it records; the writer takes the outbox's entries
// in order, writes each as the next transaction file and removes an entry only once its file is
// on disk. What cannot be written (a full disk, a refused folder) stays in the outbox, is shown as
// the write problem and tried again, also at the next opening.
//
// Threads: recording runs wherever the main context processes its changes (under its lock); the
// refresh notices, the trigger state and the debounced blocks run on the main thread; the files
// and the status file are written by the serial `queue`, in index order; a sync operation runs on
// `syncQueue`, one at a time, in a private child context. The engine's lock guards the status and
// the history cache.
#pragma once

#include "foundation/decimal.h"
#include "library/quorvel_library.h" // complete type for the set-up's library()
#include "library/sync_engine_setup.h"
#include "store/change_set.h"
#include "store/store_value.h"
#include "sync/change_record.h"
#include "sync/entry_history.h"
#include "sync/file_access.h"
#include "sync/transaction.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class ObjectContext;
class BaseSchema;
class EntityDescription;
class ZRPrivateManagedObjectContext;
struct SyncChangeDigest;
class SyncChangeReader;

/// What one read round read: the next index per client, to be committed once the applied changes
/// are saved.
struct SyncRoundResult {
    QMap<QString, qint64> remoteClientIndex;
    int appliedCount = 0; ///< records whose date of change moved, for the log
    int recordCount = 0; ///< change records applied
    int fileCount = 0;
    /// The positions left as the context's pending metadata; empty when they did not move.
    QString positionsMetadata;
    /// The histories of the records the round met, and each record's version when the round first
    /// met it. The engine's history cache takes them only with the save of the round's changes.
    QHash<QString, SyncEntryHistory> histories;
    QHash<QString, qint64> baseVersions;
    /// This machine's next transaction index once the round applied a file that another writer put
    /// at this machine's index; -1 when it applied none.
    qint64 ownIndex = -1;
    int chunkCount = 0; ///< chunks handed to the commit
    /// A chunk was not committed (its save failed, or a fault test stopped it): nothing after it
    /// was applied, and what is pending in the context belongs to no committed position.
    bool interrupted = false;
};

/// A client whose files stop at one that was refused (over a limit) or is damaged: nothing of that
/// client from `index` on is applied until the file changes.
struct SyncReadProblem {
    QString clientId;
    qint64 index = 0;
    QString path;
    SyncTransactionError error = SyncTransactionError::missingData;
    qint64 size = 0; ///< bytes of the file when it was tried
    bool operator==(const SyncReadProblem&) const = default;
};

/// A long round commits its progress after every chunk of files that holds at least this many
/// change records (or kSyncRoundChunkBytes of file bytes): the chunk's changes and read positions
/// go into the store in one transaction, so an interrupted round resumes after the last chunk. A
/// commit saves every record its chunk changed, so a record changed in many chunks is saved many
/// times; until then the chunk's records are objects in the round's context and in the main one
/// (a few KB each), which let go of them after the commit: a chunk holds some tens of MB.
constexpr int kSyncRoundChunkRecords = 10000;
constexpr qint64 kSyncRoundChunkBytes = 64 * 1024 * 1024;
/// Files are read ahead up to this many change records (or bytes), so that the records of many
/// small files are looked up in a few queries; a file is applied with its batch.
constexpr int kSyncRoundBatchRecords = 2000;
constexpr qint64 kSyncRoundBatchBytes = 8 * 1024 * 1024;

/// Key of the committed read positions in the local store's metadata (a JSON object client → next
/// index); never synced.
QString syncRemoteClientIndexMetadataKey();
/// Key of this machine's next transaction index in the local store's metadata, written with the
/// removal of each outbox entry whose file is on disk; never synced.
QString syncLocalIndexMetadataKey();

class SyncEngine : public SyncDataObserverCRDT {
    Q_OBJECT
public:
    /// The set-up of the base class (see there); main thread.
    SyncEngine(ZRQuorvelLibrary* library, bool forceRebuild);
    /// Closes first.
    ~SyncEngine() override;

    /// The factory for LibraryHooks::makeSyncEngine.
    static std::unique_ptr<SyncDataObserverCRDT> make(ZRQuorvelLibrary& library, bool forceRebuild);

    /// The library's main context, known from addObservers() on.
    ObjectContext* moc() const { return m_moc; }
    SyncFileAccess& fileAccess() { return m_files; }

    /// Takes the read positions committed in the local store into the status (and its file),
    /// starts recording the main context's local changes and watches the package. Main thread.
    void addObservers() override;
    /// Closes: stops the watch, cancels both pending rounds and waits for a running one (no round
    /// starts afterwards), records and saves what is pending and writes every batch that can be
    /// written; the rest stays in the outbox for the next opening. Main thread.
    void removeObservers() override;
    void close() { removeObservers(); }
    bool isClosed() const { return m_closed.load(); }

    // Recording
    /// The refresh side of a change event of the main context: the duplicate cache and the
    /// notifications, for local and received changes alike. Main thread.
    void collectLocalChanges(const ChangeSet& changes);
    /// The recorder: turns the local changes of one processing of the main context into one batch
    /// of change records in the context's pending outbox, stamps the records' versions and
    /// histories, and asks for a prompt save. Runs under the main context's lock on the processing
    /// thread; remote-origin change sets are never recorded.
    void recordLocalChanges(const ChangeSet& changes);
    /// Blocks until the writer has written (or failed to write) every batch handed to it.
    void waitForWrites();
    /// Batches committed to the outbox and not yet in a transaction file (-1 on a read error).
    int outboxCount() const;
    /// Tries the outbox again (also done after every save, every round and on a timer while a
    /// write problem lasts).
    void retryPendingWrites();

    // Reading
    /// Commits one chunk of a round: the chunk's changes, histories and read positions are pending
    /// in the context; false when they could not be saved (the round stops there).
    using ChunkCommit = std::function<bool(ObjectContext* moc, const SyncRoundResult& progress)>;
    /// One read round into `moc` (a private child context). Applies every unread transaction file
    /// of the other clients, each file read once, in chunks of about kSyncRoundChunkRecords
    /// records; after each chunk the next index per client is left as the context's pending
    /// metadata, so the save that commits the changes commits the positions. With `commitChunk`
    /// every chunk (the last one too) is handed to it before the round goes on; without, the whole
    /// round stays pending for the caller to save. Not on the main thread; a second round while one
    /// runs does nothing ("#sync #read is already active").
    /// `rebuild`: `moc` is a context of its own over an empty store; the files are read several at
    /// a time and the whole round is one chunk.
    SyncRoundResult applyRemoteChanges(ObjectContext* moc, const ChunkCommit& commitChunk = {}, bool rebuild = false);
    /// Takes the positions of a round whose changes are committed, ends a fresh build and writes the
    /// status file. Any thread.
    void commitRound(const SyncRoundResult& round);
    /// The round of one sync operation on the calling thread (not the main one): a private child
    /// context of the main context, the round with remote origin, each chunk saved into the main
    /// context and the file with its positions, which the status then takes. A chunk whose records
    /// took a local change meanwhile saves nothing; the round stops there and is read again soon,
    /// on top of that change. False when nothing ran (closed or a round active).
    bool runSyncOperation();
    /// The clients stopped at a refused or damaged file, by client identifier: the sync status
    /// the library window shows. Any thread.
    QList<SyncReadProblem> readProblems() const;
    /// For fault tests: asked before each chunk of a round is committed (counting from 1); false
    /// ends the round there as a crash would: that chunk and the rest are neither saved nor
    /// committed.
    void setChunkCommitFilter(std::function<bool(int chunk)> filter);
    /// For tests: the change records after which a round commits (kSyncRoundChunkRecords).
    void setRoundChunkRecords(int records);
    /// For tests: an empty store is filled by the incremental round too, not by the rebuild.
    void setIncrementalRebuildForTesting(bool incremental) { m_incrementalRebuild = incremental; }
    /// Runs on the sync thread once a round has applied a chunk of changes, just before it saves
    /// them into the main context (tests interleave a user's edit there). Set while no round runs.
    void setRoundSaveHook(std::function<void()> hook) { m_roundSaveHook = std::move(hook); }

    // Triggers
    /// Queues a sync operation now (unless one is queued or running). Main thread.
    void triggerSyncForce() override;
    /// Queues one sync operation unless one is queued or running; then the request is served after
    /// it. Main thread.
    void triggerSyncExecute();
    /// A changed item of the package: a round 0.5 s after the last of a burst when it lies in
    /// another client's transaction folder (and "SyncIgnoreFileChanges" is off). Main thread.
    void triggerSyncLazy(const QString& path);
    /// Sync operations made so far for this library (queued, running or done).
    int operationCount() const { return m_operationCount.load(); }
    /// Operations queued or running.
    int pendingOperationCount() const { return m_pendingOperations.load(); }

Q_SIGNALS:
    /// On the main thread, after the first round of the library and after every round that filled a
    /// rebuilt store: converts the settings of an old library (the library connects its
    /// migrateSettings to it).
    void migrateSettingsRequested();
    /// On the main thread, once after the first round, when the default currency is set: the
    /// library window ends its loading state.
    void finishLoadingRequested();
    /// On the main thread after each sync operation (tests, status displays).
    void syncOperationCompleted();
    /// On the main thread when readProblems() changed.
    void readProblemsChanged();

private:
    friend class SyncOperation;
    struct RoundState;
    struct Refresh;

    void refreshDeleted(const ChangeSet::Entry& entry, Refresh& refresh);
    void refreshChanged(const ChangeSet::Entry& entry, const QStringList& keys,
        const QHash<QString, QVariant>& oldValues, bool inserted, Refresh& refresh);
    void recordDeleted(const ChangeSet::Entry& entry, std::vector<JsonValue>& changes);
    void recordChanged(const ChangeSet::Entry& entry, const QStringList& keys,
        const QHash<QString, QVariant>& oldValues, bool inserted, std::vector<JsonValue>& changes,
        const QDateTime& now);
    SyncEntryHistory historyFor(const QString& uid, const BaseSchema* record);
    /// The round's own copy of the record's history, staged in the round's result.
    SyncEntryHistory& roundHistoryFor(const QString& uid, const BaseSchema* record, RoundState& round);
    /// Under the main context's lock: whether no local change met the round's records since the
    /// round read them.
    bool roundStillHolds(const SyncRoundResult& round) const;
    /// The writer, on `queue`: the outbox's entries in order, each at the next index.
    void drainOutbox();
    void scheduleDrain();
    /// One save of the main context in a later turn of the event loop, however often asked.
    void requestPromptSave();
    void promptSave();
    /// Arms the retry while a write problem lasts. Any thread.
    void scheduleRetry();
    /// The round's part of a file that another writer put at this machine's next index.
    void readPlantedFile(RoundState& round);
    /// The first round's default currency for new documents: what the settings hold once the
    /// round's files are applied.
    void setFirstRoundCurrency(const QStringList& clients, RoundState& round);
    /// One file of a round, read and decoded.
    struct RoundFile {
        QString clientId;
        qint64 index = 0;
        QString path;
        SyncTransaction transaction;
        qint64 size = 0;
        /// Its records read ahead, one for each of the transaction's changes; none when not.
        std::vector<SyncChangeDigest> digests;
        /// A file of more records than a batch: its records, checked but not parsed yet, which
        /// applyStreamedFile() takes a batch at a time (the transaction's changes stay empty).
        std::optional<SyncTransactionRecords> stream;
        /// False for a part of a streamed file before its last: the read position stays before it.
        bool ends = true;
    };
    void readClient(const QString& clientId, RoundState& round);
    /// A streamed file applied a batch of its records at a time, the records of other types
    /// before the documents, as applyFile() orders them; chunks may be committed between batches.
    /// False when the round stops.
    bool applyStreamedFile(RoundFile&& file, RoundState& round);
    /// The files of one client read and decoded on several threads a window at a time, then taken
    /// in index order as readClient takes them.
    void readClientInParallel(const QString& clientId, RoundState& round);
    /// The file, or none when the client stops before it: missing, refused by a limit or damaged
    /// (logged once, shown in readProblems(), and not read again until it changes).
    std::optional<RoundFile> readRoundFile(const QString& clientId, qint64 index, const QString& path);
    /// A file as read from disk and decoded, before the round decides on it.
    struct LoadedFile {
        std::optional<SyncFileStamp> stamp; ///< none: no file
        bool unchanged = false; ///< refused before and unchanged since: not read
        SyncBoundedRead read; ///< its data is dropped once decoded
        qint64 size = 0;
        std::optional<SyncTransaction> transaction;
        std::optional<SyncTransactionRecords> stream; ///< with a transaction of no changes (see RoundFile)
        SyncTransactionReadError error;
        std::vector<SyncChangeDigest> digests;
    };
    /// Reads and decodes without touching the round's state; any thread. `stamp`: the file's
    /// version as the caller found it (none: no file); `refused`: the version of the file refused
    /// earlier, if any.
    /// `reader`: reads the records ahead (see SyncChangeDigest), when given.
    LoadedFile loadRoundFile(const QString& path, const std::optional<SyncFileStamp>& stamp,
        const std::optional<SyncFileStamp>& refused, SyncChangeReader* reader = nullptr) const;
    /// The round's decision on a loaded file (see readRoundFile).
    std::optional<RoundFile> acceptRoundFile(
        const QString& clientId, qint64 index, const QString& path, LoadedFile&& loaded);
    /// Whether the library's store holds no records and nothing unsaved: a round may fill it with
    /// the rebuild.
    bool storeIsEmpty() const;
    /// The round of a sync operation into an empty store: every file read once (several at a
    /// time), the records built under the conflict rule in a context of their own over the store,
    /// written with their histories and read positions in one store transaction, and the window
    /// told once.
    void runRebuild();
    /// The rebuild's one commit: the records, histories and positions into the file.
    bool saveRebuild(ObjectContext& store, const SyncRoundResult& progress);
    void setReadProblem(const QString& clientId, const std::optional<SyncReadProblem>& problem);
    /// Applies the files read ahead (after one prefetch of their records), and commits when the
    /// chunk is full; false when the round stops.
    bool applyBatch(RoundState& round);
    /// Commits what the round applied since the last commit; false when the round stops there.
    bool commitProgress(RoundState& round, bool last);
    /// After a chunk's commit: what the round held of it goes.
    void releaseCommittedChunk(RoundState& round);
    /// The commit of runSyncOperation: the chunk saved into the main context and the store, then
    /// its positions taken into the status.
    bool saveRoundChunk(ZRPrivateManagedObjectContext& moc, const SyncRoundResult& progress);
    /// After a save of applied changes: when the store holds their read positions, takes them into
    /// the status; false (the files are read again) when it does not. `through`: the context whose
    /// connection reads them back (the main one when none).
    bool takeSavedPositions(const SyncRoundResult& progress, const ObjectContext* through = nullptr);
    std::optional<std::pair<Decimal, Decimal>> taxValueFor(const QString& id, RoundState& round);
    /// `digests`: the records read ahead (one for each of `records`), or none.
    /// `wholeFile`: false for a part of a streamed file other than its last, which is not counted as a file.
    void applyFile(const QString& clientId, qint64 index, const QString& path, const std::vector<JsonValue>& records,
        const std::vector<SyncChangeDigest>& digests, qint64 time, RoundState& round, bool wholeFile = true);
    /// `writer`: the number of `clientId` (see synchistorytext); `appliedKeys`: the numbers of the
    /// history keys the file applied so far.
    void applyChange(const SyncChangeDigest& change, const QString& clientId, quint32 writer, qint64 time,
        QSet<quint32>& appliedKeys, RoundState& round);
    void prefetch(const std::vector<RoundFile>& files, RoundState& round);
    BaseSchema* recordForChange(
        const EntityDescription* entity, const QString& uid, RoundState& round, bool* wrongEntity);
    void applyJsonMembers(BaseSchema* record, const QString& key, const JsonValue& value, SyncEntryHistory& entry,
        const SyncRemoteChange& change, quint32 writer, QSet<quint32>& appliedKeys, RoundState& round);

    void takeCommittedPositions();
    void operationCompleted();
    /// The main-thread end of an operation: the default currency (and for the first, the end of
    /// loading).
    void finishOperation(const QString& tag, bool first);
    void watchPackage();
    /// Watches the folder and every folder below it; answers the folders newly watched.
    QStringList watchFoldersBelow(const QString& folder);
    void packageItemChanged(const QString& path);
    void cancelDebouncers();

    QPointer<ObjectContext> m_moc;
    QHash<QString, SyncEntryHistory> m_historyCache; ///< guarded by lock()
    std::atomic_bool m_saveQueued { false };
    /// This machine's index where the writer found a file it did not write, to be applied by the
    /// next round before the writer goes on; -1 when there is none.
    std::atomic<qint64> m_plantedIndex { -1 };
    QTimer m_retryTimer; ///< main thread

    SyncFileAccess m_files;
    std::atomic_bool m_closed { false };
    std::atomic_int m_operationCount { 0 };
    std::atomic_int m_pendingOperations { 0 };
    std::atomic_bool m_readAgain { false }; ///< a round was not saved: the next follows soon
    std::atomic_bool m_closing { false }; ///< closing: no prompt saves, no retries
    QMetaObject::Connection m_observer;
    QMetaObject::Connection m_savedObserver;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    bool m_settingsSeen = false; ///< main thread: the first operation made or found the settings record
    std::function<void()> m_roundSaveHook;
    QMap<QString, SyncReadProblem> m_readProblems; ///< by client; guarded by lock()
    std::function<bool(int)> m_chunkCommitFilter; ///< guarded by lock()
    std::atomic_int m_chunkRecords { kSyncRoundChunkRecords };
    std::atomic_bool m_incrementalRebuild { false };
    QHash<QString, SyncFileStamp> m_refusedFiles; ///< path → the version refused; used by the round only
};

/// The record form of an attribute of the store.
SyncAttributeKind syncAttributeKind(const QString& attribute, AttributeKind storeKind);

/// Whole seconds since 1970 of a date, rounded down (0 for an invalid one).
qint64 syncFloorSeconds(const QDateTime& date);
