// Why a library package could not be loaded; the position of a case is the error code the
// opening reports.
#pragma once

#include "library/sync_info_file.h"

#include <optional>

enum class DocumentReadError : int {
    shouldNotOpen = 0, ///< a library of the old format
    invalidFormat = 1, ///< the description file is missing, unreadable or foreign
    newerVersionRequired = 2, ///< the description file needs a newer program
    internalDatabase = 3, ///< the local store failed to open
    internalDatabaseNoRepair = 4, ///< the local store was damaged and its rebuild failed
    libraryInUse = 5, ///< another process has the library open (its lock is held)
};

/// The opening's verdict on a package's description: invalidFormat without one, with a workspace
/// identifier that is not 1 to 64 identifier characters (it names a folder on this machine) or
/// with another workspace type; newerVersionRequired from apiVersion 4 on; none when it opens.
std::optional<DocumentReadError> checkInfoFileForOpening(const std::optional<SyncInfoFile>& info);
