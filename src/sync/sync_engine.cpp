#include "sync/sync_engine.h"

#include "foundation/identifiers.h"
#include "foundation/index_path.h"
#include "foundation/zim_log.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "store/object_context.h"
#include "sync/sync_conflict_copies.h"
#include "sync/sync_transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

struct SyncDataObserverCRDT::RoundState {
    ObjectContext* moc = nullptr;
    bool freshBuild = false;
    QHash<QString, BaseSchema*> records; ///< every record found or made in this round, by uid
    QSet<QString> looked; ///< uids already looked up in the store this round
    QSet<QString> touched; ///< records whose history is written back at the end of the round
    QHash<QString, std::pair<Decimal, Decimal>> taxValues; ///< legacy tax values: percent, amount
    SyncRoundResult result;
};

namespace {

const QString kUid = QStringLiteral("uid");
const QString kDeleted = QStringLiteral("deleted_");
const QString kDateUpdated = QStringLiteral("dateUpdated");
const QString kSyncTime = QStringLiteral("syncTime_");
const QString kSyncHistory = QStringLiteral("syncHistory_");

bool isClientIdentifier(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9abcdefghjkmnpqrtuvwxyz]{26}$"));
    return pattern.match(name).hasMatch();
}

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

JsonObject jsonObjectOf(const QByteArray& data)
{
    const auto json = JsonValue::parse(QByteArrayView(data));
    return json && json->isObject() ? json->toObject() : JsonObject();
}

QByteArray jsonBytes(const JsonObject& object)
{
    return JsonValue(object).toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes);
}

qint64 floorSeconds(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const qint64 msecs = date.toMSecsSinceEpoch();
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

} // namespace

SyncAttributeKind syncAttributeKind(const QString& attribute, AttributeKind storeKind)
{
    switch (storeKind) {
    case AttributeKind::Text:
        return SyncAttributeKind::text;
    case AttributeKind::Flag:
        return SyncAttributeKind::flag;
    case AttributeKind::Int16:
    case AttributeKind::Int32:
    case AttributeKind::Int64:
    case AttributeKind::Double:
        return SyncAttributeKind::integer;
    case AttributeKind::Decimal:
        return SyncAttributeKind::decimal;
    case AttributeKind::Date:
        return attribute == QLatin1String("dateCreated") || attribute == QLatin1String("dateUpdated")
            ? SyncAttributeKind::seconds
            : SyncAttributeKind::days;
    case AttributeKind::Data:
        return attribute.endsWith(QLatin1String("Json")) ? SyncAttributeKind::json : SyncAttributeKind::data;
    }
    return SyncAttributeKind::text;
}

SyncDataObserverCRDT::SyncDataObserverCRDT(SyncEngineSetUp setUp, ObjectContext* moc)
    : m_moc(moc)
    , m_packagePath(QDir(setUp.packagePath).absolutePath())
    , m_statusFileUrl(setUp.statusFileUrl)
    , m_extForStorage(setUp.extForStorage)
    , m_localClientId(setUp.status.localClientId)
    , m_status(setUp.status)
    , m_queue(std::make_unique<QVSerialDispatchQueue>())
    , m_freshBuild(setUp.freshBuild)
{
    m_transactionsFolderUrl = m_packagePath + QStringLiteral("/transactions");
    m_localChangesFolderUrl = m_transactionsFolderUrl + u'/' + m_localClientId;
}

SyncDataObserverCRDT::~SyncDataObserverCRDT()
{
    close();
    m_queue.reset();
}

SyncStatus SyncDataObserverCRDT::status() const
{
    QMutexLocker locker(&m_lock);
    return m_status;
}

void SyncDataObserverCRDT::addObservers()
{
    if (m_closed || m_observer)
        return;
    m_observer = connect(
        m_moc, &ObjectContext::objectsDidChange, this,
        [this](const ChangeSet& changes) { collectLocalChanges(changes); }, Qt::DirectConnection);
}

