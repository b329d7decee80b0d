/*
 * Takes a library from its package folder to a running state and back. readFromURL() moves to the
 * main thread and calls read(), which runs load(): check the package, take the lock, open engine
 * and store, attach observers, create the modules, start a sync. A failure at any step goes
 * through releaseLoadState(), while a loaded library ends in close(), which also saves. The
 * context, engine and lock are shared by these methods, and the lock is held for as long as the
 * other two exist.
 */
#include "library/quorvel_library.h"

#include "foundation/concurrency.h"
#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/library_controller.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/quorvel_library_environment.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "store/persistent_store.h"
#include "zimkit/directory_observer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <unistd.h>

namespace {

/// The library counter and the current-library reference; main thread only.
qint64 s_libraryCounter = 0;
// A QPointer turns null by itself when the library is destroyed, so currentLibrary() cannot return
// a dangling pointer.
QPointer<ZRQuorvelLibrary> s_currentLibrary;

// Both an empty factory and one that returns null lead to the base class T, so callers can use the
// result without a null test.
template <class T> std::unique_ptr<T> makeModule(const std::function<std::unique_ptr<T>()>& factory)
{
    std::unique_ptr<T> module = factory ? factory() : nullptr;
    return module ? std::move(module) : std::make_unique<T>();
}

QString tr(const char* text) { return QCoreApplication::translate("ZRQuorvelLibrary", text); }

LibraryLoadFailure failure(DocumentReadError reason, const QString& packagePath)
{
    // Cleaning drops a trailing slash first; without that, fileName() of "/a/Lib.quorvel/" would
    // be empty and the message would name nothing.
    const QString name = QFileInfo(QDir::cleanPath(packagePath)).fileName();
    switch (reason) {
    case DocumentReadError::shouldNotOpen:
        return { reason,
            tr("“%1” is a library of an older version and has to be converted before it opens.").arg(name) };
    case DocumentReadError::invalidFormat:
        return { reason,
            tr("“%1” is not a Quorvel Space library, or its description file is missing or damaged.").arg(name) };
    case DocumentReadError::newerVersionRequired:
        return { reason,
            tr("“%1” was made by a newer version of Quorvel Space. Please update the application.").arg(name) };
    case DocumentReadError::internalDatabase:
        return { reason, tr("The local database of “%1” could not be opened.").arg(name) };
    case DocumentReadError::internalDatabaseNoRepair:
        return { reason, tr("The local database of “%1” was damaged and could not be rebuilt.").arg(name) };
    case DocumentReadError::libraryInUse:
        return { reason, tr("“%1” is already open in another Quorvel Space.").arg(name) };
    }
    return { reason, QString() };
}

/// Whether the file is a store of this program that cannot be written here (the file, its
/// journals or its folder are read-only).
bool storeOfOursCannotBeWritten(const QString& path)
{
    // A file that is not recognised as a store of this model is left to the rebuild in
    // openStore(); only a recognised one is worth opening read-only.
    if (!PersistentStore::isStoreFile(path, *QuorvelManagedObjectModel::shared().model()))
        return false;
    const auto writable = [](const QString& p) { return ::access(QFile::encodeName(p).constData(), W_OK) == 0; };
    // The folder counts as well as the file, because SQLite creates its journal files beside the
    // database.
    if (!writable(path) || !writable(QFileInfo(path).absolutePath()))
        return true;
    for (const char* suffix : { "-wal", "-shm" })
        if (QFileInfo::exists(path + QLatin1String(suffix)) && !writable(path + QLatin1String(suffix)))
            return true;
    return false;
}

/// "(deleted_ <> TRUE AND archived <> TRUE)"
Predicate livePredicate()
{
    return Predicate::notEqual(QStringLiteral("deleted_"), true)
        && Predicate::notEqual(QStringLiteral("archived"), true);
}

} // namespace

QString libraryReadErrorDomain() { return QStringLiteral("de.vantrel.quorvel.library.read"); }
QString applicationErrorDomain() { return QStringLiteral("com.forvane.error"); }

QString qvWindowDidBecomeKeyNotification() { return QStringLiteral("NOTIFICATION_windowDidBecomeKey"); }

