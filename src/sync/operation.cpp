/*
 * Runs sync rounds on a queue and decides when the next one is due. triggerSyncExecute queues a
 * SyncOperation unless one is pending; the operation runs the engine's round on a queue thread,
 * then posts finishOperation and, through its completion, operationCompleted to the engine's
 * thread. operationCompleted arms the lazy debouncer if more work was requested meanwhile and the
 * interval debouncer otherwise. Reported folder changes enter through triggerSyncLazy. Posted
 * steps test for closing again, because the library can close before they are delivered.
 */
#include "sync/operation.h"

#include "foundation/concurrency.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "sync/engine.h"

#include <QDir>
#include <QDirIterator>
#include <QLocale>
#include <QSettings>
#include <QUrl>

SyncOperation::SyncOperation(SyncEngine* engine, std::function<void()> completion)
    : m_engine(engine)
    , m_library(engine->library())
    , m_moc(engine->moc())
    , m_uid(qvUUID().left(6))
    , m_completion(std::move(completion))
{
    // The pool deletes the operation after run(), so its pointer must not be used once it has been
    // handed to the queue.
    setAutoDelete(true);
    // Takes the count before the increment; number 0 is what the later steps treat as the first
    // round.
    if (m_library)
        m_syncReadOperationCount = m_library->opCount++;
    log().info(QStringLiteral("#op init ") + tag());
}

QString SyncOperation::tag() const { return QString::number(m_syncReadOperationCount) + u'.' + m_uid; }

void SyncOperation::run()
{
    log().info(QStringLiteral("#op main ") + tag());
    // A round that was queued before the library closed does not start.
    if (!m_engine->isClosed())
        performAsyncTask();
    // Called even when the round was skipped: the completion lowers the engine's count of pending
    // operations, and without that triggerSyncExecute would refuse every later round.
    if (m_completion)
        m_completion();
}

void SyncOperation::performAsyncTask()
{
    // Read before the round, so that a change of the flag while it runs does not affect the
    // decision below.
    const bool wasFreshBuild = m_engine->freshBuild.load();
    m_engine->runSyncOperation();
    log().info(QStringLiteral("#op task done ") + tag());

    // The main-thread steps are queued in order and never awaited: the main thread may itself be
    // waiting for this queue (closing).
    SyncEngine* engine = m_engine;
    if (m_syncReadOperationCount == 0 || wasFreshBuild) {
        QMetaObject::invokeMethod(
            engine,
            [engine] {
                if (!engine->isClosed())
                    Q_EMIT engine->migrateSettingsRequested();
            },
            Qt::QueuedConnection);
    }
    // Tag and number are copied, and the engine is held in a local, because the operation may be
    // deleted before the queued call runs; capturing `this` would dangle.
    const QString tagText = tag();
    const bool first = m_syncReadOperationCount == 0;
    // Posted before run() calls the completion, so finishOperation is delivered ahead of
    // operationCompleted: both go from this thread to the same object.
    QMetaObject::invokeMethod(
        engine, [engine, tagText, first] { engine->finishOperation(tagText, first); }, Qt::QueuedConnection);
}

// The engine's triggers

void SyncEngine::finishOperation(const QString& tag, bool first)
{
    if (m_closed)
        return;
    ZRQuorvelLibrary* lib = library();
    // After the first round the settings are asked for only if an earlier round found them;
    // otherwise the code stays empty and a later round changes nothing.
    SettingsSchema* settings = lib && (first || m_settingsSeen) ? lib->settingsShare() : nullptr;
    m_settingsSeen = m_settingsSeen || settings;
    QString code = settings ? settings->sCurrency() : QString();
    if (!first) {
        // Later rounds follow a currency changed on another machine, quietly.
        if (!code.isEmpty() && code != DocumentSchema::defaultCurrencyCode(m_moc))
            DocumentSchema::setDefaultCurrencyCode(m_moc, code);
        return;
    }
    // Falls back to the locale's currency, for example EUR for a German locale in Germany, and to
    // USD when the locale names none.
    if (code.isEmpty()) {
        code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
        if (code.isEmpty())
            code = QStringLiteral("USD");
        log().warn(QStringLiteral("Error: settings currency is empty, should be set by now! Fallback to ") + code);
    }
    DocumentSchema::setDefaultCurrencyCode(m_moc, code);
    log().info(QStringLiteral("#op finish loading ") + tag);
    Q_EMIT finishLoadingRequested();
}

void SyncEngine::cancelDebouncers()
{
    // A debouncer called with no action drops its pending one.
    intervalSyncDebouncer.call({});
    lazySyncDebouncer.call({});
}

void SyncEngine::triggerSyncForce()
{
    ZIM_ASSERT_MAIN();
    triggerSyncExecute();
}