void SyncDataObserverCRDT::close()
{
    if (m_closed.exchange(true))
        return;
    // Whatever the user changed last is recorded before the observer goes.
    if (m_observer && m_moc) {
        m_moc->processPendingChanges();
        disconnect(m_observer);
    }
    m_observer = {};
    retryPendingWrites();
    waitForWrites();
}

int SyncDataObserverCRDT::pendingBatchCount() const
{
    QMutexLocker locker(&m_lock);
    return int(m_pending.size());
}

void SyncDataObserverCRDT::waitForWrites()
{
    if (m_queue)
        m_queue->sync([] {});
}

void SyncDataObserverCRDT::retryPendingWrites()
{
    if (m_queue)
        m_queue->async([this] { drainBatches(); });
}

// Recording

SyncEntryHistory SyncDataObserverCRDT::historyFor(const QString& uid, const BaseSchema* record)
{
    {
        QMutexLocker locker(&m_lock);
        const auto found = m_historyCache.constFind(uid);
        if (found != m_historyCache.constEnd())
            return *found;
    }
    SyncEntryHistory entry;
    if (record) {
        entry.version = record->syncTime_();
        entry.history = syncHistoryFromData(record->syncHistory_());
    }
    return entry;
}

void SyncDataObserverCRDT::collectLocalChanges(const ChangeSet& changes)
{
    if (changes.kind != ChangeSet::Kind::ObjectsDidChange || changes.origin != ChangeOrigin::Local || m_closed)
        return;
    log().info(QStringLiteral("🕵🏻♂️ Collecting changes isRemote=0"));
    if (!qvIsMainThread() && QThread::currentThread() != m_moc->thread()) {
        log().warn(QStringLiteral("🕵🏻♂️ Not on main thread"));
        return;
    }
    std::vector<JsonValue> records;
    for (const ChangeSet::Entry& entry : changes.deleted)
        recordDeleted(entry, records);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const ChangeSet::Update& entry : changes.updated)
        recordChanged(entry, entry.changedKeys, entry.oldValues, false, records, now);
    for (const ChangeSet::Entry& entry : changes.inserted)
        recordChanged(entry, {}, {}, true, records, now);
    if (records.empty())
        return;
    Batch batch { writeTransaction(records, floorSeconds(now)), int(records.size()) };
    {
        QMutexLocker locker(&m_lock);
        m_pending.push_back(std::move(batch));
    }
    m_queue->async([this] { drainBatches(); });
}

void SyncDataObserverCRDT::recordDeleted(const ChangeSet::Entry& entry, std::vector<JsonValue>& changes)
{
    if (entry.entityName.isEmpty()) {
        log().info(QStringLiteral("🕵🏻♂️ incoming: No entity name for obj=") + entry.uid);
        return;
    }
    if (entry.uid.isEmpty())
        return;
    log().warn(QStringLiteral("🕵🏻♂️ Deleted objects: ") + entry.entityName + u' ' + entry.uid);
    SyncEntryHistory history = historyFor(entry.uid, dynamic_cast<const BaseSchema*>(entry.object));
    const qint64 version = history.version + 1;
    changes.push_back(JsonValue(
        JsonObject { { QStringLiteral("_id"), JsonValue(entry.uid) }, { QStringLiteral("_v"), JsonValue(version) },
            { QStringLiteral("_type"), JsonValue(syncMapKind().toExt(entry.entityName)) },
            { QStringLiteral("_deleted"), JsonValue(true) } }));
    history.version = version;
    syncEnterLocalChange(history, kDeleted, version, m_localClientId);
    QMutexLocker locker(&m_lock);
    m_historyCache.insert(entry.uid, history);
}

