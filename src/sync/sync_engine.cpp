/*
 * Carries changes between the main object context and the transaction files of a sync package, in
 * both directions. Going out, a change notification becomes a batch of JSON records in m_pending,
 * and a drain on `queue` writes each batch as the file at localIndex. Coming in,
 * applyRemoteChanges() goes through the folders of the other clients, and applyFile() and
 * applyChange() merge their records attribute by attribute. Both directions share m_historyCache,
 * which holds versions and attribute histories by uid and is guarded by lock(). Recording starts
 * with addObservers() and ends with removeObservers(), which also waits for a running round and
 * for the queued writes.
 */
#include "sync/sync_engine.h"

#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "foundation/index_path.h"
#include "foundation/notification_center.h"
#include "foundation/zim_log.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_tags.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "model/tax_details.h"
#include "store/object_context.h"
#include "sync/sync_conflict_copies.h"
#include "sync/sync_read_round.h"
#include "sync/sync_transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {

const QString kUid = QStringLiteral("uid");
const QString kDeleted = QStringLiteral("deleted_");
const QString kDateUpdated = QStringLiteral("dateUpdated");
const QString kSyncTime = QStringLiteral("syncTime_");
const QString kSyncHistory = QStringLiteral("syncHistory_");

// A client folder has a name of exactly 26 characters from the digits and the lower-case letters
// without i, l, o and s. applyRemoteChanges() passes over every other folder.
bool isClientIdentifier(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9abcdefghjkmnpqrtuvwxyz]{26}$"));
    return pattern.match(name).hasMatch();
}

// Values under these keys are objects whose members are merged one by one in applyJsonMembers().
// Treated as a single attribute, a tag added on one machine would wipe out a different tag added
// on another.
bool isJsonKey(const QString& key)
{
    return key == QLatin1String("tagsJson") || key == QLatin1String("taxDetailsJson") || key == QLatin1String("taxes")
        || key == QLatin1String("taxValues") || key == QLatin1String("sTaxRatesJson");
}

// Tested on the name that syncMapFieldRead() returns, not on the raw record key. A leading
// underscore marks members that describe the record itself, such as _id, _v and _type.
bool isSkippedKey(const QString& key)
{
    return key.startsWith(u'_') || key == QLatin1String("source") || key == QLatin1String("assetExtraction")
        || key == QLatin1String("banks") || key == QLatin1String("bank");
}

/// Where a legacy tax value read from a transaction file is kept in the local store's metadata.
QString taxValueMetadataKey(const QString& id) { return QStringLiteral("sync.taxValue.") + id; }

// Sorted keys make the text depend on the content alone, not on the order in which members were
// inserted.
QByteArray jsonBytes(const JsonObject& object)
{
    return JsonValue(object).toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes);
}

// Rounds down, also before 1970, where plain integer division would round towards zero: 1500 ms
// gives 1, and -1500 ms gives -((1500 + 999) / 1000) = -2. An invalid date gives 0.
qint64 floorSeconds(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const qint64 msecs = date.toMSecsSinceEpoch();
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

} // namespace

// Chooses the form a value takes in a change record. Writing and reading both ask here, so the two
// sides agree; a changed mapping would alter how transaction files that already exist are read.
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
        // These two are points in time and keep their seconds; every other date attribute travels
        // as a day.
        return attribute == QLatin1String("dateCreated") || attribute == QLatin1String("dateUpdated")
            ? SyncAttributeKind::seconds
            : SyncAttributeKind::days;
    case AttributeKind::Data:
        // The name decides for byte attributes: tagsJson is treated as JSON, while anything
        // without that ending gets the data kind, which recordChanged() logs a warning about.
        return attribute.endsWith(QLatin1String("Json")) ? SyncAttributeKind::json : SyncAttributeKind::data;
    }
    return SyncAttributeKind::text;
}

SyncEngine::SyncEngine(ZRQuorvelLibrary* library, bool forceRebuild)
    : SyncDataObserverCRDT(library, forceRebuild)
{
    m_files.setContainingFolder(packagePath());
}

SyncEngine::~SyncEngine() { close(); }

