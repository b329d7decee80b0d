// The lock that keeps a second process from opening a library this process has open: both would
// write the same local store, status file and client folders and corrupt them.
#pragma once

#include <QString>

#include <memory>

/// Holds the lock file of one library's private data folder while the library is open. The lock
/// is an advisory lock of the system (flock) on that file, so it ends with its holder, however the
/// holder ends: a file left behind, emptied or overwritten locks nobody out. The holder's process
/// and host are written into the file only to tell a refused opener who has the library. A live
/// holder (any process, this one included) makes `tryLock` fail. Main thread; release by
/// destroying the object, which removes the file.
class LibraryLock {
public:
    /// Name of the lock file inside the private data folder; the rebuild keeps it.
    static QString lockFileName();

    /// Takes the lock of the private data folder, creating the folder when missing. On failure the
    /// result is none and `message` (if given) says, for the user, who holds the library. A lock
    /// file that is a symbolic link is refused and left alone.
    static std::unique_ptr<LibraryLock> tryLock(const QString& dataFolder, QString* message = nullptr);

    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    QString path() const { return m_path; }

private:
    LibraryLock(const QString& path, int fd);
    QString m_path;
    int m_fd = -1;
};
