// A context of objects over one store: the place where records are inserted, fetched, changed,
// deleted and saved.
//
// Kinds:
//  - a main (root) context, made over a PersistentStore on the GUI thread; its save writes every
//    change into the SQLite file in one transaction. It may carry a ZRUndoManager: attribute
//    changes, inserts and deletes register their undo there.
//  - private child contexts (any thread, one thread at a time), made with ObjectContext(parent);
//    their save merges their changes into the parent (which then has them as its own unsaved
//    changes). Fetches in a child see the parent's unsaved state, then the child's own.
//
// Threads: every call takes the context's lock (and a child's calls may take the parent's, in
// that order, never the other way), so a child may save into a main context from a worker
// thread while the GUI thread works: the merge runs on the calling thread; only the change-set
// notices are queued to the main context's thread.
//
// Change sets: objectsDidChange after pending changes are processed (the main context processes
// them from its event loop after each burst of edits, and before every save), didSave after
// every save. Each carries an origin; the changes made while a RemoteOriginScope is active are
// reported in their own, Remote, change set. A main context emits on its own thread (directly
// when the change happened there, queued otherwise); a child emits on the thread that saved.
//
// Errors never throw: fetch/count return std::nullopt and save returns false, with the error.
#pragma once

#include "store/change_set.h"
#include "store/context_environment.h"
#include "store/managed_object.h"
#include "store/persistent_store.h"
#include "store/predicate.h"
#include "store/undo_manager.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

class ObjectContext : public QObject {
    Q_OBJECT
public:
    /// A main context over the store; its thread is the creating thread.
    explicit ObjectContext(std::shared_ptr<PersistentStore> store, QObject* parent = nullptr);
    /// A private child context of `parentContext`, which must outlive it.
    explicit ObjectContext(ObjectContext* parentContext);
    ~ObjectContext() override;

    ObjectContext* parentContext() const { return m_parent; }
    PersistentStore* store() const { return m_store.get(); }
    std::shared_ptr<PersistentStore> sharedStore() const { return m_store; }
    const StoreModel& model() const { return m_store->model(); }
    bool isMainContext() const { return m_parent == nullptr; }

    /// The undo manager (none by default). Owned by the context.
    ZRUndoManager* undoManager() const { return m_undoManager.get(); }
    void setUndoManager(std::unique_ptr<ZRUndoManager> manager);

    /// Inserts a new object; model defaults, then the class's awakeFromInsert, run. Returns null
    /// for an unknown or abstract entity.
    ManagedObject* insertObject(const QString& entityName);
    /// The same with some attributes given: they are set before awakeFromInsert, so that its
    /// fill-ins (a fresh uid, say) are not made only to be replaced. Unknown names are ignored.
    ManagedObject* insertObject(
        const QString& entityName, std::initializer_list<std::pair<const QString&, const QVariant&>> values);
    template <class T> T* insert(const QString& entityName) { return dynamic_cast<T*>(insertObject(entityName)); }
    /// Deletes the record (removed from the file on the main context's save).
    void deleteObject(ManagedObject* object);

    std::optional<QList<ManagedObject*>> fetch(const FetchRequest& request, StoreError* error = nullptr);
    /// The values of `request.propertiesToFetch`, in that order, of every row the fetch would give
    /// (same order, limit and unsaved state), without making objects: for callers that need a few
    /// keys of many rows (the boundaries of a long list's pages). FetchRequest::objectIdProperty()
    /// gives the row's ObjectId.
    std::optional<std::vector<QVariantList>> fetchValues(const FetchRequest& request, StoreError* error = nullptr);
    /// The ids of the objects the fetch would give. The objects it makes for them in a main context
    /// that nobody had are transient (see setParentReleasesMerged): they go after its next save.
    std::optional<QList<ObjectId>> fetchObjectIds(const FetchRequest& request, StoreError* error = nullptr);
    /// Counts without loading objects.
    std::optional<qint64> count(const FetchRequest& request, StoreError* error = nullptr);
    /// The object of an id, loaded when needed; null when the record does not exist (or is deleted).
    ManagedObject* existingObject(const ObjectId& id, StoreError* error = nullptr);
    /// The objects of many ids, in their order, as existingObject gives each; those of no live record
    /// are left out. A main context reads the records nobody holds yet a few statements at a time.
    QList<ManagedObject*> existingObjects(const QList<ObjectId>& ids, StoreError* error = nullptr);
    /// Objects for a mix of ObjectId values and URI texts (QString); unknown ones are left out.
    QList<ManagedObject*> objectsWithIds(const QVariantList& ids);