ZRQuorvelLibrary::ZRQuorvelLibrary(LibraryServices services, ZRLibraryController* controller, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_controller(controller)
    , m_libInstanceCount(s_libraryCounter++)
    , m_uid(qvUUID().right(20))
    , m_state(makeModule(m_services.makeState))
    , m_environment(std::make_shared<QuorvelLibraryEnvironment>(*this))
{
    ZIM_ASSERT_MAIN();
    log().info(QStringLiteral("#lib init %1.").arg(m_libInstanceCount) + m_uid);
}

ZRQuorvelLibrary::~ZRQuorvelLibrary()
{
    // A library that never finished loading has nothing to save, so it skips close().
    // releaseLoadState() runs either way and copes with members that are already empty.
    if (m_loaded)
        close();
    releaseLoadState();
}

ZRQuorvelLibrary* ZRQuorvelLibrary::currentLibrary()
{
    if (!s_currentLibrary && debugEnabled())
        log().warn(QStringLiteral("#lib nil currentLibrary"));
    return s_currentLibrary;
}

QString ZRQuorvelLibrary::logPrefix() const { return QStringLiteral("#lib %1.").arg(m_libInstanceCount) + m_uid; }

void ZRQuorvelLibrary::setFileUrl(const QString& packagePath)
{
    // An empty path stays empty, which displayName(), libraryUrl() and doSyncFull() take to mean
    // that there is no package.
    m_fileUrl = packagePath.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath());
}

QUrl ZRQuorvelLibrary::libraryUrl() const { return m_fileUrl.isEmpty() ? QUrl() : libraryUrlForPath(m_fileUrl); }

// The leading "::" picks the free function; without it the method would call itself without end.
void ZRQuorvelLibrary::writeReadmeFile(const std::optional<QString>& packagePath) { ::writeReadmeFile(packagePath); }

void ZRQuorvelLibrary::setImportFolderObserver(std::unique_ptr<ZimDirectoryObserver> observer)
{
    m_importFolderObserver = std::move(observer);
}

// The result is captured by reference and read right after the call, so the work on the main
// thread has to be finished by then. The error is written only on failure, and the pointer may be
// null.
bool ZRQuorvelLibrary::readFromURL(const QString& packagePath, const QString& typeName, LibraryError* error)
{
    std::optional<LibraryLoadFailure> result;
    qvSyncOnMain([&] { result = read(packagePath, typeName); });
    if (result && error)
        *error = result->error();
    return !result;
}

// load() can return halfway with the lock, store or engine already set, so the cleanup sits here
// once and not at each of its exits.
std::optional<LibraryLoadFailure> ZRQuorvelLibrary::read(const QString& packagePath, const QString& typeName)
{
    ZIM_ASSERT_MAIN();
    std::optional<LibraryLoadFailure> result = load(packagePath, typeName);
    if (result)
        releaseLoadState();
    return result;
}

