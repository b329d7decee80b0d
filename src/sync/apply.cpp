// Applying other machines' transaction files: the round's files in client and index order, each
// record to its local record one attribute at a time under the conflict rule, the first round's
// default currency, and a file another writer put at this machine's own next index.
#include "sync/engine.h"

#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "foundation/index_path.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "store/object_context.h"
#include "sync/change_digest.h"
#include "sync/conflict_copies.h"
#include "sync/json_members.h"
#include "sync/read_round.h"
#include "sync/transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {

const QString kUid = QStringLiteral("uid");
const QString kDateUpdated = QStringLiteral("dateUpdated");
const QString kSyncTime = QStringLiteral("syncTime_");
const QString kSyncHistory = QStringLiteral("syncHistory_");

bool isClientIdentifier(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9abcdefghjkmnpqrtuvwxyz]{26}$"));
    return pattern.match(name).hasMatch();
}

/// Where a legacy tax value read from a transaction file is kept in the local store's metadata.
QString taxValueMetadataKey(const QString& id) { return QStringLiteral("sync.taxValue.") + id; }

QByteArray jsonBytes(const JsonObject& object)
{
    return JsonValue(object).toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes);
}

/// The library's currency as a round will leave it: the stored value, then each received change of
/// it in reading order, decided by the conflict rule as the round decides it.
struct CurrencyScan {
    SyncEntryHistory entry;
    QString code;

    void consider(const JsonValue& record, const QString& clientId, const QString& localClientId)
    {
        if (!record.isObject() || record["_type"].toString() != QLatin1String("settings")
            || record["_id"].toString() != SettingsSchema::kUid)
            return;
        const JsonValue* value = record.toObject().find(QStringLiteral("sCurrency"));
        if (!value)
            return;
        const SyncRemoteChange change { record["_v"].toInt64().value_or(0), clientId,
            SettingsSchema::schemaEntityName(), SettingsSchema::kUid };
        QSet<QString> applied;
        if (!changeNewerAsHistory(QStringLiteral("sCurrency"), entry, change, applied, localClientId, true))
            return;
        // A value of another kind is dropped by the round and leaves the value as it was.
        if (value->isString())
            code = value->toString();
        else if (value->isNull())
            code.clear();
    }
};

} // namespace

void SyncEngine::readPlantedFile(RoundState& round)
{
    const qint64 index = m_plantedIndex.load();
    if (index < 0)
        return;
    const QString path = syncTransactionPath(localChangesFolderUrl(), index, extForStorage());
    const auto data = m_files.qvReadData(path);
    const auto transaction = readTransaction(data.value_or(QByteArray()));
    if (!data || !transaction) {
        // Gone or changed since the writer looked: the writer looks again.
        m_plantedIndex = -1;
        retryPendingWrites();
        return;
    }
    // Under this machine's identifier, as every other machine reads it.
    applyFile(localClientId(), index, path, transaction->changes, {}, transaction->header.t, round);
    round.result.ownIndex = index + 1;
}

