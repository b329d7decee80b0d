// The sync engine of one open library: its set-up (which workspace, where this machine keeps the
// library's private data, whether the local store is rebuilt under a new client identifier) and
// the state its later stages share (status record, queues, debouncers, round flags, field maps).
// Recording local changes, reading other machines' transactions and the file watching are added by
// the sync layer, which derives from this class and overrides the hooks below; this class alone
// records and reads nothing.
#pragma once

#include "foundation/concurrency.h"
#include "foundation/json_helpers.h"
#include "library/asset_store.h"
#include "library/sync_engine_field_pairs.h"
#include "library/sync_info_file.h"
#include "library/sync_status.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>

#include <atomic>
#include <mutex>
#include <optional>

class ZRQuorvelLibrary;

/// The textual description of a status record for the log (no document content in it).
QString syncStatusDescription(const SyncStatus& status);

class SyncDataObserverCRDT : public QObject, public AssetStoreEngine {
    Q_OBJECT
public:
    /// Sets the engine up for the library's package (its file URL must be set). Main thread. Never
    /// fails loudly: a missing description gives a new workspace identifier, every doubt about the
    /// local state a rebuild. The description the opening already read is taken as it is, and an
    /// existing "info.json" is never written over. When no private data folder can be named (no
    /// application data folder, or a workspace identifier that cannot name one), isReady() is false
    /// and nothing was created or deleted.
    SyncDataObserverCRDT(ZRQuorvelLibrary* library, bool forceRebuild);
    /// Waits for queued status and asset writes.
    ~SyncDataObserverCRDT() override;

    bool isReady() const { return m_ready; }
    ZRQuorvelLibrary* library() const { return m_library; }

    // The set-up's results; fixed after construction.
    QString workspaceId() const override { return m_workspaceId; }
    QString localClientId() const override { return m_localClientId; }
    QString filesFolderUrl() const override { return m_filesFolderUrl; }
    QString extForStorage() const override { return m_extForStorage; }
    QString packagePath() const { return m_packagePath; }
    QUrl libraryUrl() const { return m_libraryUrl; }
    /// The private data folder (store, status file, lock).
    QString localStorageUrl() const { return m_dataFolderUrl; }
    QString statusFileUrl() const { return m_statusFileUrl; }
    /// The local store file "database-5.sqlite" in the private data folder.
    QString databaseFileUrl() const;
    QString transactionsFolderUrl() const { return m_transactionsFolderUrl; }
    QString localChangesFolderUrl() const { return m_localChangesFolderUrl; }
    QString localFilesFolderUrl() const { return m_localFilesFolderUrl; }

    /// A copy of the status record, taken under the engine's lock.
    SyncStatus status() const;
    /// Runs `change` on the status record under the engine's lock, then queues the write of the
    /// record on `queue` unless one waits there already: that one writes the record as it is when
    /// it runs, so the file always ends with the latest change. Any thread.
    void changeStatus(const std::function<void(SyncStatus&)>& change);
    /// The engine's lock: guards the status record and the sync layer's history cache.
    std::recursive_mutex& lock() const { return m_lock; }

    /// The next asset index of this machine (1 for the first asset of a new client); never the
    /// same twice, and never one that has a file on disk. The status write is queued. Any thread.
    qint64 nextLocalAssetIndex() override;
    /// Creates the asset file on `coordinatorQueue` (no replacing); a failure is logged there.
    void qvWriteData(const QByteArray& data, const QString& path) override;
    /// The same, then `done` on that queue's thread with whether the bytes are on disk.
    void qvWriteDataAndWait(const QByteArray& data, const QString& path, std::function<void(bool)> done) override;
    /// Blocks until every queued status and asset write has run (close, tests). Not from `queue`.
    void waitForQueuedWrites();

    /// Why this machine's changes cannot be written into the package just now ("No space left on
    /// device", a symbolic link where its folder belongs, …); empty while writes succeed. The
    /// changes wait in the local store meanwhile and are tried again. Any thread.
    QString writeProblem() const;
    /// Why another machine's changes cannot be read just now (a file in the package that is over a
    /// limit or damaged; that machine's later changes wait behind it); empty while every file
    /// reads. Any thread.
    QString readProblem() const;

    // Hooks of the sync layer. This class has nothing to record or read, so they do nothing here.
    /// Starts recording local changes and watching the package (after the store has opened).
    virtual void addObservers() { }
    /// Stops both and cancels pending rounds (when the library closes).
    virtual void removeObservers() { }
    /// Starts a read round at once.
    virtual void triggerSyncForce() { }
    /// A library window became active.
    virtual void triggerSyncWindowActive() { }

    /// Whether the local store is being filled from all transaction files (set-up decided to
    /// rebuild, until the first round that completes). Any thread.
    bool isFreshBuild() const { return freshBuild.load(); }
    /// For tests: a store being rebuilt, or not.
    void setFreshBuildForTesting(bool fresh) { freshBuild = fresh; }
    /// Attribute name ↔ record key, for applying records and for writing them.
    const QVStringMapper& fieldReadMap() const { return mapFieldRead; }
    const QVStringMapper& fieldWriteMap() const { return mapFieldWrite; }

Q_SIGNALS:
    /// On the engine's thread whenever writeProblem() changes (empty: writes succeed again).
    void writeProblemChanged(const QString& reason);
    /// On the engine's thread whenever readProblem() changes (empty: every file reads again).
    void readProblemChanged(const QString& reason);

protected:
    // Shared state of the sync stages, for the engine that derives from this set-up.
    QVSerialDispatchQueue queue; ///< status-file writes, one after the other
    QThreadPool syncQueue; ///< sync operations, one at a time
    QThreadPool coordinatorQueue; ///< file accessors, several at once
    std::atomic<int> isRemoteChangesMode { 0 }; ///< saves of applied remote changes in progress
    QVDebouncer lazySyncDebouncer { 0.5 };
    QVDebouncer intervalSyncDebouncer { 8.0 };
    bool triggerRequested = false; ///< main thread only
    std::atomic<bool> freshBuild { false }; ///< the local store is being filled from all transactions
    std::atomic<int> syncRound { 0 };
    std::atomic<bool> syncActive { false };
    const QVStringMapper mapFieldRead;
    const QVStringMapper mapFieldWrite;

    /// Sets writeProblem(); the signal follows on the engine's thread when it changed. Any thread.
    void setWriteProblem(const QString& reason);
    /// Sets readProblem(); the signal follows on the engine's thread when it changed. Any thread.
    void setReadProblemText(const QString& reason);

private:
    void removeOwnLeftovers();
    void raiseCountersToDisk();

    QPointer<ZRQuorvelLibrary> m_library;
    bool m_ready = false;
    QString m_packagePath;
    QUrl m_libraryUrl;
    QString m_workspaceId;
    QString m_localClientId;
    QString m_extForStorage;
    QString m_dataFolderUrl;
    QString m_statusFileUrl;
    QString m_transactionsFolderUrl;
    QString m_filesFolderUrl;
    QString m_localChangesFolderUrl;
    QString m_localFilesFolderUrl;
    mutable std::recursive_mutex m_lock;
    SyncStatus m_status;
    bool m_statusWriteQueued = false; ///< guarded by m_lock: a write of the status file waits on `queue`
    QString m_writeProblem; ///< guarded by m_lock
    QString m_readProblem; ///< guarded by m_lock
};