void SyncDataObserverCRDT::recordChanged(const ChangeSet::Entry& entry, const QStringList& keys,
    const QHash<QString, QVariant>& oldValues, bool inserted, std::vector<JsonValue>& changes, const QDateTime& now)
{
    auto* record = dynamic_cast<BaseSchema*>(entry.object);
    if (!record || entry.entityName.isEmpty()) {
        log().info(QStringLiteral("🕵🏻♂️ incoming: No entity name for obj=") + entry.uid);
        return;
    }
    if (record->isDeleted())
        return;
    const EntityDescription* entity = record->entity();
    QStringList changedKeys = keys;
    if (inserted) {
        // A new record travels with every attribute it holds.
        for (const AttributeDescription& attribute : entity->attributes()) {
            if (!record->isAbsent(attribute.name))
                changedKeys.append(attribute.name);
        }
    }
    QString uid = record->uid();
    if (uid.isEmpty())
        uid = qvUUID();
    SyncEntryHistory history = historyFor(uid, record);
    const qint64 version = history.version + 1;
    JsonObject change { { QStringLiteral("_id"), JsonValue(uid) }, { QStringLiteral("_v"), JsonValue(version) },
        { QStringLiteral("_type"), JsonValue(syncMapKind().toExt(entry.entityName)) } };
    for (const QString& attribute : changedKeys) {
        const QString recordKey = syncMapFieldWrite().toExt(attribute);
        if (syncIsNeverWrittenKey(recordKey))
            continue;
        const int index = entity->indexOf(attribute);
        if (index < 0)
            continue;
        const SyncAttributeKind kind = syncAttributeKind(attribute, entity->attribute(index).kind);
        if (kind == SyncAttributeKind::data)
            log().warn(QStringLiteral("🕵🏻♂️ Data should not be stored in sync: ") + recordKey);
        const SyncRecordMember member
            = syncRecordMember(attribute, kind, record->value(index), oldValues.value(attribute));
        if (member.value)
            change.insert(recordKey, *member.value);
        for (const QString& key : member.historyKeys)
            syncEnterLocalChange(history, key, version, m_localClientId);
    }
    if (change.size() < 4)
        return;
    history.version = version;
    record->setSilentPrimitiveValue(now, kDateUpdated);
    record->setSilentPrimitiveValue(qlonglong(version), kSyncTime);
    record->setSilentPrimitiveValue(syncHistoryData(history.history), kSyncHistory);
    {
        QMutexLocker locker(&m_lock);
        m_historyCache.insert(uid, history);
    }
    log().info(QStringLiteral("Changed object: ") + entry.entityName + u' ' + uid + QStringLiteral(" v")
        + QString::number(version) + u' ' + QStringList(change.keys()).join(u','));
    changes.push_back(JsonValue(std::move(change)));
}

void SyncDataObserverCRDT::drainBatches()
{
    for (;;) {
        QByteArray bytes;
        qint64 index = 0;
        {
            QMutexLocker locker(&m_lock);
            if (m_pending.empty())
                return;
            bytes = m_pending.front().bytes;
            index = m_status.localIndex;
        }
        QString error;
        const auto path = qvNestedDirectoryURL(quint64(index), m_localChangesFolderUrl, m_extForStorage, false, &error);
        if (!path) {
            log().warn(QStringLiteral("🕵🏻♂️ Error writing to file: ") + error);
            return;
        }
        const QString target = *path;
        const bool written = m_files.qvWriteDataAndWait(bytes, target);
        if (!written) {
            // Our own file at this index from a run that ended before its status was written: it
            // stays, and the batch takes the next index. Any other failure is tried again later.
            if (!QFileInfo(target).isFile())
                return;
            log().warn(QStringLiteral("🕵🏻♂️ Transaction index ") + QString::number(index)
                + QStringLiteral(" is on disk already; the batch moves to the next index"));
            QMutexLocker locker(&m_lock);
            m_status.localIndex = index + 1;
            continue;
        }
        {
            QMutexLocker locker(&m_lock);
            m_status.localIndex = index + 1;
            m_pending.pop_front();
        }
        writeStatusOnWriter();
    }
}

