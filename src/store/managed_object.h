// One record as an object of a context: typed attribute values, change tracking, lazy loading of
// attributes that a fetch did not load. Owned by its context; the pointer stays valid as long as
// the context lives (also after the record is deleted), except for the objects a context lets go
// of that no caller asked for (see ObjectContext::setParentReleasesMerged and releaseSavedObjects).
#pragma once

#include "foundation/decimal.h"
#include "store/attribute_map.h"
#include "store/change_set.h"
#include "store/object_id.h"
#include "store/store_value.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

class EntityDescription;
class ObjectContext;

/// Which attributes of an entity an object holds values of, and where: a fetch of some attributes
/// keeps only theirs, in attribute order; the others load on first access. The store keeps one
/// layout per entity and set of attributes, for as long as it lives.
struct ValueLayout {
    const EntityDescription* entity = nullptr;
    std::vector<int> slotOf; ///< per attribute index: its place among the values, -1 when not held
    std::vector<int> attributes; ///< per place: the attribute index
    bool complete = false; ///< holds every attribute (then the place of each is its index)
};

class ManagedObject {
public:
    ManagedObject() = default;
    virtual ~ManagedObject() = default;
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    ObjectContext* context() const { return m_context; }
    const EntityDescription* entity() const { return m_entity; }
    QString entityName() const;
    ObjectId objectId() const;
    /// The URI text of the object id (see ObjectContext::objectsWithIds).
    QString uriText() const;

    /// The attribute's value in its canonical type (see AttributeKind); invalid when absent or
    /// when the key is no attribute. Use on the context's thread (it takes the context's lock).
    QVariant value(const QString& key) const;
    QVariant value(int index) const;
    /// Runs `read` on the held value of each attribute of `indexes` (indexes of the entity; -1
    /// gives an invalid value), with its place in `indexes`, in order, under one taking of the
    /// context's lock: for work that reads the same attributes of many objects, resolves their
    /// indexes once and copies only what it keeps. `read` holds the lock: it should only take
    /// what it needs of the value.
    void readValues(const std::vector<int>& indexes, const std::function<void(size_t, const QVariant&)>& read) const;
    /// Sets an attribute: records the change (and its undo in a main context). A value of the
    /// wrong kind is kept and fails validation at save.
    void setValue(const QString& key, const QVariant& value);
    void setValue(int index, const QVariant& value);
    /// A primitive set, for bookkeeping that is no change of the user's: the value is kept and the
    /// next save writes it, but it registers no undo and no processing of pending changes reports
    /// it (so no observer of change sets takes it for an edit).
    void setPrimitiveValue(const QString& key, const QVariant& value);
    void setPrimitiveValue(int index, const QVariant& value);
    bool isAbsent(const QString& key) const;

    // The typed reads convert the held value in place, under one taking of the lock, instead of
    // copying it out as a QVariant first (an export reads tens of values of every record).
    QString textValue(const QString& key) const;
    /// Absent reads as false.
    bool flagValue(const QString& key) const;
    /// Absent reads as 0.
    qint64 integerValue(const QString& key) const { return value(key).toLongLong(); }
    double realValue(const QString& key) const { return value(key).toDouble(); }
    QDateTime dateValue(const QString& key) const;
    QByteArray dataValue(const QString& key) const;
    /// None when absent.
    std::optional<Decimal> decimalValue(const QString& key) const;

    bool isInserted() const { return m_state == State::Inserted; }
    bool isDeleted() const { return m_state == State::Deleted; }
    bool isUpdated() const { return m_state == State::Live && !m_saveTrack.old.empty(); }
    bool hasChanges() const { return isInserted() || isDeleted() || isUpdated(); }
    /// Keys changed since the last save, with the value each had before.
    QHash<QString, QVariant> committedValuesForChangedKeys() const;

protected:
    /// Runs once when the object is inserted into a context, after the attributes' model
    /// defaults. Subclasses set their insertion defaults here (call the base first).
    virtual void awakeFromInsert() { }
    /// Sets each attribute that is absent to its value, under one taking of the context's lock (a
    /// record's insertion defaults; a rebuild inserts many thousands of records in a row).
    void setDefaultValues(std::initializer_list<std::pair<const QString&, QVariant>> defaults);

private:
    friend class ObjectContext;
    /// Runs `read` on the held value of `key` (an invalid one when the key is no attribute) under
    /// the context's lock.
    template <class Read> auto readHeld(const QString& key, Read read) const;
    enum class State { Live, Inserted, Deleted, Forgotten };
    struct Track {
        bool inserted = false;
        bool deleted = false;
        ChangeOrigin insertOrigin = ChangeOrigin::Local;
        ChangeOrigin deleteOrigin = ChangeOrigin::Local;
        AttributeMap<QVariant> old; ///< first old value of each changed key
        AttributeMap<ChangeOrigin> origin; ///< origin of each key's latest change
        bool isEmpty() const { return !inserted && !deleted && old.empty(); }
    };

    ObjectContext* m_context = nullptr;
    const EntityDescription* m_entity = nullptr;
    ObjectId m_id;
    State m_state = State::Live;
    /// Made in a main context by the merge of a child that asks for it (see
    /// ObjectContext::setParentReleasesMerged), and not handed to a caller since: let go of once
    /// saved and clean.
    bool m_transient = false;
    /// Inserted in this context: its temporary key was made here.
    bool m_insertedHere = false;
    /// The values held, in the places of m_layout; a complete object holds them by attribute index.
    mutable const ValueLayout* m_layout = nullptr;
    mutable std::vector<QVariant> m_values;
    Track m_saveTrack; ///< since the last save
    Track m_processTrack; ///< since the last processing of pending changes
};
