/*
 * Does the disk work of sync in free functions, and wraps them in SyncFileAccess, which adds a
 * thread pool, a containing folder, an injectable fault and a count of reads. Its writes, queued
 * or direct, all end in createFile, which asks the fault first and then calls syncWriteFile in
 * createOnly mode. Fault and folder are shared between threads under one mutex and copied out
 * before the disk is touched. Reads consult neither of them and touch only the atomic counter.
 */
#include "sync/file_access.h"

#include "foundation/log.h"
#include "foundation/no_replace_write.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

SyncWriteResult syncWriteFile(
    const QByteArray& data, const QString& path, SyncWriteMode mode, QString* error, const QString& root)
{
    switch (writeFileInside(root, path, data, mode == SyncWriteMode::replace, error)) {
    case ContainedWriteResult::written:
        return SyncWriteResult::written;
    case ContainedWriteResult::exists:
        return SyncWriteResult::exists;
    case ContainedWriteResult::failed:
        // Leaves the switch instead of returning, so the function still has an answer for a value
        // outside the enumerators: failed.
        break;
    }
    return SyncWriteResult::failed;
}

std::optional<QByteArray> syncReadFile(const QString& path)
{
    QFile file(path);
    // The kind is tested before the open because opening a pipe for reading would block until a
    // writer turned up.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    // readAll hands back whatever it got and reports trouble only through error(); without this
    // test a partial content would pass for the whole file.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

namespace {

SyncFileStamp stampOf(const struct stat& info)
{
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The seconds are
    // widened before the multiplication so that the product is computed in 64 bits.
    return SyncFileStamp { qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec, quint64(info.st_ino), quint64(info.st_dev) };
}

} // namespace

std::optional<SyncFileStamp> syncFileStamp(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return stampOf(info);
}

SyncBoundedRead syncReadFileAtMost(const QString& path, qint64 maxBytes)
{
    SyncBoundedRead result;
    // Not blocking: a pipe planted under a file's name must not hold the round.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return result;
    QFile file;
    // Once this open succeeds the QFile owns the descriptor and closes it on every later return;
    // only when it fails must it be closed by hand.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return result;
    }
    struct stat info { };
    // Asks the open descriptor, not the path, so that kind, stamp and bytes belong to one file
    // even if the path is replaced meanwhile.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return result;
    result.stamp = stampOf(info);
    if (info.st_size > maxBytes) {
        result.outcome = SyncBoundedRead::Outcome::tooLarge;
        return result;
    }
    // One byte more than the limit shows a file that grew since it was measured.
    QByteArray data = file.read(std::min<qint64>(info.st_size, maxBytes) + 1);
    // A failed read keeps the outcome `missing`, although the stamp is already filled in.
    if (file.error() != QFileDevice::NoError)
        return result;
    // With maxBytes 100 and a measured size of 100, up to 101 bytes are requested; receiving 101
    // proves that the file outgrew the limit.
    if (data.size() > maxBytes) {
        result.outcome = SyncBoundedRead::Outcome::tooLarge;
        result.stamp.size = data.size();
        return result;
    }
    result.outcome = SyncBoundedRead::Outcome::read;
    result.data = std::move(data);
    return result;
}

SyncFileAccess::SyncFileAccess()
    : m_coordinatorQueue(std::make_unique<QThreadPool>())
{
}

// Queued writes use the mutex, fault and folder, which are destroyed before the pool because they
// are declared after it. So the wait has to happen here, while they still exist.
SyncFileAccess::~SyncFileAccess() { m_coordinatorQueue->waitForDone(); }

void SyncFileAccess::setWriteFilter(std::function<bool(const QString& path)> filter)
{
    // An empty filter clears the fault; wrapped in the lambda below it would throw when called.
    if (!filter) {
        setWriteFault({});
        return;
    }
    setWriteFault([filter = std::move(filter)](const QString& path) { return filter(path) ? 0 : EACCES; });
}

void SyncFileAccess::setWriteFault(std::function<int(const QString& path)> fault)
{
    QMutexLocker locker(&m_filterMutex);
    m_filter = std::move(fault);
}

void SyncFileAccess::setContainingFolder(const QString& folder)
{
    QMutexLocker locker(&m_filterMutex);
    m_root = folder;
}

SyncWriteResult SyncFileAccess::createFile(const QByteArray& data, const QString& path, QString* reason)
{
    std::function<int(const QString&)> fault;
    QString root;
    {
        // Copies are taken so that the lock is not held during the fault call or the write: pool
        // threads can write side by side, and a fault may install another one without deadlock.
        QMutexLocker locker(&m_filterMutex);
        fault = m_filter;
        root = m_root;
    }
    QString error;
    SyncWriteResult result = SyncWriteResult::failed;
    if (const int code = fault ? fault(path) : 0)
        error = QString::fromLocal8Bit(std::strerror(code));
    else
        result = syncWriteFile(data, path, SyncWriteMode::createOnly, &error, root);
    if (result == SyncWriteResult::failed)
        log().warn(QStringLiteral("🪵 #co Error writing file ") + path + QStringLiteral("\nError: ") + error);
    if (reason)
        *reason = error;
    return result;
}

bool SyncFileAccess::write(const QByteArray& data, const QString& path)
{
    QString error;
    const SyncWriteResult result = createFile(data, path, &error);
    // createFile logs `failed` itself but stays silent on `exists`, so that case is logged here.
    if (result == SyncWriteResult::exists)
        log().warn(QStringLiteral("🪵 #co Error writing file ") + path + QStringLiteral("\nError: ") + error);
    return result == SyncWriteResult::written;
}

void SyncFileAccess::qvWriteData(const QByteArray& data, const QString& path)
{
    m_coordinatorQueue->start([this, data, path] { write(data, path); });
}

void SyncFileAccess::qvWriteDataAndWait(const QByteArray& data, const QString& path, std::function<void(bool)> done)
{
    m_coordinatorQueue->start([this, data, path, done = std::move(done)] {
        const bool written = write(data, path);
        if (done)
            done(written);
    });
}

bool SyncFileAccess::qvWriteDataAndWait(const QByteArray& data, const QString& path) { return write(data, path); }

std::optional<QByteArray> SyncFileAccess::qvReadData(const QString& path) const
{
    auto data = syncReadFile(path);
    if (data)
        ++m_readCount;
    return data;
}

SyncBoundedRead SyncFileAccess::qvReadData(const QString& path, qint64 maxBytes) const
{
    SyncBoundedRead read = syncReadFileAtMost(path, maxBytes);
    if (read.outcome == SyncBoundedRead::Outcome::read)
        ++m_readCount;
    return read;
}

// Waits for the `done` callbacks too, as they run inside the pool's tasks; called from such a
// callback it would wait for itself.
void SyncFileAccess::waitForWrites() { m_coordinatorQueue->waitForDone(); }
