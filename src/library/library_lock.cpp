/*
 * Takes an exclusive advisory lock on a file in a data folder, names the holder when refused, and
 * removes the file on release. An attempt opens the file, checks its kind, locks the descriptor
 * and then compares it with what the path names now, because a release unlinks the file. The open
 * descriptor carries the lock, so the returned object keeps it until its destructor closes it.
 */
#include "library/library_lock.h"

#include "foundation/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Enough for "pid\nprogram\nhost\n"; a longer file is no holder text of ours.
constexpr size_t kHolderTextLimit = 1024;
// Compared with the decoded text's size, so it counts UTF-16 units, not bytes: 255 passes, 256
// does not.
constexpr int kHostNameLimit = 255;

struct Holder {
    qint64 pid = 0;
    QString host;
};

QByteArray holderText()
{
    return QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n';
}

/// Who the lock file says holds it: "pid\nprogram\nhost\n". Anything else says nothing, and the
/// text never decides whether the library is held.
std::optional<Holder> holderOf(int fd)
{
    char buffer[kHolderTextLimit];
    const ssize_t size = ::pread(fd, buffer, sizeof buffer, 0);
    // A read that fills the buffer may be cut off, so at most 1023 bytes are accepted. An empty
    // file gives no holder.
    if (size <= 0 || size_t(size) == sizeof buffer)
        return std::nullopt;
    const QList<QByteArray> lines = QByteArray(buffer, qsizetype(size)).split('\n');
    // "12\napp\nhost\n" splits into four parts, the last one empty; three are the least that
    // include a host.
    if (lines.size() < 3)
        return std::nullopt;
    bool ok = false;
    Holder holder { lines[0].toLongLong(&ok), QString::fromUtf8(lines[2]) };
    if (!ok || holder.pid <= 0 || holder.host.isEmpty() || holder.host.size() > kHostNameLimit)
        return std::nullopt;
    // The host is shown in a log line and a user message, so one unprintable character, such as a
    // tab, discards the whole holder.
    for (const QChar c : std::as_const(holder.host))
        if (!c.isPrint())
            return std::nullopt;
    return holder;
}

// An inode number is unique only within its device, so both must match.
bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The reason goes only into the log, while the user's message has just the path. A caller with an
// open descriptor closes it first.
std::unique_ptr<LibraryLock> refuse(const QString& path, const QString& reason, QString* message)
{
    log().warn(QStringLiteral("#lib Cannot lock the library: ") + reason + QStringLiteral(" at ") + path);
    if (message)
        *message = QStringLiteral("The library cannot be locked for this process (%1).").arg(path);
    return nullptr;
}

} // namespace

QString LibraryLock::lockFileName() { return QStringLiteral("library.lock"); }

LibraryLock::LibraryLock(const QString& path, int fd)
    : m_path(path)
    , m_fd(fd)
{
}

LibraryLock::~LibraryLock()
{
    // Removed while still held, and only when it is still our file: an opener that opened it just
    // before sees afterwards that the path names another file (or none) and tries again.
    const QByteArray native = QFile::encodeName(m_path);
    struct stat held { };
    struct stat current { };
    // The unlink comes before the close, which ends the lock: the other way round, a new holder
    // could lose its file's name.
    if (::fstat(m_fd, &held) == 0 && ::lstat(native.constData(), &current) == 0 && sameFile(held, current))
        ::unlink(native.constData());
    ::close(m_fd);
}

std::unique_ptr<LibraryLock> LibraryLock::tryLock(const QString& dataFolder, QString* message)
{
    if (!QDir().mkpath(dataFolder)) {
        log().warn(QStringLiteral("#lib Cannot create the private data folder ") + dataFolder);
        if (message)
            *message = QStringLiteral("The library's private data folder cannot be created: %1").arg(dataFolder);
        return nullptr;
    }
    const QString path = QDir(dataFolder).filePath(lockFileName());
    const QByteArray native = QFile::encodeName(path);
    // A few rounds: each one lost only to a holder that released and removed the file meanwhile.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Never through a planted link, and never blocked by something that is no plain file.
        const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0)
            return refuse(path, QString::fromLocal8Bit(std::strerror(errno)), message);
        struct stat opened { };
        // Asked of the descriptor, not the path, so the file checked is the one locked below.
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return refuse(path, QStringLiteral("not a plain file"), message);
        }
        // The lock belongs to this open of the file, so a second open in the same process is
        // refused too.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved at once, as close may change errno.
            const int code = errno;
            if (code != EWOULDBLOCK) {
                ::close(fd);
                return refuse(path, QString::fromLocal8Bit(std::strerror(code)), message);
            }
            // The holder may not have written its text yet; the general message covers that.
            const std::optional<Holder> holder = holderOf(fd);
            ::close(fd);
            if (holder) {
                log().warn(
                    QStringLiteral("#lib Library is locked by process %1 on %2").arg(holder->pid).arg(holder->host));
            } else {
                log().warn(QStringLiteral("#lib Library is locked by another process"));
            }
            if (message) {
                *message = holder
                    ? QStringLiteral("This library is already open in another running Quorvel Space (process %1 "
                                     "on %2). Close it there, then open it again.")
                          .arg(holder->pid)
                          .arg(holder->host)
                    : QStringLiteral(
                        "This library is already open in another running Quorvel Space. Close it there, then open "
                        "it again.");
            }
            return nullptr;
        }
        struct stat current { };
        // Example: A holds inode 7 and we open it; A unlinks it and closes. Our lock on 7 now
        // succeeds, but a third opener would create inode 8 and lock that as well. So a lock on a
        // file the path no longer names is given up.
        if (::lstat(native.constData(), &current) != 0 || !sameFile(opened, current)) {
            ::close(fd);
            continue;
        }
        const QByteArray text = holderText();
        // Emptied first, so that a longer old text leaves no tail. A failed write is only logged,
        // because the lock is already held.
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), size_t(text.size()), 0) != text.size())
            log().warn(QStringLiteral("#lib Cannot write the holder into the lock file ") + path);
        return std::unique_ptr<LibraryLock>(new LibraryLock(path, fd));
    }
    return refuse(path, QStringLiteral("the lock file keeps changing"), message);
}
