// The sync engine of one open library: it records every local change of the library's main
// context as the next transaction file of this machine and applies the transaction files of the
// other machines to a context, attribute by attribute under the conflict rule.
//
// Threads: recording runs on the main context's thread; the files and the status file are written
// by one serial writer, in index order; a read round runs on any thread other than the main one,
// one at a time, in a private child context. The engine's lock guards the status and the history
// cache.
#pragma once

#include "foundation/concurrency.h"
#include "library/sync_status.h"
#include "store/change_set.h"
#include "store/store_value.h"
#include "sync/sync_change_record.h"
#include "sync/sync_entry_history.h"
#include "sync/sync_file_access.h"

#include <QHash>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>

class ObjectContext;
class BaseSchema;

/// What the library settled before the engine starts (see loadOrCreateSyncStatus).
struct SyncEngineSetUp {
    QString packagePath; ///< the library package folder
    QString statusFileUrl; ///< "status-5.json" in the private data folder
    SyncStatus status;
    bool freshBuild = false; ///< the local store is empty and is filled from all transaction files
    QString extForStorage = QStringLiteral(".dat"); ///< empty for packages of apiVersion 2 and lower
};

/// What one read round read: the next index per client, to be committed once the applied changes
/// are saved.
struct SyncRoundResult {
    QMap<QString, qint64> remoteClientIndex;
    int appliedCount = 0; ///< records whose date of change moved, for the log
    int recordCount = 0; ///< change records applied
    int fileCount = 0;
};

class SyncDataObserverCRDT : public QObject {
    Q_OBJECT
public:
    /// `moc` is the library's main context; it must outlive the engine. Main thread.
    SyncDataObserverCRDT(SyncEngineSetUp setUp, ObjectContext* moc);
    /// Closes first.
    ~SyncDataObserverCRDT() override;

    QString localClientId() const { return m_localClientId; }
    QString packagePath() const { return m_packagePath; }
    QString transactionsFolderUrl() const { return m_transactionsFolderUrl; }
    QString localChangesFolderUrl() const { return m_localChangesFolderUrl; }
    QString extForStorage() const { return m_extForStorage; }
    /// A copy of the status, taken under the lock. Any thread.
    SyncStatus status() const;
    bool freshBuild() const { return m_freshBuild.load(); }
    SyncFileAccess& fileAccess() { return m_files; }

    /// Starts recording the main context's local changes. Main thread.
    void addObservers();
    /// Records what is pending, writes every batch that can be written and stops recording; no
    /// round starts afterwards. Main thread.
    void close();
    bool isClosed() const { return m_closed.load(); }

    /// The recorder: turns the local changes of one processing of the main context into one
    /// transaction file of this machine. Remote-origin change sets are not recorded. Main thread.
    void collectLocalChanges(const ChangeSet& changes);
    /// Blocks until the writer has written (or failed to write) every batch handed to it.
    void waitForWrites();
    /// Batches recorded but not on disk yet (a failed write keeps its batch for the next try).
    int pendingBatchCount() const;
    /// Tries the pending batches again (they are also tried with every new batch and every round).
    void retryPendingWrites();

    /// One read round into `moc` (a private child context; the caller saves it). Applies every
    /// unread transaction file of the other clients and answers the next index per client. Not
    /// on the main thread; a second round while one runs does nothing ("#sync #read is already
    /// active").
    SyncRoundResult applyRemoteChanges(ObjectContext* moc);
    /// Takes the positions of a round whose changes are saved, ends a fresh build and writes the
    /// status file. Any thread.
    void commitRound(const SyncRoundResult& round);

    /// One whole sync operation on the calling thread (not the main one): a private child context
    /// of the main context, the round with remote origin, the save into the main context and the
    /// file, then the commit of the positions. False when nothing ran (closed or a round active).
    bool runSyncOperation();

private:
    struct Batch {
        QByteArray bytes;
        int records = 0;
    };
    struct RoundState;

    void recordDeleted(const ChangeSet::Entry& entry, std::vector<JsonValue>& changes);
    void recordChanged(const ChangeSet::Entry& entry, const QStringList& keys,
        const QHash<QString, QVariant>& oldValues, bool inserted, std::vector<JsonValue>& changes,
        const QDateTime& now);
    SyncEntryHistory historyFor(const QString& uid, const BaseSchema* record);
    void drainBatches();
    void writeStatusOnWriter();

    void readClient(const QString& clientId, RoundState& round);
    void applyFile(const QString& clientId, qint64 index, const QString& path, const std::vector<JsonValue>& records,
        qint64 time, RoundState& round);
    void applyChange(
        const JsonObject& record, const QString& clientId, qint64 time, QSet<QString>& appliedKeys, RoundState& round);
    void prefetch(const std::vector<const JsonObject*>& records, RoundState& round);
    BaseSchema* recordForChange(const QString& entity, const QString& uid, RoundState& round, bool* wrongEntity);
    void applyJsonMembers(BaseSchema* record, const QString& key, const JsonValue& value, SyncEntryHistory& entry,
        const SyncRemoteChange& change, QSet<QString>& appliedKeys, RoundState& round);

    ObjectContext* m_moc;
    QString m_packagePath;
    QString m_statusFileUrl;
    QString m_transactionsFolderUrl;
    QString m_localChangesFolderUrl;
    QString m_extForStorage;
    QString m_localClientId;

    mutable QMutex m_lock; ///< guards m_status, m_historyCache, m_pending
    SyncStatus m_status;
    QHash<QString, SyncEntryHistory> m_historyCache;
    std::deque<Batch> m_pending;

    SyncFileAccess m_files;
    std::unique_ptr<QVSerialDispatchQueue> m_queue; ///< the one writer of transaction and status files
    std::atomic_bool m_freshBuild { false };
    std::atomic_bool m_syncActive { false };
    std::atomic_bool m_closed { false };
    std::atomic_int m_syncRound { 0 };
    QMetaObject::Connection m_observer;
};

/// The record form of an attribute of the store.
SyncAttributeKind syncAttributeKind(const QString& attribute, AttributeKind storeKind);
