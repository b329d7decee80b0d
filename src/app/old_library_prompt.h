// The offer to convert a library of the old format: an alert, then a free-standing save dialog for the
// new library's place, then the conversion on a worker thread. The old package is never written.
//
// Threads: main thread; the conversion runs on the global thread pool and reports back on the main thread.
#pragma once

#include "sync/old_library_migration.h"

#include <QString>

#include <functional>

class QFileDialog;
struct LibraryServices;
class ZRAppDelegate;

/// Called on the main thread once a conversion has ended, with the chosen place.
using OldLibraryMigrationDone = std::function<void(const QString& target, const OldLibraryMigrationResult& result)>;

/// Shows the alert (modal); on "Migrate and choose new location" shows the save dialog and returns it
/// (it deletes itself when closed). Cancel in either writes nothing and `done` is not called. `openLibrary`
/// is the library open meanwhile (empty when none): the new one may not be placed in, on or around it.
QFileDialog* askToMigrateLibrary(const QString& oldPackage, const QString& openLibrary, OldLibraryMigrationDone done);

/// Makes the libraries of `services` offer the conversion through `delegate`: the new library is opened
/// when it was converted, a failure is shown and opens nothing.
void installOldLibraryPrompt(LibraryServices& services, ZRAppDelegate* delegate);