std::optional<LibraryLoadFailure> ZRQuorvelLibrary::load(const QString& packagePath, const QString& typeName)
{
    s_currentLibrary = this;
    setFileUrl(packagePath);
    m_environment->install();
    log().info(logPrefix() + QStringLiteral(" read ") + libraryUrl().toString() + QLatin1Char(' ') + typeName);

    // A package of the old format is offered for conversion, never opened.
    if (isOldLibraryPackageFolder(m_fileUrl)) {
        if (m_services.oldLibraryMigrationPrompt)
            m_services.oldLibraryMigrationPrompt(m_fileUrl);
        return failure(DocumentReadError::shouldNotOpen, m_fileUrl);
    }

    m_info = m_fileUrl.isEmpty() ? std::nullopt : readInfoFile(m_fileUrl);
    // m_info is dereferenced further down without a test, so this check has to return a verdict
    // for a missing info file too.
    if (const std::optional<DocumentReadError> verdict = checkInfoFileForOpening(m_info))
        return failure(*verdict, m_fileUrl);

    // The lock comes before the engine: a rebuild deletes the local store that another process may
    // have open, and two writers would reuse each other's transaction and asset indexes.
    const std::optional<QString> dataFolder = libraryDataFolderUrl(m_info->workspaceId, libraryUrl());
    if (!dataFolder)
        return failure(DocumentReadError::internalDatabase, m_fileUrl);
    QString lockMessage;
    m_lock = LibraryLock::tryLock(*dataFolder, &lockMessage);
    if (!m_lock) {
        LibraryLoadFailure inUse = failure(DocumentReadError::libraryInUse, m_fileUrl);
        // A text from the lock itself replaces the general "already open" message.
        if (!lockMessage.isEmpty())
            inUse.message = lockMessage;
        return inUse;
    }

    log().info(logPrefix() + QStringLiteral(" read doc will load"));
    if (std::optional<LibraryLoadFailure> storeFailure = openStore())
        return storeFailure;

    // From here on the context and the engine exist, since openStore() succeeds only with both.
    // The asset store gets a plain pointer to the engine, which must be cleared before the engine
    // is destroyed.
    m_assetStore.setLibraryUrl(libraryUrl());
    m_assetStore.setOpenHandler(m_services.openAsset);
    m_assetStore.setEngine(m_sync.get());
    m_sync->addObservers();
    m_environment->attachStore(m_moc.get());
    // Connected before the first save, which repairInterruptedImports() may do, so a failure there
    // is noticed. The direct call after it reports a read-only store, which openStore() records
    // without a signal.
    connect(m_moc.get(), &ObjectContext::saveProblemChanged, this, [this] { updateStoreProblem(); });
    updateStoreProblem();
    log().info(logPrefix() + QStringLiteral(" read doc load"));

    // Comes before the count because repaired documents become archived, and archived ones are not
    // counted.
    repairInterruptedImports();
    // Only live documents: archived ones are in the trash, soft-deleted ones are sync records.
    setCount(qvCount(m_moc.get(), DocumentSchema::schemaEntityName(), livePredicate()));

    observe(NOTIFICATION_shouldSaveDocument(), [this] { saveDocument(); });
    observe(NOTIFICATION_shouldCheckDocumentCount(), [this] { handleDocumentsCount(); });
    createModules();
    m_loaded = true;
    updateStoreProblem(); // a save that failed while loading is retried from now on

    m_sync->triggerSyncForce();
    // triggerSyncWindowActive() only counts the first activation, so opening a window does not
    // start another round on top of the one just triggered.
    observe(qvWindowDidBecomeKeyNotification(), [this] { triggerSyncWindowActive(); });
    // Comes last because the callback receives the library itself and may need its store, modules
    // and engine.
    if (m_services.createFakePDFFiles)
        m_services.createFakePDFFiles(*this);
    log().info(logPrefix() + QStringLiteral(" did read"));
    return std::nullopt;
}

