// One open library: the package folder the user chose, with everything this machine made of it
// (sync engine, local store, asset store, lock, modules). Loading turns a package into a working
// library without any window; the application attaches its window afterwards through the library
// controller's delegate.
// Everything here runs on the main thread unless a method says otherwise.
#pragma once

#include "foundation/notification_center.h"
#include "library/asset_store.h"
#include "library/document_read_error.h"
#include "library/duplicate_cache.h"
#include "library/library_lock.h"
#include "library/library_modules.h"
#include "library/library_services.h"
#include "library/sync_engine_setup.h"
#include "library/sync_info_file.h"
#include "model/context_helpers.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QuorvelLibraryEnvironment;
class LocalSchema;
class SettingsSchema;
class ZimDirectoryObserver;
class ZRLibraryController;
class ZRQuorvelLibrary;

/// An error as openings report it: a domain, a code and a text for the user.
struct LibraryError {
    QString domain;
    int code = 0;
    QString message;
};

/// Domain of load errors; the code is the DocumentReadError's position.
QString libraryReadErrorDomain();
/// The application's own error domain ("com.forvane.error"); code 1 is never shown.
QString applicationErrorDomain();

/// Why a load failed, with the text the user sees.
struct LibraryLoadFailure {
    DocumentReadError reason;
    QString message;
    LibraryError error() const { return { libraryReadErrorDomain(), int(reason), message }; }
};

/// Name of the notification a library window posts when it becomes the active window.
QString qvWindowDidBecomeKeyNotification();

/// The list of currency codes the currency menus offer below their separator (321 codes, sorted).
const QStringList& knownCurrencyCodes();

class ZRQuorvelLibrary : public QObject {
    Q_OBJECT
public:
    /// A library made of `services`; `controller` (which opens and closes it) may be none in tests.
    explicit ZRQuorvelLibrary(
        LibraryServices services = {}, ZRLibraryController* controller = nullptr, QObject* parent = nullptr);
    ~ZRQuorvelLibrary() override;

    /// The library read last (a failed read included) until it is closed or released. With the
    /// "Debug" default on, an empty answer logs "#lib nil currentLibrary".
    static ZRQuorvelLibrary* currentLibrary();

    /// The read entry for any thread: runs the load on the main thread; false with `error` filled
    /// when it fails.
    bool readFromURL(const QString& packagePath, const QString& typeName, LibraryError* error = nullptr);
    /// The load road; none when the library is loaded. A failed load leaves no store and no engine.
    std::optional<LibraryLoadFailure> read(const QString& packagePath, const QString& typeName);
    /// Ends the library: observers, engine, modules and store let go, the store saved, the lock
    /// released, the current-library reference cleared and the default currency back to "USD".
    void close();
    /// Commits the pending changes of the store.
    void saveDocument();

    /// The package folder (empty before a read).
    QString fileUrl() const { return m_fileUrl; }
    /// Points the library at a package without reading it (the read sets it too).
    void setFileUrl(const QString& packagePath);
    /// The library URL that names the package on this machine.
    QUrl libraryUrl() const;
    /// The description file as the load read it.
    const std::optional<SyncInfoFile>& infoFile() const { return m_info; }
    /// "#lib <instance>.<uid>", the start of the library's log lines.
    QString logPrefix() const;

    QString uid() const { return m_uid; }
    qint64 libInstanceCount() const { return m_libInstanceCount; }
    ObjectContext* moc() const { return m_moc.get(); }
    /// What the model reads of this library (also through the records of its contexts). Always there;
    /// answers as without a library while none is loaded.
    QuorvelLibraryEnvironment& environment() const { return *m_environment; }
    ZRUndoManager* undoManager() const { return m_moc ? m_moc->undoManager() : nullptr; }
    SyncDataObserverCRDT* sync() const { return m_sync.get(); }
    AssetStore& assetStore() { return m_assetStore; }
    DuplicateCache& duplicatesCache() { return m_duplicatesCache; }
    ZRState* state() const { return m_state.get(); }
    /// Whether the lock of the private data folder is held.
    bool holdsLock() const { return m_lock != nullptr; }

