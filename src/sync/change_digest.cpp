/*
 * Sorts each parsed JSON line into a kind and, for a usable change record, pairs every key with a
 * plan of how to treat it. digest() tests the object shape, id and type, the two legacy types, the
 * entity and the version in that order and returns at the first that settles the kind, leaving
 * later fields at their defaults. Plans, entities and day dates stay in the reader, so repeated
 * keys and types cost one lookup. Digests point into the JSON they were given as well as into the
 * reader, so both must outlive them.
 */
#include "sync/change_digest.h"

#include "store/store_model.h"
#include "sync/engine.h"
#include "sync/entry_history.h"

namespace {

const QString kUid = QStringLiteral("uid");
const QString kSyncTime = QStringLiteral("syncTime_");
const QString kSyncHistory = QStringLiteral("syncHistory_");

bool isJsonKey(const QString& key)
{
    return key == QLatin1String("tagsJson") || key == QLatin1String("taxDetailsJson") || key == QLatin1String("taxes")
        || key == QLatin1String("taxValues") || key == QLatin1String("sTaxRatesJson");
}

bool isSkippedKey(const QString& key)
{
    return key.startsWith(u'_') || key == QLatin1String("source") || key == QLatin1String("assetExtraction")
        || key == QLatin1String("banks") || key == QLatin1String("bank");
}

/// What the reader does with `recordKey` in the change records of `entity`.
SyncKeyPlan keyPlanFor(const EntityDescription& entity, const QString& recordKey)
{
    SyncKeyPlan plan;
    // The tests below see the mapped name; only the "created" and "updated" test goes by the key
    // as the record spells it.
    plan.key = syncMapFieldRead().toInt(recordKey);
    if (isJsonKey(plan.key)) {
        plan.role = SyncKeyPlan::Role::json;
        return plan;
    }
    // The role stays at its default, skip, and the index at -1.
    if (isSkippedKey(plan.key))
        return plan;
    plan.index = entity.indexOf(plan.key);
    // The uid and the sync bookkeeping fields are refused even where the entity has such
    // attributes, as a change must not set them.
    if (plan.index < 0 || plan.key == kUid || plan.key == kSyncTime || plan.key == kSyncHistory) {
        plan.role = SyncKeyPlan::Role::invalid;
        return plan;
    }
    plan.role = SyncKeyPlan::Role::attribute;
    // These two keys are read as seconds whatever kind the entity gives the attribute.
    plan.kind = recordKey == QLatin1String("created") || recordKey == QLatin1String("updated")
        ? SyncAttributeKind::seconds
        : syncAttributeKind(plan.key, entity.attribute(plan.index).kind);
    plan.historyKey = synchistorytext::idOf(plan.key);
    return plan;
}

} // namespace

SyncChangeReader::SyncChangeReader(const StoreModel& model, std::shared_ptr<SyncDayDateCache> dayDates)
    : m_model(model)
    , m_dayDates(std::move(dayDates))
{
}

const SyncKeyPlan& SyncChangeReader::planFor(const EntityDescription& entity, const QString& recordKey)
{
    const size_t number = size_t(entity.number());
    // The list is indexed by entity number and grows on demand: number 7 makes it 8 long. The
    // reference below is taken after the resize, which could invalidate it.
    if (m_keyPlans.size() <= number)
        m_keyPlans.resize(number + 1);
    auto& plans = m_keyPlans[number];
    const auto found = plans.find(recordKey);
    if (found != plans.end())
        return found->second;
    return plans.emplace(recordKey, keyPlanFor(entity, recordKey)).first->second;
}

SyncReadValue SyncChangeReader::read(const SyncKeyPlan& plan, const JsonValue& value)
{
    return syncValueFromRecord(plan.kind, value, &m_dayDates);
}

SyncChangeDigest SyncChangeReader::digest(const JsonValue& line, bool readValues)
{
    SyncChangeDigest change;
    if (!line.isObject())
        return change;
    const JsonObject& record = line.toObject();
    change.record = &record;
    const JsonValue& idValue = record.value(QStringLiteral("_id"));
    const JsonValue& typeValue = record.value(QStringLiteral("_type"));
    if (!idValue.isString() || !typeValue.isString()) {
        change.kind = SyncChangeDigest::Kind::invalid;
        return change;
    }
    change.uid = idValue.toString();
    change.type = typeValue.toString();
    // The legacy types are caught before the entity lookup, so they keep their own kinds instead
    // of ending as unsupported.
    if (change.type == QLatin1String("taxvalue")) {
        change.kind = SyncChangeDigest::Kind::taxValue;
        return change;
    }
    if (change.type == QLatin1String("bank")) {
        change.kind = SyncChangeDigest::Kind::bank;
        return change;
    }
    auto known = m_entities.constFind(change.type);
    if (known == m_entities.constEnd()) {
        const EntityDescription* found = m_model.entity(syncMapKind().toInt(change.type));
        // A failed lookup is stored too, as null, so an unknown or abstract type asks the model
        // only once.
        known = m_entities.insert(change.type, found && !found->isAbstract() ? found : nullptr);
    }
    change.entity = *known;
    if (!change.entity) {
        change.kind = SyncChangeDigest::Kind::unsupported;
        return change;
    }
    // A record without a version is one of a new library's first records (version 0). A version
    // out of range would make the next local edit overflow or be skipped by other readers.
    if (const JsonValue* given = record.find(QStringLiteral("_v")); given && !given->isNull()) {
        const std::optional<qint64> version = given->toInt64();
        if (!version || !syncIsExchangedVersion(*version)) {
            change.kind = SyncChangeDigest::Kind::badVersion;
            return change;
        }
        change.version = *version;
    }
    change.kind = SyncChangeDigest::Kind::record;
    // Skipped and invalid keys get an entry as well; whoever applies the digest decides by the
    // plan's role.
    change.keys.reserve(size_t(record.size()));
    for (const auto& [recordKey, value] : record) {
        SyncChangeDigest::Key& key = change.keys.emplace_back();
        key.plan = &planFor(*change.entity, recordKey);
        key.value = &value;
        if (readValues && key.plan->role == SyncKeyPlan::Role::attribute)
            key.read = read(*key.plan, value);
        change.hasUpdated = change.hasUpdated || recordKey == QLatin1String("updated");
    }
    return change;
}

std::vector<SyncChangeDigest> SyncChangeReader::digestAll(const std::vector<JsonValue>& records, bool readValues)
{
    std::vector<SyncChangeDigest> digests;
    digests.reserve(records.size());
    // Bad lines yield a digest too, so digest i belongs to record i.
    for (const JsonValue& record : records)
        digests.push_back(digest(record, readValues));
    return digests;
}