void SyncEngine::setFirstRoundCurrency(const QStringList& clients, RoundState& round)
{
    // New documents take the default currency, which the library sets only after its first round:
    // that round sets it first to what the library's settings hold once the round is applied.
    CurrencyScan currency;
    if (!round.freshBuild) {
        FetchRequest request(SettingsSchema::schemaEntityName(), Predicate::equal(kUid, SettingsSchema::kUid));
        request.fetchLimit = 1;
        const auto found = round.moc->fetch(request);
        if (auto* settings = found && !found->isEmpty() ? dynamic_cast<SettingsSchema*>(found->front()) : nullptr) {
            currency.entry = historyFor(SettingsSchema::kUid, settings);
            currency.code = settings->sCurrency();
        }
    }
    // Only files that name the settings record are parsed; the round reads every file again anyway.
    for (const QString& client : clients) {
        const QString folder = transactionsFolderUrl() + u'/' + client;
        for (qint64 index = round.result.remoteClientIndex.value(client);; ++index) {
            const SyncBoundedRead read
                = m_files.qvReadData(syncTransactionPath(folder, index, extForStorage()), kSyncTransactionMaxFileBytes);
            if (read.outcome != SyncBoundedRead::Outcome::read)
                break;
            if (!read.data.contains("\"settings\""))
                continue;
            // Record by record: such a file may hold many more records than the settings.
            std::optional<SyncTransactionRecords> records = SyncTransactionRecords::open(read.data);
            bool damaged = !records;
            for (std::optional<SyncTransactionRecords> check = records; check && !check->atEnd() && !damaged;)
                damaged = !check->next();
            if (damaged)
                break;
            while (!records->atEnd())
                if (const std::optional<JsonValue> record = records->next())
                    currency.consider(*record, client, localClientId());
        }
    }
    if (!currency.code.isEmpty()) {
        log().info(
            QStringLiteral("#sync #read Default currency ") + currency.code + QStringLiteral(" for the first round"));
        DocumentSchema::setDefaultCurrencyCode(round.moc, currency.code);
    }
}

