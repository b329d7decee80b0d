// Where the application plugs the sync layer into the library: the working engine, the end of the
// window's loading state, and the files of a new library that the engine's writer makes.
#pragma once

#include "library/quorvel_library.h"

class StateCreate;
class ZRQuorvelWindowController;

/// Library hooks with the sync engine's factory filled in (the window hooks are the delegate's).
LibraryHooks makeLibraryEngineHooks();

/// Ends the loading state of `controller` when the library's first sync read has finished.
void connectFinishLoading(ZRQuorvelLibrary& library, ZRQuorvelWindowController* controller);

/// The identifiers a creation made.
struct CreatedLibrary {
    QString workspaceId;
    QString createClientId;
};

/// Writes "info.json" and transaction index 0 of a new creating client into a prepared package.
/// Failures are logged by the writers; the package is to be opened all the same.
CreatedLibrary writeNewLibraryFiles(const QString& packagePath, const StateCreate& state);
