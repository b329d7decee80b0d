/*
 * Places files and folders below a root by walking down one open folder descriptor at a time, so
 * each step is resolved against a folder already held open rather than against a path looked up
 * afresh. Both public entry points clean their paths, split the part below the root into
 * components and let openFoldersInside return the descriptor of the last folder. A write that must
 * not replace first tries an unnamed file that is then linked in; if that is unavailable, or when
 * replacing, writeNamed goes through a hidden temporary. A successful write ends by flushing the
 * folder.
 */
#include "foundation/no_replace_write.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Closes a descriptor at the end of its scope.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept
        : m_fd(other.m_fd)
    {
        // Without this both objects would close the same number, which may by then belong to
        // another open file.
        other.m_fd = -1;
    }
    Fd& operator=(Fd&& other) noexcept
    {
        // On a self-move, reset would close the very descriptor that is to be kept.
        if (this != &other) {
            reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

ContainedWriteResult fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return ContainedWriteResult::failed;
}

/// Opens the folder `name` inside `parent` without following a link, creating it when missing.
Fd openFolderAt(int parent, const QByteArray& name, QString* reason)
{
    // The first pass may create the folder, the second opens it. For a missing "a", pass 0 gets
    // ENOENT and calls mkdirat, and pass 1 returns the descriptor.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Fd fd(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.valid())
            return fd;
        // Saved at once, because the fstatat below may overwrite errno.
        const int code = errno;
        if (code == ENOENT && attempt == 0) {
            // EEXIST means another writer made the name in between; that is as good as creating
            // it, since the next pass still checks that it is a real folder.
            if (::mkdirat(parent, name.constData(), 0755) == 0 || errno == EEXIST)
                continue;
            *reason = QStringLiteral("cannot create the folder: ") + errnoText(errno);
            return Fd();
        }
        // A plain file in the way also gives ENOTDIR, so the error code alone cannot tell it from
        // a link; fstatat without following looks at the entry itself.
        struct stat info;
        if ((code == ELOOP || code == ENOTDIR) && ::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(info.st_mode)) {
            *reason = QStringLiteral("is a symbolic link; files are never written through one");
        } else {
            *reason = QStringLiteral("cannot open the folder: ") + errnoText(code);
        }
        return Fd();
    }
    *reason = errnoText(ENOENT);
    return Fd();
}

/// Publishes the flushed unnamed file `fd` as `name` in `folder` without replacing anything.
/// Answers false with `*code` when the system cannot link unnamed files here.
bool linkUnnamed(int fd, int folder, const QByteArray& name, ContainedWriteResult* result, int* code)
{
    // An unnamed file has no path of its own, so its /proc entry serves as the source;
    // AT_SYMLINK_FOLLOW makes linkat link the file behind that entry and not the entry.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), folder, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
        *result = ContainedWriteResult::written;
        return true;
    }
    // A taken name is a final answer, so this returns true and keeps the caller from trying again
    // with a named temporary.
    if (errno == EEXIST) {
        *result = ContainedWriteResult::exists;
        return true;
    }
    *code = errno;
    return false;
}

QByteArray temporaryName(const QByteArray& name)
{
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, '0');
    for (char& c : suffix)
        c = digits[QRandomGenerator::global()->bounded(int(sizeof digits - 1))];
    // For "a.txt" this gives something like ".a.txt.k3x9ab.tmp". The leading dot and the ending
    // must stay in step with isContainedWriteTemporaryName, or leftovers are no longer recognised.
    return '.' + name + '.' + suffix + ".tmp";
}

