#include "library/library_data_folder.h"

#include "foundation/identifiers.h"
#include "foundation/index_path.h"
#include "foundation/log.h"
#include "foundation/no_replace_write.h"
#include "library/library_lock.h"
#include "library/library_package.h"
#include "library/sync_info_file.h"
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

bool giveUpStoredOutbox(const QString& storePath, const QString& packagePath)
{
    const std::optional<std::vector<QByteArray>> batches = PersistentStore::storedOutboxBatches(storePath);
    // A file that cannot be read has nothing to give (another program's database, a damaged file).
    if (!batches || batches->empty())
        return true;
    if (packagePath.isEmpty())
        return false;
    const std::optional<SyncInfoFile> info = readInfoFile(packagePath);
    const QString extension = info && info->apiVersion >= 3 ? QStringLiteral(".dat") : QString();
    // A client of their own: this machine's next indexes may be taken, and its identity may be
    // the very thing that was lost. Every machine, this one's rebuild too, reads them as any other.
    const QString client = qvUUID();
    const QString folder
        = QDir(packagePath).filePath(LibraryPackage::transactionsFolderName.toString() + u'/' + client);
    for (size_t i = 0; i < batches->size(); ++i) {
        const std::optional<QString> path = qvNestedDirectoryURL(quint64(i), folder, extension, true);
        QString error;
        if (!path
            || writeFileInside(packagePath, *path, (*batches)[i], false, &error) != ContainedWriteResult::written) {
            log().error(
                QStringLiteral("#sync The changes waiting in the local store cannot be written into the library (")
                + error + QStringLiteral("); the store stays as it is for the next opening"));
            return false;
        }
    }
    log().warn(QStringLiteral("#sync %1 batches of changes waiting in the local store were written into the library "
                              "as client %2 before the store is set aside")
                   .arg(batches->size())
                   .arg(client));
    return true;
}

bool moveForeignStoreAside(const QString& dataFolder, const QString& packagePath)
{
    const QFileInfo store(QDir(dataFolder).filePath(libraryDatabaseFileName()));
    if (!store.exists() && !store.isSymLink())
        return true;
    // What waits in the store for the package goes there first: set aside, nobody would send it.
    if (store.isFile() && !store.isSymLink() && !giveUpStoredOutbox(store.filePath(), packagePath))
        return false;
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