void SyncDataObserverCRDT::writeStatusOnWriter()
{
    // Runs on the writer queue only, so the file always gets the latest state, in order.
    const SyncStatus copy = status();
    writeSyncStatus(m_statusFileUrl, copy);
}

// Reading

void SyncDataObserverCRDT::commitRound(const SyncRoundResult& round)
{
    {
        QMutexLocker locker(&m_lock);
        for (auto it = round.remoteClientIndex.constBegin(); it != round.remoteClientIndex.constEnd(); ++it)
            m_status.remoteClientIndex[it.key()] = std::max(m_status.remoteClientIndex.value(it.key()), it.value());
    }
    m_freshBuild = false;
    m_queue->async([this] { writeStatusOnWriter(); });
}

SyncRoundResult SyncDataObserverCRDT::applyRemoteChanges(ObjectContext* moc)
{
    if (m_syncActive.exchange(true)) {
        log().warn(QStringLiteral("#sync #read is already active"));
        return {};
    }
    log().debug(QStringLiteral("#sync #read 🐝 Applying remote changes"));
    ++m_syncRound;
    retryPendingWrites();
    resolveConflictsAt(m_packagePath);

    RoundState round;
    round.moc = moc;
    round.freshBuild = m_freshBuild;
    QStringList clients;
    for (const QString& name : QDir(m_transactionsFolderUrl).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name != m_localClientId && isClientIdentifier(name))
            clients.append(name);
    }
    clients.sort();
    {
        QMutexLocker locker(&m_lock);
        for (const QString& client : clients)
            round.result.remoteClientIndex.insert(client, m_status.remoteClientIndex.value(client));
    }
    // Legacy tax values of the whole round first: documents of any file may name them.
    for (const QString& client : clients) {
        for (qint64 index = round.result.remoteClientIndex.value(client);; ++index) {
            const auto data = m_files.qvReadData(
                syncTransactionPath(m_transactionsFolderUrl + u'/' + client, index, m_extForStorage));
            if (!data)
                break;
            if (!data->contains("\"taxvalue\""))
                continue;
            const auto transaction = readTransaction(*data);
            if (!transaction)
                break;
            for (const JsonValue& record : transaction->changes) {
                if (record["_type"].toString() != QLatin1String("taxvalue") || !record["_id"].isString())
                    continue;
                const auto percent = record["percent"].toDecimal();
                const auto amount = record["amount"].toDecimal();
                if (percent && amount)
                    round.taxValues.insert(record["_id"].toString(), { *percent, *amount });
            }
        }
    }
    for (const QString& client : clients)
        readClient(client, round);
    // The histories go into the records once per round, not once per change.
    for (const QString& uid : std::as_const(round.touched)) {
        BaseSchema* object = round.records.value(uid);
        if (!object)
            continue;
        SyncEntryHistory entry;
        {
            QMutexLocker locker(&m_lock);
            entry = m_historyCache.value(uid);
        }
        object->setSilentPrimitiveValue(qlonglong(entry.version), kSyncTime);
        object->setSilentPrimitiveValue(syncHistoryData(entry.history), kSyncHistory);
    }
    if (round.result.appliedCount > 0)
        log().info(QStringLiteral("#sync #read ✅ Applied ") + QString::number(round.result.appliedCount)
            + QStringLiteral(" changes from remote sources. firstRun=")
            + (round.freshBuild ? QStringLiteral("true") : QStringLiteral("false")));
    m_syncActive = false;
    return round.result;
}

void SyncDataObserverCRDT::readClient(const QString& clientId, RoundState& round)
{
    const QString folder = m_transactionsFolderUrl + u'/' + clientId;
    qint64 index = round.result.remoteClientIndex.value(clientId);
    for (;; ++index) {
        const QString path = syncTransactionPath(folder, index, m_extForStorage);
        const auto data = m_files.qvReadData(path);
        if (!data)
            break;
        SyncTransactionReadError error;
        const auto transaction = readTransaction(*data, &error);
        if (!transaction) {
            log().warn(QStringLiteral("Error reading file: ") + path + u' ' + error.toString());
            break;
        }
        applyFile(clientId, index, path, transaction->changes, transaction->header.t, round);
    }
    round.result.remoteClientIndex.insert(clientId, index);
}