std::unique_ptr<SyncDataObserverCRDT> SyncEngine::make(ZRQuorvelLibrary& library, bool forceRebuild)
{
    return std::make_unique<SyncEngine>(&library, forceRebuild);
}

QString syncRemoteClientIndexMetadataKey() { return QStringLiteral("sync.remoteClientIndex"); }

// Returns early once closed, before isReady(), or while a connection exists, so a repeated call
// adds no second observer. If the library has no context yet, m_observer stays unset and a later
// call can try again.
void SyncEngine::addObservers()
{
    ZIM_ASSERT_MAIN();
    if (m_closed || m_observer || !isReady())
        return;
    m_moc = library() ? library()->moc() : nullptr;
    if (!m_moc) {
        log().error(QStringLiteral("#sync addObservers without a store"));
        return;
    }
    takeCommittedPositions();
    // A direct connection runs the lambda on the emitting thread before the emit returns, so the
    // change set is read while its sender still holds it. That is why collectLocalChanges() checks
    // the thread itself.
    m_observer = connect(
        m_moc, &ObjectContext::objectsDidChange, this,
        [this](const ChangeSet& changes) { collectLocalChanges(changes); }, Qt::DirectConnection);
    watchPackage();
}

void SyncEngine::takeCommittedPositions()
{
    // The store holds the positions of exactly the changes it holds; the status file may lag behind
    // (a crash after the save) and is rewritten from them.
    const std::optional<QString> committed = m_moc->storedMetadata(syncRemoteClientIndexMetadataKey());
    // Without a committed value the positions from the status file stand.
    if (!committed)
        return;
    const auto json = JsonValue::parse(QByteArrayView(committed->toUtf8()));
    if (!json || !json->isObject()) {
        log().warn(QStringLiteral("#sync The committed read positions do not decode; the status file's are kept"));
        return;
    }
    QMap<QString, qint64> positions;
    for (const auto& [client, index] : json->toObject()) {
        // An entry that is no integer is left out. A client missing from the map counts as
        // position 0, the default that applyRemoteChanges() gets from value().
        if (const auto value = index.toInt64())
            positions.insert(client, *value);
    }
    if (positions == status().remoteClientIndex)
        return;
    log().info(QStringLiteral("#sync Read positions taken from the local store"));
    // The map is replaced as a whole, not merged, so a client that only the status file knew drops
    // out and is read from the start.
    changeStatus([&positions](SyncStatus& status) { status.remoteClientIndex = positions; });
}

void SyncEngine::removeObservers()
{
    ZIM_ASSERT_MAIN();
    if (m_closed)
        return;
    // Whatever the user changed last is recorded before the observer goes.
    if (m_observer && m_moc) {
        // Changes reported by this call reach collectLocalChanges() through the direct connection.
        // It has to come before the disconnect and before m_closed is set, because
        // collectLocalChanges() returns at once when closed.
        m_moc->processPendingChanges();
        disconnect(m_observer);
    }
    m_observer = {};
    // Set before the waiting below, so that nothing new is recorded and addObservers() cannot
    // reconnect while the last round winds down.
    m_closed = true;
    triggerRequested = false;
    cancelDebouncers();
    m_watcher.reset();
    // A running round saves into the main context; it ends before the library lets the store go.
    syncQueue.waitForDone();
    // Queues one more drain for batches an earlier failure left in m_pending; the next call then
    // blocks until it has run.
    retryPendingWrites();
    waitForWrites();
}

// Counts batches, not records. A batch still being written is included, since it leaves the list
// only when its file is on disk.
int SyncEngine::pendingBatchCount() const
{
    std::lock_guard locker(lock());
    return int(m_pending.size());
}

void SyncEngine::waitForWrites()
{
    // Twice: a block of the first pass may queue the status write behind the first wait.
    queue.sync([] {});
    queue.sync([] {});
}

// Each call queues its own drain. One that finds m_pending empty returns immediately, so surplus
// calls do no harm.
void SyncEngine::retryPendingWrites()
{
    queue.async([this] { drainBatches(); });
}

// Recording

