// A child context's save: its changes, metadata and outbox batches become the parent's own
// unsaved state, as if they had been made there (with their origins, and one undo group).
#include "store/object_context.h"

#include <algorithm>

// Carries the child's changes by id and value instead of by object pointer, because each context
// has its own ManagedObject for a record.
struct ObjectContext::MergePackage {
    enum class Kind { Insert, Update, Delete };
    struct Item {
        Kind kind = Kind::Update;
        ObjectId id;
        ChangeOrigin origin = ChangeOrigin::Local;
        // Attribute index, new value and the origin of that value; stays empty for a deletion.
        std::vector<std::tuple<int, QVariant, ChangeOrigin>> values;
    };
    std::vector<Item> items;
    /// The objects the merge makes in a main parent are transient (see setParentReleasesMerged).
    bool transient = false;
};

// Called with this context's lock held and takes the parent's second, so the lock order is child
// before parent. A metadata key set in both ends up with the child's value, while the outbox
// batches go behind the parent's own and keep their order.
void ObjectContext::mergeIntoParentLocked()
{
    const MergePackage package = packageLocked();
    std::lock_guard parentLock(m_parent->m_mutex);
    m_parent->applyMergeLocked(package);
    for (auto it = m_pendingMetadata.cbegin(); it != m_pendingMetadata.cend(); ++it)
        m_parent->m_pendingMetadata.insert(it.key(), it.value());
    m_pendingMetadata.clear();
    m_parent->m_pendingOutbox.insert(m_parent->m_pendingOutbox.end(), m_pendingOutbox.begin(), m_pendingOutbox.end());
    m_pendingOutbox.clear();
}

ObjectContext::MergePackage ObjectContext::packageLocked() const
{
    MergePackage package;
    package.transient = m_parentReleasesMerged && m_parent && m_parent->isMainContext();
    std::vector<ManagedObject*> objects(m_changed.begin(), m_changed.end());
    // The same order in which writeToStoreLocked writes objects to the file.
    std::sort(objects.begin(), objects.end(), objectOrder);
    for (ManagedObject* o : objects) {
        MergePackage::Item item;
        item.id = o->m_id;
        const ManagedObject::Track& t = o->m_saveTrack;
        // Tested before the insertion: an object that is deleted here while its track still says
        // inserted must travel as a deletion, or the parent would create it.
        if (o->m_state == ManagedObject::State::Deleted) {
            item.kind = MergePackage::Kind::Delete;
            item.origin = t.deleteOrigin;
        } else if (t.inserted) {
            item.kind = MergePackage::Kind::Insert;
            item.origin = t.insertOrigin;
            // An insertion hands over every attribute, so the values must be loaded before they
            // are copied.
            ensureLoadedLocked(o);
            item.values.reserve(o->m_values.size());
            for (int i = 0; i < int(o->m_values.size()); ++i)
                item.values.emplace_back(i, o->m_values[size_t(i)], t.insertOrigin);
        } else {
            item.kind = MergePackage::Kind::Update;
            item.values.reserve(t.old.size());
            // The track supplies only the index; the value sent is the current one. If old holds 2
            // and 5 and origin has only 5, as Remote, then 2 goes as Local and 5 as Remote.
            for (const auto& [index, old] : t.old)
                item.values.emplace_back(
                    index, heldValue(o, index), t.origin.count(index) ? t.origin.at(index) : ChangeOrigin::Local);
        }
        package.items.push_back(std::move(item));
    }
    return package;
}

void ObjectContext::applyMergeLocked(const MergePackage& package)
{
    // Only the objects made here for the merge, and only for other machines' changes: one that a
    // caller has stays as it is, and a local change's undo step holds its object.
    const auto markTransient = [&](ManagedObject* o, const MergePackage::Item& item) {
        // An update counts as remote only if all its values do: a single Local value keeps the
        // object from becoming transient.
        const bool remote = item.kind == MergePackage::Kind::Update
            ? std::all_of(item.values.begin(), item.values.end(),
                [](const auto& value) { return std::get<2>(value) == ChangeOrigin::Remote; })
            : item.origin == ChangeOrigin::Remote;
        if (package.transient && remote)
            markTransientLocked(o);
    };
    bool grouped = false;
    if (m_undoManager) {
        m_undoManager->beginUndoGrouping();
        grouped = true;
    }
    for (const MergePackage::Item& item : package.items) {
        ManagedObject* o = registeredLocked(item.id);
        // An insertion whose id is already registered here falls through and is applied as value
        // changes to the existing object.
        if (item.kind == MergePackage::Kind::Insert && !o) {
            o = createObject(item.id.entity, item.id);
            for (const auto& [index, value, origin] : item.values)
                o->m_values[size_t(index)] = value;
            o->m_state = ManagedObject::State::Inserted;
            registerObjectLocked(o);
            trackInsertLocked(o, item.origin);
            markTransient(o, item);
            continue;
        }
        if (!o) {
            Row row;
            StoreError error;
            if (!snapshotLocked(item.id, row, error))
                continue; // the record is gone here; nothing to change
            // A grown m_owned shows that materializeLocked made a new object; one that was there
            // before must not be marked.
            const size_t owned = m_owned.size();
            o = materializeLocked(std::move(row));
            if (m_owned.size() > owned)
                markTransient(o, item);
        }
        if (item.kind == MergePackage::Kind::Delete) {
            deleteObjectLocked(o, item.origin);
            continue;
        }
        // Values are not applied to an object whose deletion was already saved.
        if (o->m_state == ManagedObject::State::Forgotten)
            continue;
        for (const auto& [index, value, origin] : item.values)
            changeValueLocked(o, index, value, origin);
    }
    if (grouped)
        m_undoManager->endUndoGrouping();
    scheduleProcessingLocked();
}
