// The sync engine's life cycle: set-up on the library's engine state, observers of the main
// context and the package, the history cache, and the orderly end when the library closes.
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
#include "sync/conflict_copies.h"
#include "sync/read_round.h"
#include "sync/transaction.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QThread>

qint64 syncFloorSeconds(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const qint64 msecs = date.toMSecsSinceEpoch();
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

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

SyncEngine::SyncEngine(ZRQuorvelLibrary* library, bool forceRebuild)
    : SyncDataObserverCRDT(library, forceRebuild)
{
    m_files.setContainingFolder(packagePath());
    // A full disk or a refused folder is tried again while the library stays open.
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(5000);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_moc && m_moc->hasChanges())
            promptSave();
        scheduleDrain();
    });
}

SyncEngine::~SyncEngine() { close(); }

std::unique_ptr<SyncDataObserverCRDT> SyncEngine::make(ZRQuorvelLibrary& library, bool forceRebuild)
{
    return std::make_unique<SyncEngine>(&library, forceRebuild);
}

QString syncRemoteClientIndexMetadataKey() { return QStringLiteral("sync.remoteClientIndex"); }

QString syncLocalIndexMetadataKey() { return QStringLiteral("sync.localIndex"); }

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
    m_moc->setProcessObserver([this](const ChangeSet& changes) { recordLocalChanges(changes); });
    m_observer = connect(
        m_moc, &ObjectContext::objectsDidChange, this,
        [this](const ChangeSet& changes) { collectLocalChanges(changes); }, Qt::DirectConnection);
    m_savedObserver = connect(m_moc, &ObjectContext::didSave, this, [this] { scheduleDrain(); });
    watchPackage();
    // What an earlier run committed but could not write goes first.
    scheduleDrain();
}

void SyncEngine::takeCommittedPositions()
{
    // The store knows which of this machine's files are on disk: the status file may lag behind.
    if (const std::optional<QString> own = m_moc->storedMetadata(syncLocalIndexMetadataKey())) {
        bool ok = false;
        const qint64 index = own->toLongLong(&ok);
        if (ok && index >= 0 && index != status().localIndex) {
            log().info(
                QStringLiteral("#sync Own transaction index taken from the local store: ") + QString::number(index));
            changeStatus([index](SyncStatus& status) { status.localIndex = index; });
        }
    }
    // The store holds the positions of exactly the changes it holds; the status file may lag behind
    // (a crash after the save) and is rewritten from them.
    const std::optional<QString> committed = m_moc->storedMetadata(syncRemoteClientIndexMetadataKey());
    if (!committed)
        return;
    const auto json = JsonValue::parse(QByteArrayView(committed->toUtf8()));
    if (!json || !json->isObject()) {
        log().warn(QStringLiteral("#sync The committed read positions do not decode; the status file's are kept"));
        return;
    }
    QMap<QString, qint64> positions;
    for (const auto& [client, index] : json->toObject()) {
        if (const auto value = index.toInt64())
            positions.insert(client, *value);
    }
    if (positions == status().remoteClientIndex)
        return;
    log().info(QStringLiteral("#sync Read positions taken from the local store"));
    changeStatus([&positions](SyncStatus& status) { status.remoteClientIndex = positions; });
}

void SyncEngine::removeObservers()
{
    ZIM_ASSERT_MAIN();
    if (m_closed)
        return;
    triggerRequested = false;
    cancelDebouncers();
    m_watcher.reset();
    m_retryTimer.stop();
    // A running round saves into the main context; it ends before the library lets the store go.
    m_closing = true;
    syncQueue.waitForDone();
    // Whatever the user changed last is recorded and committed with its batch before the observer
    // goes, so the writer below can take it.
    if (m_observer && m_moc) {
        StoreError error;
        if (m_moc->hasChanges() && !m_moc->save(&error))
            log().error(QStringLiteral("#sync Saving before closing failed: ") + error.description());
        m_moc->setProcessObserver({});
    }
    disconnect(m_observer);
    disconnect(m_savedObserver);
    m_observer = {};
    m_savedObserver = {};
    m_closed = true;
    queue.async([this] { drainOutbox(); });
    waitForWrites();
    const int left = outboxCount();
    if (left > 0)
        log().warn(QStringLiteral("#sync %1 batches stay in the outbox for the next opening").arg(left));
}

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
