/*
 * Clears away a source file after its import: first to the Trash, then to a folder beside it, and
 * otherwise it stays in place. The delayed form only arranges the time and thread, then runs the
 * same move and drops its answer.
 */
#include "import/import_trash.h"

#include "foundation/log.h"
#include "zimkit/file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

QString importTrashFallbackFolderName() { return QStringLiteral(".QuorvelTrash"); }

// The empty text for the Trash is still a set optional, so callers must test for a value, not for
// emptiness.
std::optional<QString> moveImportedFileToTrash(const QString& path)
{
    if (zrMoveToTrash(path))
        return QString();
    // The path is the user's own file name; the log names the item by its folder-free form only.
    const QString name = QFileInfo(path).fileName();
    log().warn(
        QStringLiteral("Item at URL %1 has not been moved to trash, due to error: the Trash refused it").arg(name));
    // Stops before the fallback folder is made when there is no file to put into it.
    if (!zrIsFile(path))
        return std::nullopt;
    log().info(QStringLiteral("Trying to move to trash folder"));
    const QString folder = QDir(QFileInfo(path).absolutePath()).filePath(importTrashFallbackFolderName());
    if (!zrMakeDirs(folder)) {
        log().warn(QStringLiteral("Was not able to create folder %1").arg(importTrashFallbackFolderName()));
        return std::nullopt;
    }
    log().info(QStringLiteral("Moving to %1").arg(importTrashFallbackFolderName()));
    const QString target = zrUnusedFileName(QDir(folder).filePath(name));
    if (!zrMove(path, target)) {
        log().warn(QStringLiteral("Not able to trash file at URL: %1").arg(name));
        return std::nullopt;
    }
    return target;
}

void scheduleMoveImportedFileToTrash(const QString& path, double delaySeconds)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        log().warn(QStringLiteral("Not able to trash file at URL: %1").arg(QFileInfo(path).fileName()));
        return;
    }
    // The timer is started inside a queued call because it needs a thread with an event loop,
    // which a calling worker may lack. The delay counts from when that call runs; 2.0 becomes 2000
    // ms.
    QMetaObject::invokeMethod(
        app,
        [path, delaySeconds] {
            QTimer::singleShot(
                int(delaySeconds * 1000), QCoreApplication::instance(), [path] { moveImportedFileToTrash(path); });
        },
        Qt::QueuedConnection);
}
