/*
 * Reads and writes one record's values through its context: the entity turns a key into an
 * attribute index, the context's mutex is taken, and a Locked method of the context does the work.
 * Reads end in heldValueLocked, which first loads an attribute the object does not hold; writes
 * end in changeValueLocked, which also tracks the change. The mutex has to be recursive, because
 * insertObject calls awakeFromInsert with it held and setDefaultValues takes it again.
 */
#include "store/managed_object.h"

#include "store/object_context.h"

QString ManagedObject::entityName() const { return m_entity ? m_entity->name() : QString(); }

ObjectId ManagedObject::objectId() const
{
    // registeredLocked can replace a temporary id by the permanent one during a lookup, so the id
    // is copied under the lock.
    std::lock_guard lock(m_context->mutex());
    return m_id;
}

QString ManagedObject::uriText() const { return m_context->store()->uriText(objectId()); }

QVariant ManagedObject::value(const QString& key) const
{
    const int index = m_entity->indexOf(key);
    return index < 0 ? QVariant() : value(index);
}

QVariant ManagedObject::value(int index) const
{
    std::lock_guard lock(m_context->mutex());
    return m_context->valueLocked(this, index);
}

void ManagedObject::readValues(
    const std::vector<int>& indexes, const std::function<void(size_t, const QVariant&)>& read) const
{
    std::lock_guard lock(m_context->mutex());
    // `read` must not keep the reference: loading a later attribute of the loop replaces the
    // object's whole vector of values.
    for (size_t i = 0; i < indexes.size(); ++i)
        read(i, m_context->heldValueLocked(this, indexes[i]));
}

template <class Read> auto ManagedObject::readHeld(const QString& key, Read read) const
{
    const int index = m_entity->indexOf(key);
    std::lock_guard lock(m_context->mutex());
    // An index of -1 gives an invalid value here, so the callers need no check for unknown keys.
    // The reference is used only under the lock, and `auto` returns the result by value.
    return read(m_context->heldValueLocked(this, index));
}

QString ManagedObject::textValue(const QString& key) const
{
    return readHeld(key, [](const QVariant& held) {
        return held.typeId() == QMetaType::QString ? *static_cast<const QString*>(held.constData()) : held.toString();
    });
}

bool ManagedObject::flagValue(const QString& key) const
{
    return readHeld(key, [](const QVariant& held) { return held.toBool(); });
}

QDateTime ManagedObject::dateValue(const QString& key) const
{
    return readHeld(key, [](const QVariant& held) { return held.toDateTime(); });
}

QByteArray ManagedObject::dataValue(const QString& key) const
{
    return readHeld(key, [](const QVariant& held) { return held.toByteArray(); });
}

std::optional<Decimal> ManagedObject::decimalValue(const QString& key) const
{
    return readHeld(key, [](const QVariant& held) {
        return held.isValid() ? std::optional<Decimal>(held.value<Decimal>()) : std::nullopt;
    });
}

void ManagedObject::setValue(const QString& key, const QVariant& value)
{
    const int index = m_entity->indexOf(key);
    if (index >= 0)
        setValue(index, value);
}

void ManagedObject::setValue(int index, const QVariant& value)
{
    std::lock_guard lock(m_context->mutex());
    // The context's current origin goes with the change; only a local one registers an undo step.
    m_context->changeValueLocked(this, index, value, m_context->origin());
}

void ManagedObject::setPrimitiveValue(const QString& key, const QVariant& value)
{
    const int index = m_entity->indexOf(key);
    if (index >= 0)
        setPrimitiveValue(index, value);
}

void ManagedObject::setPrimitiveValue(int index, const QVariant& value)
{
    std::lock_guard lock(m_context->mutex());
    m_context->changeValueLocked(this, index, value, m_context->origin(), ObjectContext::ChangeMode::Silent);
}

void ManagedObject::setDefaultValues(std::initializer_list<std::pair<const QString&, QVariant>> defaults)
{
    std::lock_guard lock(m_context->mutex());
    for (const auto& [key, value] : defaults) {
        const int index = m_entity->indexOf(key);
        if (index < 0)
            continue;
        // A value already present stays, for example one given to insertObject, which is set
        // before awakeFromInsert runs.
        const QVariant held = m_context->valueLocked(this, index);
        if (!held.isValid() || held.isNull())
            m_context->changeValueLocked(this, index, value, m_context->origin());
    }
}

bool ManagedObject::isAbsent(const QString& key) const
{
    return readHeld(key, [](const QVariant& held) { return !held.isValid() || held.isNull(); });
}

QHash<QString, QVariant> ManagedObject::committedValuesForChangedKeys() const
{
    std::lock_guard lock(m_context->mutex());
    QHash<QString, QVariant> out;
    // An attribute that was absent before maps to an invalid value. An inserted record gives an
    // empty hash, as its attributes are not tracked one by one.
    for (const auto& [index, old] : m_saveTrack.old)
        out.insert(m_entity->attribute(index).name, old);
    return out;
}
