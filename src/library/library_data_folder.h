// Where this machine keeps what it made of a library: the private data folder (local store,
// status file, lock) and the temporary folder, both named by workspace and location. Nothing here
// is synced; deleting the data folder makes this machine a new client of the library.
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

/// Store format version: part of the file names below and written as "databaseVersion".
inline constexpr int kSyncDatabaseVersion = 5;

/// "database-5.sqlite", the local store inside the private data folder.
QString libraryDatabaseFileName();
/// "status-5.json", the status file inside the private data folder.
QString libraryStatusFileName();

/// The folder name of a library on this machine: the workspace identifier, ".", and the SHA-256 of
/// the library URL's text in base 32 (52 characters).
QString locationHash(const QString& workspaceId, const QUrl& libraryUrl);

/// The private data folder ("data/<locationHash>" in the application's private folder); not
/// created. None when the workspace identifier is not an identifier (it comes from the package),
/// the folder would not lie below "data", or the application's private folder is not available.
std::optional<QString> libraryDataFolderUrl(const QString& workspaceId, const QUrl& libraryUrl);

/// The library's temporary folder ("tmp/<locationHash>"); not created. None as above.
std::optional<QString> libraryTmpFolderUrl(const QString& workspaceId, const QUrl& libraryUrl);

/// Deletes a private data folder's content for a rebuild, keeping the lock file of the process
/// that holds the library and the files moved aside (see moveForeignStoreAside). Refuses (false,
/// warning) any folder that does not lie below "data".
bool removeLibraryDataFolder(const QString& dataFolder);

/// Before a rebuild: a file at the local store's path that is not a store of this program (another
/// program's database, a damaged file, a store of a newer version) is renamed beside it with the
/// time, "database-5.aside-20260101T120000Z.sqlite" (its journals alike), and logged, so that the
/// rebuild never deletes it. A store of ours or an empty file stays for the rebuild to delete.
/// The batches still waiting in its outbox (a store of ours, or of a newer version) are first
/// written into the package at `packagePath` (see giveUpStoredOutbox), so that nobody loses them.
/// False (logged) when they could not be written or the file could not be moved: the rebuild must
/// not go on then, and the store stays as it is for the next opening.
bool moveForeignStoreAside(const QString& dataFolder, const QString& packagePath);

/// Writes the batches waiting in the outbox of the closed store file at `storePath` into the
/// package as the numbered transaction files of a new client identifier of their own, in their
/// order. True when none wait (or the file cannot be read at all) or all are on disk.
bool giveUpStoredOutbox(const QString& storePath, const QString& packagePath);
