#include "library/sync_engine_setup.h"

#include "foundation/no_replace_write.h"

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/nested_index_scan.h"
#include "library/quorvel_library.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString syncStatusDescription(const SyncStatus& status)
{
    QStringList remote;
    for (auto it = status.remoteClientIndex.cbegin(); it != status.remoteClientIndex.cend(); ++it)
        remote.append(QStringLiteral("%1: %2").arg(it.key()).arg(it.value()));
    return QStringLiteral("SyncStatus(localClientId: %1, localIndex: %2, localAssetIndex: %3, remoteClientIndex: [%4], "
                          "databaseVersion: %5, lastSync: %6, libraryUrl: %7)")
        .arg(status.localClientId)
        .arg(status.localIndex)
        .arg(status.localAssetIndex)
        .arg(remote.join(QStringLiteral(", ")))
        .arg(status.databaseVersion)
        .arg(status.lastSync)
        .arg(status.libraryUrl);
}

SyncDataObserverCRDT::SyncDataObserverCRDT(ZRQuorvelLibrary* library, bool forceRebuild)
    : mapFieldRead(syncEngineFieldReadPairs())
    , mapFieldWrite(syncEngineFieldWritePairs())
    , m_library(library)
{
    syncQueue.setMaxThreadCount(1);
    coordinatorQueue.setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
    freshBuild = forceRebuild;

    m_packagePath = library ? library->fileUrl() : QString();
    if (m_packagePath.isEmpty()) {
        // A library being read always has its package; anything else is a programming error.
        ZIM_ASSERT(!m_packagePath.isEmpty());
        log().error(QStringLiteral("Library URL is nil"));
        return;
    }
    m_libraryUrl = libraryUrlForPath(m_packagePath);
    log().info(QStringLiteral("#sync init ") + m_libraryUrl.toString());

    // The opening has read and checked the description; read it here only for other callers.
    std::optional<SyncInfoFile> info = library->infoFile();
    if (!info)
        info = readInfoFile(m_packagePath);
    const bool infoMissing = !info.has_value();
    if (info) {
        m_workspaceId = info->workspaceId;
        m_extForStorage = info->apiVersion >= 3 ? QStringLiteral(".dat") : QString();
    } else {
        m_workspaceId = qvUUID();
        m_extForStorage = QStringLiteral(".dat");
    }

    const std::optional<SyncStatusSetUp> setUp = loadOrCreateSyncStatus(m_workspaceId, m_libraryUrl, forceRebuild);
    if (!setUp)
        return;
    m_dataFolderUrl = setUp->dataFolder;
    m_statusFileUrl = setUp->statusFileUrl;
    m_status = setUp->status;
    m_localClientId = m_status.localClientId;
    freshBuild = forceRebuild || setUp->freshBuild;

    if (infoMissing) {
        const QString infoPath = *infoFileUrl(m_packagePath);
        // An unreadable description stays as it is: it may be a newer format or a half-synced copy.
        if (QFileInfo::exists(infoPath))
            log().warn(QStringLiteral("#sync info.json cannot be read and is left as it is"));
        else
            writeNewInfoFile(infoPath, m_workspaceId, m_localClientId);
    }

    const QDir package(m_packagePath);
    m_transactionsFolderUrl = package.filePath(LibraryPackage::transactionsFolderName.toString());
    m_filesFolderUrl = package.filePath(LibraryPackage::assetsFolderName.toString());
    m_localChangesFolderUrl = QDir(m_transactionsFolderUrl).filePath(m_localClientId);
    m_localFilesFolderUrl = QDir(m_filesFolderUrl).filePath(m_localClientId);
    removeOwnLeftovers();
    raiseCountersToDisk();
    m_ready = true;

    log().info(QStringLiteral("#sync init ready url=") + m_libraryUrl.toString() + QStringLiteral(", firstRun=")
        + (forceRebuild ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", workspaceId=")
        + m_workspaceId + QStringLiteral(", localStorageUrl=") + QUrl::fromLocalFile(m_dataFolderUrl).toString()
        + QStringLiteral(", status=") + syncStatusDescription(m_status));
}

SyncDataObserverCRDT::~SyncDataObserverCRDT() { waitForQueuedWrites(); }

void SyncDataObserverCRDT::removeOwnLeftovers()
{
    // Only this machine writes below its own folders, so a temporary file there is a write that a
    // crash interrupted; other machines would otherwise receive it through the file-syncing tool.
    int removed = 0;
    for (const QString& folder : { m_localChangesFolderUrl, m_localFilesFolderUrl }) {
        const QFileInfo info(folder);
        if (info.isSymLink()) {
            log().error(QStringLiteral("#sync ") + folder
                + QStringLiteral(" is a symbolic link; nothing is written through it"));
            continue;
        }
        if (info.isDir())
            removed += removeContainedWriteLeftovers(folder);
    }
    if (removed > 0)
        log().warn(QStringLiteral("#sync Removed %1 temporary files of interrupted writes").arg(removed));
}

