// This machine's status file of one library ("status-5.json" in the private data folder): its
// client identifier for the library and how far it has written and read the transaction logs.
#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

/// The status record; every member is required in the file.
struct SyncStatus {
    QString localClientId;
    qint64 localIndex = 0; ///< index of this machine's next transaction file
    qint64 localAssetIndex = 0; ///< index of the last asset file this machine stored
    QMap<QString, qint64> remoteClientIndex; ///< next transaction index to read, per other client
    qint64 databaseVersion = 0;
    qint64 lastSync = 0; ///< whole seconds since 1970 of the last write
    QString libraryUrl; ///< the library URL the folder was made for

    bool operator==(const SyncStatus&) const = default;
};

/// The record in the file, or none (after an info-level line) when the file is missing or does not
/// decode. Any thread.
std::optional<SyncStatus> readSyncStatus(const QString& path);

/// Writes a copy stamped with the current time as "lastSync" (the caller's record keeps its value),
/// atomically, creating the folder first. False after a warning. Any thread; callers serialise
/// their writes.
bool writeSyncStatus(const QString& path, const SyncStatus& status);

/// Makes the record of a new client (new identifier, counters 0, format 5), writes it (ignoring
/// the result) and returns it.
SyncStatus createSyncStatus(const QString& path, const QUrl& libraryUrl);

/// The status a library opens with, and whether its local store must be built anew.
struct SyncStatusSetUp {
    QString dataFolder; ///< the private data folder
    QString statusFileUrl; ///< the status file in it
    SyncStatus status;
    bool freshBuild = false;
};

/// The status file's life cycle when a library is set up: the record that was read is kept when it
/// decodes, has format 5 or newer and the local store exists, and nothing forces a rebuild.
/// Otherwise the private data folder is emptied (its lock stays, and a file at the store's path that
/// is no store of ours is moved aside first, see moveForeignStoreAside) and a new client starts
/// with a new status file. None, touching nothing, when the workspace identifier names no private
/// data folder (see libraryDataFolderUrl); none also when such a file cannot be moved aside.
/// Main thread.
std::optional<SyncStatusSetUp> loadOrCreateSyncStatus(
    const QString& workspaceId, const QUrl& libraryUrl, bool forceRebuild);
