/*
 * Opens library stores as object contexts and wraps fetching, counting and saving so that store
 * errors end in the log. The shared model object supplies the one StoreModel that every opening
 * here uses. The fetch helpers funnel into qvFetchRequest, and both saves of qvSaveToParent go
 * through qvSaveAndHandleError; their errors are written out by zr_handleError. Changes made in a
 * private child context travel through qvSaveToParent into the parent and from there on with the
 * parent's own save, one such save at a time in the process.
 */
#include "model/context_helpers.h"

#include "foundation/log.h"
#include "model/schema.h"

#include <mutex>

namespace {

// Maps are written out by recursion, since QVariant::toString gives empty text for them: a map
// with a = 1 and b holding c = 2 becomes "{a = 1; b = {c = 2}}", keys in sorted order.
QString describe(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QVariantMap) {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts.append(QStringLiteral("%1 = %2").arg(it.key(), describe(it.value())));
        return QStringLiteral("{") + parts.join(QStringLiteral("; ")) + QStringLiteral("}");
    }
    return value.toString();
}

// The "Safe Database" queue: all child-to-parent saves of the process, one at a time.
std::mutex& safeDatabaseQueue()
{
    // This mutex is not recursive: a guard or merged step that calls qvSaveToParent again on the
    // same thread would lock it twice and hang.
    static std::mutex queue;
    return queue;
}

} // namespace

QuorvelManagedObjectModel& QuorvelManagedObjectModel::shared()
{
    // Held through a pointer that is not deleted, so code still running during static destruction
    // at exit can go on using it.
    static QuorvelManagedObjectModel* instance = new QuorvelManagedObjectModel();
    return *instance;
}

QuorvelManagedObjectModel::QuorvelManagedObjectModel()
    : m_model(quorvelStoreModel())
{
}

std::unique_ptr<ObjectContext> QuorvelManagedObjectModel::createManagedObjectContext(
    const QUrl& sqliteUrl, CoreDataError* error) const
{
    StoreError storeError;
    std::shared_ptr<PersistentStore> store;
    // toLocalFile gives an empty path for a URL that is not a file, so such a URL is turned away
    // before the store is opened. Both kinds of failure then leave through the same exit below.
    if (!sqliteUrl.isLocalFile()) {
        storeError.domain = QStringLiteral("QuorvelStore");
        storeError.code = StoreError::StoreOpenFailed;
        storeError.message = QStringLiteral("the store URL is not a file URL");
    } else {
        store = PersistentStore::open(sqliteUrl.toLocalFile(), m_model, storeError);
    }
    if (!store) {
        log().error(QStringLiteral("Error adding persistent store: ") + storeError.description());
        if (error)
            *error = CoreDataError::problemsWithStore;
        return nullptr;
    }
    auto moc = std::make_unique<ObjectContext>(store);
    moc->setUndoManager(std::make_unique<ZRUndoManager>());
    return moc;
}

std::unique_ptr<ObjectContext> QuorvelManagedObjectModel::createReadOnlyManagedObjectContext(
    const QString& path, QString* reason) const
{
    StoreError storeError;
    std::shared_ptr<PersistentStore> store = PersistentStore::openForReading(path, m_model, storeError);
    if (!store) {
        log().error(QStringLiteral("Error opening the persistent store for reading: ") + storeError.description());
        if (reason)
            *reason = storeError.message;
        return nullptr;
    }
    auto moc = std::make_unique<ObjectContext>(store);
    moc->setUndoManager(std::make_unique<ZRUndoManager>());
    return moc;
}

// With no guard there is nothing to refuse the save, so the dropped answer would always be true.
void ZRPrivateManagedObjectContext::qvSaveToParent() { qvSaveToParent({}, {}); }

