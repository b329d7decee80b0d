/*
 * Keeps the workspace ids as one string list in the application's settings, with a process-wide
 * mutex around each access.
 */
#include "library/demo_workspaces.h"

#include <QMutex>
#include <QSettings>
#include <QStringList>

namespace {

const QString kKey = QStringLiteral("DemoWorkspacesGenerated");

QMutex& lock()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

void rememberDemoWorkspace(const QString& workspaceId)
{
    // Reading, changing and writing the list must be one step, or two threads adding different ids
    // could each write back a list without the other's.
    QMutexLocker locker(&lock());
    QSettings settings;
    QStringList ids = settings.value(kKey).toStringList();
    if (!ids.contains(workspaceId))
        ids.append(workspaceId);
    settings.setValue(kKey, ids);
}

void forgetDemoWorkspace(const QString& workspaceId)
{
    QMutexLocker locker(&lock());
    QSettings settings;
    QStringList ids = settings.value(kKey).toStringList();
    ids.removeAll(workspaceId);
    // The last id takes the key with it, so no empty list stays behind.
    if (ids.isEmpty())
        settings.remove(kKey);
    else
        settings.setValue(kKey, ids);
}

bool isDemoWorkspaceGeneratedHere(const QString& workspaceId)
{
    QMutexLocker locker(&lock());
    return !workspaceId.isEmpty() && QSettings().value(kKey).toStringList().contains(workspaceId);
}
