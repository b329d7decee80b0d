// Reading and writing the files of a library package that other machines read too (transaction and
// asset files). Linux has no file coordinator: a reader never sees a half-written file because every
// write goes to a temporary file beside the target that is then moved into place in one step.
// Files that are only ever created (transaction and asset files) are linked into place without
// replacing; every other file replaces its target by rename.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

/// How a write treats a file that is already at the target.
enum class SyncWriteMode {
    createOnly, ///< the write fails with `SyncWriteResult::exists` and the file stays as it was
    replace, ///< the target is replaced whole in one step
};

enum class SyncWriteResult { written, exists, failed };

/// Writes `data` to `path` through a flushed temporary file in the same folder, creating missing
/// folders. With a `root` (the package folder) the path must lie below it and no folder below it
/// may be a symbolic link. An empty `data` makes an empty file. On failure `error` says why and no
/// temporary file is left behind. Any thread.
SyncWriteResult syncWriteFile(const QByteArray& data, const QString& path, SyncWriteMode mode, QString* error = nullptr,
    const QString& root = QString());

/// The whole content of a regular file, or none when it is missing or unreadable. Any thread.
std::optional<QByteArray> syncReadFile(const QString& path);

/// What identifies one version of a file on disk: a file that was refused is tried again only once
/// this changed. The status-change time and the inode count too, because file-syncing tools keep
/// the modification time of the copies they place.
struct SyncFileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const SyncFileStamp&) const = default;
};

/// The stamp of the regular file at `path`, or none when there is none.
std::optional<SyncFileStamp> syncFileStamp(const QString& path);

/// One read of a file no bigger than a limit.
struct SyncBoundedRead {
    enum class Outcome { read, missing, tooLarge };
    Outcome outcome = Outcome::missing;
    QByteArray data; ///< for `read`
    SyncFileStamp stamp; ///< of the opened file, for `read` and `tooLarge`
};

/// The content of the regular file at `path` when it holds at most `maxBytes`; its size is checked
/// on the opened file before anything is read, and a file that grows while it is read is refused
/// as well. Any thread.
SyncBoundedRead syncReadFileAtMost(const QString& path, qint64 maxBytes);

/// The engine's access to package files: writes run on a pool of their own, several at once, and
/// report failures in the log ("#co"). Writes of the engine are append-only: `createOnly`.
class SyncFileAccess {
public:
    SyncFileAccess();
    /// Waits for the writes that were handed over.
    ~SyncFileAccess();
    SyncFileAccess(const SyncFileAccess&) = delete;
    SyncFileAccess& operator=(const SyncFileAccess&) = delete;

    /// Hands the write over and returns at once; nobody learns of a failure but the log.
    void qvWriteData(const QByteArray& data, const QString& path);
    /// Writes on the pool and then calls `done` exactly once, on a pool thread, with whether the
    /// bytes are on disk under `path`.
    void qvWriteDataAndWait(const QByteArray& data, const QString& path, std::function<void(bool)> done);
    /// The same, written on the calling thread; answers whether the bytes are on disk.
    bool qvWriteDataAndWait(const QByteArray& data, const QString& path);
    /// Creates the file on the calling thread, never replacing one: `exists` when a file is there
    /// already (no log line), `failed` with the reason (as the system words it) in `reason`.
    SyncWriteResult createFile(const QByteArray& data, const QString& path, QString* reason = nullptr);
    /// The file's bytes, or none without a log line when it is missing or unreadable: a reader of
    /// numbered files finds the end of a client's files this way. Any thread.
    std::optional<QByteArray> qvReadData(const QString& path) const;
    /// syncReadFileAtMost, counted in readCount() when bytes were read.
    SyncBoundedRead qvReadData(const QString& path, qint64 maxBytes) const;

    /// Files whose bytes this access read so far (for tests that count reads).
    int readCount() const { return m_readCount.load(); }

    /// Blocks until every write handed over so far has finished.
    void waitForWrites();

    /// The folder every write must stay inside (the package); set once before the first write.
    void setContainingFolder(const QString& folder);

    /// For fault tests: called before each write; a false answer fails that write as a disk would.
    void setWriteFilter(std::function<bool(const QString& path)> filter);
    /// For fault tests: called before each write; an answer other than 0 fails that write with that
    /// errno (ENOSPC for a full disk).
    void setWriteFault(std::function<int(const QString& path)> fault);

private:
    bool write(const QByteArray& data, const QString& path);

    std::unique_ptr<QThreadPool> m_coordinatorQueue;
    QMutex m_filterMutex;
    std::function<int(const QString&)> m_filter;
    QString m_root;
    mutable std::atomic_int m_readCount { 0 };
};