// Tries up to three ways in: the normal open, a read-only open when the store is ours but cannot
// be written, and one rebuild when it is damaged. The engine stays in a local variable until one
// of them works, so m_sync is set only on success.
std::optional<LibraryLoadFailure> ZRQuorvelLibrary::openStore()
{
    const auto makeEngine = [this](bool forceRebuild) {
        const auto& factory = m_services.makeSyncEngine;
        std::unique_ptr<SyncDataObserverCRDT> engine = factory ? factory(*this, forceRebuild) : nullptr;
        return engine ? std::move(engine) : std::make_unique<SyncDataObserverCRDT>(this, forceRebuild);
    };
    const auto open = [this](const QUrl& url, CoreDataError* error) {
        const auto& opener = m_services.openStore;
        return opener ? opener(url, error) : QuorvelManagedObjectModel::shared().createManagedObjectContext(url, error);
    };

    // The engine comes before the store because it supplies the path of the database file.
    std::unique_ptr<SyncDataObserverCRDT> engine = makeEngine(false);
    if (!engine->isReady())
        return failure(DocumentReadError::internalDatabase, m_fileUrl);
    const QUrl storeUrl = QUrl::fromLocalFile(engine->databaseFileUrl());
    log().info(QStringLiteral("DatabaseURL=") + storeUrl.toString());

    // Preset to a value that does not lead to a rebuild: an opener that fails without setting the
    // error ends in a plain failure, and the store file is left alone.
    CoreDataError error = CoreDataError::missingModel;
    m_moc = open(storeUrl, &error);
    if (!m_moc && error == CoreDataError::problemsWithStore && storeOfOursCannotBeWritten(storeUrl.toLocalFile())) {
        // Set aside or rebuilt, it would take with it what this machine has not written into the
        // package yet (its outbox); read as it is, everything stays and the window says why.
        QString reason;
        m_moc = QuorvelManagedObjectModel::shared().createReadOnlyManagedObjectContext(storeUrl.toLocalFile(), &reason);
        if (!m_moc) {
            LibraryLoadFailure unreadable = failure(DocumentReadError::internalDatabase, m_fileUrl);
            unreadable.message += QLatin1Char(' ')
                + tr("Its file “%1” cannot be written, and reading it failed too (%2). Make the file and its folder "
                     "writable and open the library again.")
                      .arg(QDir::toNativeSeparators(storeUrl.toLocalFile()), reason);
            return unreadable;
        }
        // A filled reason marks the store as read-only: updateStoreProblem() shows this path and
        // leaves the save retry off.
        m_readOnlyReason = QDir::toNativeSeparators(storeUrl.toLocalFile());
        log().error(logPrefix() + QStringLiteral(" The local store cannot be written and is opened for reading: ")
            + m_readOnlyReason);
    }
    if (!m_moc) {
        // Only a problem with the store file itself justifies a rebuild; other errors would still
        // be there afterwards.
        if (error != CoreDataError::problemsWithStore)
            return failure(DocumentReadError::internalDatabase, m_fileUrl);
        // A damaged store is rebuilt once from the package's transactions under a new client.
        engine.reset();
        engine = makeEngine(true);
        if (!engine->isReady()) {
            LibraryLoadFailure noRepair = failure(DocumentReadError::internalDatabaseNoRepair, m_fileUrl);
            // The store stays where it is, with what it holds for the package (see giveUpStoredOutbox).
            if (PersistentStore::storedOutboxCount(storeUrl.toLocalFile()) > 0)
                noRepair.message += QLatin1Char(' ')
                    + tr("It holds changes of this computer that must first be written into the library, and they "
                         "cannot be written into it just now. Make the library writable and open it again.");
            return noRepair;
        }
        // The URL still comes from the first engine, so a rebuilding engine has to keep the same
        // database path.
        m_moc = open(storeUrl, &error);
        if (!m_moc)
            return failure(DocumentReadError::internalDatabaseNoRepair, m_fileUrl);
    }
    // Before anything reads the store: its records reach this library through the environment.
    m_moc->setEnvironment(m_environment);
    m_sync = std::move(engine);
    return std::nullopt;
}

void ZRQuorvelLibrary::repairInterruptedImports()
{
    // An import that was interrupted leaves its document busy; it comes back archived (in the
    // trash), where the user can restore or discard it.
    const std::optional<QList<ManagedObject*>> busy
        = qvFetch(m_moc.get(), DocumentSchema::schemaEntityName(), Predicate::equal(QStringLiteral("busy"), true));
    bool changed = false;
    for (ManagedObject* object : busy.value_or(QList<ManagedObject*>())) {
        if (auto* document = dynamic_cast<DocumentSchema*>(object)) {
            // Clearing the busy mark keeps the next load from finding the same document again; the
            // save below is skipped when nothing was changed.
            document->setBusy(false);
            document->setArchived(true);
            changed = true;
        }
    }
    if (changed)
        qvSaveAndHandleError(m_moc.get());
}

void ZRQuorvelLibrary::createModules()
{
    m_exchangeModule = makeModule(m_services.makeExchangeRate);
    m_importModule = makeModule(m_services.makeImport);
    m_report = makeModule(m_services.makeReport);
    m_exporter = makeModule(m_services.makeExport);
    m_sources = makeModule(m_services.makeSources);
    // All five modules exist before the first one is given the library, so a module that looks for
    // another one during setLibrary() finds it.
    m_exchangeModule->setLibrary(this);
    m_importModule->setLibrary(this);
    m_report->setLibrary(this);
    m_exporter->setLibrary(this);
    m_sources->setLibrary(this);
    m_environment->setExchangeRateModule(m_exchangeModule);
}

