// The library's entry points that start sync rounds, and the full rebuild of its local data.
#include "foundation/log.h"
#include "library/library_controller.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "store/persistent_store.h"
#include "zimkit/defaults.h"
#include "zimkit/file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <QPointer>
#include <QTimer>

namespace {

QString syncPrefix(const ZRQuorvelLibrary& library)
{
    return QStringLiteral("#lib #sync %1.").arg(library.libInstanceCount()) + library.uid();
}

constexpr int kReopenDelayMs = 200;

} // namespace

void ZRQuorvelLibrary::triggerSyncWindowActive()
{
    log().info(syncPrefix(*this) + QStringLiteral(" sync trigger window active"));
    ++windowActiveCount;
    if (windowActiveCount >= 2 && !zrDefaultsBool(QStringLiteral("SyncIgnoreWindowActive")) && m_sync)
        m_sync->triggerSyncForce();
}

void ZRQuorvelLibrary::triggerSyncTimer()
{
    if (zrDefaultsBool(QStringLiteral("SyncIgnoreTimeInterval")))
        return;
    log().info(syncPrefix(*this) + QStringLiteral(" sync trigger timer"));
    if (m_sync)
        m_sync->triggerSyncForce();
}

void ZRQuorvelLibrary::doSync()
{
    log().info(syncPrefix(*this) + QStringLiteral(" sync trigger manually"));
    if (m_sync)
        m_sync->triggerSyncForce();
}

void ZRQuorvelLibrary::doSyncFull()
{
    const QString path = m_fileUrl;
    if (path.isEmpty())
        return;
    // Closing goes through the application so the window and the controller let go too; the
    // library object may be gone when the timer fires, so only the path is kept.
    const QPointer<ZRLibraryController> controller = m_controller;
    if (controller)
        controller->closeDocument(this);
    else
        close();
    QTimer::singleShot(kReopenDelayMs, QCoreApplication::instance(),
        [controller, path] { openQuorvelLibrary(controller, path, true); });
}

void ZRQuorvelLibrary::openQuorvelLibrary(ZRLibraryController* controller, const QString& packagePath, bool force)
{
    if (force) {
        const std::optional<SyncInfoFile> info = readInfoFile(packagePath);
        if (info) {
            const std::optional<QString> folder
                = libraryDataFolderUrl(info->workspaceId, libraryUrlForPath(packagePath));
            // Changes of this machine that could not be written into the package yet live only in
            // the local store: rebuilding now would lose them.
            const qint64 waiting
                = folder ? PersistentStore::storedOutboxCount(QDir(*folder).filePath(libraryDatabaseFileName())) : 0;
            if (waiting != 0)
                log().error(QStringLiteral("#sync Full sync not done: %1 batches of this machine's changes are "
                                           "still waiting to be written into the library")
                                .arg(waiting < 0 ? QStringLiteral("unknown") : QString::number(waiting)));
            else if (!folder || !QFileInfo::exists(*folder) || !zrRemoveFolder(*folder))
                log().error(QStringLiteral("Error removing database: ")
                    + (folder ? QStringLiteral("cannot remove ") + *folder : QStringLiteral("no data folder")));
        } else {
            log().error(QStringLiteral("Could not read info file from ") + libraryUrlForPath(packagePath).toString());
        }
    }
    if (controller)
        controller->openURLs({ QUrl::fromLocalFile(packagePath) });
}
