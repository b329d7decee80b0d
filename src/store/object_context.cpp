/*
 * Keeps one object per record id for a context, fills it from the store or from the parent
 * context, and collects changes until they are reported or saved. Values arrive as rows, which
 * materializeLocked merges into the objects while pending changes stay. An edit enters two tracks,
 * one since the last save and one since the last processing, and changeSetsLocked turns either
 * into change sets. Methods ending in Locked expect m_mutex to be held; it is taken again in
 * nested calls, so it has to be recursive. Signals for change sets go out after processing has
 * released it.
 */
#include "store/object_context.h"

#include "foundation/log.h"
#include "store/store_writer.h"

#include <QMetaMethod>
#include <QThread>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

bool absent(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Stored form of a value as given: canonical when it fits the kind, else unchanged (so that a
// save reports it instead of silently dropping it).
QVariant normalised(const QVariant& v, AttributeKind kind)
{
    // Null and invalid values are both stored as an invalid one, so absence has a single form.
    if (absent(v))
        return QVariant();
    const QVariant c = storevalue::coerce(v, kind);
    return c.isValid() && storevalue::isAcceptable(v, kind) ? c : v;
}

bool sameValue(const QVariant& a, const QVariant& b, AttributeKind kind)
{
    // Absent equals only absent: going from absent to false or 0 is a change.
    if (absent(a) || absent(b))
        return absent(a) == absent(b);
    // Two forms of one value, such as a number and a text that coerce to the same, count as equal;
    // a value of the wrong kind is compared as it is.
    if (storevalue::isAcceptable(a, kind) && storevalue::isAcceptable(b, kind))
        return storevalue::equal(storevalue::coerce(a, kind), storevalue::coerce(b, kind), kind);
    return a == b;
}

} // namespace

// Lower keys first so that objects are written and reported in creation order.
bool ObjectContext::objectOrder(const ManagedObject* a, const ManagedObject* b)
{
    const ObjectId ia = a->m_id, ib = b->m_id;
    if (ia.entity != ib.entity)
        return ia.entity->number() < ib.entity->number();
    const bool ta = ia.isTemporary(), tb = ib.isTemporary();
    // Within an entity, records with a permanent id come before those still under a temporary one.
    if (ta != tb)
        return !ta;
    // Temporary keys compare the other way round: of -1 and -2, -1 comes first.
    return ta ? ia.key > ib.key : ia.key < ib.key;
}

ObjectContext::ObjectContext(std::shared_ptr<PersistentStore> store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
{
    // Queued signal connections can only carry a type that is registered.
    qRegisterMetaType<ChangeSet>();
}

// The child shares the parent's store but is no QObject child of it; m_parent is what makes its
// reads go through the parent.
ObjectContext::ObjectContext(ObjectContext* parentContext)
    : m_store(parentContext->m_store)
    , m_parent(parentContext)
{
    qRegisterMetaType<ChangeSet>();
}

ObjectContext::~ObjectContext()
{
    // Sent while the objects still exist, so a receiver can still read them.
    Q_EMIT willBeDestroyed();
    // Undo closures point into this context; they go first.
    m_undoManager.reset();
    // Takes back the one that createObject counted for each owned object.
    m_store->countHeldObjects(-qint64(m_owned.size()));
}

void ObjectContext::setUndoManager(std::unique_ptr<ZRUndoManager> manager)
{
    std::lock_guard lock(m_mutex);
    m_undoManager = std::move(manager);
    // The first change of an undo group schedules a processing, and processLocked closes the
    // group, so the edits made up to then are undone together. A null manager turns undo off.
    if (m_undoManager)
        m_undoManager->onAutomaticGroupOpened = [this] {
            std::lock_guard l(m_mutex);
            scheduleProcessingLocked();
        };
}

ChangeOrigin ObjectContext::origin() const
{
    std::lock_guard lock(m_mutex);
    return m_origin;
}

void ObjectContext::setOrigin(ChangeOrigin origin)
{
    std::lock_guard lock(m_mutex);
    // Applies to later changes; those already tracked keep the origin they were made with.
    m_origin = origin;
}

int ObjectContext::addValueObserver(ValueObserver observer)
{
    std::lock_guard lock(m_mutex);
    const int token = m_nextObserver++;
    m_valueObservers.emplace_back(token, std::move(observer));
    return token;
}

void ObjectContext::removeValueObserver(int token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_valueObservers, [token](const auto& p) { return p.first == token; });
}

void ObjectContext::announceValueChange(ManagedObject* object, const QString& key, bool didChange)
{
    std::lock_guard lock(m_mutex);
    // Works on a copy, because an observer may add or remove observers while it is called. One
    // removed during the round is still called in it.
    const auto observers = m_valueObservers;
    for (const auto& [token, observer] : observers)
        observer(object, key, didChange);
}

SqliteConnection* ObjectContext::connectionLocked(StoreError& error) const
{
    m_store->countFileRequest();
    // Opened at the first need and then kept; after a failed opening the next call tries again.
    if (!m_connection)
        m_connection = m_store->openConnection(error);
    return m_connection.get();
}

// ---- objects and values --------------------------------------------------------------------

ManagedObject* ObjectContext::createObject(
    const EntityDescription* e, const ObjectId& id, const ValueLayout* layout, std::vector<QVariant> values)
{
    // The factory gives entities their own subclass. m_owned takes the object at once, and
    // m_objects only refers to it.
    ManagedObject* o = e->factory ? e->factory() : new ManagedObject();
    m_owned.emplace_back(o);
    m_store->countHeldObjects(1);
    o->m_context = this;
    o->m_entity = e;
    o->m_id = id;
    // With a layout, `values` must be in the order of its places, one for each. Without one the
    // object counts as complete and every value is absent.
    if (layout) {
        o->m_layout = layout;
        o->m_values = std::move(values);
    } else {
        o->m_layout = completeLayoutLocked(e);
        o->m_values.assign(e->attributes().size(), QVariant());
    }
    return o;
}

const ValueLayout* ObjectContext::completeLayoutLocked(const EntityDescription* e) const
{
    const size_t n = size_t(e->number());
    // Indexed by entity number and grown on demand: number 7 needs 8 entries. This saves asking
    // the store each time.
    if (m_completeLayouts.size() <= n)
        m_completeLayouts.resize(n + 1, nullptr);
    if (!m_completeLayouts[n])
        m_completeLayouts[n] = m_store->completeLayout(e);
    return m_completeLayouts[n];
}

const QVariant& ObjectContext::Row::at(int index) const
{
    static const QVariant none;
    // Unlike heldValueLocked this does no range check: the index must be one of the entity's.
    const int slot = layout->slotOf[size_t(index)];
    return slot < 0 ? none : values[size_t(slot)];
}

void ObjectContext::registerObjectLocked(ManagedObject* o) { m_objects.insert(o->m_id, o); }

void ObjectContext::reserveObjectsLocked(qsizetype more)
{
    // Grown ahead only when they would grow anyway, and at least twice as large, so that many
    // small reads never pay a regrowth each.
    const qsizetype needed = m_objects.size() + more;
    if (needed > m_objects.capacity())
        m_objects.reserve(std::max(needed, 2 * m_objects.capacity()));
    // With 900 objects owned, room for 1000 and 200 more to come, 1100 are needed and 2000 are
    // reserved.
    const size_t owned = m_owned.size() + size_t(more);
    if (owned > m_owned.capacity())
        m_owned.reserve(std::max(owned, 2 * m_owned.capacity()));
}

ManagedObject* ObjectContext::registeredLocked(const ObjectId& id) const
{
    if (ManagedObject* o = m_objects.value(id))
        return o;
    // A lookup can move an object from its temporary to its permanent id, which changes the hash
    // although the method is const.
    auto& objects = const_cast<QHash<ObjectId, ManagedObject*>&>(m_objects);
    if (id.isTemporary()) {
        // The caller may still have the temporary id of a record that was saved since, so the
        // permanent one is tried too.
        const ObjectId p = m_store->resolve(id);
        if (p != id)
            if (ManagedObject* o = m_objects.value(p))
                return o;
        return nullptr;
    }
    // The reverse case: the caller has the permanent id while this context still files the object
    // under the temporary one.
    const ObjectId t = m_store->temporaryFor(id);
    if (t.isNull())
        return nullptr;
    ManagedObject* o = m_objects.value(t);
    if (o) {
        // The record was written by the main context since this context made it: take its
        // permanent id.
        objects.remove(t);
        // The id and the hash key have to change together, as deleteObjectLocked removes the entry
        // by m_id.
        o->m_id = id;
        objects.insert(id, o);
    }
    return o;
}

bool ObjectContext::readStoreRow(const ObjectId& rawId, Row& row, StoreError& error) const
{
    // Reads all attributes of one record from the file. False means either a failure or no such
    // row; a record that still has only a temporary id has no row yet.
    const ObjectId id = m_store->resolve(rawId);
    if (id.isTemporary())
        return false;
    const EntityDescription* e = id.entity;
    SqliteConnection* c = connectionLocked(error);
    if (!c)
        return false;
    // The text is built once per entity: the connection finds its prepared statement by it.
    QString& sql = m_rowSql[e];
    if (sql.isEmpty()) {
        QStringList cols;
        // The columns follow attribute order, so column i is attribute i, which is also its place
        // in a complete layout.
        for (int i = 0; i < int(e->attributes().size()); ++i)
            cols.append(e->sqlColumn(i));
        sql = QStringLiteral("SELECT %1 FROM %2 WHERE pk = ?").arg(cols.join(QStringLiteral(", ")), e->sqlTable());
    }
    SqliteStatement st = c->prepare(sql, error);
    if (!st.isValid())
        return false;
    // Parameters count from 1, the result columns read below from 0.
    st.bind(1, id.key);
    if (!st.step())
        return false;
    row.id = id;
    row.layout = completeLayoutLocked(e);
    row.values.resize(e->attributes().size());
    for (int i = 0; i < int(e->attributes().size()); ++i)
        row.values[size_t(i)] = st.value(i, e->attribute(i).kind);
    return true;
}

bool ObjectContext::snapshotLocked(const ObjectId& id, Row& row, StoreError& error) const
{
    // A child sees a record as its parent has it, unsaved edits included; only a record the parent
    // does not hold is looked for further up, in the end in the store.
    if (!m_parent)
        return readStoreRow(id, row, error);
    // The parent's lock is taken while the child's is held. Taking them in the opposite order
    // elsewhere could deadlock.
    std::lock_guard lock(m_parent->m_mutex);
    if (ManagedObject* po = m_parent->registeredLocked(id)) {
        // Deleted in the parent means gone for the child, even while the row is still in the file.
        if (po->m_state == ManagedObject::State::Deleted || po->m_state == ManagedObject::State::Forgotten)
            return false;
        // The copy below is labelled with the complete layout, so the parent's object must hold
        // every attribute first.
        m_parent->ensureLoadedLocked(po);
        row.id = po->m_id;
        row.layout = completeLayoutLocked(po->m_entity);
        row.values = po->m_values;
        return true;
    }
    return m_parent->snapshotLocked(id, row, error);
}

void ObjectContext::ensureLoadedLocked(const ManagedObject* o) const
{
    if (o->m_layout->complete)
        return;
    Row row;
    StoreError error;
    const bool found = snapshotLocked(o->m_id, row, error);
    if (!found)
        log().warn(
            QStringLiteral("Store: record %1 could not be loaded %2").arg(m_store->uriText(o->m_id), error.message));
    // The values held stay (they may be changes); the others come from the record.
    const ValueLayout* held = o->m_layout;
    // A record that is not found gets absent values for the attributes it lacked and counts as
    // complete afterwards, so it is not looked up again at each access.
    std::vector<QVariant> values = found ? std::move(row.values) : std::vector<QVariant>(held->slotOf.size());
    // Moves each held value from its place to its attribute index: with attributes 2 and 5 held,
    // place 0 goes to index 2 and place 1 to index 5. Held values win over those just read.
    for (size_t k = 0; k < held->attributes.size(); ++k)
        values[size_t(held->attributes[k])] = std::move(o->m_values[k]);
    o->m_values = std::move(values);
    o->m_layout = completeLayoutLocked(o->m_entity);
}

QVariant ObjectContext::valueLocked(const ManagedObject* o, int index) const { return heldValueLocked(o, index); }

const QVariant& ObjectContext::heldValueLocked(const ManagedObject* o, int index) const
{
    static const QVariant none;
    if (index < 0 || size_t(index) >= o->m_layout->slotOf.size())
        return none;
    // One missing attribute loads the whole record, which replaces m_values; references taken
    // before that no longer hold.
    if (o->m_layout->slotOf[size_t(index)] < 0)
        ensureLoadedLocked(o);
    return heldValue(o, index);
}

ManagedObject* ObjectContext::materializeLocked(Row&& row)
{
    // A record met for the first time (the common case of a long fetch) is looked up and entered
    // in one step; one that this context may hold under a temporary id takes the general way.
    ManagedObject* o = nullptr;
    if (!row.id.isTemporary()) {
        // The subscript below enters a null pointer for an unknown id, so an unchanged size means
        // that the record was already there.
        const qsizetype before = m_objects.size();
        ManagedObject*& entry = m_objects[row.id];
        if (m_objects.size() == before) {
            o = entry;
        } else if (m_store->temporaryFor(row.id).isNull()) {
            // `entry` refers into m_objects, so nothing may be inserted there before it is filled;
            // createObject adds only to m_owned.
            entry = createObject(row.id.entity, row.id, row.layout, std::move(row.values));
            if (m_fetchingIds)
                markTransientLocked(entry);
            return entry;
        } else {
            // The empty entry goes before the general lookup, which files the object under this id
            // itself if it finds it under the temporary one.
            m_objects.remove(row.id);
        }
    }
    if (!o)
        o = registeredLocked(row.id);
    if (!o) {
        o = createObject(row.id.entity, row.id, row.layout, std::move(row.values));
        registerObjectLocked(o);
        if (m_fetchingIds)
            markTransientLocked(o);
        return o;
    }
    exposeLocked(o);
    // Values of unchanged objects follow the newer state; pending changes stay.
    const bool changed = o->hasChanges();
    // An attribute takes the row's value when the object does not hold it. One already held is
    // replaced only if the whole object has no unsaved change and this attribute no unprocessed
    // one.
    auto takes = [&](int index) {
        return o->m_layout->slotOf[size_t(index)] < 0 || (!changed && !o->m_processTrack.old.count(index));
    };
    const ValueLayout* held = o->m_layout;
    // Comparing pointers is enough, since the store keeps one layout per entity and set of
    // attributes.
    if (held == row.layout && !changed && o->m_processTrack.old.empty()) {
        // Read again as it was read before (a repeated lookup): the row's values replace its own.
        o->m_values.swap(row.values);
        return o;
    }
    bool covered = true; // whether the object holds every attribute of the row already
    for (int index : row.layout->attributes)
        covered = covered && held->slotOf[size_t(index)] >= 0;
    if (covered) {
        for (size_t k = 0; k < row.layout->attributes.size(); ++k) {
            const int index = row.layout->attributes[k];
            if (takes(index))
                heldValue(o, index) = std::move(row.values[k]);
        }
        return o;
    }
    // The object comes to hold the attributes of both.
    std::vector<char> both(held->slotOf.size(), 0);
    for (size_t i = 0; i < both.size(); ++i)
        both[i] = held->slotOf[i] >= 0 || row.layout->slotOf[i] >= 0;
    // If the object holds attributes 0 and 2 and the row brings 2 and 3, the merged layout has 0,
    // 2 and 3 in places 0 to 2. Attribute 0 comes from the object, 3 from the row, and 2 from the
    // row only if `takes` allows it.
    const ValueLayout* merged = m_store->valueLayout(o->m_entity, both);
    std::vector<QVariant> values(merged->attributes.size());
    for (size_t k = 0; k < merged->attributes.size(); ++k) {
        const int index = merged->attributes[k];
        const int fromRow = row.layout->slotOf[size_t(index)];
        values[k]
            = fromRow >= 0 && takes(index) ? std::move(row.values[size_t(fromRow)]) : std::move(heldValue(o, index));
    }
    // heldValue finds places by the old layout, so values and layout are exchanged only after the
    // loop, and together.
    o->m_values = std::move(values);
    o->m_layout = merged;
    return o;
}

QString ObjectContext::uidOf(const ManagedObject* o) const
{
    const int index = o->m_entity->uidIndex();
    // May load the record if its uid is not held yet. An entity without a uid gives an empty text.
    return index < 0 ? QString() : valueLocked(o, index).toString();
}

// ---- change tracking --------------------------------------------------------------------

void ObjectContext::scheduleProcessingLocked()
{
    // Many edits in a row share one queued call, until processLocked clears the flag. A child
    // context is not scheduled: its changes wait for an explicit processing.
    if (m_parent || m_processingScheduled)
        return;
    m_processingScheduled = true;
    QMetaObject::invokeMethod(
        this, [this] { processPendingChanges(); }, Qt::QueuedConnection);
}

void ObjectContext::trackLocked(ManagedObject* o, int index, const QVariant& old, ChangeOrigin origin, ChangeMode mode)
{
    const AttributeKind kind = o->m_entity->attribute(index).kind;
    // The new value must already be stored, because the comparison below reads it from the object.
    // Changing A to B keeps A as the old value, B to C only renews the origin, and C back to A
    // removes the entry.
    for (ManagedObject::Track* t : { &o->m_saveTrack, &o->m_processTrack }) {
        // A record that is new to a track is reported as a whole, so its attributes need no old
        // values there.
        if (t->inserted || (mode == ChangeMode::Silent && t == &o->m_processTrack))
            continue;
        const auto it = t->old.find(index);
        if (it == t->old.end()) {
            t->old.emplace(index, old);
            t->origin[index] = origin;
        } else if (sameValue(it->second, heldValue(o, index), kind)) {
            // Back to the value it had: no longer a change.
            t->old.erase(it);
            t->origin.erase(index);
        } else {
            t->origin[index] = origin;
        }
    }
    // An inserted object is among the changed ones from its insertion to its save; filling a new
    // record sets many values in a row.
    if (!o->m_saveTrack.inserted) {
        // Setting everything back to the saved values takes the record out of the changed ones, so
        // there is nothing to save for it.
        if (o->m_saveTrack.isEmpty())
            m_changed.erase(o);
        else
            m_changed.insert(o);
    }
    if (mode == ChangeMode::Silent)
        return; // nothing for a processing to report
    if (o->m_processTrack.isEmpty())
        m_unprocessed.erase(o);
    else
        m_unprocessed.insert(o);
    scheduleProcessingLocked();
}

void ObjectContext::changeValueLocked(ManagedObject* o, int index, QVariant value, ChangeOrigin origin, ChangeMode mode)
{
    if (index < 0 || size_t(index) >= o->m_layout->slotOf.size())
        return;
    const AttributeKind kind = o->m_entity->attribute(index).kind;
    // A silent set on a record not yet saved has no old value to keep and nothing to report: a
    // rebuild fills many thousands in a row. (An inserted object holds every attribute.)
    if (mode == ChangeMode::Silent && o->m_saveTrack.inserted && o->m_processTrack.inserted) {
        heldValue(o, index) = normalised(value, kind);
        return;
    }
    const QVariant old = valueLocked(o, index); // makes the object hold the attribute
    // Setting an equal value leaves no track and no undo step, and schedules nothing.
    if (sameValue(old, value, kind))
        return;
    heldValue(o, index) = normalised(value, kind);
    trackLocked(o, index, old, origin, mode);
    // Remote and silent changes cannot be undone. The step runs through this method again and so
    // registers its own reverse. It keeps a plain pointer, so the object must stay owned as long
    // as the step exists.
    if (mode == ChangeMode::Record && m_undoManager && origin == ChangeOrigin::Local
        && o->m_state != ManagedObject::State::Forgotten) {
        registerUndoStepLocked(
            [o, index, old](ObjectContext& context) { context.changeValueLocked(o, index, old, ChangeOrigin::Local); });
    }
}

void ObjectContext::registerUndoStepLocked(std::function<void(ObjectContext&)> step)
{
    // The step runs under the lock, and not at all once the context is gone.
    QPointer<ObjectContext> self(this);
    m_undoManager->registerUndo([self, step = std::move(step)] {
        if (!self)
            return;
        std::lock_guard lock(self->m_mutex);
        step(*self);
    });
}

void ObjectContext::trackInsertLocked(ManagedObject* o, ChangeOrigin origin)
{
    // Starts both tracks anew, so nothing recorded before the insertion is reported beside it.
    for (ManagedObject::Track* t : { &o->m_saveTrack, &o->m_processTrack }) {
        *t = ManagedObject::Track {};
        t->inserted = true;
        t->insertOrigin = origin;
    }
    m_changed.insert(o);
    m_unprocessed.insert(o);
    scheduleProcessingLocked();
    if (m_undoManager && origin == ChangeOrigin::Local) {
        registerUndoStepLocked([o](ObjectContext& context) { context.deleteObjectLocked(o, ChangeOrigin::Local); });
    }
}

ManagedObject* ObjectContext::insertObject(const QString& entityName) { return insertObject(entityName, {}); }

ManagedObject* ObjectContext::insertObject(
    const QString& entityName, std::initializer_list<std::pair<const QString&, const QVariant&>> values)
{
    std::lock_guard lock(m_mutex);
    const EntityDescription* e = model().entity(entityName);
    // An unknown or abstract entity gives null, and nothing is created.
    if (!e || e->isAbstract())
        return nullptr;
    const size_t number = size_t(e->number());
    if (m_insertDefaults.size() <= number)
        m_insertDefaults.resize(number + 1);
    std::vector<QVariant>& defaults = m_insertDefaults[number];
    // Model defaults are brought to their stored form once per entity; each new record gets a
    // copy.
    if (defaults.empty()) {
        for (const AttributeDescription& a : e->attributes())
            defaults.push_back(normalised(a.defaultValue, a.kind));
    }
    ManagedObject* o = createObject(e, ObjectId { e, m_store->newTemporaryKey() }, completeLayoutLocked(e), defaults);
    // Written straight into the object before it is tracked, so these values cause no undo step of
    // their own. Unknown keys are skipped.
    for (const auto& [key, value] : values) {
        const int index = e->indexOf(key);
        if (index >= 0)
            o->m_values[size_t(index)] = normalised(value, e->attributes()[size_t(index)].kind);
    }
    o->m_state = ManagedObject::State::Inserted;
    o->m_insertedHere = true;
    registerObjectLocked(o);
    trackInsertLocked(o, m_origin);
    // Runs last, when the object is registered and tracked, so a subclass can set values as usual.
    // The lock is still held.
    o->awakeFromInsert();
    return o;
}

void ObjectContext::deleteObject(ManagedObject* object)
{
    // An object of another context is ignored, since the tracking here covers only its own.
    if (!object || object->m_context != this)
        return;
    std::lock_guard lock(m_mutex);
    deleteObjectLocked(object, m_origin);
}

void ObjectContext::deleteObjectLocked(ManagedObject* o, ChangeOrigin origin)
{
    using State = ManagedObject::State;
    if (o->m_state == State::Deleted || o->m_state == State::Forgotten)
        return;
    // An undo may bring the record back after its row is gone, so all values must be in memory
    // before it is deleted.
    ensureLoadedLocked(o);
    if (o->m_state == State::Inserted) {
        // Never written: inserting and deleting cancel out.
        o->m_state = State::Forgotten;
        m_objects.remove(o->m_id);
        o->m_saveTrack = {};
        m_changed.erase(o);
        // If the insertion was not reported yet, neither event is. If it was, observers know the
        // record and have to hear of its deletion.
        if (o->m_processTrack.inserted) {
            o->m_processTrack = {};
            m_unprocessed.erase(o);
        } else {
            o->m_processTrack.deleted = true;
            o->m_processTrack.deleteOrigin = origin;
            m_unprocessed.insert(o);
        }
    } else {
        o->m_state = State::Deleted;
        // The old values stay in the tracks, so undoing the deletion leaves the earlier edits as
        // pending updates.
        for (ManagedObject::Track* t : { &o->m_saveTrack, &o->m_processTrack }) {
            t->deleted = true;
            t->deleteOrigin = origin;
        }
        m_changed.insert(o);
        m_unprocessed.insert(o);
    }
    scheduleProcessingLocked();
    if (m_undoManager && origin == ChangeOrigin::Local) {
        registerUndoStepLocked([o](ObjectContext& context) { context.reinsertLocked(o, ChangeOrigin::Local); });
    }
}

void ObjectContext::reinsertLocked(ManagedObject* o, ChangeOrigin origin)
{
    using State = ManagedObject::State;
    if (o->m_state == State::Deleted) {
        o->m_state = State::Live;
        // Edits made before the deletion are still in the track; without any, the record has
        // nothing left to save.
        o->m_saveTrack.deleted = false;
        if (o->m_saveTrack.isEmpty())
            m_changed.erase(o);
        // A deletion not yet reported is just taken back. One already reported is answered by an
        // insertion, as observers have dropped the record.
        if (o->m_processTrack.deleted) {
            o->m_processTrack.deleted = false;
            if (o->m_processTrack.isEmpty())
                m_unprocessed.erase(o);
        } else {
            o->m_processTrack.inserted = true;
            o->m_processTrack.insertOrigin = origin;
            m_unprocessed.insert(o);
        }
        scheduleProcessingLocked();
    } else if (o->m_state == State::Forgotten) {
        // Comes back as a new record with the same values.
        if (!o->m_id.isTemporary())
            o->m_id = ObjectId { o->m_entity, m_store->newTemporaryKey() };
        o->m_state = State::Inserted;
        // deleteObjectLocked took the entry out of m_objects, so lookups need it entered again,
        // under the id it has now.
        registerObjectLocked(o);
        for (ManagedObject::Track* t : { &o->m_saveTrack, &o->m_processTrack }) {
            *t = ManagedObject::Track {};
            t->inserted = true;
            t->insertOrigin = origin;
        }
        m_changed.insert(o);
        m_unprocessed.insert(o);
        scheduleProcessingLocked();
    } else {
        // Live and inserted records are already there: no change and no undo step.
        return;
    }
    if (m_undoManager && origin == ChangeOrigin::Local) {
        registerUndoStepLocked([o](ObjectContext& context) { context.deleteObjectLocked(o, ChangeOrigin::Local); });
    }
}

bool ObjectContext::hasChanges() const
{
    std::lock_guard lock(m_mutex);
    // Pending metadata and outbox entries count too, even when no object has changed.
    return !m_changed.empty() || !m_pendingMetadata.isEmpty() || !m_pendingOutbox.empty();
}

std::vector<ChangeSet> ObjectContext::changeSetsLocked(ChangeSet::Kind kind, bool processTrack)
{
    // A context that fills a store in bulk changes every record at once, mostly unobserved: the
    // sets nobody would receive are not made.
    if (m_bulkInsert) {
        const bool observed = kind == ChangeSet::Kind::DidSave
            ? isSignalConnected(QMetaMethod::fromSignal(&ObjectContext::didSave))
            : m_processObserver || isSignalConnected(QMetaMethod::fromSignal(&ObjectContext::objectsDidChange));
        if (!observed)
            return {};
    }
    std::vector<ManagedObject*> objects(
        processTrack ? m_unprocessed.begin() : m_changed.begin(), processTrack ? m_unprocessed.end() : m_changed.end());
    // Sorted so that the order of the report does not depend on how the changed objects are kept.
    std::sort(objects.begin(), objects.end(), objectOrder);
    ChangeSet sets[2];
    for (int i = 0; i < 2; ++i) {
        sets[i].kind = kind;
        sets[i].origin = i == 0 ? ChangeOrigin::Local : ChangeOrigin::Remote;
    }
    auto setFor = [&](ChangeOrigin origin) -> ChangeSet& { return sets[origin == ChangeOrigin::Local ? 0 : 1]; };
    for (ManagedObject* o : objects) {
        const ManagedObject::Track& t = processTrack ? o->m_processTrack : o->m_saveTrack;
        ChangeSet::Entry entry { o->m_id, o->m_entity->name(), uidOf(o), o };
        if (t.inserted) {
            setFor(t.insertOrigin).inserted.append(entry);
        } else if (t.deleted) {
            setFor(t.deleteOrigin).deleted.append(entry);
        } else if (!t.old.empty()) {
            // One record can have edits of both origins. If its title was changed locally and its
            // date remotely, each set gets an update of the record with just its own key.
            ChangeSet::Update updates[2];
            for (const auto& [index, old] : t.old) {
                const ChangeOrigin origin = t.origin.count(index) ? t.origin.at(index) : ChangeOrigin::Local;
                ChangeSet::Update& u = updates[origin == ChangeOrigin::Local ? 0 : 1];
                const QString& key = o->m_entity->attribute(index).name;
                u.changedKeys.append(key);
                u.oldValues.insert(key, old);
            }
            for (int i = 0; i < 2; ++i) {
                if (updates[i].changedKeys.isEmpty())
                    continue;
                static_cast<ChangeSet::Entry&>(updates[i]) = entry;
                sets[i].updated.append(updates[i]);
            }
        }
    }
    std::vector<ChangeSet> out;
    // Gives at most two sets, the local one first; an empty one is left out.
    for (auto& s : sets)
        if (!s.isEmpty())
            out.push_back(std::move(s));
    return out;
}

void ObjectContext::clearTracksLocked(bool saveTrack, bool processTrack)
{
    // The two tracks are cleared separately: reporting a change must not make the next save forget
    // it.
    if (processTrack) {
        for (ManagedObject* o : m_unprocessed)
            o->m_processTrack = {};
        m_unprocessed.clear();
    }
    if (saveTrack) {
        for (ManagedObject* o : m_changed)
            o->m_saveTrack = {};
        m_changed.clear();
    }
}

void ObjectContext::emitChangeSets(std::vector<ChangeSet> sets)
{
    // Counted while on their way and while received: the objects they name stay until then.
    for (ChangeSet& set : sets) {
        const bool save = set.kind == ChangeSet::Kind::DidSave;
        // Counted before a call is queued and taken back after the receivers have run, so the
        // count also covers sets still waiting in the event loop.
        ++m_noticesInFlight;
        const auto send = [this, save](const ChangeSet& changes) {
            if (save)
                Q_EMIT didSave(changes);
            else
                Q_EMIT objectsDidChange(changes);
            --m_noticesInFlight;
        };
        // A context without a parent sends its signals on its own thread, by a queued call if
        // needed; the closure copies the set, as the vector is gone by then. A child sends
        // directly on the calling thread.
        if (!m_parent && QThread::currentThread() != thread())
            QMetaObject::invokeMethod(
                this, [send, set] { send(set); }, Qt::QueuedConnection);
        else
            send(set);
    }
}

std::vector<ChangeSet> ObjectContext::processLocked()
{
    // Cleared first, so that an edit made from here on schedules the next processing.
    m_processingScheduled = false;
    if (m_undoManager)
        m_undoManager->closeAutomaticGroup();
    // The sets are built from the tracks, so this comes before clearing them. Changes that the
    // observer makes afterwards belong to the next processing.
    std::vector<ChangeSet> sets = changeSetsLocked(ChangeSet::Kind::ObjectsDidChange, true);
    clearTracksLocked(false, true);
    // Called with the lock held and before the signals go out.
    if (m_processObserver) {
        for (const ChangeSet& set : sets)
            m_processObserver(set);
    }
    return sets;
}

void ObjectContext::processPendingChanges()
{
    std::vector<ChangeSet> sets;
    {
        std::lock_guard lock(m_mutex);
        sets = processLocked();
    }
    // Sent after the lock is released, so receivers on this thread do not keep other threads
    // waiting for it.
    emitChangeSets(std::move(sets));
}

void ObjectContext::setProcessObserver(std::function<void(const ChangeSet&)> observer)
{
    std::lock_guard lock(m_mutex);
    m_processObserver = std::move(observer);
}

QSet<QString> ObjectContext::uidsWithUnprocessedChanges(ChangeOrigin origin) const
{
    std::lock_guard lock(m_mutex);
    QSet<QString> uids;
    for (const ManagedObject* o : m_unprocessed) {
        const ManagedObject::Track& t = o->m_processTrack;
        // A record counts if its insertion, its deletion or the latest change of one of its keys
        // has this origin.
        bool found = (t.inserted && t.insertOrigin == origin) || (t.deleted && t.deleteOrigin == origin);
        for (const auto& [index, keyOrigin] : t.origin)
            found = found || keyOrigin == origin;
        if (found)
            uids.insert(uidOf(o));
    }
    return uids;
}
