// A received change record as far as it can be read without the round: its type, uid, version and
// entity, and for each key what the round does with it and the value it would store. None of it
// depends on the store or on other records, so a rebuild reads it on the threads that parse the
// files, while the round applies the files before them; a round that reads file by file reads it
// just before it applies the record. Private to the sync layer.
#pragma once

#include "foundation/json_value.h"
#include "sync/change_record.h"

#include <QHash>
#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

class EntityDescription;
class StoreModel;

/// What the reader does with one key of a change record of one entity; the same for every record
/// of the entity, so worked out once per reader.
struct SyncKeyPlan {
    enum class Role : quint8 {
        skip, ///< not applied (bookkeeping, removed features)
        json, ///< a JSON attribute, applied member by member
        attribute, ///< an attribute, applied under the conflict rule
        invalid, ///< no attribute of the entity, or one no change may set: logged and skipped
    };
    Role role = Role::skip;
    QString key; ///< the attribute's name
    int index = -1; ///< the attribute's index (attribute)
    SyncAttributeKind kind = SyncAttributeKind::text; ///< the value's record form (attribute)
    quint32 historyKey = 0; ///< the key's number in histories (attribute)
};

struct SyncChangeDigest {
    enum class Kind : quint8 {
        notObject, ///< the line is no JSON object
        invalid, ///< no string id or type
        taxValue, ///< a legacy tax value, which documents name
        bank, ///< banks are gone
        unsupported, ///< its type names no concrete entity
        badVersion, ///< a version out of range
        record, ///< a change of a record of `entity`
    };
    struct Key {
        const SyncKeyPlan* plan = nullptr;
        const JsonValue* value = nullptr;
        /// The value the key would store (attributes only), read ahead; read when applied if none.
        std::optional<SyncReadValue> read;
    };
    Kind kind = Kind::notObject;
    const JsonObject* record = nullptr;
    QString uid;
    QString type; ///< the record's type as written
    const EntityDescription* entity = nullptr;
    qint64 version = 0;
    bool hasUpdated = false; ///< the record sets its own date of change
    std::vector<Key> keys; ///< in the record's order
};

/// Reads digests; holds what it worked out for earlier records (key plans, entities, day dates),
/// which the digests it made point to: it outlives them. One per thread.
class SyncChangeReader {
public:
    /// `dayDates`: the round's dates of day numbers, shared with its other readers.
    explicit SyncChangeReader(const StoreModel& model, std::shared_ptr<SyncDayDateCache> dayDates = {});
    SyncChangeReader(const SyncChangeReader&) = delete;
    SyncChangeReader& operator=(const SyncChangeReader&) = delete;

    /// `readValues`: the attributes' values are read too (otherwise when applied).
    SyncChangeDigest digest(const JsonValue& record, bool readValues);
    std::vector<SyncChangeDigest> digestAll(const std::vector<JsonValue>& records, bool readValues);
    /// The value of an attribute key, for a digest that did not read it.
    SyncReadValue read(const SyncKeyPlan& plan, const JsonValue& value);

private:
    const SyncKeyPlan& planFor(const EntityDescription& entity, const QString& recordKey);

    const StoreModel& m_model;
    /// Per entity (by its number): the plan of each record key met so far. A node-based map, so
    /// that the plans stay where the digests point.
    std::vector<std::unordered_map<QString, SyncKeyPlan>> m_keyPlans;
    /// Per type name of a change record: its entity, or none when it names no concrete one.
    QHash<QString, const EntityDescription*> m_entities;
    SyncDayDates m_dayDates;
};
