/*
 * Keeps this machine's status record on disk and decides at set-up whether the local store can be
 * kept. loadOrCreateSyncStatus finds the data folder, reads the record and checks it against the
 * format version and the store file. If one of these fails, or the caller forces it, the folder is
 * emptied and createSyncStatus starts a new client. The record and the store stand or fall
 * together, because the record's counters describe what the store already holds.
 */
#include "library/sync_status.h"

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/json_record.h"
#include "library/library_data_folder.h"

#include <QDir>
#include <QFileInfo>

std::optional<SyncStatus> readSyncStatus(const QString& path)
{
    QString error;
    const std::optional<JsonValue> value = readJsonFile(path, &error);
    if (value) {
        JsonRecordReader reader(*value);
        SyncStatus status;
        status.localClientId = reader.requiredString(QStringLiteral("localClientId"));
        status.localIndex = reader.requiredInteger(QStringLiteral("localIndex"));
        status.localAssetIndex = reader.requiredInteger(QStringLiteral("localAssetIndex"));
        status.remoteClientIndex = reader.requiredIntegerMap(QStringLiteral("remoteClientIndex"));
        status.databaseVersion = reader.requiredInteger(QStringLiteral("databaseVersion"));
        status.lastSync = reader.requiredInteger(QStringLiteral("lastSync"));
        status.libraryUrl = reader.requiredString(QStringLiteral("libraryUrl"));
        if (reader.ok())
            return status;
    }
    // A missing file and one that does not decode end here alike; loadOrCreateSyncStatus answers
    // both with a rebuild.
    log().info(QStringLiteral("status.json not created yet at ") + path);
    return std::nullopt;
}

bool writeSyncStatus(const QString& path, const SyncStatus& status)
{
    QDir().mkpath(QFileInfo(path).absolutePath()); // a failure shows in the write below

    JsonObject remote;
    for (auto it = status.remoteClientIndex.constBegin(); it != status.remoteClientIndex.constEnd(); ++it)
        remote.insert(it.key(), it.value());
    const JsonObject object {
        { QStringLiteral("localClientId"), status.localClientId },
        { QStringLiteral("localIndex"), status.localIndex },
        { QStringLiteral("localAssetIndex"), status.localAssetIndex },
        { QStringLiteral("remoteClientIndex"), std::move(remote) },
        { QStringLiteral("databaseVersion"), status.databaseVersion },
        { QStringLiteral("lastSync"), currentUnixSeconds() },
        { QStringLiteral("libraryUrl"), status.libraryUrl },
    };
    QString error;
    if (!writeJsonFileAtomically(path, JsonValue(object), &error)) {
        log().warn(QStringLiteral("Error writing file ") + path + QStringLiteral("\nError: ") + error);
        return false;
    }
    return true;
}

SyncStatus createSyncStatus(const QString& path, const QUrl& libraryUrl)
{
    SyncStatus status;
    // The index map stays empty and the counters 0, so nothing counts as read yet and the new
    // store is filled from the start.
    status.localClientId = qvUUID();
    status.databaseVersion = kSyncDatabaseVersion;
    status.lastSync = currentUnixSeconds();
    status.libraryUrl = libraryUrl.toString(QUrl::FullyEncoded);
    // If this write fails, the returned record still serves the running session; an opening that
    // finds no status file rebuilds again.
    writeSyncStatus(path, status);
    return status;
}

std::optional<SyncStatusSetUp> loadOrCreateSyncStatus(
    const QString& workspaceId, const QUrl& libraryUrl, bool forceRebuild)
{
    const std::optional<QString> folder = libraryDataFolderUrl(workspaceId, libraryUrl);
    if (!folder) {
        log().warn(QStringLiteral("#sync No private data folder for workspace ") + workspaceId);
        return std::nullopt;
    }
    const QString& dataFolder = *folder;
    const QString statusPath = QDir(dataFolder).filePath(libraryStatusFileName());
    bool freshBuild = forceRebuild;
    std::optional<SyncStatus> status = readSyncStatus(statusPath);
    if (!status) {
        freshBuild = true;
    } else {
        // With the current format 5, a record of 4 forces a rebuild, while 5 or 6 is kept.
        if (status->databaseVersion < kSyncDatabaseVersion) {
            log().info(QStringLiteral("#sync Database format changed from %1 to %2")
                           .arg(status->databaseVersion)
                           .arg(kSyncDatabaseVersion));
            freshBuild = true;
        }
        // Without the store, the counters would claim transactions as read whose content is gone,
        // and those would never be read again.
        if (!QFileInfo::exists(QDir(dataFolder).filePath(libraryDatabaseFileName()))) {
            log().info(QStringLiteral("#sync Database does not exist, creating"));
            freshBuild = true;
        }
    }
    if (freshBuild) {
        log().info(QStringLiteral("Force rebuild"));
        // Must come before the folder is emptied, which could otherwise take the foreign file with
        // it. On failure nothing has been removed yet.
        if (!moveForeignStoreAside(dataFolder, QDir::cleanPath(libraryUrl.toLocalFile())))
            return std::nullopt;
        removeLibraryDataFolder(dataFolder);
        status = createSyncStatus(statusPath, libraryUrl);
    }
    // The record is set on both paths: an unreadable one turned freshBuild on and was replaced
    // above.
    return SyncStatusSetUp { dataFolder, statusPath, *status, freshBuild };
}
