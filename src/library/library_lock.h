// The lock that keeps a second process from opening a library this process has open: both would
// write the same local store, status file and client folders and corrupt them.
#pragma once

#include <QLockFile>
#include <QString>

#include <memory>
#include <optional>

/// Holds the lock file of one library's private data folder while the library is open. A lock
/// left behind by a process that has died is taken over; a live holder (any process, this one
/// included) makes `tryLock` fail. Main thread; release by destroying the object.
class LibraryLock {
public:
    /// Name of the lock file inside the private data folder; the rebuild keeps it.
    static QString lockFileName();

    /// Takes the lock of the private data folder, creating the folder when missing. On failure the
    /// result is none and `message` (if given) says, for the user, who holds the library.
    static std::unique_ptr<LibraryLock> tryLock(const QString& dataFolder, QString* message = nullptr);

    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;

    QString path() const { return m_file.fileName(); }

private:
    explicit LibraryLock(const QString& path);
    QLockFile m_file;
};