bool ZRPrivateManagedObjectContext::qvSaveToParent(
    const std::function<bool()>& guard, const std::function<void()>& merged)
{
    // Lock order is this queue first, then the parent. Code that already holds the parent's lock
    // while another thread is saving here could deadlock by calling in.
    std::lock_guard queue(safeDatabaseQueue());
    processPendingChanges();
    ObjectContext* parent = parentContext();
    // The parent's lock before this context's own: safe, as no other thread uses this context.
    std::unique_lock<std::recursive_mutex> parentLock;
    if (parent)
        parentLock = std::unique_lock(parent->mutex());
    // Asked under the parent's lock, so what it finds in the parent still holds when the merge
    // follows. A refusal releases both locks on return, and the child keeps its changes.
    if (guard && !guard())
        return false;
    // A child without changes counts as saved, so merged runs then too.
    if (qvSaveAndHandleError(this) && merged)
        merged();
    if (parent)
        qvSaveAndHandleError(parent);
    // True means the guard let the save go ahead, not that the saves succeeded; their failures
    // show in the log.
    return true;
}

std::unique_ptr<ZRPrivateManagedObjectContext> qvPrivateMOC(ObjectContext* moc)
{
    return moc ? std::make_unique<ZRPrivateManagedObjectContext>(moc) : nullptr;
}

PersistentStore* firstPersistentStore(ObjectContext* moc) { return moc ? moc->store() : nullptr; }

std::optional<QList<ManagedObject*>> qvFetchRequest(ObjectContext* moc, const FetchRequest& request)
{
    if (!moc)
        return std::nullopt;
    StoreError error;
    auto result = moc->fetch(request, &error);
    if (!result)
        zr_handleError(&error);
    return result;
}

std::optional<QList<ManagedObject*>> qvFetch(ObjectContext* moc, const QString& entityName, const Predicate& predicate)
{
    return qvFetchRequest(moc, FetchRequest(entityName, predicate));
}

std::optional<QList<ManagedObject*>> qvFetch(
    ObjectContext* moc, const QString& entityName, const std::function<void(FetchRequest&)>& setupBlock)
{
    // An empty setupBlock leaves the plain request for the entity. Otherwise the block can alter
    // the request before it runs.
    FetchRequest request(entityName);
    if (setupBlock)
        setupBlock(request);
    return qvFetchRequest(moc, request);
}

qint64 qvCount(ObjectContext* moc, const QString& entityName, const Predicate& predicate)
{
    if (!moc)
        return 0;
    StoreError error;
    const auto n = moc->count(FetchRequest(entityName, predicate), &error);
    if (!n) {
        zr_handleError(&error);
        // A caller cannot tell this 0 from a true count of none; qvFetchRequest keeps the two
        // apart by returning no list on error.
        return 0;
    }
    return *n;
}

bool qvSaveAndHandleError(ObjectContext* moc)
{
    log().trace(QStringLiteral("saveAndHandleError"));
    if (!moc)
        return false;
    // Skips the store altogether when there is nothing to write, which makes repeated calls cheap.
    if (!moc->hasChanges())
        return true;
    StoreError error;
    if (moc->save(&error))
        return true;
    zr_handleError(&error);
    return false;
}

void zr_handleError(const StoreError* error)
{
    if (!error)
        return;
    // A list value gives one line per element, so three collected errors under one key make three
    // lines; the domain line follows last.
    for (const auto& [key, value] : error->userInfo) {
        if (value.metaType().id() == QMetaType::QVariantList) {
            for (const QVariant& element : value.toList())
                log().warn(QStringLiteral("CoreData detailed error: %1").arg(describe(element)));
        } else {
            log().warn(QStringLiteral("CoreData detailed error: %1").arg(describe(value)));
        }
    }
    log().warn(QStringLiteral("CoreData error domain: %1").arg(error->domain));
}

QList<ManagedObject*> qvObjectsWithIDs(ObjectContext* moc, const QVariantList& ids)
{
    return moc ? moc->objectsWithIds(ids) : QList<ManagedObject*>();
}

std::unique_ptr<ObjectArrayModel> arrayControllerWithMoc(ObjectContext* moc, const QString& entityName,
    const Predicate& filterPredicate, const QList<SortDescriptor>& sortDescriptors)
{
    // The soft-delete condition is passed apart from the caller's filter, so an empty
    // filterPredicate still hides deleted records.
    auto controller = std::make_unique<ObjectArrayModel>(
        moc, entityName, Predicate::notEqual(QStringLiteral("deleted_"), true), filterPredicate, sortDescriptors);
    controller->forceLoad();
    return controller;
}
