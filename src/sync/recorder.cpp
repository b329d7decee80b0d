// The recorder and the writer of the sync engine: local changes of the main context become
// batches of change records in the local store's outbox, committed with the save of the changes;
// the writer puts each batch into the package as this machine's next transaction file, in order,
// and lets it go only once the file is on disk.
#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "library/quorvel_library.h"
#include "model/schema.h"
#include "store/object_context.h"
#include "sync/engine.h"
#include "sync/refresh.h"
#include "sync/transaction.h"

#include <QDateTime>
#include <QThread>

namespace {

const QString kDeleted = QStringLiteral("deleted_");
const QString kDateUpdated = QStringLiteral("dateUpdated");
const QString kSyncTime = QStringLiteral("syncTime_");
const QString kSyncHistory = QStringLiteral("syncHistory_");

} // namespace

int SyncEngine::outboxCount() const
{
    if (!m_moc)
        return -1;
    const auto entries = m_moc->storedOutbox();
    return entries ? int(entries->size()) : -1;
}

void SyncEngine::waitForWrites()
{
    // Twice: a block of the first pass may queue the status write behind the first wait.
    queue.sync([] {});
    queue.sync([] {});
}

void SyncEngine::retryPendingWrites() { scheduleDrain(); }

void SyncEngine::scheduleDrain()
{
    if (m_closed)
        return;
    queue.async([this] { drainOutbox(); });
}

void SyncEngine::requestPromptSave()
{
    if (m_closing || m_saveQueued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_saveQueued = false;
            if (!m_closing)
                promptSave();
        },
        Qt::QueuedConnection);
}

void SyncEngine::promptSave()
{
    if (!m_moc)
        return;
    // Files leave at once, as users expect, because the save that commits a batch follows at once.
    StoreError error;
    if (!m_moc->save(&error)) {
        log().error(QStringLiteral("#sync Saving the local store failed: ") + error.description());
        setWriteProblem(error.description());
        scheduleRetry();
        return;
    }
    scheduleDrain();
}

void SyncEngine::scheduleRetry()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_closing && !m_retryTimer.isActive())
                m_retryTimer.start();
        },
        Qt::QueuedConnection);
}

// Recording

