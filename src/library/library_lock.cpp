#include "library/library_lock.h"

#include "foundation/zim_log.h"

#include <QDir>

QString LibraryLock::lockFileName() { return QStringLiteral("library.lock"); }

LibraryLock::LibraryLock(const QString& path)
    : m_file(path)
{
    // Only a dead holder makes the lock stale: an open library may stay open for days.
    m_file.setStaleLockTime(0);
}

LibraryLock::~LibraryLock() { m_file.unlock(); }

std::unique_ptr<LibraryLock> LibraryLock::tryLock(const QString& dataFolder, QString* message)
{
    if (!QDir().mkpath(dataFolder)) {
        log().warn(QStringLiteral("#lib Cannot create the private data folder ") + dataFolder);
        if (message)
            *message = QStringLiteral("The library's private data folder cannot be created: %1").arg(dataFolder);
        return nullptr;
    }
    std::unique_ptr<LibraryLock> lock(new LibraryLock(QDir(dataFolder).filePath(lockFileName())));
    if (lock->m_file.tryLock(0))
        return lock;

    const QLockFile::LockError error = lock->m_file.error();
    qint64 pid = 0;
    QString hostname;
    QString application;
    if (error == QLockFile::LockFailedError && lock->m_file.getLockInfo(&pid, &hostname, &application)) {
        log().warn(QStringLiteral("#lib Library is locked by process %1 on %2").arg(pid).arg(hostname));
        if (message) {
            *message = QStringLiteral("This library is already open in another running Quorvel Space (process %1 "
                                      "on %2). Close it there, then open it again.")
                           .arg(pid)
                           .arg(hostname);
        }
    } else {
        log().warn(QStringLiteral("#lib Cannot lock the library: lock error %1 at ").arg(int(error)) + lock->path());
        if (message)
            *message = QStringLiteral("The library cannot be locked for this process (%1).").arg(lock->path());
    }
    return nullptr;
}
