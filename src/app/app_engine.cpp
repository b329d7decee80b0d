/*
 * Ties the sync engine to the library code: a hook supplies the engine's factory, a signal ends
 * the window's loading state, and a prepared package gets its info file and first transaction.
 */
#include "app/app_engine.h"

#include "foundation/identifiers.h"
#include "library/library_creation.h"
#include "library/sync_info_file.h"
#include "sync/sync_engine.h"
#include "sync/sync_transaction.h"
#include "ui/zr_library_window.h"

LibraryHooks makeLibraryEngineHooks()
{
    LibraryHooks hooks;
    hooks.makeSyncEngine = &SyncEngine::make;
    return hooks;
}

// Does nothing when the library has no sync object of type SyncEngine; a repeated call adds no
// second connection.
void connectFinishLoading(ZRQuorvelLibrary& library, ZRQuorvelWindowController* controller)
{
    // The first round's end is queued to the main thread, so it comes after the window is made.
    if (auto* engine = qobject_cast<SyncEngine*>(library.sync()))
        QObject::connect(engine, &SyncEngine::finishLoadingRequested, controller,
            &ZRQuorvelWindowController::finishLoading, Qt::UniqueConnection);
}

CreatedLibrary writeNewLibraryFiles(const QString& packagePath, const StateCreate& state)
{
    // The info file and the transaction must carry the same two identifiers, which also go back to
    // the caller.
    CreatedLibrary created { qvUUID(), qvUUID() };
    if (const std::optional<QString> info = infoFileUrl(packagePath))
        writeNewInfoFile(*info, created.workspaceId, created.createClientId);
    transactionWriteInitalChanges(packagePath, created.workspaceId, created.createClientId, initialChanges(state));
    return created;
}