    /// Changed records, or local metadata waiting for the save.
    bool hasChanges() const;
    /// Emits objectsDidChange for the changes since the last processing and ends the undo
    /// manager's automatic group.
    void processPendingChanges();
    /// Uids of the objects with changes of `origin` that the next processing will report.
    QSet<QString> uidsWithUnprocessedChanges(ChangeOrigin origin) const;
    /// Saves into the parent, or into the file for a main context. On failure the changes stay.
    bool save(StoreError* error = nullptr);
    /// Of a main context: why its last save could not write into the file (a full disk, a file or
    /// folder that cannot be written), while its changes wait in memory; empty once a save wrote
    /// them or nothing waits. Any thread.
    QString saveProblem() const;

    /// Local bookkeeping of this machine that is no record and never leaves it (the sync engine's
    /// read positions): the next save carries the value along with the records, into the parent for
    /// a child, into the file for a main context in the same SQLite transaction. A later value of a
    /// key replaces the earlier one; a failed save keeps it pending.
    void setPendingMetadata(const QString& key, const QString& value);
    /// The value of `key` as last committed to the store file (pending values of this or any
    /// context do not count); none when never written or on a read error.
    std::optional<QString> storedMetadata(const QString& key, StoreError* error = nullptr) const;

    /// One outgoing batch of this machine's change records, kept in the store until it is written
    /// elsewhere; `seq` gives the order in which the saves made them.
    struct OutboxEntry {
        qint64 seq = 0;
        QByteArray bytes;
        int records = 0;
    };
    /// Like pending metadata: the next save carries the batch along with the records that made it
    /// (into the parent for a child, into the file in the same SQLite transaction for a main
    /// context); a failed save keeps it pending.
    void appendPendingOutbox(const QByteArray& bytes, int records);
    /// The batches committed to the store file, in `seq` order; none on a read error.
    std::optional<std::vector<OutboxEntry>> storedOutbox(StoreError* error = nullptr) const;
    /// Removes the committed batch `seq` and writes `metadata` in one transaction of its own.
    bool removeOutboxEntry(qint64 seq, const QHash<QString, QString>& metadata, StoreError* error = nullptr);

    /// Called with every change set a processing of this context reports, on the processing thread
    /// and under the context's lock, before objectsDidChange goes out: whichever thread saves, no
    /// change reaches the file before the observer has seen it (and added what it adds to the same
    /// save). One observer; an empty one removes it.
    void setProcessObserver(std::function<void(const ChangeSet&)> observer);

    /// Origin given to changes made from now on (see RemoteOriginScope).
    ChangeOrigin origin() const;
    void setOrigin(ChangeOrigin origin);

    /// The context's lock; held for every operation of the context and its objects.
    std::recursive_mutex& mutex() const { return m_mutex; }

    /// Observer of single attribute changes announced by setKVOPrimitiveValue-style setters.
    using ValueObserver = std::function<void(ManagedObject*, const QString& key, bool didChange)>;
    int addValueObserver(ValueObserver observer);
    void removeValueObserver(int token);
    /// Announces a change of one key (called around a change that observers must see).
    void announceValueChange(ManagedObject* object, const QString& key, bool didChange);

    /// How an attribute change is recorded: Record tracks it for the next processing and the next
    /// save and registers its undo; Silent (a primitive set) only for the next save.
    enum class ChangeMode { Record, Silent };

    /// For a child whose saves bring its parent many records that nobody there looks at (a sync
    /// round's): the objects its merges of remote changes make in a main parent are let go of once
    /// the parent wrote them to the file and they are clean, unless a caller fetched or looked them
    /// up meanwhile (the object a window shows stays, and takes the merged values). The change sets of that save still
    /// name them: receivers use them during their call, on the main context's thread.
    void setParentReleasesMerged(bool releases);
    /// Lets go of every object without unsaved changes; pointers to them must not be used again.
    /// Only for a child whose objects no one else holds (a sync round's own, between its chunks).
    void releaseSavedObjects();

