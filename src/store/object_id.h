// Identity of one record across the contexts of a store.
#pragma once

#include <QHashFunctions>
#include <QString>

class EntityDescription;

/// Entity plus row key. A record inserted but not yet written to the file has a temporary
/// (negative) key; after the root context's save the store maps it to the permanent row key,
/// and every context resolves it through the store. A default-constructed id is null.
struct ObjectId {
    const EntityDescription* entity = nullptr;
    qint64 key = 0;

    bool isNull() const { return entity == nullptr; }
    bool isTemporary() const { return key < 0; }
    bool operator==(const ObjectId& o) const { return entity == o.entity && key == o.key; }
    bool operator!=(const ObjectId& o) const { return !(*this == o); }
};

inline size_t qHash(const ObjectId& id, size_t seed = 0) noexcept
{
    return qHashMulti(seed, quintptr(id.entity), id.key);
}

#include <QMetaType>
Q_DECLARE_METATYPE(ObjectId)
