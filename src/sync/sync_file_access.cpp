/*
 * Writes reach syncWriteFile() through write(), which asks the filter first; queued calls run it
 * on the pool, the bool-returning qvWriteDataAndWait() on the caller's thread. Filter and root are
 * read when a write runs, not when it is queued, so they must be set before the first write. Reads
 * use neither.
 */
#include "sync/sync_file_access.h"

#include "foundation/no_replace_write.h"
#include "foundation/zim_log.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThreadPool>

SyncWriteResult syncWriteFile(
    const QByteArray& data, const QString& path, SyncWriteMode mode, QString* error, const QString& root)
{
    switch (writeFileInside(root, path, data, mode == SyncWriteMode::replace, error)) {
    case ContainedWriteResult::written:
        return SyncWriteResult::written;
    case ContainedWriteResult::exists:
        return SyncWriteResult::exists;
    case ContainedWriteResult::failed:
        break;
    }
    return SyncWriteResult::failed;
}

std::optional<QByteArray> syncReadFile(const QString& path)
{
    QFile file(path);
    // Folders and special files such as pipes are turned away before open(), which could block on
    // a pipe.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray data = file.readAll();
    // readAll() returns the bytes it got before an error, so this check keeps part of a file from
    // passing as the whole. An empty file gives empty data, not none.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

SyncFileAccess::SyncFileAccess()
    : m_coordinatorQueue(std::make_unique<QThreadPool>())
{
}

// Queued tasks use `this`, so they must end before the members go.
SyncFileAccess::~SyncFileAccess() { m_coordinatorQueue->waitForDone(); }

void SyncFileAccess::setWriteFilter(std::function<bool(const QString& path)> filter)
{
    QMutexLocker locker(&m_filterMutex);
    m_filter = std::move(filter);
}

void SyncFileAccess::setContainingFolder(const QString& folder)
{
    QMutexLocker locker(&m_filterMutex);
    m_root = folder;
}

bool SyncFileAccess::write(const QByteArray& data, const QString& path)
{
    std::function<bool(const QString&)> filter;
    QString root;
    {
        // Copied under the lock so that the filter and the disk work run without it; a filter may
        // call the setters without a deadlock.
        QMutexLocker locker(&m_filterMutex);
        filter = m_filter;
        root = m_root;
    }
    QString error;
    SyncWriteResult result = SyncWriteResult::failed;
    // No filter lets every path through. A file that already exists is kept and counts as a
    // failure.
    if (filter && !filter(path))
        error = QStringLiteral("write refused");
    else
        result = syncWriteFile(data, path, SyncWriteMode::createOnly, &error, root);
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
        // `done` runs on the pool's thread, after the write.
        const bool written = write(data, path);
        if (done)
            done(written);
    });
}

bool SyncFileAccess::qvWriteDataAndWait(const QByteArray& data, const QString& path) { return write(data, path); }

std::optional<QByteArray> SyncFileAccess::qvReadData(const QString& path) const { return syncReadFile(path); }

// Must not be called from a pool task or its `done`: it would wait for itself.
void SyncFileAccess::waitForWrites() { m_coordinatorQueue->waitForDone(); }
