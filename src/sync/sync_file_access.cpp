#include "sync/sync_file_access.h"

#include "foundation/no_replace_write.h"
#include "foundation/zim_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace

SyncWriteResult syncWriteFile(const QByteArray& data, const QString& path, SyncWriteMode mode, QString* error)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return SyncWriteResult::failed;
    };
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return fail(QStringLiteral("cannot create the folder ") + folder);
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    if (mode == SyncWriteMode::createOnly) {
        struct stat existing;
        if (::lstat(target.constData(), &existing) == 0) {
            if (error)
                *error = QStringLiteral("file exists");
            return SyncWriteResult::exists;
        }
    }

    // The temporary name starts with a dot and ends in ".tmp", which file-syncing tools skip.
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.") + info.fileName()) + ".XXXXXX.tmp";
    const int fd = ::mkostemps(temporary.data(), 4, O_CLOEXEC);
    if (fd < 0)
        return fail(errnoText(errno));
    ::fchmod(fd, 0644);
    int code = 0;
    const bool ok = writeAllAndSync(fd, data, &code);
    ::close(fd);
    if (!ok) {
        ::unlink(temporary.constData());
        return fail(errnoText(code));
    }
    SyncWriteResult result = SyncWriteResult::written;
    if (mode == SyncWriteMode::replace) {
        if (::rename(temporary.constData(), target.constData()) != 0) {
            code = errno;
            result = SyncWriteResult::failed;
        }
    } else {
        switch (moveFileNoReplace(temporary, target, data, &code)) {
        case NoReplaceMoveResult::moved:
            break;
        case NoReplaceMoveResult::exists:
            result = SyncWriteResult::exists;
            break;
        case NoReplaceMoveResult::failed:
            result = SyncWriteResult::failed;
            break;
        }
    }
    if (result != SyncWriteResult::written) {
        ::unlink(temporary.constData());
        if (error)
            *error = result == SyncWriteResult::exists ? QStringLiteral("file exists") : errnoText(code);
        return result;
    }
    // The new directory entry survives a crash only once the folder is flushed too.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return SyncWriteResult::written;
}

std::optional<QByteArray> syncReadFile(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

SyncFileAccess::SyncFileAccess()
    : m_coordinatorQueue(std::make_unique<QThreadPool>())
{
}

SyncFileAccess::~SyncFileAccess() { m_coordinatorQueue->waitForDone(); }

void SyncFileAccess::setWriteFilter(std::function<bool(const QString& path)> filter)
{
    QMutexLocker locker(&m_filterMutex);
    m_filter = std::move(filter);
}

bool SyncFileAccess::write(const QByteArray& data, const QString& path)
{
    std::function<bool(const QString&)> filter;
    {
        QMutexLocker locker(&m_filterMutex);
        filter = m_filter;
    }
    QString error;
    SyncWriteResult result = SyncWriteResult::failed;
    if (filter && !filter(path))
        error = QStringLiteral("write refused");
    else
        result = syncWriteFile(data, path, SyncWriteMode::createOnly, &error);
    if (result == SyncWriteResult::written)
        return true;
    log().warn(QStringLiteral("🪵 #co Error writing file ") + path + QStringLiteral("\nError: ") + error);
    return false;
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

std::optional<QByteArray> SyncFileAccess::qvReadData(const QString& path) const { return syncReadFile(path); }

void SyncFileAccess::waitForWrites() { m_coordinatorQueue->waitForDone(); }
