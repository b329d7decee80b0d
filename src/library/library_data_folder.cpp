#include "library/library_data_folder.h"

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/library_lock.h"
#include "library/library_package.h"
#include "model/context_helpers.h"
#include "store/persistent_store.h"
#include "zimkit/file.h"

#include <QCryptographicHash>
#include <QDateTime>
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

const QString kAsideMarker = QStringLiteral(".aside-");

bool isAsideName(const QString& name) { return name.contains(kAsideMarker); }

// The journals SQLite keeps beside a database file; they belong to it and move with it.
const QString kJournalSuffixes[] = { QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal") };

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
        // The lock file stays: it is held by the process that is rebuilding this library. What was
        // moved aside stays too: it is not ours to delete.
        if (entry.fileName() == LibraryLock::lockFileName() || isAsideName(entry.fileName()))
            continue;
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        removedAll = removedAll && removed;
    }
    return removedAll;
}

bool moveForeignStoreAside(const QString& dataFolder)
{
    const QFileInfo store(QDir(dataFolder).filePath(libraryDatabaseFileName()));
    if (!store.exists() && !store.isSymLink())
        return true;
    // Our own store goes, unless it still holds changes of this machine that were never written
    // into the package: those are kept aside with anything that is not ours.
    if (store.isFile() && !store.isSymLink()
        && (store.size() == 0
            || (PersistentStore::isStoreFile(store.filePath(), *QuorvelManagedObjectModel::shared().model())
                && PersistentStore::storedOutboxCount(store.filePath()) == 0)))
        return true;
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const auto asidePath = [&](int n) {
        return QDir(dataFolder)
            .filePath(store.completeBaseName() + kAsideMarker + stamp
                + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QLatin1Char('.') + store.suffix());
    };
    int n = 1;
    const auto taken = [](const QString& path) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return true;
        for (const QString& suffix : kJournalSuffixes)
            if (QFileInfo::exists(path + suffix))
                return true;
        return false;
    };
    while (taken(asidePath(n)))
        ++n;
    const QString target = asidePath(n);
    if (!QFile::rename(store.filePath(), target)) {
        log().warn(
            QStringLiteral("#sync Cannot move a file that is not this library's store aside: ") + store.filePath());
        return false;
    }
    for (const QString& suffix : kJournalSuffixes) {
        const QString journal = store.filePath() + suffix;
        if (QFileInfo::exists(journal) && !QFile::rename(journal, target + suffix)) {
            log().warn(QStringLiteral("#sync Cannot move the journal of a file moved aside: ") + journal);
            return false;
        }
    }
    log().warn(QStringLiteral("#sync The file at the store's place was moved aside (not this library's store, or a "
                              "store holding changes not yet written): ")
        + store.filePath() + QStringLiteral(" -> ") + target);
    return true;
}