void SyncDataObserverCRDT::raiseCountersToDisk()
{
    // A status write that never landed (a crash, a full disk) must not make this machine reuse an
    // asset index: other machines may already hold the file written under it. Transaction files are
    // not skipped here: readers stop at the first missing index, so a file far ahead must not move
    // every later write out of their reach; the writer probes each index it writes (a file there is
    // either this machine's own, matched by its bytes, or one to apply).
    const std::optional<qint64> asset = highestNestedIndexOnDisk(m_localFilesFolderUrl, m_extForStorage);
    if (asset && *asset > m_status.localAssetIndex) {
        m_status.localAssetIndex = *asset;
        log().warn(QStringLiteral("#sync Own asset counter raised to the files on disk: localAssetIndex=%1")
                       .arg(m_status.localAssetIndex));
        writeSyncStatus(m_statusFileUrl, m_status);
    }
}

QString SyncDataObserverCRDT::databaseFileUrl() const
{
    return m_dataFolderUrl.isEmpty() ? QString() : QDir(m_dataFolderUrl).filePath(libraryDatabaseFileName());
}

SyncStatus SyncDataObserverCRDT::status() const
{
    std::lock_guard guard(m_lock);
    return m_status;
}

void SyncDataObserverCRDT::changeStatus(const std::function<void(SyncStatus&)>& change)
{
    std::lock_guard guard(m_lock);
    change(m_status);
    // One write waits at a time and takes the record as it is when it runs: a burst of changes (an
    // index per asset and per transaction of an import) becomes one write, not one each. Each write
    // replaces the file, and every replaced file is an inode the file system avoids for a while.
    if (m_statusWriteQueued)
        return;
    m_statusWriteQueued = true;
    queue.async([this] {
        SyncStatus copy;
        {
            std::lock_guard guard(m_lock);
            m_statusWriteQueued = false;
            copy = m_status;
        }
        writeSyncStatus(m_statusFileUrl, copy);
    });
}

qint64 SyncDataObserverCRDT::nextLocalAssetIndex()
{
    qint64 index = 0;
    changeStatus([&index](SyncStatus& status) { index = ++status.localAssetIndex; });
    return index;
}

void SyncDataObserverCRDT::qvWriteData(const QByteArray& data, const QString& path)
{
    coordinatorQueue.start([data, path, root = m_packagePath] {
        QString error;
        if (!writeAssetFileNoReplace(data, path, &error, root))
            log().error(QStringLiteral("#sync Error writing asset file ") + QFileInfo(path).fileName()
                + QStringLiteral(": ") + error);
    });
}

void SyncDataObserverCRDT::qvWriteDataAndWait(
    const QByteArray& data, const QString& path, std::function<void(bool)> done)
{
    coordinatorQueue.start([data, path, root = m_packagePath, done = std::move(done)] {
        QString error;
        const bool written = writeAssetFileNoReplace(data, path, &error, root);
        if (!written)
            log().error(QStringLiteral("#sync Error writing asset file ") + QFileInfo(path).fileName()
                + QStringLiteral(": ") + error);
        if (done)
            done(written);
    });
}

QString SyncDataObserverCRDT::writeProblem() const
{
    std::lock_guard guard(m_lock);
    return m_writeProblem;
}

void SyncDataObserverCRDT::setWriteProblem(const QString& reason)
{
    {
        std::lock_guard guard(m_lock);
        if (m_writeProblem == reason)
            return;
        m_writeProblem = reason;
    }
    if (reason.isEmpty())
        log().info(QStringLiteral("#sync Writing into the package works again"));
    else
        log().error(QStringLiteral("#sync Changes cannot be written into the package: ") + reason);
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QString current = writeProblem();
            Q_EMIT writeProblemChanged(current);
        },
        Qt::QueuedConnection);
}

QString SyncDataObserverCRDT::readProblem() const
{
    std::lock_guard guard(m_lock);
    return m_readProblem;
}

void SyncDataObserverCRDT::setReadProblemText(const QString& reason)
{
    {
        std::lock_guard guard(m_lock);
        if (m_readProblem == reason)
            return;
        m_readProblem = reason;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QString current = readProblem();
            Q_EMIT readProblemChanged(current);
        },
        Qt::QueuedConnection);
}

void SyncDataObserverCRDT::waitForQueuedWrites()
{
    coordinatorQueue.waitForDone();
    syncQueue.waitForDone();
    queue.sync([] {});
}
