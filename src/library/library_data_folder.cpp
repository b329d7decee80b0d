#include "library/library_data_folder.h"

#include "foundation/identifiers.h"
#include "foundation/zim_log.h"
#include "library/library_lock.h"
#include "library/library_package.h"
#include "zimkit/zim_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace {

/// The application's private folder, or empty when it is not an existing absolute folder.
QString privateFolder()
{
    const QString folder = zrPrivateApplicationSupportFolder();
    const QFileInfo info(folder);
    return info.isAbsolute() && info.isDir() ? folder : QString();
}

std::optional<QString> folderBelow(const QString& area, const QString& workspaceId, const QUrl& libraryUrl)
{
    if (!isIdentifierText(workspaceId))
        return std::nullopt;
    const QString root = privateFolder();
    if (root.isEmpty())
        return std::nullopt;
    const QString base = QDir(root).filePath(area);
    const QString folder = QDir::cleanPath(QDir(base).filePath(locationHash(workspaceId, libraryUrl)));
    if (!pathLiesUnder(folder, base) || folder == QDir::cleanPath(base))
        return std::nullopt;
    return folder;
}

} // namespace

QString libraryDatabaseFileName() { return QStringLiteral("database-%1.sqlite").arg(kSyncDatabaseVersion); }

QString libraryStatusFileName() { return QStringLiteral("status-%1.json").arg(kSyncDatabaseVersion); }

QString locationHash(const QString& workspaceId, const QUrl& libraryUrl)
{
    const QByteArray digest
        = QCryptographicHash::hash(libraryUrl.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256);
    return workspaceId + QLatin1Char('.') + qvBase32Encode(digest);
}

std::optional<QString> libraryDataFolderUrl(const QString& workspaceId, const QUrl& libraryUrl)
{
    return folderBelow(QStringLiteral("data"), workspaceId, libraryUrl);
}

std::optional<QString> libraryTmpFolderUrl(const QString& workspaceId, const QUrl& libraryUrl)
{
    return folderBelow(QStringLiteral("tmp"), workspaceId, libraryUrl);
}

bool removeLibraryDataFolder(const QString& dataFolder)
{
    const QString root = privateFolder();
    const QString base = QDir(root).filePath(QStringLiteral("data"));
    const QString folder = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    if (root.isEmpty() || !pathLiesUnder(folder, base) || folder == QDir::cleanPath(base)) {
        log().warn(QStringLiteral("#sync Refusing to delete a folder outside the private data: ") + dataFolder);
        return false;
    }
    QDir dir(folder);
    if (!dir.exists())
        return true;
    bool removedAll = true;
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The lock file stays: it is held by the process that is rebuilding this library.
        if (entry.fileName() == LibraryLock::lockFileName())
            continue;
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        removedAll = removedAll && removed;
    }
    return removedAll;
}