namespace {

// Entries must match exactly what recordChanged() builds, the entity name, a dot and the attribute
// name. If an attribute is renamed without its entry here, the notice stops without any error.
const QSet<QString>& treeKeyPaths()
{
    static const QSet<QString> paths { QStringLiteral("DocumentSchema.date"),
        QStringLiteral("DocumentSchema.paymentDate"), QStringLiteral("DocumentSchema.archived"),
        QStringLiteral("DocumentSchema.deleted_"), QStringLiteral("ContactSchema.title"),
        QStringLiteral("ContactSchema.archived"), QStringLiteral("ContactSchema.deleted_"),
        QStringLiteral("CategorySchema.title"), QStringLiteral("CategorySchema.archived"),
        QStringLiteral("CategorySchema.deleted_"), QStringLiteral("TagSchema.title"),
        QStringLiteral("TagSchema.archived"), QStringLiteral("TagSchema.deleted_"),
        QStringLiteral("DocumentTypeSchema.title"), QStringLiteral("DocumentTypeSchema.archived"),
        QStringLiteral("DocumentTypeSchema.deleted_"), QStringLiteral("SettingsSchema.sImportDateRecent"),
        QStringLiteral("LocalSchema.lShowArchived") };
    return paths;
}

const QSet<QString>& viewKeyPaths()
{
    static const QSet<QString> paths { QStringLiteral("DocumentSchema.doctype"),
        QStringLiteral("DocumentSchema.archived"), QStringLiteral("DocumentSchema.deleted_"),
        QStringLiteral("ContactSchema.deleted_"), QStringLiteral("CategorySchema.deleted_"),
        QStringLiteral("TagSchema.deleted_") };
    return paths; // and every "SettingsSchema.s…" key path
}

const QSet<QString>& badgeKeyPaths()
{
    static const QSet<QString> paths { QStringLiteral("DocumentSchema.confirmed"),
        QStringLiteral("DocumentSchema.star"), QStringLiteral("DocumentSchema.asset"),
        QStringLiteral("DocumentSchema.archived"), QStringLiteral("DocumentSchema.deleted_") };
    return paths;
}

const QSet<QString>& pdfViewKeyPaths()
{
    static const QSet<QString> paths { QStringLiteral("DocumentSchema.date"), QStringLiteral("DocumentSchema.gross"),
        QStringLiteral("DocumentSchema.tax"), QStringLiteral("DocumentSchema.iban"),
        QStringLiteral("DocumentSchema.title"), QStringLiteral("DocumentSchema.content") };
    return paths;
}

// Matches in this set are remembered per record instead of as one flag. It shares no path with the
// PDF view's set, whereas confirmed and star raise the badge flag as well.
const QSet<QString>& tableCellKeyPaths()
{
    static const QSet<QString> paths { QStringLiteral("DocumentSchema.paymentDate"),
        QStringLiteral("DocumentSchema.currencyCode"), QStringLiteral("DocumentSchema.confirmed"),
        QStringLiteral("DocumentSchema.star"), QStringLiteral("DocumentSchema.statusCode") };
    return paths;
}

// A QVariant that holds no string gives nullopt, which keeps "no asset" apart from an empty text.
// This is the usual case for an old value: looking up a key that oldValues does not contain yields
// an invalid QVariant.
std::optional<QString> assetText(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

// Gathers what one change set asks the window to refresh. collectLocalChanges() makes one per
// change set, passes it through recordDeleted() and recordChanged(), and posts it at the end, so a
// hundred changed documents still lead to a single tree notice.
struct SyncEngine::Refresh {
    bool tree = false;
    bool view = false;
    bool badge = false;
    bool documentCount = false;
    bool pdfView = false;
    QList<ObjectId> tableCells;
    QSet<ObjectId> cellSet;

    void keyPath(const QString& path, const ObjectId& id)
    {
        tree = tree || treeKeyPaths().contains(path);
        view = view || viewKeyPaths().contains(path) || path.startsWith(QLatin1String("SettingsSchema.s"));
        badge = badge || badgeKeyPaths().contains(path);
        pdfView = pdfView || pdfViewKeyPaths().contains(path);
        documentCount = documentCount || path == QLatin1String("DocumentSchema.archived")
            || path == QLatin1String("DocumentSchema.deleted_");
        // The set filters repeats and the list keeps the order, so two listed attributes of the
        // same record lead to one cell notice.
        if (tableCellKeyPaths().contains(path) && !cellSet.contains(id)) {
            cellSet.insert(id);
            tableCells.append(id);
        }
    }

    // Cell notices carry the id of their record, the others no payload. The tree notice goes out
    // first and the view notice last.
    void post() const
    {
        QVNotificationCenter& center = QVNotificationCenter::defaultCenter();
        if (tree)
            center.post(NOTIFICATION_shouldUpdateTree());
        if (badge)
            center.post(NOTIFICATION_shouldUpdateBadge());
        if (pdfView)
            center.post(NOTIFICATION_shouldUpdatePDFView());
        for (const ObjectId& id : tableCells)
            center.post(NOTIFICATION_shouldUpdateTableCell(), QVariant::fromValue(id));
        if (documentCount)
            center.post(NOTIFICATION_shouldCheckDocumentCount());
        if (view)
            center.post(NOTIFICATION_shouldUpdateView());
    }
};

// Looks in m_historyCache first and in the record's own syncTime_ and syncHistory_ second. The
// cache must win because it can be ahead: applyChange() stores the merged history there without
// writing it into the object. An unknown uid with a null record gives a default entry. The result
// is a copy, so a caller that changes it has to insert it again under lock().
SyncEntryHistory SyncEngine::historyFor(const QString& uid, const BaseSchema* record)
{
    {
        std::lock_guard locker(lock());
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

void SyncEngine::collectLocalChanges(const ChangeSet& changes)
{
    if (changes.kind != ChangeSet::Kind::ObjectsDidChange || m_closed)
        return;
    // What the sync operation saved is another machine's change: it refreshes the views but is
    // never recorded again, whenever the main context gets round to processing it.
    const bool remote = changes.origin == ChangeOrigin::Remote || isRemoteChangesMode.load() > 0;
    log().info(QStringLiteral("🕵🏻♂️ Collecting changes isRemote=") + QString::number(remote ? 1 : 0));
    if (!qvIsMainThread() && (!m_moc || QThread::currentThread() != m_moc->thread())) {
        log().warn(QStringLiteral("🕵🏻♂️ Not on main thread"));
        return;
    }
    // Both are filled by the loops below in a fixed order, deletions, then updates, then
    // insertions, and the batch keeps that order. For a remote change set `records` stays empty
    // and only the refresh has an effect.
    Refresh refresh;
    std::vector<JsonValue> records;
    for (const ChangeSet::Entry& entry : changes.deleted)
        recordDeleted(entry, records, refresh, remote);
    // One time serves the whole change set, so the dateUpdated of its records and the time of the
    // batch agree, the latter in whole seconds.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const ChangeSet::Update& entry : changes.updated)
        recordChanged(entry, entry.changedKeys, entry.oldValues, false, remote, records, refresh, now);
    for (const ChangeSet::Entry& entry : changes.inserted)
        recordChanged(entry, {}, {}, true, remote, records, refresh, now);
    if (!records.empty()) {
        // Serialised here, on the thread that may read the records, so that the queue handles
        // nothing but bytes and never touches an object.
        Batch batch { writeTransaction(records, floorSeconds(now)), int(records.size()) };
        {
            std::lock_guard locker(lock());
            m_pending.push_back(std::move(batch));
        }
        queue.async([this] { drainBatches(); });
    }
    refresh.post();
}

// The part before the `remote` check keeps the window and the duplicate cache current for every
// deletion. The part after it writes the outgoing record, for this machine's own deletions only.
void SyncEngine::recordDeleted(
    const ChangeSet::Entry& entry, std::vector<JsonValue>& changes, Refresh& refresh, bool remote)
{
    if (entry.entityName.isEmpty()) {
        log().info(QStringLiteral("🕵🏻♂️ incoming: No entity name for obj=") + entry.uid);
        return;
    }
    // Without a uid no other machine could tell which record is meant.
    if (entry.uid.isEmpty())
        return;
    log().warn(QStringLiteral("🕵🏻♂️ Deleted objects: ") + entry.entityName + u' ' + entry.uid);
    const bool document = entry.entityName == DocumentSchema::schemaEntityName();
    refresh.documentCount = refresh.documentCount || document;
    refresh.tree = true;
    if (document && library())
        library()->duplicatesCache().removeEntries(entry.id);
    if (remote)
        return;
    SyncEntryHistory history = historyFor(entry.uid, dynamic_cast<const BaseSchema*>(entry.object));
    // A deletion is a change like any other and takes the next version, 8 after 7. It is entered
    // in the history under deleted_ with this client's id, so that later remote changes can be
    // weighed against it.
    const qint64 version = history.version + 1;
    changes.push_back(JsonValue(
        JsonObject { { QStringLiteral("_id"), JsonValue(entry.uid) }, { QStringLiteral("_v"), JsonValue(version) },
            { QStringLiteral("_type"), JsonValue(syncMapKind().toExt(entry.entityName)) },
            { QStringLiteral("_deleted"), JsonValue(true) } }));
    history.version = version;
    syncEnterLocalChange(history, kDeleted, version, localClientId());
    // The object is going away, so its new version and history are kept in the cache and not
    // written into its attributes as recordChanged() does.
    std::lock_guard locker(lock());
    m_historyCache.insert(entry.uid, history);
}

// Serves updates and insertions. An update brings its changed keys and old values; an insertion
// brings neither and takes its keys from the attributes present on the object. Refreshing and the
// duplicate cache come first and apply to remote changes too; everything after the `remote` check
// builds the outgoing record.
void SyncEngine::recordChanged(const ChangeSet::Entry& entry, const QStringList& keys,
    const QHash<QString, QVariant>& oldValues, bool inserted, bool remote, std::vector<JsonValue>& changes,
    Refresh& refresh, const QDateTime& now)
{
    auto* record = dynamic_cast<BaseSchema*>(entry.object);
    if (!record || entry.entityName.isEmpty()) {
        log().info(QStringLiteral("🕵🏻♂️ incoming: No entity name for obj=") + entry.uid);
        return;
    }
    // This asks whether the object is being removed from its context, not whether its deleted_
    // attribute is set. A record marked by deleted_ alone is still recorded, as a change of that
    // attribute.
    if (record->isDeleted())
        return;
    const EntityDescription* entity = record->entity();
    const bool document = entry.entityName == DocumentSchema::schemaEntityName();
    QStringList changedKeys = keys;
    if (inserted) {
        // A new record travels with every attribute it holds.
        for (const AttributeDescription& attribute : entity->attributes()) {
            if (!record->isAbsent(attribute.name))
                changedKeys.append(attribute.name);
        }
        refresh.documentCount = refresh.documentCount || document;
    }
    const QString prefix = entry.entityName + u'.';
    DuplicateCache* duplicates = document && library() ? &library()->duplicatesCache() : nullptr;
    for (const QString& attribute : std::as_const(changedKeys)) {
        refresh.keyPath(prefix + attribute, entry.id);
        if (!duplicates)
            continue;
        // The cache follows received documents too: an import asks it about every file.
        if (attribute == QLatin1String("asset") || attribute == QLatin1String("assetOriginal")) {
            duplicates->updateEntry(
                entry.id, assetText(record->value(attribute)), assetText(oldValues.value(attribute)));
        } else if (attribute == kDeleted) {
            if (record->deleted_()) {
                duplicates->removeEntries(entry.id);
            } else {
                // Both assets are entered again, because a restore may change deleted_ alone and
                // then neither asset is among the changed keys.
                duplicates->addAsset(assetText(record->value(QStringLiteral("asset"))), entry.id);
                duplicates->addAsset(assetText(record->value(QStringLiteral("assetOriginal"))), entry.id);
            }
        }
    }
    if (remote)
        return;
    QString uid = record->uid();
    if (uid.isEmpty())
        uid = qvUUID();
    SyncEntryHistory history = historyFor(uid, record);
    // All attributes changed in this event share one version: if the history stands at 4, each of
    // them is entered with 5.
    const qint64 version = history.version + 1;
    JsonObject change { { QStringLiteral("_id"), JsonValue(uid) }, { QStringLiteral("_v"), JsonValue(version) },
        { QStringLiteral("_type"), JsonValue(syncMapKind().toExt(entry.entityName)) } };
    for (const QString& attribute : std::as_const(changedKeys)) {
        // The never-written list is checked with the name used in the file, while the entity
        // lookup below needs the store's own name.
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
        // Value and history keys are independent of each other. A member without a value adds
        // nothing to the record, and one attribute can bring several history keys.
        if (member.value)
            change.insert(recordKey, *member.value);
        for (const QString& key : member.historyKeys)
            syncEnterLocalChange(history, key, version, localClientId());
    }
    // The record starts with _id, _v and _type, so a size below four means that no attribute was
    // added. Returning here sends no empty change and uses up no version, because `history` is
    // still a local copy.
    if (change.size() < 4)
        return;
    history.version = version;
    // These writes go through the silent setter, since a reported write would come back here as
    // yet another change of the same record.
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

// Writes the waiting batches oldest first, one file each, at rising indexes from localIndex on. It
// loops until m_pending is empty or a write fails; a batch that could not be written stays at the
// front for the next drain.
void SyncEngine::drainBatches()
{
    for (;;) {
        QByteArray bytes;
        qint64 index = 0;
        {
            std::lock_guard locker(lock());
            if (m_pending.empty())
                return;
            // The bytes are copied so that the lock is free during the disk access, and recording
            // can go on adding batches meanwhile.
            bytes = m_pending.front().bytes;
            index = status().localIndex;
        }
        QString error;
        const auto path = qvNestedDirectoryURL(quint64(index), localChangesFolderUrl(), extForStorage(), true, &error);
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
            changeStatus([index](SyncStatus& status) { status.localIndex = index + 1; });
            continue;
        }
        // `localIndex` counts a file only once it is on disk; the status write is queued behind.
        std::lock_guard locker(lock());
        // New batches are appended at the back, so the front is still the one whose bytes were
        // just written.
        m_pending.pop_front();
        changeStatus([index](SyncStatus& status) { status.localIndex = index + 1; });
    }
}

// Reading

SyncRoundResult SyncEngine::applyRemoteChanges(ObjectContext* moc, const ChunkCommit& commitChunk)
{
    // The exchange admits one round at a time. A second caller does not wait; it gets an empty
    // result.
    if (syncActive.exchange(true)) {
        log().warn(QStringLiteral("#sync #read is already active"));
        return {};
    }
    log().debug(QStringLiteral("#sync #read 🐝 Applying remote changes"));
    ++syncRound;
    retryPendingWrites();
    resolveConflictsAt(packagePath());

    RoundState round;
    round.moc = moc;
    round.freshBuild = freshBuild;
    round.commit = commitChunk ? &commitChunk : nullptr;
    QStringList clients;
    for (const QString& name : QDir(transactionsFolderUrl()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // This machine's own folder is left out, because the store already holds the changes in
        // it.
        if (name != localClientId() && isClientIdentifier(name))
            clients.append(name);
    }
    clients.sort();
    round.committedPositions = status().remoteClientIndex;
    // Every client found starts the round at its committed position, and one that was never read
    // starts at 0.
    for (const QString& client : clients)
        round.result.remoteClientIndex.insert(client, round.committedPositions.value(client));
    // Each file is read once: legacy tax values serve the documents of their own file and of every
    // later one (see taxValueFor).
    for (const QString& client : clients) {
        if (round.stopped)
            break;
        readClient(client, round);
    }
    // Applies and commits what is still gathered after the last client. A round that was stopped
    // skips this, so nothing further is committed for it.
    if (!round.stopped && applyBatch(round))
        commitProgress(round, true);
    if (round.result.appliedCount > 0)
        log().info(QStringLiteral("#sync #read ✅ Applied ") + QString::number(round.result.appliedCount)
            + QStringLiteral(" changes from remote sources. firstRun=")
            + (round.freshBuild ? QStringLiteral("true") : QStringLiteral("false")));
    syncActive = false;
    return round.result;
}

// Applies the records of one transaction file, with those of type doc after all others. A document
// may name a tax value from the same file, and applying them in file order could reach the
// document before the value is known.
void SyncEngine::applyFile(const QString& clientId, qint64 index, const QString& path,
    const std::vector<JsonValue>& records, qint64 time, RoundState& round)
{
    // Pointers into `records`, not copies, so the caller's vector has to stay unchanged until the
    // loop over them ends.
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

// Finds the object for a uid in the round's own records, then in the store, and otherwise inserts
// a new one. A uid belongs to one entity: a hit under a different one sets wrongEntity and returns
// null, which lets the caller tell this from a failed insertion.
BaseSchema* SyncEngine::recordForChange(const QString& entity, const QString& uid, RoundState& round, bool* wrongEntity)
{
    *wrongEntity = false;
    if (BaseSchema* cached = round.records.value(uid)) {
        if (cached->entityName() != entity) {
            *wrongEntity = true;
            return nullptr;
        }
        return cached;
    }
    // A fresh build and the uids in round.looked skip the fetch; what is not in round.records is
    // then inserted as new.
    if (!round.freshBuild && !round.looked.contains(uid)) {
        // Soft-deleted records count: a remote restore must reach the record it restores.
        FetchRequest request(BaseSchema::schemaEntityName(), Predicate::equal(kUid, uid));
        // The request names the base entity, so a uid in use by another entity is found as well
        // and can be refused instead of being inserted a second time.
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
    // Entered at once, so that a later change of the same uid in this round finds the object
    // instead of inserting another.
    round.records.insert(uid, record);
    return record;
}

// Merges one received record into its object. Tax values are set aside for the documents that name
// them, and bank records are ignored. For the rest each member is checked on its own against the
// history, so one record can win for some attributes and lose for others.
void SyncEngine::applyChange(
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
    if (type == QLatin1String("taxvalue")) {
        // A legacy tax value: documents name it. It is kept beside the read positions, so that it
        // serves later files whichever round or chunk reads them.
        const auto percent = record.value(QStringLiteral("percent")).toDecimal();
        const auto amount = record.value(QStringLiteral("amount")).toDecimal();
        if (percent && amount) {
            round.taxValues.insert(uid, { *percent, *amount });
            // The member names must match those that taxValueFor() reads back.
            round.moc->setPendingMetadata(taxValueMetadataKey(uid),
                QString::fromUtf8(jsonBytes(JsonObject { { QStringLiteral("percent"), JsonValue(*percent) },
                    { QStringLiteral("amount"), JsonValue(*amount) } })));
        }
        return;
    }
    if (type == QLatin1String("bank"))
        return; // banks are gone
    const QString entityName = syncMapKind().toInt(type);
    const EntityDescription* entity = round.moc->model().entity(entityName);
    // An abstract entity cannot have objects of its own, so it is refused just like an unknown
    // type.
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
    // Taken before the members are applied, so that the check of watched folders below can tell a
    // folder deleted by this record from one that was deleted before.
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
        // The uid and the sync bookkeeping are never taken from a record's members; a received
        // history would overwrite the one that local merging relies on. Just this member is
        // skipped, and the others still apply.
        if (index < 0 || key == kUid || key == kSyncTime || key == kSyncHistory) {
            log().warn(QStringLiteral("#sync #read 💥 invalid key ") + key + QStringLiteral(" for ") + entityName);
            continue;
        }
        // Decided for each attribute alone: a record may bring a new title and yet leave star as
        // it is, if star has a newer change in the history.
        if (!changeNewerAsHistory(key, entry, change, appliedKeys, localClientId(), round.freshBuild))
            continue;
        // Under these two record keys the value is in seconds, whatever attribute the key maps to.
        const SyncAttributeKind kind = recordKey == QLatin1String("created") || recordKey == QLatin1String("updated")
            ? SyncAttributeKind::seconds
            : syncAttributeKind(key, entity->attribute(index).kind);
        const SyncReadValue read = syncValueFromRecord(kind, value);
        if (read.outcome == SyncReadValue::Outcome::drop) {
            log().warn(QStringLiteral("#sync #read Dropped ") + entityName + u'.' + key + QStringLiteral(" of ") + uid
                + QStringLiteral(" v") + QString::number(version) + QStringLiteral(": ") + read.problem);
            continue;
        }
        // A fresh build spares the change report for each value; in an ordinary round the KVO
        // setter announces it, so that observers can follow.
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
        // The condition looks at the values after the merge, so it covers a folder that is active
        // now and one that this record has just marked as deleted.
        object->setSilentPrimitiveValue(false, QStringLiteral("active"));
        log().warn(QStringLiteral("#sync #read Watched folder ") + uid
            + QStringLiteral(" of this device changed elsewhere; inactive until confirmed"));
    }
    // An old file read late must not lower the version: with 9 here and 6 received it stays 9, and
    // the next local change becomes 10, above both.
    entry.version = std::max(entry.version, version);
    round.touched.insert(uid);
    std::lock_guard locker(lock());
    m_historyCache.insert(uid, entry);
}

// Merges an object value member by member, each under its own history key. The winners are
// collected first, so that the stored value is decoded and written back once. If no member wins,
// the record is left untouched.
void SyncEngine::applyJsonMembers(BaseSchema* record, const QString& key, const JsonValue& value,
    SyncEntryHistory& entry, const SyncRemoteChange& change, QSet<QString>& appliedKeys, RoundState& round)
{
    if (!value.isObject())
        return;
    std::vector<std::pair<QString, JsonValue>> won;
    for (const auto& [member, memberValue] : value.toObject()) {
        if (changeNewerAsHistory(
                syncMemberHistoryKey(key, member), entry, change, appliedKeys, localClientId(), round.freshBuild))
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
    const auto stored = [record](const QString& attribute) {
        const QByteArray data = record->dataValue(attribute);
        // A null byte array means that nothing is stored; an empty one that is not null is still
        // passed on as data.
        return data.isNull() ? std::nullopt : std::optional<QByteArray>(data);
    };
    QString attribute;
    std::optional<QByteArray> updated;
    if (key == QLatin1String("tagsJson")) {
        attribute = key;
        updated = stored(attribute);
        // Only the JSON value true counts as set; false, null and anything else are passed as
        // false.
        for (const auto& [member, memberValue] : won)
            updated = qvUpdateFlagsJSON(updated, { member }, memberValue.isBool() && memberValue.toBool());
        if (!updated)
            return;
    } else {
        // taxDetailsJson, taxes and taxValues all end up in this one attribute, a map from
        // percentage to amount. Under taxValues a member names a tax value by id; under the other
        // two it is the percentage itself, so "19" with 3.80 sets that line and "19" with null
        // removes it.
        attribute = QStringLiteral("taxDetailsJson");
        ZRTaxDetailsMap lines = zrDecodeTaxDetails(stored(attribute));
        for (const auto& [member, memberValue] : won) {
            if (key == QLatin1String("taxValues")) {
                const auto taxValue = taxValueFor(member, round);
                if (!taxValue)
                    continue;
                // Lines are keyed by the text of the percentage, so the tax value has to be looked
                // up for a removal too. An id that is not known leaves the lines as they are.
                const QString percent = taxValue->first.toString();
                if (memberValue.isBool() && memberValue.toBool())
                    lines.insert(percent, taxValue->second);
                else
                    lines.remove(percent);
            } else if (const std::optional<Decimal> amount
                = memberValue.isNumber() ? memberValue.toDecimal() : std::nullopt) {
                lines.insert(member, *amount);
            } else {
                lines.remove(member);
            }
        }
        // No lines left: the document holds no tax details, as before any were entered.
        if (!lines.isEmpty()) {
            updated = zrEncodeTaxDetails(lines);
            // If encoding fails, the stored details stay; going on with an empty `updated` would
            // clear them below.
            if (!updated)
                return;
        }
    }
    // An empty `updated` becomes an invalid QVariant and clears the attribute, which happens when
    // the last tax line was removed.
    const QVariant bytes = updated ? QVariant(*updated) : QVariant();
    if (round.freshBuild)
        record->setSilentPrimitiveValue(bytes, attribute);
    else
        record->setKVOPrimitiveValue(bytes, attribute);
}

// Looks in the round first and then in the store's metadata, where applyChange() keeps the values
// of files read earlier. A hit in the store is copied into the round, so it is parsed once. A
// missing, unreadable or incomplete entry gives nullopt and is not remembered, so a value that
// arrives later in the round is still found.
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
