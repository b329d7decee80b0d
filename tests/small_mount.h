// A small disk of its own at a folder of a test: a tmpfs mounted there, which the test can fill to
// the last byte, free again, or turn read-only, so that full and read-only disks are real ones.
// ReadOnlyFile does the same for one file. Mounting needs the right to mount (root in the test machine); without it
// `mounted()` is false and the test skips.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallMount {
public:
    SmallMount(const QString& folder, qint64 bytes)
        : m_folder(QDir::cleanPath(folder))
        , m_options(QByteArrayLiteral("size=") + QByteArray::number(bytes) + QByteArrayLiteral(",mode=0755"))
    {
        QDir().mkpath(m_folder);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        m_options.constData())
            == 0;
    }
    ~SmallMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallMount(const SmallMount&) = delete;
    SmallMount& operator=(const SmallMount&) = delete;

    bool mounted() const { return m_mounted; }
    const QString& folder() const { return m_folder; }

    /// Writes a filler file until the disk refuses the next byte (ENOSPC); answers whether it did.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        bool full = false;
        for (const qsizetype chunk : { qsizetype(1) << 20, qsizetype(4096), qsizetype(1) }) {
            const QByteArray block(chunk, 'f');
            for (;;) {
                const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
                if (n < 0) {
                    full = errno == ENOSPC;
                    break;
                }
            }
        }
        ::close(fd);
        return full;
    }
    /// Removes the filler: the disk has space again.
    void release() { QFile::remove(fillerPath()); }

    /// Remounts the disk read-only (or writable again); answers whether that worked.
    bool setReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", flags, m_options.constData()) == 0;
    }

private:
    QString fillerPath() const { return QDir(m_folder).filePath(QStringLiteral(".filler")); }

    QString m_folder;
    QByteArray m_options;
    bool m_mounted = false;
};

/// One existing file made read-only in place (a read-only bind mount of it over itself), while
/// its folder stays writable: what a file without write permission is for a user who is not root.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path)
        : m_path(QFile::encodeName(QDir::cleanPath(path)))
    {
        m_mounted = ::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (m_mounted
            && ::mount(nullptr, m_path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            release();
        }
    }
    ~ReadOnlyFile() { release(); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool mounted() const { return m_mounted; }
    /// Writable again.
    void release()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
        m_mounted = false;
    }

private:
    QByteArray m_path;
    bool m_mounted = false;
};