void SyncEngine::triggerSyncExecute()
{
    ZIM_ASSERT_MAIN();
    if (m_closed || !m_moc)
        return;
    // Requests during a round are only remembered in one flag, so five of them lead to a single
    // follow-up round, which operationCompleted arranges.
    if (m_pendingOperations.load() > 0) {
        log().info(QStringLiteral("🐞 #sync #op Skip sync, already in progress"));
        triggerRequested = true;
        return;
    }
    log().info(QStringLiteral("🔫 #sync #op triggerSyncExecute count=") + QString::number(m_pendingOperations.load()));
    // The completion runs on the queue's thread; it only lowers the counter there and leaves
    // debouncers and signals to the engine's thread.
    auto* operation = new SyncOperation(this, [this] {
        --m_pendingOperations;
        QMetaObject::invokeMethod(
            this, [this] { operationCompleted(); }, Qt::QueuedConnection);
    });
    ++m_operationCount;
    cancelDebouncers();
    // Cleared before the start, so that a request arriving during the round sets it again and is
    // not lost.
    triggerRequested = false;
    // Raised before the start, since a quick round could otherwise lower the counter first.
    ++m_pendingOperations;
    syncQueue.start(operation);
}

void SyncEngine::operationCompleted()
{
    if (m_closed)
        return;
    log().info(QStringLiteral("🍀 #sync #op Sync operation completed ") + QString::number(m_pendingOperations.load()));
    // The exchange stands first so that it runs each time and clears m_readAgain; behind the `||`
    // it would be skipped whenever triggerRequested is set, and the flag would cause one more
    // round.
    if (m_readAgain.exchange(false) || triggerRequested) {
        log().info(QStringLiteral("🧨 #sync #op Trigger next lazy sync"));
        intervalSyncDebouncer.call({});
        lazySyncDebouncer.call([this] { triggerSyncExecute(); });
    } else {
        log().info(QStringLiteral("🐞 #sync #op init interval sync"));
        intervalSyncDebouncer.call([this] { triggerSyncExecute(); });
    }
    Q_EMIT syncOperationCompleted();
}

void SyncEngine::triggerSyncLazy(const QString& path)
{
    ZIM_ASSERT_MAIN();
    if (m_closed || QSettings().value(QStringLiteral("SyncIgnoreFileChanges")).toBool())
        return;
    // Changes below the local changes folder are left out although it may lie under the
    // transactions folder, so files appearing there do not start a round.
    if (!path.startsWith(transactionsFolderUrl()) || path.startsWith(localChangesFolderUrl())) {
        log().info(QStringLiteral("Skip changed folder: ") + QUrl::fromLocalFile(path).toString());
        return;
    }
    log().info(QStringLiteral("🔫 #sync #op triggerSyncLazy"));
    // Set besides arming the debouncer, so that a round already running ends in a lazy sync
    // instead of the long way through the interval.
    triggerRequested = true;
    intervalSyncDebouncer.call({});
    lazySyncDebouncer.call([this] {
        if (m_closed)
            return;
        log().info(QStringLiteral("🧨 #sync #op Performing lazy sync"));
        triggerSyncExecute();
    });
}

void SyncEngine::watchPackage()
{
    // inotify does not watch below a folder: the package, "transactions" and every folder below it
    // are watched one by one, and folders that appear are added as they are reported.
    m_watcher = std::make_unique<QFileSystemWatcher>();
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this,
        [this](const QString& path) { packageItemChanged(path); });
    m_watcher->addPath(packagePath());
    watchFoldersBelow(transactionsFolderUrl());
    log().info(QStringLiteral("has queue ") + QString::number(m_watcher->directories().size())
        + QStringLiteral(" watched folders"));
}

QStringList SyncEngine::watchFoldersBelow(const QString& folder)
{
    QStringList added;
    if (!m_watcher || !QFileInfo(folder).isDir())
        return added;
    // Again until nothing new turns up: a folder made between the scan and its watch reports nothing.
    for (;;) {
        // The watched list is fetched anew on each pass. If t and t/a are new, the first pass adds
        // both; if t/a/b was made meanwhile, the second adds it, and a third that finds nothing
        // returns all three.
        const QStringList watched = m_watcher->directories();
        QStringList found;
        if (!watched.contains(folder))
            found.append(folder);
        QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!watched.contains(path))
                found.append(path);
        }
        if (found.isEmpty())
            return added;
        m_watcher->addPaths(found);
        added.append(found);
    }
}

void SyncEngine::packageItemChanged(const QString& path)
{
    if (m_closed)
        return;
    // A folder that turned up may hold files already: it counts as changed itself.
    if (path == packagePath()) {
        log().info(QStringLiteral("#sync presentedItemDidChange: Item changed"));
        for (const QString& added : watchFoldersBelow(transactionsFolderUrl())) {
            // The result includes the transactions folder itself when its watch is new; only the
            // folders below it are reported as changed.
            if (added != transactionsFolderUrl())
                triggerSyncLazy(added);
        }
        return;
    }
    log().info(QStringLiteral("#sync presentedItem: File or subdirectory changed at URL: ")
        + QUrl::fromLocalFile(path).toString());
    // A folder that was removed yields an empty list here, but its path is still reported below.
    const QStringList added = watchFoldersBelow(path);
    if (path != transactionsFolderUrl())
        triggerSyncLazy(path);
    for (const QString& folder : added) {
        // `path` has been reported above and is skipped here: when t/a gains t/a/b, each of the
        // two is reported once.
        if (folder != path && folder != transactionsFolderUrl())
            triggerSyncLazy(folder);
    }
}
