// The application's composition root for libraries: the services every library it opens is made of
// (the sync layer's engine, the exchange-rate module, the import module, the watched folders, the
// desktop's asset launcher), and the link from a library's first sync read to the end of its
// window's loading state.
#pragma once

#include "library/library_services.h"

class ZRQuorvelLibrary;
class ZRQuorvelWindowController;

class ZimUserNotificationCenter;

/// The services of the application's libraries: the working sync engine, the exchange-rate module,
/// the import module with its questions to the user (batch notices go to `notifications`, which may
/// be null and must outlive the libraries), the watched folders, the export module and the desktop
/// launcher for copied assets; the module factories this build has no modules for stay empty.
LibraryServices makeLibraryServices(ZimUserNotificationCenter* notifications = nullptr);

/// Ends the loading state of `controller` when the library's first sync read has finished.
void connectFinishLoading(ZRQuorvelLibrary& library, ZRQuorvelWindowController* controller);
