/*
 * Converts an old library into a new package, with or without checks on the target.
 * migrateOldLibrary refuses overlapping places and clears the target before it calls
 * migrateLibraryToNG, which does neither check itself. That one opens the old store before it
 * creates anything and writes the transaction file last, once folders and converted records are
 * there. A failure after the store is open goes through failAndTrash, which logs the detail and
 * gives the user a general message.
 */
#include "sync/old_library_migration.h"

#include "foundation/identifiers.h"
#include "foundation/index_path.h"
#include "foundation/log.h"
#include "library/legacy_record_conversion.h"
#include "library/library_package.h"
#include "library/sync_info_file.h"
#include "model/legacy_store.h"
#include "sync/file_access.h"
#include "sync/transaction.h"
#include "zimkit/file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

// True when either path is the other or lies inside it, by text and with links resolved.
bool overlaps(const QString& a, const QString& b)
{
    if (b.isEmpty())
        return false;
    // Both directions count: against /data/old, the target /data/old/new lies inside it and the
    // target /data holds it.
    return pathLiesUnder(a, b) || pathLiesUnder(b, a) || resolvedPathLiesUnder(a, b) || resolvedPathLiesUnder(b, a);
}

OldLibraryMigrationResult failAndTrash(const QString& toPath, const QString& logLine)
{
    // Discards the whole of `toPath`, including anything that stood there before the conversion,
    // so a direct caller of migrateLibraryToNG must pass a place that may be given up.
    zrMoveToTrash(toPath);
    log().error(logLine);
    return { false, QStringLiteral("The old library could not be converted.") };
}

} // namespace

std::optional<QString> oldLibraryTargetRefusal(
    const QString& target, const QString& oldPackage, const QString& openLibrary)
{
    if (overlaps(target, oldPackage))
        return QStringLiteral("The new library cannot be placed in, on or around the old library.");
    if (overlaps(target, openLibrary))
        return QStringLiteral("The new library cannot be placed in, on or around the open library.");
    return std::nullopt;
}

OldLibraryMigrationResult migrateOldLibrary(
    const QString& oldPackage, const QString& target, const QString& openLibrary)
{
    // Has to come before the move to the Trash: a target equal to the old package would otherwise
    // throw away the very source of the conversion.
    if (const std::optional<QString> refusal = oldLibraryTargetRefusal(target, oldPackage, openLibrary))
        return { false, *refusal };
    // exists() follows links and answers false for one whose target is gone; isSymLink() catches
    // that case.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        zrMoveToTrash(target); // the save dialog has asked before replacing
        // Never write into what could not be moved away.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            return { false, QStringLiteral("What stands at the chosen place could not be moved to the Trash.") };
    }
    return migrateLibraryToNG(oldPackage, target);
}

OldLibraryMigrationResult migrateLibraryToNG(const QString& fromPath, const QString& toPath)
{
    const QDir from(fromPath);
    QString readError;
    const std::unique_ptr<LegacyStoreReader> store
        = LegacyStoreReader::open(from.filePath(LibraryPackage::oldDatabaseName.toString()), &readError);
    // Returns without failAndTrash, since nothing has been made at `toPath` yet, and passes on the
    // reader's own message.
    if (!store) {
        log().error(QStringLiteral("#migrate Error opening the old store: ") + readError);
        return { false, readError };
    }
    if (!zrMakeDirs(toPath))
        return failAndTrash(toPath, QStringLiteral("Error migrating library: the package folder cannot be made"));

    const QString workspaceId = qvUUID();
    const QString clientId = qvUUID();
    if (const std::optional<QString> info = infoFileUrl(toPath))
        writeNewInfoFile(*info, workspaceId, clientId);
    const QString settings = from.filePath(LibraryPackage::settingsPlistName.toString());
    // The settings file is optional; an old package without one is converted all the same.
    if (zrIsFile(settings))
        zrForceCopy(settings, QDir(toPath).filePath(LibraryPackage::settingsPlistName.toString()));

    // Both folders carry the client identifier that was also given to the description file, so the
    // three must use the same value.
    const QString transactionFolder
        = QDir(toPath).filePath(LibraryPackage::transactionsFolderName.toString() + u'/' + clientId);
    const QString assetFolder = QDir(toPath).filePath(LibraryPackage::assetsFolderName.toString() + u'/' + clientId);
    if (!zrMakeDirs(transactionFolder) || !zrMakeDirs(assetFolder))
        return failAndTrash(toPath, QStringLiteral("Error migrating library: the client folders cannot be made"));

    QString error;
    const std::optional<std::vector<JsonValue>> records
        = convertLegacyRecords(*store, { from.filePath(QStringLiteral("Documents")), clientId, assetFolder }, &error);
    if (!records)
        return failAndTrash(toPath, QStringLiteral("Error migrating library: ") + error);

    const std::optional<QString> path
        = qvNestedDirectoryURL(0, transactionFolder, QStringLiteral(".dat"), false, &error);
    // `*path` is read only after the test for none has passed. Comparing with `written` makes
    // `exists` a failure as well, and `toPath` as root keeps the file inside the new package.
    if (!path
        || syncWriteFile(writeTransaction(*records, QDateTime::currentSecsSinceEpoch()), *path,
               SyncWriteMode::createOnly, &error, toPath)
            != SyncWriteResult::written)
        return failAndTrash(toPath, QStringLiteral("Error writing changes: ") + error);
    return { true, QString() };
}