void ZRQuorvelLibrary::setExchangeModule(std::unique_ptr<ZRExchangeRateModule> module)
{
    // The model may be using the old module: it is detached here, not destroyed attached.
    if (m_exchangeModule)
        m_exchangeModule->setLibrary(nullptr);
    m_exchangeModule = std::move(module);
    // Before loading has finished the module is only stored. Passing null removes the current
    // module, and the environment is told of that as well.
    if (m_exchangeModule && m_loaded)
        m_exchangeModule->setLibrary(this);
    m_environment->setExchangeRateModule(m_exchangeModule);
}

// Ties an action to a notification for as long as m_observers holds the registration. The action
// runs at once when posted on the main thread and is queued there otherwise.
void ZRQuorvelLibrary::observe(const QString& name, std::function<void()> action)
{
    QPointer<ZRQuorvelLibrary> self(this);
    m_observers.push_back(
        QVNotificationCenter::defaultCenter().addObserver(name, [self, action](const QVNotification&) {
            // Posts may come from worker threads; the library is used on the main thread only.
            if (qvIsMainThread()) {
                if (self)
                    action();
                return;
            }
            // Queued on the application object because the library may be destroyed before the
            // event runs; the pointer is therefore tested inside the queued call. An action can
            // also run after close(), which is why those given by load() accept a missing store or
            // engine.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, action] {
                    if (self)
                        action();
                },
                Qt::QueuedConnection);
        }));
}

// Undoes a partial load without saving. Observers go first so that no post arrives in between,
// then the users of the context, the context, the engine and finally the lock, so another process
// cannot enter while this one still has the store.
void ZRQuorvelLibrary::releaseLoadState()
{
    m_observers.clear();
    m_environment->detachStore();
    m_assetStore.setEngine(nullptr);
    m_shared = nullptr;
    m_local = nullptr;
    releaseRecordLists();
    // Disconnected first, so the context cannot call back into updateStoreProblem() while it is
    // being destroyed.
    if (m_moc)
        disconnect(m_moc.get(), nullptr, this, nullptr);
    m_moc.reset();
    if (m_sync) {
        m_sync->removeObservers();
        m_sync.reset();
    }
    m_lock.reset();
    m_readOnlyReason.clear();
    updateStoreProblem();
}

QString ZRQuorvelLibrary::storeProblem() const { return m_storeProblem; }

bool ZRQuorvelLibrary::hasUnsavedChanges() const { return m_moc && m_moc->hasChanges(); }

// Works out one text from two sources, where a read-only store takes precedence over a failed
// save, and starts or stops the retry timer to match. A failed save reads like "disk full
// (/home/me/data)".
void ZRQuorvelLibrary::updateStoreProblem()
{
    const QString saving = m_moc ? m_moc->saveProblem() : QString();
    QString reason;
    if (m_moc && !m_readOnlyReason.isEmpty())
        reason = m_readOnlyReason;
    else if (!saving.isEmpty())
        reason = QStringLiteral("%1 (%2)").arg(
            saving, QDir::toNativeSeparators(QFileInfo(m_moc->store()->path()).absolutePath()));
    // A full disk may get space back at any time; a store opened for reading stays as it is.
    const bool retry = !saving.isEmpty() && m_readOnlyReason.isEmpty() && m_loaded;
    if (retry && !m_saveRetry) {
        m_saveRetry = new QTimer(this);
        m_saveRetry->setInterval(5000);
        // A retry that succeeds clears the save problem, and the signal for that leads back here,
        // where the timer is stopped.
        connect(m_saveRetry, &QTimer::timeout, this, [this] { saveDocument(); });
    }
    // Acts only when the state differs, because start() on a running timer would begin its five
    // seconds anew.
    if (m_saveRetry && retry != m_saveRetry->isActive())
        retry ? m_saveRetry->start() : m_saveRetry->stop();
    // Listeners and the log hear of changes only, so a retry that fails with the same text stays
    // silent.
    if (reason == m_storeProblem)
        return;
    m_storeProblem = reason;
    if (reason.isEmpty())
        log().info(logPrefix() + QStringLiteral(" Changes are saved on this computer again"));
    else
        log().error(logPrefix() + QStringLiteral(" Changes cannot be saved on this computer: ") + reason);
    Q_EMIT storeProblemChanged(reason);
}