namespace {

std::optional<QString> assetText(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

void SyncEngine::collectLocalChanges(const ChangeSet& changes)
{
    if (changes.kind != ChangeSet::Kind::ObjectsDidChange || m_closed || !m_moc)
        return;
    const bool remote = changes.origin == ChangeOrigin::Remote;
    log().info(QStringLiteral("🕵🏻♂️ Collecting changes isRemote=") + QString::number(remote ? 1 : 0));
    if (!qvIsMainThread() && (!m_moc || QThread::currentThread() != m_moc->thread())) {
        log().warn(QStringLiteral("🕵🏻♂️ Not on main thread"));
        return;
    }
    Refresh refresh;
    for (const ChangeSet::Entry& entry : changes.deleted)
        refreshDeleted(entry, refresh);
    for (const ChangeSet::Update& entry : changes.updated)
        refreshChanged(entry, entry.changedKeys, entry.oldValues, false, refresh);
    for (const ChangeSet::Entry& entry : changes.inserted)
        refreshChanged(entry, {}, {}, true, refresh);
    refresh.post();
}

void SyncEngine::recordLocalChanges(const ChangeSet& changes)
{
    // What the sync operation saved is another machine's change: it is never recorded again. The
    // change set's origin tells, not whether a round is saving just now: the user goes on editing
    // meanwhile, and those edits are this machine's.
    if (changes.kind != ChangeSet::Kind::ObjectsDidChange || changes.origin == ChangeOrigin::Remote || m_closed
        || !m_moc)
        return;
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
    // The batch is committed by the same save as the changes it records and their bookkeeping.
    m_moc->appendPendingOutbox(writeTransaction(records, syncFloorSeconds(now)), int(records.size()));
    requestPromptSave();
}

void SyncEngine::refreshDeleted(const ChangeSet::Entry& entry, Refresh& refresh)
{
    if (entry.entityName.isEmpty()) {
        log().info(QStringLiteral("🕵🏻♂️ incoming: No entity name for obj=") + entry.uid);
        return;
    }
    if (entry.uid.isEmpty())
        return;
    log().warn(QStringLiteral("🕵🏻♂️ Deleted objects: ") + entry.entityName + u' ' + entry.uid);
    const bool document = entry.entityName == DocumentSchema::schemaEntityName();
    refresh.documentCount = refresh.documentCount || document;
    refresh.tree = true;
    if (document && library())
        library()->duplicatesCache().removeEntries(entry.id);
}

void SyncEngine::recordDeleted(const ChangeSet::Entry& entry, std::vector<JsonValue>& changes)
{
    if (entry.entityName.isEmpty() || entry.uid.isEmpty())
        return;
    // Under the main context's lock, so that a round's save never comes between reading and storing
    // the history.
    std::lock_guard mocLock(m_moc->mutex());
    SyncEntryHistory history = historyFor(entry.uid, dynamic_cast<const BaseSchema*>(entry.object));
    const qint64 version = syncNextVersion(history.version);
    changes.push_back(JsonValue(
        JsonObject { { QStringLiteral("_id"), JsonValue(entry.uid) }, { QStringLiteral("_v"), JsonValue(version) },
            { QStringLiteral("_type"), JsonValue(syncMapKind().toExt(entry.entityName)) },
            { QStringLiteral("_deleted"), JsonValue(true) } }));
    history.version = version;
    syncEnterLocalChange(history, kDeleted, version, localClientId());
    std::lock_guard locker(lock());
    m_historyCache.insert(entry.uid, history);
}

namespace {

/// The attributes a change event changed; a new record travels with every attribute it holds.
QStringList changedKeysOf(const BaseSchema* record, const QStringList& keys, bool inserted)
{
    QStringList changedKeys = keys;
    if (inserted) {
        for (const AttributeDescription& attribute : record->entity()->attributes()) {
            if (!record->isAbsent(attribute.name))
                changedKeys.append(attribute.name);
        }
    }
    return changedKeys;
}

} // namespace

void SyncEngine::refreshChanged(const ChangeSet::Entry& entry, const QStringList& keys,
    const QHash<QString, QVariant>& oldValues, bool inserted, Refresh& refresh)
{
    auto* record = dynamic_cast<BaseSchema*>(entry.object);
    if (!record || entry.entityName.isEmpty()) {
        log().info(QStringLiteral("🕵🏻♂️ incoming: No entity name for obj=") + entry.uid);
        return;
    }
    if (record->isDeleted())
        return;
    const bool document = entry.entityName == DocumentSchema::schemaEntityName();
    const QStringList changedKeys = changedKeysOf(record, keys, inserted);
    if (inserted)
        refresh.documentCount = refresh.documentCount || document;
    const QString prefix = entry.entityName + u'.';
    DuplicateCache* duplicates = document && library() ? &library()->duplicatesCache() : nullptr;
    for (const QString& attribute : changedKeys) {
        refresh.keyPath(prefix + attribute, entry.id);
        if (!duplicates)
            continue;
        // The cache follows received documents too: an import asks it about every file. A deleted
        // document holds no entries, whichever of its keys comes first.
        if ((attribute == QLatin1String("asset") || attribute == QLatin1String("assetOriginal"))
            && !record->deleted_()) {
            duplicates->updateEntry(
                entry.id, assetText(record->value(attribute)), assetText(oldValues.value(attribute)));
        } else if (attribute == kDeleted) {
            if (record->deleted_()) {
                duplicates->removeEntries(entry.id);
            } else {
                duplicates->addAsset(assetText(record->value(QStringLiteral("asset"))), entry.id);
                duplicates->addAsset(assetText(record->value(QStringLiteral("assetOriginal"))), entry.id);
            }
        }
    }
}

void SyncEngine::recordChanged(const ChangeSet::Entry& entry, const QStringList& keys,
    const QHash<QString, QVariant>& oldValues, bool inserted, std::vector<JsonValue>& changes, const QDateTime& now)
{
    auto* record = dynamic_cast<BaseSchema*>(entry.object);
    if (!record || entry.entityName.isEmpty() || record->isDeleted())
        return;
    const EntityDescription* entity = record->entity();
    const QStringList changedKeys = changedKeysOf(record, keys, inserted);
    std::lock_guard mocLock(m_moc->mutex()); // as for a removed record
    QString uid = record->uid();
    if (uid.isEmpty())
        uid = qvUUID();
    SyncEntryHistory history = historyFor(uid, record);
    const qint64 version = syncNextVersion(history.version);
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
            syncEnterLocalChange(history, key, version, localClientId());
    }
    if (change.size() < 4)
        return;
    history.version = version;
    record->setSilentPrimitiveValue(now, kDateUpdated);
    record->setSilentPrimitiveValue(qlonglong(version), kSyncTime);
    record->setSilentPrimitiveValue(syncHistoryData(history.history), kSyncHistory);
    {
        std::lock_guard locker(lock());
        m_historyCache.insert(uid, history);
    }
    log().info(QStringLiteral("Changed object: ") + entry.entityName + u' ' + uid + QStringLiteral(" v")
        + QString::number(version) + u' ' + QStringList(change.keys()).join(u','));
    changes.push_back(JsonValue(std::move(change)));
}

void SyncEngine::drainOutbox()
{
    ObjectContext* moc = m_moc;
    if (!moc || m_plantedIndex.load() >= 0)
        return;
    StoreError storeError;
    const auto entries = moc->storedOutbox(&storeError);
    if (!entries) {
        setWriteProblem(storeError.description());
        scheduleRetry();
        return;
    }
    for (const ObjectContext::OutboxEntry& entry : *entries) {
        for (;;) {
            const qint64 index = status().localIndex;
            const QString path = syncTransactionPath(localChangesFolderUrl(), index, extForStorage());
            QString reason;
            const SyncWriteResult result = m_files.createFile(entry.bytes, path, &reason);
            if (result == SyncWriteResult::failed) {
                setWriteProblem(reason);
                scheduleRetry();
                return;
            }
            if (result == SyncWriteResult::exists) {
                const std::optional<QByteArray> there = m_files.qvReadData(path);
                if (!there) {
                    setWriteProblem(path + QStringLiteral(": cannot be read"));
                    scheduleRetry();
                    return;
                }
                if (*there != entry.bytes) {
                    // Someone else wrote at this machine's index. Every other machine applies that
                    // file; so does this one (in the next round), and the batch takes the next index.
                    SyncTransactionReadError error;
                    const auto planted = readTransaction(*there, &error);
                    if (!planted) {
                        log().error(QStringLiteral("#sync Transaction index ") + QString::number(index)
                            + QStringLiteral(" holds a damaged file this machine did not write: ") + error.toString());
                        setWriteProblem(
                            path + QStringLiteral(": a damaged file this machine did not write is in the way"));
                        scheduleRetry();
                        return;
                    }
                    log().warn(QStringLiteral("#sync Transaction index ") + QString::number(index)
                        + QStringLiteral(" holds a file this machine did not write (")
                        + QString::number(planted->changes.size())
                        + QStringLiteral(" records); it is applied like another machine's and the batch moves on"));
                    m_plantedIndex = index;
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            if (!m_closed)
                                triggerSyncExecute();
                        },
                        Qt::QueuedConnection);
                    return;
                }
                log().info(QStringLiteral("#sync Transaction index ") + QString::number(index)
                    + QStringLiteral(" is this machine's own from an earlier run"));
            }
            // On disk: the entry goes, and the store keeps the index it reached in the same step.
            if (!moc->removeOutboxEntry(
                    entry.seq, { { syncLocalIndexMetadataKey(), QString::number(index + 1) } }, &storeError)) {
                setWriteProblem(storeError.description());
                scheduleRetry();
                return;
            }
            changeStatus([index](SyncStatus& status) { status.localIndex = index + 1; });
            break;
        }
    }
    setWriteProblem(QString());
}