    /// The environment of the library the context belongs to; a child without one of its own answers
    /// its parent's; none by default. Set it before children are made or other threads use the context.
    ContextEnvironment* environment() const
    {
        return m_environment ? m_environment.get() : m_parent ? m_parent->environment() : nullptr;
    }
    void setEnvironment(std::shared_ptr<ContextEnvironment> environment) { m_environment = std::move(environment); }
    /// For a context that fills empty tables: a save whose changes are all insertions drops the
    /// tables' secondary indexes before writing the rows and builds them again after, in the same
    /// transaction (one build over the finished rows costs far less than keeping them up per row);
    /// change sets that nobody receives are not made, and the store keeps no temporary ids of its
    /// new records (no other context may hold them: a bulk context has no child contexts).
    void setBulkInsert(bool bulk) { m_bulkInsert = bulk; }
    /// The environment as environment() answers it, shared (for another main context of the same library).
    std::shared_ptr<ContextEnvironment> sharedEnvironment() const
    {
        return m_environment || !m_parent ? m_environment : m_parent->sharedEnvironment();
    }

Q_SIGNALS:
    void objectsDidChange(const ChangeSet& changes);
    void didSave(const ChangeSet& changes);
    /// The context is going and its objects are still alive: lists and views of them let go now
    /// (QObject::destroyed comes after the objects are gone).
    void willBeDestroyed();
    /// saveProblem() changed; on the context's thread.
    void saveProblemChanged(const QString& reason);

private:
    friend class ManagedObject;
    /// One record's values as read: those of `layout`, in its places.
    struct Row {
        ObjectId id;
        const ValueLayout* layout = nullptr;
        std::vector<QVariant> values;
        /// The value of an attribute index; invalid when the row does not hold it.
        const QVariant& at(int index) const;
    };
    struct MergePackage;

    QVariant valueLocked(const ManagedObject* o, int index) const;
    /// The held value of an attribute, loaded first when the object does not hold it; an invalid
    /// one for an index that is no attribute. Valid while the lock is held and the object unchanged.
    const QVariant& heldValueLocked(const ManagedObject* o, int index) const;
    void changeValueLocked(
        ManagedObject* o, int index, QVariant value, ChangeOrigin origin, ChangeMode mode = ChangeMode::Record);
    void ensureLoadedLocked(const ManagedObject* o) const;
    const ValueLayout* completeLayoutLocked(const EntityDescription* e) const;
    /// The held value of an attribute (which must be held: valueLocked makes it so).
    static QVariant& heldValue(const ManagedObject* o, int index)
    {
        return o->m_values[size_t(o->m_layout->slotOf[size_t(index)])];
    }
    bool snapshotLocked(const ObjectId& id, Row& row, StoreError& error) const;
    bool readStoreRow(const ObjectId& id, Row& row, StoreError& error) const;
    /// Reads the records of `keys` of one entity and enters them (none of them registered yet).
    bool readStoreRowsLocked(const EntityDescription* e, const QList<qint64>& keys, StoreError& error);
    ManagedObject* registeredLocked(const ObjectId& id) const;
    ManagedObject* materializeLocked(Row&& row);
    /// A new object of the context, not yet registered: holding `values` in `layout`, or without a
    /// layout every attribute, absent.
    ManagedObject* createObject(const EntityDescription* e, const ObjectId& id, const ValueLayout* layout = nullptr,
        std::vector<QVariant> values = {});
    void registerObjectLocked(ManagedObject* o);
    /// Makes room for `more` objects at once, for a read that makes many.
    void reserveObjectsLocked(qsizetype more);
    /// Whether this context or a parent has unsaved changes of any of these entities.
    bool hasOverlayLocked(const std::vector<const EntityDescription*>& entities) const;
    void gatherOverlayLocked(const EntityDescription* e, QHash<ObjectId, Row>& overlay, QSet<ObjectId>& deleted) const;
    /// Appends the rows of one table that match (overlaid with the unsaved state); with `objects`
    /// given and nothing unsaved to overlay, they go there as objects instead, in their order.
    bool fetchRowsLocked(const EntityDescription* e, const FetchRequest& request, const CompiledPredicate& compiled,
        std::vector<Row>& rows, bool applyLimit, StoreError& error, QList<ManagedObject*>* objects = nullptr);
    std::vector<int> fetchIndexes(const EntityDescription* e, const FetchRequest& request) const;
    SqliteConnection* connectionLocked(StoreError& error) const;
    /// Runs the query `sql` on the store file of the main context, under its lock, and answers
    /// what `read` makes of the prepared statement; none when the store cannot be reached.
    template <class Read>
    auto readLocalTable(const QString& sql, StoreError* errorOut, Read read) const
        -> std::optional<decltype(read(std::declval<SqliteStatement&>()))>;
    void trackLocked(ManagedObject* o, int index, const QVariant& old, ChangeOrigin origin, ChangeMode mode);
    void trackInsertLocked(ManagedObject* o, ChangeOrigin origin);
    /// Registers an undo step with the undo manager (which must exist).
    void registerUndoStepLocked(std::function<void(ObjectContext&)> step);
    void trackDeleteLocked(ManagedObject* o, ChangeOrigin origin);
    void scheduleProcessingLocked();
    void deleteObjectLocked(ManagedObject* o, ChangeOrigin origin);
    void reinsertLocked(ManagedObject* o, ChangeOrigin origin);
    bool validateLocked(StoreError& error) const;
    bool writeToStoreLocked(StoreError& error);
    /// A child's save: hands the changes to the parent (whose lock it takes).
    void mergeIntoParentLocked();
    MergePackage packageLocked() const;
    void applyMergeLocked(const MergePackage& package);
    std::vector<ChangeSet> changeSetsLocked(ChangeSet::Kind kind, bool processTrack);
    void clearTracksLocked(bool saveTrack, bool processTrack);
    void emitChangeSets(std::vector<ChangeSet> sets);
    std::vector<ChangeSet> processLocked();
    QString uidOf(const ManagedObject* o) const;
    /// A caller has the object now: it is kept (unless only its id was asked for).
    void exposeLocked(ManagedObject* o);
    /// Of a main context: the object goes once it is saved and clean, unless a caller asks for it.
    void markTransientLocked(ManagedObject* o);
    /// The transient objects that are saved and clean go (see setParentReleasesMerged).
    void releaseTransientLocked();
    /// Of a main context after a save: releaseTransientLocked once the save's change sets are out.
    void releaseTransientAfterNotices();
    /// Removes objects that are no longer registered from the context.
    void dropObjectsLocked(const std::unordered_set<ManagedObject*>& gone);
    /// Sets saveProblem() and announces a change (queued when called on another thread).
    void setSaveProblem(const QString& reason);
    static bool objectOrder(const ManagedObject* a, const ManagedObject* b);

