/*
 * Gives a new library package its info file and first transaction, both written with the same
 * freshly made workspace and client identifiers.
 */
#include "app/new_library_files.h"

#include "foundation/identifiers.h"
#include "library/library_creation.h"
#include "library/sync_info_file.h"
#include "sync/transaction.h"

CreatedLibrary writeNewLibraryFiles(const QString& packagePath, const StateCreate& state)
{
    CreatedLibrary created { qvUUID(), qvUUID() };
    // Without an info file path, the transaction is still written.
    if (const std::optional<QString> info = infoFileUrl(packagePath))
        writeNewInfoFile(*info, created.workspaceId, created.createClientId);
    transactionWriteInitalChanges(packagePath, created.workspaceId, created.createClientId, initialChanges(state));
    return created;
}