SyncRoundResult SyncEngine::applyRemoteChanges(ObjectContext* moc, const ChunkCommit& commitChunk, bool rebuild)
{
    if (syncActive.exchange(true)) {
        log().warn(QStringLiteral("#sync #read is already active"));
        return {};
    }
    log().debug(QStringLiteral("#sync #read 🐝 Applying remote changes"));
    const bool firstRound = ++syncRound == 1;
    // A library starts with an empty duplicate cache; its first round fills it from the store, and
    // from then on the recorder keeps it in step with every change, received ones included.
    if (firstRound && library())
        library()->duplicatesCache().rebuild(moc);
    retryPendingWrites();
    resolveConflictsAt(packagePath());

    RoundState round;
    round.moc = moc;
    round.reader = std::make_unique<SyncChangeReader>(moc->model(), round.dayDates);
    round.freshBuild = freshBuild || rebuild;
    round.rebuild = rebuild;
    round.commit = commitChunk ? &commitChunk : nullptr;
    QStringList clients;
    for (const QString& name : QDir(transactionsFolderUrl()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (name != localClientId() && isClientIdentifier(name))
            clients.append(name);
    }
    clients.sort();
    round.committedPositions = status().remoteClientIndex;
    for (const QString& client : clients)
        round.result.remoteClientIndex.insert(client, round.committedPositions.value(client));
    if (firstRound)
        setFirstRoundCurrency(clients, round);
    // Each file is read once: legacy tax values serve the documents of their own file and of every
    // later one (see taxValueFor).
    for (const QString& client : clients) {
        if (round.stopped)
            break;
        readClient(client, round);
    }
    if (!round.stopped && applyBatch(round)) {
        readPlantedFile(round);
        if (round.result.ownIndex >= 0)
            moc->setPendingMetadata(syncLocalIndexMetadataKey(), QString::number(round.result.ownIndex));
        commitProgress(round, true);
        // A rebuilt store's documents are all at hand: the duplicate cache is filled from them.
        if (round.rebuild && !round.result.interrupted && library()) {
            QList<ManagedObject*> documents;
            for (const RoundState::Record& record : std::as_const(round.records))
                documents.append(record.record);
            library()->duplicatesCache().rebuild(documents);
        }
    }
    if (round.result.appliedCount > 0)
        log().info(QStringLiteral("#sync #read ✅ Applied ") + QString::number(round.result.appliedCount)
            + QStringLiteral(" changes from remote sources. firstRun=")
            + (round.freshBuild ? QStringLiteral("true") : QStringLiteral("false")));
    syncActive = false;
    return round.result;
}

void SyncEngine::applyFile(const QString& clientId, qint64 index, const QString& path,
    const std::vector<JsonValue>& records, const std::vector<SyncChangeDigest>& digests, qint64 time, RoundState& round,
    bool wholeFile)
{
    std::vector<SyncChangeDigest> readHere;
    if (digests.size() != records.size()) {
        readHere = round.reader->digestAll(records, false);
    }
    const std::vector<SyncChangeDigest>& changes = digests.size() == records.size() ? digests : readHere;
    // Documents after the other records, each group in file order.
    std::vector<const SyncChangeDigest*> ordered;
    std::vector<const SyncChangeDigest*> documents;
    ordered.reserve(changes.size());
    documents.reserve(changes.size());
    int notObjects = 0;
    for (const SyncChangeDigest& change : changes) {
        if (change.kind == SyncChangeDigest::Kind::notObject)
            ++notObjects;
        else if (change.type != QLatin1String("doc"))
            ordered.push_back(&change);
        else
            documents.push_back(&change);
    }
    ordered.insert(ordered.end(), documents.begin(), documents.end());
    if (notObjects > 0)
        log().warn(QStringLiteral("#sync #read ") + QString::number(notObjects)
            + QStringLiteral(" records that are no objects skipped in ") + path);
    if (!round.freshBuild) {
        log().info(QStringLiteral("#sync #read Applying ") + QString::number(ordered.size())
            + QStringLiteral(" changes from ") + path);
    }
    QSet<quint32> appliedKeys;
    const quint32 writer = synchistorytext::idOf(clientId);
    for (const SyncChangeDigest* change : ordered)
        applyChange(*change, clientId, writer, time, appliedKeys, round);
    round.result.recordCount += int(ordered.size());
    if (wholeFile)
        ++round.result.fileCount;
    if (!round.freshBuild)
        log().info(QStringLiteral("#sync #read 🐜 Processed successfully cid=") + clientId + QStringLiteral(" index=")
            + QString::number(index) + QStringLiteral(" with ") + QString::number(records.size())
            + QStringLiteral(" changes. Affected keys: ") + QString::number(appliedKeys.size()));
}

SyncEntryHistory& SyncEngine::roundHistoryFor(const QString& uid, const BaseSchema* record, RoundState& round)
{
    // The round works on copies: a round whose changes are not saved leaves no trace in the cache.
    const auto staged = round.result.histories.find(uid);
    if (staged != round.result.histories.end())
        return *staged;
    SyncEntryHistory entry = historyFor(uid, record);
    // A rebuild's store has no local edits for a round to meet: nothing checks what it started from.
    if (!round.rebuild)
        round.result.baseVersions.insert(uid, entry.version);
    return *round.result.histories.insert(uid, std::move(entry));
}

BaseSchema* SyncEngine::recordForChange(
    const EntityDescription* entity, const QString& uid, RoundState& round, bool* wrongEntity)
{
    *wrongEntity = false;
    // Entities are compared by description first: one model describes every record of a round.
    const auto otherEntity = [entity](const BaseSchema* record) {
        return record->entity() != entity && record->entityName() != entity->name();
    };
    // The record that a change is applied to has its history written back with the chunk.
    const auto touch = [&round](const QString& uid, RoundState::Record& held) {
        if (!held.touched) {
            held.touched = true;
            round.touched.push_back(uid);
        }
        return held.record;
    };
    // One lookup whether the round holds the record or not; a new entry is filled below or taken
    // out again.
    RoundState::Record& held = round.records[uid];
    if (held.record) {
        if (otherEntity(held.record)) {
            *wrongEntity = true;
            return nullptr;
        }
        return touch(uid, held);
    }
    BaseSchema* record = nullptr;
    if (!round.freshBuild && !round.looked.contains(uid)) {
        // Soft-deleted records count: a remote restore must reach the record it restores.
        FetchRequest request(BaseSchema::schemaEntityName(), Predicate::equal(kUid, uid));
        request.fetchLimit = 1;
        const auto found = round.moc->fetch(request);
        if (found && !found->isEmpty()) {
            record = dynamic_cast<BaseSchema*>(found->front());
            if (record && otherEntity(record)) {
                round.records.remove(uid);
                *wrongEntity = true;
                return nullptr;
            }
        }
    }
    if (!record)
        record = dynamic_cast<BaseSchema*>(round.moc->insertObject(entity->name(), { { kUid, QVariant(uid) } }));
    if (!record) {
        round.records.remove(uid);
        return nullptr;
    }
    held.record = record;
    return touch(uid, held);
}

void SyncEngine::applyChange(const SyncChangeDigest& change, const QString& clientId, quint32 writer, qint64 time,
    QSet<quint32>& appliedKeys, RoundState& round)
{
    using Kind = SyncChangeDigest::Kind;
    const JsonObject& record = *change.record;
    const QString& uid = change.uid;
    switch (change.kind) {
    case Kind::notObject:
        return;
    case Kind::invalid:
        log().warn(QStringLiteral("#sync #read Invalid change: ") + QStringList(record.keys()).join(u','));
        return;
    case Kind::taxValue: {
        // A legacy tax value: documents name it. It is kept beside the read positions, so that it
        // serves later files whichever round or chunk reads them.
        const auto percent = record.value(QStringLiteral("percent")).toDecimal();
        const auto amount = record.value(QStringLiteral("amount")).toDecimal();
        if (percent && amount) {
            round.taxValues.insert(uid, { *percent, *amount });
            round.moc->setPendingMetadata(taxValueMetadataKey(uid),
                QString::fromUtf8(jsonBytes(JsonObject { { QStringLiteral("percent"), JsonValue(*percent) },
                    { QStringLiteral("amount"), JsonValue(*amount) } })));
        }
        return;
    }
    case Kind::bank:
        return; // banks are gone
    case Kind::unsupported:
        log().warn(QStringLiteral("#sync #read 💥 invalid or unsupported type=") + syncMapKind().toInt(change.type));
        return;
    case Kind::badVersion:
        log().warn(QStringLiteral("#sync #read Invalid change: version out of range for ") + change.entity->name()
            + u' ' + uid);
        return;
    case Kind::record:
        break;
    }
    const EntityDescription* entity = change.entity;
    const QString& entityName = entity->name();
    const qint64 version = change.version;
    bool wrongEntity = false;
    BaseSchema* object = recordForChange(entity, uid, round, &wrongEntity);
    if (wrongEntity) {
        log().warn(QStringLiteral("#sync #read 💥 uid ") + uid + QStringLiteral(" exists under another entity than ")
            + entityName + QStringLiteral("; change skipped"));
        return;
    }
    if (!object)
        return;
    // Changed in place: the round's histories take no other record until this change is applied.
    SyncEntryHistory& entry = roundHistoryFor(uid, object, round);
    if (!round.freshBuild)
        log().info(QStringLiteral("#sync #read 🔍 Applying change ") + entityName + u' ' + uid
            + QStringLiteral(" at time ") + QString::number(version));
    const SyncRemoteChange remote { version, clientId, entityName, uid };
    // Only the watched-folder rule below looks at the record's deletion before the change.
    const bool isSource = entityName == SourceSchema::schemaEntityName();
    const bool wasDeleted = isSource && object->deleted_();
    bool sourceChanged = false;
    for (const SyncChangeDigest::Key& key : change.keys) {
        const SyncKeyPlan& plan = *key.plan;
        switch (plan.role) {
        case SyncKeyPlan::Role::skip:
            continue;
        case SyncKeyPlan::Role::json:
            applyJsonMembers(object, plan.key, *key.value, entry, remote, writer, appliedKeys, round);
            continue;
        case SyncKeyPlan::Role::invalid:
            log().warn(QStringLiteral("#sync #read 💥 invalid key ") + plan.key + QStringLiteral(" for ") + entityName);
            continue;
        case SyncKeyPlan::Role::attribute:
            break;
        }
        if (!syncRemoteChangeWins(plan.historyKey, writer, entry, remote, localClientId(), round.freshBuild))
            continue;
        appliedKeys.insert(plan.historyKey);
        std::optional<SyncReadValue> readHere;
        if (!key.read) {
            readHere = round.reader->read(plan, *key.value);
        }
        const SyncReadValue& read = key.read ? *key.read : *readHere;
        if (read.outcome == SyncReadValue::Outcome::drop) {
            log().warn(QStringLiteral("#sync #read Dropped ") + entityName + u'.' + plan.key + QStringLiteral(" of ")
                + uid + QStringLiteral(" v") + QString::number(version) + QStringLiteral(": ") + read.problem);
            continue;
        }
        if (round.freshBuild)
            object->setPrimitiveValue(plan.index, read.value);
        else
            object->setKVOPrimitiveValue(read.value, plan.key);
        sourceChanged = true;
    }
    if (!appliedKeys.isEmpty() && !change.hasUpdated && time > syncFloorSeconds(object->dateUpdated())) {
        object->setSilentPrimitiveValue(QDateTime::fromSecsSinceEpoch(time, Qt::UTC), kDateUpdated);
        ++round.result.appliedCount;
    }
    // A watched folder of this device that another machine changed or removed waits for the user:
    // otherwise another machine could make this one import and delete files in a folder it chose.
    if (sourceChanged && isSource && object->textValue(QStringLiteral("did")) == qvDeviceId(round.moc)
        && (object->flagValue(QStringLiteral("active")) || (!wasDeleted && object->deleted_()))) {
        object->setSilentPrimitiveValue(false, QStringLiteral("active"));
        log().warn(QStringLiteral("#sync #read Watched folder ") + uid
            + QStringLiteral(" of this device changed elsewhere; inactive until confirmed"));
    }
    entry.version = std::max(entry.version, version);
}

void SyncEngine::applyJsonMembers(BaseSchema* record, const QString& key, const JsonValue& value,
    SyncEntryHistory& entry, const SyncRemoteChange& change, quint32 writer, QSet<quint32>& appliedKeys,
    RoundState& round)
{
    if (!value.isObject())
        return;
    std::vector<std::pair<QString, JsonValue>> won;
    for (const auto& [member, memberValue] : value.toObject()) {
        const quint32 historyKey = synchistorytext::idOf(syncMemberHistoryKey(key, member));
        if (syncRemoteChangeWins(historyKey, writer, entry, change, localClientId(), round.freshBuild)) {
            appliedKeys.insert(historyKey);
            won.emplace_back(member, memberValue);
        }
    }
    if (key == QLatin1String("taxValues")) {
        // Legacy tax values named by earlier files or rounds are kept beside the read positions.
        for (const auto& [member, memberValue] : won)
            taxValueFor(member, round);
    }
    syncApplyJsonMembers(*record, key, value.toObject(), won, round.taxValues, round.freshBuild);
}

bool SyncEngine::roundStillHolds(const SyncRoundResult& round) const
{
    // The recorder raises the version of every record it records.
    {
        std::lock_guard locker(lock());
        for (auto it = round.baseVersions.constBegin(); it != round.baseVersions.constEnd(); ++it) {
            const auto cached = m_historyCache.constFind(it.key());
            if (cached != m_historyCache.constEnd() && cached->version != it.value())
                return false;
        }
    }
    // An edit the main context has not processed yet would be overwritten by the merge before the
    // recorder sees it.
    for (const QString& uid : m_moc->uidsWithUnprocessedChanges(ChangeOrigin::Local)) {
        if (round.baseVersions.contains(uid))
            return false;
    }
    return true;
}

std::optional<std::pair<Decimal, Decimal>> SyncEngine::taxValueFor(const QString& id, RoundState& round)
{
    const auto known = round.taxValues.constFind(id);
    if (known != round.taxValues.constEnd())
        return *known;
    const std::optional<QString> stored = round.moc->storedMetadata(taxValueMetadataKey(id));
    const auto json = stored ? JsonValue::parse(QByteArrayView(stored->toUtf8())) : std::nullopt;
    const auto percent = json ? (*json)["percent"].toDecimal() : std::nullopt;
    const auto amount = json ? (*json)["amount"].toDecimal() : std::nullopt;
    if (!percent || !amount)
        return std::nullopt;
    round.taxValues.insert(id, { *percent, *amount });
    return std::pair { *percent, *amount };
}