void ZRQuorvelLibrary::saveDocument()
{
    if (!m_moc)
        return;
    // Pending changes are processed first so that the save includes them.
    m_moc->processPendingChanges();
    qvSaveAndHandleError(m_moc.get());
}

// Shuts down from the outside in: notifications, window, imports, modules, model, then a last
// save, the store, the engine and the lock. Each step relies on the later ones still being there,
// so the order must be kept.
void ZRQuorvelLibrary::close()
{
    ZIM_ASSERT_MAIN();
    m_observers.clear();
    if (m_controller)
        m_controller->detachWindowContent(*this);
    if (m_sync)
        m_sync->removeObservers();
    if (m_importFolderObserver) {
        m_importFolderObserver->stopObservingDirectories();
        m_importFolderObserver.reset();
    }
    // Running imports are cancelled while the module still has its library, and before the last
    // save, so what they changed is included in it.
    if (m_importModule) {
        m_importModule->cancelAllImports();
        m_importModule->setLibrary(nullptr);
    }
    if (m_sources) {
        m_sources->setLibrary(nullptr);
        m_sources.reset();
    }
    for (ZRQuorvelUtil* module : { static_cast<ZRQuorvelUtil*>(m_exchangeModule.get()),
             static_cast<ZRQuorvelUtil*>(m_report.get()), static_cast<ZRQuorvelUtil*>(m_exporter.get()) }) {
        // Detached here but destroyed only after the environment is cleared, because the model can
        // still reach a module until then.
        if (module)
            module->setLibrary(nullptr);
    }
    // The model lets go of this library before its modules, store and engine go.
    m_environment->clear();
    m_importModule.reset();
    m_exchangeModule.reset();
    m_report.reset();
    m_exporter.reset();
    if (m_moc) {
        m_moc->processPendingChanges();
        qvSaveAndHandleError(m_moc.get());
        // Whoever closes has been told (Quit asks first); what cannot be saved is gone now.
        if (m_moc->hasChanges())
            log().error(
                logPrefix() + QStringLiteral(" Closed with changes that could not be saved: ") + m_storeProblem);
        // Cut only after the save, so a failure in it still reaches m_storeProblem, which the
        // message above prints.
        disconnect(m_moc.get(), nullptr, this, nullptr);
    }
    m_duplicatesCache.removeAll();
    m_assetStore.removeTmpFolder();
    // These records belong to the context, so the pointers would dangle once it is reset below.
    m_shared = nullptr;
    m_local = nullptr;
    // The engine's queued status writes land before the store goes and the lock is released.
    m_assetStore.setEngine(nullptr);
    releaseRecordLists();
    m_moc.reset();
    m_sync.reset();
    // Released after the context and the engine, so no other process can open the store while this
    // one is still using it.
    m_lock.reset();
    m_loaded = false;
    m_readOnlyReason.clear();
    // Without a context no problem text is left, so this clears the shown problem and stops a
    // retry timer that the last save may have started.
    updateStoreProblem();
    QSettings().sync();
    // Another library may have become the current one in the meantime, and it has to stay so.
    if (s_currentLibrary == this)
        s_currentLibrary = nullptr;
    // currency() reads this value, so a closed library answers with the fallback and not with its
    // former default.
    m_environment->setDefaultCurrencyCode(zrFallbackCurrencyCode());
    log().info(logPrefix() + QStringLiteral(" did close"));
}

void ZRQuorvelLibrary::setCount(qint64 count)
{
    if (count == m_count) {
        log().debug(QStringLiteral("Document Count = unchanged"));
        return;
    }
    // Stored before the announcements, so a receiver that asks for the count gets the new one. An
    // unchanged count is not announced at all.
    m_count = count;
    log().debug(QStringLiteral("Document Count = %1").arg(count));
    Q_EMIT countChanged(count);
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeDocumentCount(), QVariant(count));
}

// Recounts on request; without a store the count is 0. Pending changes are processed first so that
// documents just added, archived or deleted are counted correctly.
void ZRQuorvelLibrary::handleDocumentsCount()
{
    if (!m_moc) {
        setCount(0);
        return;
    }
    m_moc->processPendingChanges();
    setCount(qvCount(m_moc.get(), DocumentSchema::schemaEntityName(), livePredicate()));
}