void SyncDataObserverCRDT::applyFile(const QString& clientId, qint64 index, const QString& path,
    const std::vector<JsonValue>& records, qint64 time, RoundState& round)
{
    std::vector<const JsonObject*> ordered;
    ordered.reserve(records.size());
    int notObjects = 0;
    for (const JsonValue& record : records) {
        if (!record.isObject())
            ++notObjects;
        else if (record["_type"].toString() != QLatin1String("doc"))
            ordered.push_back(&record.toObject());
    }
    for (const JsonValue& record : records) {
        if (record.isObject() && record["_type"].toString() == QLatin1String("doc"))
            ordered.push_back(&record.toObject());
    }
    if (notObjects > 0)
        log().warn(QStringLiteral("#sync #read ") + QString::number(notObjects)
            + QStringLiteral(" records that are no objects skipped in ") + path);
    if (!round.freshBuild) {
        log().info(QStringLiteral("#sync #read Applying ") + QString::number(ordered.size())
            + QStringLiteral(" changes from ") + path);
        prefetch(ordered, round);
    }
    QSet<QString> appliedKeys;
    for (const JsonObject* record : ordered)
        applyChange(*record, clientId, time, appliedKeys, round);
    round.result.recordCount += int(ordered.size());
    ++round.result.fileCount;
    if (!round.freshBuild)
        log().info(QStringLiteral("#sync #read 🐜 Processed successfully cid=") + clientId + QStringLiteral(" index=")
            + QString::number(index) + QStringLiteral(" with ") + QString::number(records.size())
            + QStringLiteral(" changes. Affected keys: ") + QString::number(appliedKeys.size()));
}

void SyncDataObserverCRDT::prefetch(const std::vector<const JsonObject*>& records, RoundState& round)
{
    // One query for the records of a whole file instead of one per change.
    QVariantList uids;
    for (const JsonObject* record : records) {
        const QString uid = record->value(QStringLiteral("_id")).toString();
        if (!uid.isEmpty() && !round.records.contains(uid) && !round.looked.contains(uid)) {
            round.looked.insert(uid);
            uids.append(uid);
        }
    }
    if (uids.isEmpty())
        return;
    const auto found = round.moc->fetch(FetchRequest(BaseSchema::schemaEntityName(), Predicate::in(kUid, uids)));
    if (!found)
        return;
    for (ManagedObject* object : *found) {
        if (auto* record = dynamic_cast<BaseSchema*>(object))
            round.records.insert(record->uid(), record);
    }
}

BaseSchema* SyncDataObserverCRDT::recordForChange(
    const QString& entity, const QString& uid, RoundState& round, bool* wrongEntity)
{
    *wrongEntity = false;
    if (BaseSchema* cached = round.records.value(uid)) {
        if (cached->entityName() != entity) {
            *wrongEntity = true;
            return nullptr;
        }
        return cached;
    }
    if (!round.freshBuild && !round.looked.contains(uid)) {
        // Soft-deleted records count: a remote restore must reach the record it restores.
        FetchRequest request(BaseSchema::schemaEntityName(), Predicate::equal(kUid, uid));
        request.fetchLimit = 1;
        const auto found = round.moc->fetch(request);
        if (found && !found->isEmpty()) {
            auto* record = dynamic_cast<BaseSchema*>(found->front());
            if (record && record->entityName() != entity) {
                *wrongEntity = true;
                return nullptr;
            }
            if (record) {
                round.records.insert(uid, record);
                return record;
            }
        }
    }
    auto* record = dynamic_cast<BaseSchema*>(round.moc->insertObject(entity));
    if (!record)
        return nullptr;
    record->setSilentPrimitiveValue(uid, kUid);
    round.records.insert(uid, record);
    return record;
}

