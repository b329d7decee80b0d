// Opening a library's store and the context helpers every caller uses: fetch and count that log
// store errors instead of failing loudly, the save that logs and keeps changes on failure, child
// contexts that save into their parent on the one "Safe Database" queue, object lookup by id or
// URI text, and the list-model factory that hides soft-deleted records.
#pragma once

#include "store/object_array_model.h"
#include "store/object_context.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

/// Errors of opening a store, in this order; only problemsWithStore is produced.
enum class CoreDataError { missingModel, problemsWithStore };

/// The process's model of library stores (built once, never released).
class QuorvelManagedObjectModel {
public:
    static QuorvelManagedObjectModel& shared();
    std::shared_ptr<const StoreModel> model() const { return m_model; }

    /// Opens the store at the file URL and returns its main context (thread: the caller's, which
    /// must be the GUI thread) with a new ZRUndoManager. On failure logs "Error adding persistent
    /// store: " with the reason, sets `error` to problemsWithStore and returns null.
    std::unique_ptr<ObjectContext> createManagedObjectContext(
        const QUrl& sqliteUrl, CoreDataError* error = nullptr) const;
    /// The same over an existing store file opened for reading only (PersistentStore::openForReading);
    /// `reason` gets why it failed.
    std::unique_ptr<ObjectContext> createReadOnlyManagedObjectContext(const QString& path, QString* reason) const;

private:
    QuorvelManagedObjectModel();
    std::shared_ptr<const StoreModel> m_model;
};

/// A private child context; its save goes into the parent through qvSaveToParent.
class ZRPrivateManagedObjectContext : public ObjectContext {
    Q_OBJECT
public:
    explicit ZRPrivateManagedObjectContext(ObjectContext* parent)
        : ObjectContext(parent)
    {
    }
    /// Runs on the process-wide "Safe Database" queue (on the calling thread, holding the queue):
    /// processes pending changes, saves this context into the parent, then saves the parent, both
    /// with qvSaveAndHandleError; the parent's save runs even when the first failed. Both have
    /// finished when it returns. Never waits for another thread, so it cannot deadlock with the
    /// GUI thread.
    void qvSaveToParent();
    /// The same, holding the parent's lock from before the merge to the end of the parent's save,
    /// so that no other change of the parent comes in between, with two steps run there: `guard`
    /// just before this context merges into the parent, and `merged` right after a merge that
    /// succeeded, before the parent saves. A guard that answers false saves nothing and makes the
    /// answer false.
    bool qvSaveToParent(const std::function<bool()>& guard, const std::function<void()>& merged);
};

/// A new private child context of `moc` (any thread may use it, one at a time).
std::unique_ptr<ZRPrivateManagedObjectContext> qvPrivateMOC(ObjectContext* moc);
PersistentStore* firstPersistentStore(ObjectContext* moc);

/// Fetch helpers: none on error (logged through zr_handleError).
std::optional<QList<ManagedObject*>> qvFetchRequest(ObjectContext* moc, const FetchRequest& request);
std::optional<QList<ManagedObject*>> qvFetch(
    ObjectContext* moc, const QString& entityName, const Predicate& predicate = {});
std::optional<QList<ManagedObject*>> qvFetch(
    ObjectContext* moc, const QString& entityName, const std::function<void(FetchRequest&)>& setupBlock);
/// Count without loading; 0 on error (logged).
qint64 qvCount(ObjectContext* moc, const QString& entityName, const Predicate& predicate = {});
/// True at once without changes; false after a logged failure (the changes stay).
bool qvSaveAndHandleError(ObjectContext* moc);
/// Logs "CoreData detailed error: %@" per user-info value (per element for lists) and then
/// "CoreData error domain: %@". Does nothing without an error.
void zr_handleError(const StoreError* error);
/// Objects for a mix of ObjectId values and URI texts; unresolvable ones are left out.
QList<ManagedObject*> qvObjectsWithIDs(ObjectContext* moc, const QVariantList& ids);

/// A list model of the entity's live records ("deleted_ != TRUE"), narrowed by the filter
/// predicate, in the sort order; loaded at once.
std::unique_ptr<ObjectArrayModel> arrayControllerWithMoc(ObjectContext* moc, const QString& entityName,
    const Predicate& filterPredicate = {}, const QList<SortDescriptor>& sortDescriptors = {});
