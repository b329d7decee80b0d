/*
 * Builds the bundle of factories and callbacks that a library gets its services from, and ties a
 * window's loading state to the library's sync engine. Nothing is opened while the bundle is
 * filled, apart from the exchange-rate cache object; the engine and modules are made later, when a
 * factory is called. The message-box helpers go into the bundle as plain function pointers and
 * hand the user's answers back to the import and tracked-folder code. connectFinishLoading is a
 * separate step that needs both the library and its window's controller.
 */
#include "app/library_composition.h"

#include "import/exchange_rate_cache.h"
#include "import/exchange_rate_service.h"
#include "import/fake_pdf_operation.h"
#include "import/import_module.h"
#include "library/quorvel_library.h"
#include "sync/engine.h"
#include "ui/export/export_module.h"
#include "ui/export/report_module.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/open_url.h"
#include "ui/window/library_window.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Blocks until the box is answered. The tick is read whichever button was clicked, so Skip with
// the tick set returns { false, true }.
ZRTrackedFolderAnswer askToTrackFolder(const QString& folder)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Question);
    box.setText(localizedText(QStringLiteral("Add tracked folder")));
    box.setInformativeText(
        localizedText(QStringLiteral("Would you like to automatically import receipts that are added to this folder?"))
        + QStringLiteral("\n\n") + folder);
    // The box takes ownership of the check box, so the pointer is good only until the box goes out
    // of scope.
    auto* never = new QCheckBox(localizedText(QStringLiteral("Never ask again")));
    box.setCheckBox(never);
    QPushButton* add = box.addButton(localizedText(QStringLiteral("Add Tracker")), QMessageBox::AcceptRole);
    box.addButton(localizedText(QStringLiteral("Skip")), QMessageBox::RejectRole);
    box.setDefaultButton(add);
    box.exec();
    return { box.clickedButton() == add, never->isChecked() };
}

void showAlert(const QString& message, const QString& info)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(message);
    box.setInformativeText(info);
    box.exec();
}

// Returns true only for a click on Remove Tracker. Continue is the default button, so pressing
// Enter keeps the tracker.
bool askToRemoveMissingFolder(const QString& folder)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setText(localizedText(QStringLiteral("Tracked Folder Not Found")));
    box.setInformativeText(localizedText(QStringLiteral("We were not able to locate the following folder?"))
        + QStringLiteral("\n\n") + (folder.isEmpty() ? localizedText(QStringLiteral("<Empty>")) : folder));
    QPushButton* keep = box.addButton(localizedText(QStringLiteral("Continue")), QMessageBox::AcceptRole);
    QPushButton* remove = box.addButton(localizedText(QStringLiteral("Remove Tracker")), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.exec();
    return box.clickedButton() == remove;
}

} // namespace

LibraryServices makeLibraryServices(ZimUserNotificationCenter* notifications)
{
    LibraryServices services;
    // The signal is connected before the engine is handed out, so the caller cannot start it
    // without the link.
    services.makeSyncEngine = [](ZRQuorvelLibrary& library, bool forceRebuild) {
        std::unique_ptr<SyncDataObserverCRDT> engine = SyncEngine::make(library, forceRebuild);
        // The first read round of a converted library carries its old settings over.
        if (auto* sync = dynamic_cast<SyncEngine*>(engine.get()))
            QObject::connect(sync, &SyncEngine::migrateSettingsRequested, &library, &ZRQuorvelLibrary::migrateSettings);
        return engine;
    };
    services.openAsset = &zrOpenAssetWithDesktop;
    // One cache of fetched rates for every library of the process; the service's address and
    // access token are read when a library opens.
    auto rateCache = std::make_shared<ExchangeRateCache>(ExchangeRateCache::defaultFolder());
    // The capture shares ownership of the cache, which therefore lives as long as a copy of this
    // factory does.
    services.makeExchangeRate = [rateCache] {
        return std::make_unique<ZRExchangeRateService>(rateCache, ExchangeRateServiceSettings::fromDefaults());
    };
    services.makeImport = [notifications] {
        return std::make_unique<ZRImportModule>(notifications, ZRImportPrompts { &askToTrackFolder, &showAlert });
    };
    services.makeSources = [] { return makeLibraryImportSources(&askToRemoveMissingFolder); };
    services.makeExport = [] { return std::make_unique<ZRExportModule>(); };
    services.makeReport = [] { return std::make_unique<ZRReportModule>(); };
    services.createFakePDFFiles = &createFakePDFFiles;
    return services;
}

// Connects nothing when the library's sync object is missing or is not a SyncEngine. A second call
// with the same pair adds no second connection; Qt can tell this only for member functions, so a
// lambda would not do here.
void connectFinishLoading(ZRQuorvelLibrary& library, ZRQuorvelWindowController* controller)
{
    // The first round's end is queued to the main thread, so it comes after the window is made.
    if (auto* engine = qobject_cast<SyncEngine*>(library.sync()))
        QObject::connect(engine, &SyncEngine::finishLoadingRequested, controller,
            &ZRQuorvelWindowController::finishLoading, Qt::UniqueConnection);
}