    std::shared_ptr<PersistentStore> m_store;
    ObjectContext* m_parent = nullptr;
    mutable std::mutex m_saveProblemMutex;
    QString m_saveProblem; ///< guarded by m_saveProblemMutex
    mutable std::recursive_mutex m_mutex;
    mutable std::unique_ptr<SqliteConnection> m_connection;
    mutable QHash<const EntityDescription*, QString> m_rowSql; ///< whole-row query text per entity
    /// A fetch's or count's statement, kept per request shape (see fetchRowsLocked and count).
    struct FetchStatement {
        sqlite3_stmt* statement = nullptr; ///< owned by the connection
        const ValueLayout* layout = nullptr; ///< a fetch's rows
        /// Of a fetch's columns after the key; shared, so that a fetch holds on to them without a copy.
        std::shared_ptr<const std::vector<AttributeKind>> kinds;
    };
    /// The statement of `shape`, prepared from `sql()` on its first use (`made` tells); null when
    /// it could not be prepared.
    FetchStatement* cachedStatementLocked(SqliteConnection& connection, const QString& shape,
        const std::function<QString()>& sql, StoreError& error, bool* made = nullptr) const;
    mutable QHash<QString, FetchStatement> m_statements;
    mutable std::vector<const ValueLayout*> m_completeLayouts; ///< per entity number
    /// A new record's values before its own: the attributes' defaults in stored form, per entity number.
    std::vector<std::vector<QVariant>> m_insertDefaults;
    std::unique_ptr<ZRUndoManager> m_undoManager;
    std::vector<std::unique_ptr<ManagedObject>> m_owned;
    QHash<ObjectId, ManagedObject*> m_objects;
    std::unordered_set<ManagedObject*> m_changed; ///< objects with a non-empty save track
    std::unordered_set<ManagedObject*> m_unprocessed; ///< objects with a non-empty process track
    std::unordered_set<ManagedObject*> m_transient; ///< see ManagedObject::m_transient
    bool m_parentReleasesMerged = false;
    bool m_fetchingIds = false; ///< within fetchObjectIds: the objects made are transient
    std::atomic_int m_noticesInFlight { 0 }; ///< change sets sent and not yet received
    ChangeOrigin m_origin = ChangeOrigin::Local;
    bool m_processingScheduled = false;
    bool m_bulkInsert = false;
    int m_nextObserver = 1;
    std::vector<std::pair<int, ValueObserver>> m_valueObservers;
    QHash<QString, QString> m_pendingMetadata; ///< written with the next save
    std::vector<std::pair<QByteArray, int>> m_pendingOutbox; ///< written with the next save, in order
    std::function<void(const ChangeSet&)> m_processObserver;
    std::shared_ptr<ContextEnvironment> m_environment;
};

/// Marks every change made in the context during its lifetime as Remote (the sync engine applies
/// other machines' changes inside one); restores the previous origin at the end.
class RemoteOriginScope {
public:
    explicit RemoteOriginScope(ObjectContext& context)
        : m_context(context)
        , m_previous(context.origin())
    {
        m_context.setOrigin(ChangeOrigin::Remote);
    }
    ~RemoteOriginScope() { m_context.setOrigin(m_previous); }
    RemoteOriginScope(const RemoteOriginScope&) = delete;
    RemoteOriginScope& operator=(const RemoteOriginScope&) = delete;

private:
    ObjectContext& m_context;
    ChangeOrigin m_previous;
};