void SyncDataObserverCRDT::applyChange(
    const JsonObject& record, const QString& clientId, qint64 time, QSet<QString>& appliedKeys, RoundState& round)
{
    const JsonValue& idValue = record.value(QStringLiteral("_id"));
    const JsonValue& typeValue = record.value(QStringLiteral("_type"));
    if (!idValue.isString() || !typeValue.isString()) {
        log().warn(QStringLiteral("#sync #read Invalid change: ") + QStringList(record.keys()).join(u','));
        return;
    }
    const QString uid = idValue.toString();
    const QString type = typeValue.toString();
    if (type == QLatin1String("taxvalue") || type == QLatin1String("bank"))
        return; // tax values were collected before the round; banks are gone
    const QString entityName = syncMapKind().toInt(type);
    const EntityDescription* entity = round.moc->model().entity(entityName);
    if (!entity || entity->isAbstract()) {
        log().warn(QStringLiteral("#sync #read 💥 invalid or unsupported type=") + entityName);
        return;
    }
    const qint64 version = record.value(QStringLiteral("_v")).toInt64().value_or(0);
    bool wrongEntity = false;
    BaseSchema* object = recordForChange(entityName, uid, round, &wrongEntity);
    if (wrongEntity) {
        log().warn(QStringLiteral("#sync #read 💥 uid ") + uid + QStringLiteral(" exists under another entity than ")
            + entityName + QStringLiteral("; change skipped"));
        return;
    }
    if (!object)
        return;
    SyncEntryHistory entry = historyFor(uid, object);
    if (!round.freshBuild)
        log().info(QStringLiteral("#sync #read 🔍 Applying change ") + entityName + u' ' + uid
            + QStringLiteral(" at time ") + QString::number(version));
    const SyncRemoteChange change { version, clientId, entityName, uid };
    const bool wasDeleted = object->deleted_();
    bool sourceChanged = false;
    for (const auto& [recordKey, value] : record) {
        const QString key = syncMapFieldRead().toInt(recordKey);
        if (isSkippedKey(key) && !isJsonKey(key))
            continue;
        if (isJsonKey(key)) {
            applyJsonMembers(object, key, value, entry, change, appliedKeys, round);
            continue;
        }
        const int index = entity->indexOf(key);
        if (index < 0 || key == kUid || key == kSyncTime || key == kSyncHistory) {
            log().warn(QStringLiteral("#sync #read 💥 invalid key ") + key + QStringLiteral(" for ") + entityName);
            continue;
        }
        if (!changeNewerAsHistory(key, entry, change, appliedKeys, m_localClientId, round.freshBuild))
            continue;
        const SyncAttributeKind kind = recordKey == QLatin1String("created") || recordKey == QLatin1String("updated")
            ? SyncAttributeKind::seconds
            : syncAttributeKind(key, entity->attribute(index).kind);
        const SyncReadValue read = syncValueFromRecord(kind, value);
        if (read.outcome == SyncReadValue::Outcome::drop) {
            log().warn(QStringLiteral("#sync #read Dropped ") + entityName + u'.' + key + QStringLiteral(" of ") + uid
                + QStringLiteral(" v") + QString::number(version) + QStringLiteral(": ") + read.problem);
            continue;
        }
        if (round.freshBuild)
            object->setSilentPrimitiveValue(read.value, key);
        else
            object->setKVOPrimitiveValue(read.value, key);
        sourceChanged = true;
    }
    if (!appliedKeys.isEmpty() && !record.contains(QStringLiteral("updated"))
        && time > floorSeconds(object->dateUpdated())) {
        object->setSilentPrimitiveValue(QDateTime::fromSecsSinceEpoch(time, Qt::UTC), kDateUpdated);
        ++round.result.appliedCount;
    }
    // A watched folder of this device that another machine changed or removed waits for the user:
    // otherwise another machine could make this one import and delete files in a folder it chose.
    if (sourceChanged && entityName == SourceSchema::schemaEntityName()
        && object->textValue(QStringLiteral("did")) == qvDeviceId()
        && (object->flagValue(QStringLiteral("active")) || (!wasDeleted && object->deleted_()))) {
        object->setSilentPrimitiveValue(false, QStringLiteral("active"));
        log().warn(QStringLiteral("#sync #read Watched folder ") + uid
            + QStringLiteral(" of this device changed elsewhere; inactive until confirmed"));
    }
    entry.version = std::max(entry.version, version);
    round.touched.insert(uid);
    QMutexLocker locker(&m_lock);
    m_historyCache.insert(uid, entry);
}