/// The named form for file systems without unnamed files: a hidden temporary beside the target,
/// then a rename (or, refusing to replace, the rename that refuses, a hard link, or an exclusive
/// create of the target holding the bytes).
ContainedWriteResult writeNamed(
    int folder, const QByteArray& name, const QByteArray& data, bool replace, QString* error)
{
    QByteArray temporary;
    Fd fd;
    // Only a name clash draws a new name, up to 16 times; other errors end the write at once. The
    // old fd is invalid on each pass, so the assignment closes nothing and errno still belongs to
    // openat.
    for (int attempt = 0; attempt < 16 && !fd.valid(); ++attempt) {
        temporary = temporaryName(name);
        fd = Fd(::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd.valid() && errno != EEXIST)
            return fail(error, errnoText(errno));
    }
    if (!fd.valid())
        return fail(error, errnoText(EEXIST));
    int code = 0;
    const bool ok = writeAllAndSync(fd.get(), data, &code);
    fd.reset();
    const auto dropTemporary = [&] { ::unlinkat(folder, temporary.constData(), 0); };
    if (!ok) {
        dropTemporary();
        return fail(error, errnoText(code));
    }
    if (replace) {
        if (::renameat(folder, temporary.constData(), folder, name.constData()) == 0)
            return ContainedWriteResult::written;
        // Taken before the temporary is dropped, because unlinkat may change errno.
        code = errno;
        dropTemporary();
        return fail(error, errnoText(code));
    }
    // The ways of refusing to replace run from one atomic rename to weaker support: a hard link
    // also fails with EEXIST on a taken name, and O_EXCL does the same for a direct create. Each
    // errno test refers to the call just before it.
    if (::renameat2(folder, temporary.constData(), folder, name.constData(), RENAME_NOREPLACE) == 0)
        return ContainedWriteResult::written;
    ContainedWriteResult result = ContainedWriteResult::failed;
    if (errno == EEXIST) {
        result = ContainedWriteResult::exists;
    } else if (::linkat(folder, temporary.constData(), folder, name.constData(), 0) == 0) {
        result = ContainedWriteResult::written;
    } else if (errno == EEXIST) {
        result = ContainedWriteResult::exists;
    } else {
        // Here the temporary can be neither renamed nor linked, so the bytes are written a second
        // time, straight into the target. If that fails, the partly written target is removed; it
        // is this call's own file, as O_EXCL proved.
        Fd target(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!target.valid()) {
            code = errno;
            result = code == EEXIST ? ContainedWriteResult::exists : ContainedWriteResult::failed;
        } else if (writeAllAndSync(target.get(), data, &code)) {
            result = ContainedWriteResult::written;
        } else {
            ::unlinkat(folder, name.constData(), 0);
        }
    }
    // After a hard link this removes just the second name, and the file stays under its target
    // name.
    dropTemporary();
    if (result == ContainedWriteResult::exists && error)
        *error = QStringLiteral("file exists");
    if (result == ContainedWriteResult::failed)
        return fail(error, errnoText(code));
    return result;
}

} // namespace

bool writeAllAndSync(int fd, const QByteArray& data, int* code)
{
    // A write may take fewer bytes than offered: of 10 bytes, if 4 are taken, the next call starts
    // at offset 4 with 6 left. Empty data skips the loop and is only flushed.
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *code = n < 0 ? errno : EIO;
            return false;
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        *code = errno;
        return false;
    }
    return true;
}

namespace {

/// The folder `root`/`relative` opened without following a link below `root`, made where missing.
Fd openFoldersInside(const QString& base, const QStringList& parts, QString* error)
{
    // The root is the caller's choice and may be missing yet, or a link; only what lies below is
    // walked without following links.
    if (!QDir().mkpath(base)) {
        if (error)
            *error = QStringLiteral("cannot create the folder ") + base;
        return Fd();
    }
    Fd folder(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        if (error)
            *error = base + QStringLiteral(": ") + errnoText(errno);
        return Fd();
    }
    QString walked;
    for (const QString& part : parts) {
        walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + part;
        QString reason;
        Fd next = openFolderAt(folder.get(), QFile::encodeName(part), &reason);
        if (!next.valid()) {
            if (error)
                *error = QDir(base).filePath(walked) + QStringLiteral(": ") + reason;
            return Fd();
        }
        // The child is already open, so the move can close its parent; the next component is
        // resolved against the child.
        folder = std::move(next);
    }
    return folder;
}

/// `path` below `root` as its components, or none when it is `root` itself or lies elsewhere.
std::optional<QStringList> componentsBelow(const QString& base, const QString& target)
{
    // With base "/a/b", "/a/b/c/d.txt" gives "c" and "d.txt", while "/a/x" gives "../x" and is
    // refused. A name such as "..c" passes, because only "../" or exactly ".." leads upwards.
    const QString relative = QDir(base).relativeFilePath(target);
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..")
        || relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return std::nullopt;
    return relative.split(u'/');
}

// Resolves "." and ".." in the text alone, without looking at links, so no ".." is left among the
// components that are later opened one by one.
QString cleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

} // namespace