    /// Why changes cannot be saved on this computer just now (the local store's file cannot be
    /// written: a full disk, a read-only file or folder), empty while saving works. The changes
    /// stay in memory meanwhile and a save is tried again every 5 seconds.
    QString storeProblem() const;
    /// Whether changes wait in memory that no save has written into the local store yet (after
    /// a save was tried: saveDocument() first).
    bool hasUnsavedChanges() const;
    /// Whether the local store was opened for reading only, since its file cannot be written.
    bool isStoreReadOnly() const { return !m_readOnlyReason.isEmpty(); }

    ZRImport* importModule() const { return m_importModule.get(); }
    void setImportModule(std::unique_ptr<ZRImport> module) { m_importModule = std::move(module); }
    ZRSources* sources() const { return m_sources.get(); }
    void setSources(std::unique_ptr<ZRSources> module) { m_sources = std::move(module); }
    ZRReport* report() const { return m_report.get(); }
    void setReport(std::unique_ptr<ZRReport> module) { m_report = std::move(module); }
    ZRExport* exporter() const { return m_exporter.get(); }
    void setExporter(std::unique_ptr<ZRExport> module) { m_exporter = std::move(module); }
    /// Also the model's exchange-rate module, through the library's environment.
    ZRExchangeRateModule* exchangeModule() const { return m_exchangeModule.get(); }
    void setExchangeModule(std::unique_ptr<ZRExchangeRateModule> module);
    ZimDirectoryObserver* importFolderObserver() const { return m_importFolderObserver.get(); }
    void setImportFolderObserver(std::unique_ptr<ZimDirectoryObserver> observer);
    /// The import menu of the window (owned by the window).
    QObject* importMenu() const { return m_importMenu; }
    void setImportMenu(QObject* menu) { m_importMenu = menu; }

    qint64 windowActiveCount = 0; ///< used by the window-activation sync trigger
    qint64 opCount = 0; ///< used by the sync operation

    /// Number of live documents (neither soft-deleted nor archived).
    qint64 count() const { return m_count; }
    /// Stores a new count and posts NOTIFICATION_didChangeDocumentCount; an equal one posts nothing.
    void setCount(qint64 count);
    /// Recounts the live documents.
    void handleDocumentsCount();
    /// A window of the application became active: from the second activation on, a round at once
    /// (unless "SyncIgnoreWindowActive" is set). The first one follows the round loading started.
    void triggerSyncWindowActive();
    /// A round at once unless "SyncIgnoreTimeInterval" is set.
    void triggerSyncTimer();
    /// "Sync now": a round at once.
    void doSync();
    /// "Full Sync": closes the library, then 0.2 s later deletes its private data on this machine
    /// and opens the package again, so the local store is rebuilt from every transaction file.
    void doSyncFull();
    /// Opens a package through the application's entry for opened URLs (by way of `controller`;
    /// none opens nothing); with `force`, first deletes its private data folder on this machine.
    static void openQuorvelLibrary(ZRLibraryController* controller, const QString& packagePath, bool force);

    // Settings records, reference numbers, currencies.
    /// The shared settings record, found or made (and saved); none without a store.
    SettingsSchema* settingsShare();
    /// This device's settings record, found or made; none without a store.
    LocalSchema* settingsLocal();
    /// Once per library: carries a converted old library's "Settings.plist" and the old defaults into
    /// the settings records, saves and rewrites README.txt. Does nothing without that file. Main thread.
    void migrateSettings();
    /// The reference the next confirmed document gets; reading does not advance the counter.
    QString nextReferenceNumber();
    /// Advances the reference counter by one and saves; announces the change around it.
    void updateNextReferenceNumber();
    /// The package folder's name without its extension, or "Quorvel Space" without a package.
    QString displayName() const;
    /// Kept for the window layer; displayName() does not use it.
    void setDisplayName(const std::optional<QString>& name) { m_displayNameSet = name; }
    /// The library's default currency code ("USD" until its first sync round sets it).
    QString currency() const;
    /// Entries {"name": code} for currency menus: the default, the codes in use, "---", all known.
    QList<QVariantMap> supportedCurrencies();
    /// Sorted distinct currency codes of confirmed live documents that are not in the default one.
    QStringList usedCurrencyCodes();

    /// The live contacts, categories and tags sorted by title, for the pickers; made on first use
    /// and let go with the store. None without a store.
    ObjectArrayModel* sendersArrayController();
    ObjectArrayModel* categoriesArrayController();
    ObjectArrayModel* tagsArrayController();

    /// Writes README.txt into a package (creation, settings migration).
    static void writeReadmeFile(const std::optional<QString>& packagePath);