void SyncDataObserverCRDT::applyJsonMembers(BaseSchema* record, const QString& key, const JsonValue& value,
    SyncEntryHistory& entry, const SyncRemoteChange& change, QSet<QString>& appliedKeys, RoundState& round)
{
    if (!value.isObject())
        return;
    std::vector<std::pair<QString, JsonValue>> won;
    for (const auto& [member, memberValue] : value.toObject()) {
        if (changeNewerAsHistory(
                syncMemberHistoryKey(key, member), entry, change, appliedKeys, m_localClientId, round.freshBuild))
            won.emplace_back(member, memberValue);
    }
    if (won.empty())
        return;
    if (key == QLatin1String("sTaxRatesJson")) {
        auto* settings = dynamic_cast<SettingsSchema*>(record);
        if (!settings)
            return;
        TaxRateMap rates = settings->qvTaxRates();
        for (const auto& [member, memberValue] : won) {
            const JsonValue& rate = memberValue["rate"];
            if (memberValue.isObject() && rate.isNumber()) {
                TaxRate taxRate;
                taxRate.rate = rate.toDouble();
                rates.insert(taxRateKey(taxRate.rate), taxRate);
            } else {
                rates.remove(member);
            }
        }
        settings->setQvTaxRates(rates);
        return;
    }
    if (!dynamic_cast<DocumentSchema*>(record))
        return;
    const QString attribute = key == QLatin1String("tagsJson") ? key : QStringLiteral("taxDetailsJson");
    JsonObject object = jsonObjectOf(record->dataValue(attribute));
    for (const auto& [member, memberValue] : won) {
        if (key == QLatin1String("tagsJson")) {
            if (memberValue.isBool() && memberValue.toBool())
                object.insert(member, JsonValue(true));
            else
                object.remove(member);
        } else if (key == QLatin1String("taxValues")) {
            const auto taxValue = round.taxValues.constFind(member);
            if (taxValue == round.taxValues.constEnd())
                continue;
            const QString percent = taxValue->first.toString();
            if (memberValue.isBool() && memberValue.toBool())
                object.insert(percent, JsonValue(taxValue->second));
            else
                object.remove(percent);
        } else if (memberValue.isNumber()) {
            object.insert(member, memberValue);
        } else {
            object.remove(member);
        }
    }
    const QVariant bytes = object.isEmpty() ? QVariant() : QVariant(jsonBytes(object));
    if (round.freshBuild)
        record->setSilentPrimitiveValue(bytes, attribute);
    else
        record->setKVOPrimitiveValue(bytes, attribute);
}

bool SyncDataObserverCRDT::runSyncOperation()
{
    if (m_closed)
        return false;
    auto moc = qvPrivateMOC(m_moc);
    SyncRoundResult round;
    {
        RemoteOriginScope remote(*moc);
        round = applyRemoteChanges(moc.get());
        if (moc->hasChanges())
            moc->qvSaveToParent();
    }
    if (moc->hasChanges()) {
        // The store did not take the changes: the positions stay, the files are read again.
        log().warn(QStringLiteral("#sync #op Saving the applied changes failed; they are read again next round"));
        return true;
    }
    commitRound(round);
    return true;
}
