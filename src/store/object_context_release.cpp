// Letting go of objects nobody needs any more: the records a sync round brings in by the hundred
// thousand would otherwise stay in memory as objects of the round's context and of the main one
// for as long as those live.
#include "store/object_context.h"

#include <QThread>

#include <algorithm>
#include <utility>

void ObjectContext::setParentReleasesMerged(bool releases)
{
    std::lock_guard lock(m_mutex);
    m_parentReleasesMerged = releases;
}

void ObjectContext::exposeLocked(ManagedObject* o)
{
    if (!o->m_transient || m_fetchingIds)
        return;
    o->m_transient = false;
    m_transient.erase(o);
}

void ObjectContext::markTransientLocked(ManagedObject* o)
{
    if (o->m_transient || !isMainContext())
        return;
    o->m_transient = true;
    m_transient.insert(o);
}

std::optional<QList<ObjectId>> ObjectContext::fetchObjectIds(const FetchRequest& request, StoreError* error)
{
    std::lock_guard lock(m_mutex);
    const bool outer = std::exchange(m_fetchingIds, true);
    const std::optional<QList<ManagedObject*>> found = fetch(request, error);
    m_fetchingIds = outer;
    if (!found)
        return std::nullopt;
    QList<ObjectId> ids;
    ids.reserve(found->size());
    for (const ManagedObject* o : *found)
        ids.append(o->m_id);
    return ids;
}

void ObjectContext::dropObjectsLocked(const std::unordered_set<ManagedObject*>& gone)
{
    if (gone.empty())
        return;
    std::erase_if(m_owned, [&gone](const std::unique_ptr<ManagedObject>& o) { return gone.count(o.get()) > 0; });
    m_store->countHeldObjects(-qint64(gone.size()));
}

void ObjectContext::releaseTransientLocked()
{
    // Change sets still on their way name these objects: the release that follows them comes later.
    if (m_noticesInFlight.load() > 0)
        return;
    std::unordered_set<ManagedObject*> gone;
    for (ManagedObject* o : m_transient) {
        const bool settled = o->m_state == ManagedObject::State::Live || o->m_state == ManagedObject::State::Forgotten;
        if (!settled || !o->m_saveTrack.isEmpty() || !o->m_processTrack.isEmpty())
            continue; // changed again since: it goes after the save that writes it
        if (o->m_state == ManagedObject::State::Live)
            m_objects.remove(o->m_id);
        // A key made here that the file took: the main context's change sets name the record by its
        // permanent id, and no other context saw the temporary one.
        if (o->m_insertedHere && o->m_id.isTemporary())
            m_store->forgetTemporaryKey(o->m_id);
        gone.insert(o);
    }
    for (ManagedObject* o : gone)
        m_transient.erase(o);
    dropObjectsLocked(gone);
}

void ObjectContext::releaseTransientAfterNotices()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_transient.empty())
            return;
    }
    const auto release = [this] {
        std::lock_guard lock(m_mutex);
        releaseTransientLocked();
    };
    // The save's change sets were sent on this thread and their receivers are done with them;
    // sent from another thread, they are still on their way: this comes after them. Either way
    // nothing goes while any change set of this context is on its way or being received.
    if (QThread::currentThread() == thread())
        release();
    else
        QMetaObject::invokeMethod(this, release, Qt::QueuedConnection);
}

void ObjectContext::releaseSavedObjects()
{
    std::lock_guard lock(m_mutex);
    std::unordered_set<ManagedObject*> gone;
    for (const std::unique_ptr<ManagedObject>& owned : m_owned) {
        ManagedObject* o = owned.get();
        if (m_changed.count(o) || m_unprocessed.count(o) || o->m_state == ManagedObject::State::Inserted
            || o->m_state == ManagedObject::State::Deleted)
            continue;
        if (o->m_state == ManagedObject::State::Live)
            m_objects.remove(o->m_id);
        // A key made here that the file took: the main context's change sets name the record by its
        // permanent id, and no other context saw the temporary one.
        if (o->m_insertedHere && o->m_id.isTemporary())
            m_store->forgetTemporaryKey(o->m_id);
        m_transient.erase(o);
        gone.insert(o);
    }
    dropObjectsLocked(gone);
}