bool makeFoldersInside(const QString& root, const QString& folder, QString* error)
{
    const QString base = cleanAbsolute(root);
    const QString target = cleanAbsolute(folder);
    // The root has no components below it, so componentsBelow would refuse it; here it only needs
    // to exist and open.
    if (target == base)
        return openFoldersInside(base, {}, error).valid();
    const std::optional<QStringList> parts = componentsBelow(base, target);
    if (!parts) {
        if (error)
            *error = QStringLiteral("the path lies outside ") + base;
        return false;
    }
    return openFoldersInside(base, *parts, error).valid();
}

ContainedWriteResult writeFileInside(
    const QString& root, const QString& path, const QByteArray& data, bool replace, QString* error)
{
    const QString target = cleanAbsolute(path);
    const QString base = root.isEmpty() ? QFileInfo(target).absolutePath() : cleanAbsolute(root);
    std::optional<QStringList> parts = componentsBelow(base, target);
    if (!parts)
        return fail(error, QStringLiteral("the path lies outside ") + base);
    // The split yields at least one part, so there is a name to take; what remains are the folders
    // to walk, possibly none.
    const QString fileName = parts->takeLast();
    Fd folder = openFoldersInside(base, *parts, error);
    if (!folder.valid())
        return ContainedWriteResult::failed;
    const QByteArray name = QFile::encodeName(fileName);
    struct stat existing;
    // An early answer that saves writing the data. The target may still appear after it, so
    // without replace the final decision lies with the link, rename or exclusive create.
    if (::fstatat(folder.get(), name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(existing.st_mode))
            return fail(error, target + QStringLiteral(": is a symbolic link; files are never written through one"));
        if (!replace) {
            if (error)
                *error = QStringLiteral("file exists");
            return ContainedWriteResult::exists;
        }
    }

    ContainedWriteResult result = ContainedWriteResult::failed;
    bool published = false;
    // Replacing skips this route, since linkat cannot take over an existing name.
    if (!replace) {
        // An unnamed file never shows up in the folder: an interrupted write leaves nothing behind.
        Fd unnamed(::openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
        if (unnamed.valid()) {
            int code = 0;
            // A write error ends here without trying the named form; the unnamed file vanishes
            // when its descriptor closes.
            if (!writeAllAndSync(unnamed.get(), data, &code))
                return fail(error, errnoText(code));
            published = linkUnnamed(unnamed.get(), folder.get(), name, &result, &code);
            if (result == ContainedWriteResult::exists && error)
                *error = QStringLiteral("file exists");
        }
    }
    // Also reached when the unnamed file was written but could not be linked; the data is then
    // written again.
    if (!published)
        result = writeNamed(folder.get(), name, data, replace, error);
    if (result == ContainedWriteResult::written) {
        // The new directory entry survives a crash only once the folder is flushed too.
        ::fsync(folder.get());
    }
    return result;
}

bool isContainedWriteTemporaryName(const QString& name)
{
    return name.startsWith(u'.') && name.endsWith(QLatin1String(".tmp"));
}

int removeContainedWriteLeftovers(const QString& folder)
{
    int removed = 0;
    // Names with a leading dot are listed only with QDir::Hidden, and the temporaries all have
    // one.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink() && isContainedWriteTemporaryName(info.fileName()) && QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}
