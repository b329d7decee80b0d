#include "app/library_composition.h"

#include "library/quorvel_library.h"
#include "sync/sync_engine.h"
#include "ui/zr_library_window.h"
#include "ui/zr_open_url.h"

LibraryServices makeLibraryServices()
{
    LibraryServices services;
    services.makeSyncEngine = &SyncEngine::make;
    services.openAsset = &zrOpenAssetWithDesktop;
    return services;
}

void connectFinishLoading(ZRQuorvelLibrary& library, ZRQuorvelWindowController* controller)
{
    // The first round's end is queued to the main thread, so it comes after the window is made.
    if (auto* engine = qobject_cast<SyncEngine*>(library.sync()))
        QObject::connect(engine, &SyncEngine::finishLoadingRequested, controller,
            &ZRQuorvelWindowController::finishLoading, Qt::UniqueConnection);
}