    // Library actions (the window layer asks the user first where one needs it).
    /// The library window's search; starts empty with each opened library.
    QString searchString() const { return m_searchString; }
    /// Stores the text and posts NOTIFICATION_didChangeSearchString with it, also when unchanged.
    void setSearchString(const QString& text);
    /// The search with a term added: the term alone for an empty search, else the search, one
    /// space and the term.
    static QString searchWithTerm(const QString& search, const QString& term);
    void doAddSearchTerm(const QString& term) { setSearchString(searchWithTerm(m_searchString, term)); }
    /// The live documents no import is busy with, in no particular order (empty without a store
    /// or after a failed fetch): what exporting or reporting the whole library covers.
    QList<DocumentSchema*> documentsForOutput();
    /// Hands the library's documents to the export or report module, with `parentWindow` for
    /// its sheet; nothing without the module or a store.
    void doExport(QObject* parentWindow);
    void doReport(QObject* parentWindow);
    /// Whether a working export (report) module is installed, not the base that does nothing.
    bool canExport() const;
    bool canReport() const;
    /// Deletes every document in the trash for good (soft delete) and saves once; the number
    /// deleted.
    qsizetype emptyTrash();
    /// Imports the local files among `urls` in their order, in one new batch.
    void importChosenFiles(const QList<QUrl>& urls);
    /// A new empty manual document, saved; NOTIFICATION_shouldSelectDocumentByUID asks the list
    /// to select it. None without a store.
    DocumentSchema* doNewEntry();
    /// "<ZRQuorvelLibrary docs=… contacts=… categories=… tags=…>", every record counted; the
    /// object's address without a store.
    QString description() const;

Q_SIGNALS:
    void nextReferenceNumberWillChange();
    void nextReferenceNumberChanged();
    void countChanged(qint64 count);
    /// storeProblem() changed.
    void storeProblemChanged(const QString& reason);

private:
    std::optional<LibraryLoadFailure> load(const QString& packagePath, const QString& typeName);
    std::optional<LibraryLoadFailure> openStore();
    void repairInterruptedImports();
    void createModules();
    void observe(const QString& name, std::function<void()> action);
    void releaseLoadState();
    void releaseRecordLists();
    /// Follows the store's save problem: announces it and keeps retrying the save while it lasts.
    void updateStoreProblem();
    ObjectArrayModel* recordList(std::unique_ptr<ObjectArrayModel>& list, const QString& entityName);

    const LibraryServices m_services;
    QPointer<ZRLibraryController> m_controller;
    std::unique_ptr<SyncDataObserverCRDT> m_sync;
    const qint64 m_libInstanceCount;
    const QString m_uid;
    DuplicateCache m_duplicatesCache;
    SettingsSchema* m_shared = nullptr;
    LocalSchema* m_local = nullptr;
    qint64 m_count = 0;
    QString m_searchString;
    QPointer<QObject> m_importMenu;
    std::unique_ptr<ObjectContext> m_moc;
    // After the store: they let go of its records first.
    std::unique_ptr<ObjectArrayModel> m_senders;
    std::unique_ptr<ObjectArrayModel> m_categories;
    std::unique_ptr<ObjectArrayModel> m_tags;
    std::unique_ptr<ZRImport> m_importModule;
    std::unique_ptr<ZRSources> m_sources;
    std::unique_ptr<ZRReport> m_report;
    std::unique_ptr<ZRExport> m_exporter;
    std::shared_ptr<ZRExchangeRateModule> m_exchangeModule; // shared with the environment
    std::unique_ptr<ZimDirectoryObserver> m_importFolderObserver;
    std::unique_ptr<ZRState> m_state;
    std::unique_ptr<LibraryLock> m_lock;
    AssetStore m_assetStore;
    QString m_fileUrl;
    std::optional<SyncInfoFile> m_info;
    std::optional<QString> m_displayNameSet;
    std::vector<QVObserverToken> m_observers;
    bool m_loaded = false;
    /// Why the store was opened for reading only (empty: it was opened for writing).
    QString m_readOnlyReason;
    QString m_storeProblem;
    QTimer* m_saveRetry = nullptr;
    // Last: it lets go first, before the store and state its adapter points at. Shared with the
    // contexts it is attached to.
    std::shared_ptr<QuorvelLibraryEnvironment> m_environment;
};
