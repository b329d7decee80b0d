/*
 * Wraps Qt and a few POSIX calls for tests, listings, copies, moves and removals of files.
 * localPath() turns a file URL into a path first, so the helpers that call it treat both alike.
 * Several checks ask isSymLink() beside exists(), because exists() follows links and is false for
 * a dangling one, which still occupies its name. The one shared state is the path of the private
 * temporary folder, read and changed under tempMutex(). Failures come back as false, null, nullopt
 * or an empty text, some with a log line.
 */
#include "zimkit/file.h"

#include "foundation/log.h"
#include "zimkit/string.h"
#include "zimkit/zim.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>

#include <mutex>

#include <dirent.h>
#include <sys/xattr.h>

namespace {

QString localPath(const QString& pathOrUrl)
{
    if (pathOrUrl.startsWith(QLatin1String("file:")))
        return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl;
}

std::mutex& tempMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& tempFolderPath()
{
    static QString path;
    return path;
}

bool isHiddenName(const QString& name) { return name.startsWith(QLatin1Char('.')); }

/// The names in `folder` that are not valid UTF-8, decoded as Qt decodes them (with U+FFFD); Qt's
/// own folder listings leave such entries out, since no path it builds can reach them.
QStringList undecodableNamesIn(const QString& folder)
{
    QStringList names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        // A new decoder for each name keeps an error in one from reaching the next. Stateless
        // makes a sequence cut off at the end of the name count as an error instead of being kept
        // for more input.
        QStringDecoder strict(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = strict(name);
        if (strict.hasError())
            names.append(decoded);
    }
    ::closedir(dir);
    names.sort();
    return names;
}

bool isInSystemFolder(const QString& realPath)
{
    for (const QLatin1String system : { QLatin1String("/proc/"), QLatin1String("/sys/"), QLatin1String("/dev/") })
        if (realPath.startsWith(system))
            return true;
    return false;
}

struct Listing {
    ZrListingLimits limits;
    QString realRoot;
    QStringList files;
    QStringList unreadableNames;
    bool truncated = false;

    bool full() const { return limits.maxCount >= 0 && files.size() >= limits.maxCount; }
};

void listVisible(const QString& folder, int depth, Listing& listing)
{
    const QDir dir(folder);
    const auto entries
        = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : undecodableNamesIn(folder))
        if (!isHiddenName(name))
            listing.unreadableNames.append(name);
    for (const QFileInfo& entry : entries) {
        if (isHiddenName(entry.fileName()))
            continue;
        // A link to a folder may lead back up the tree or out of it.
        if (entry.isSymLink() && entry.isDir())
            continue;
        const bool folderEntry = entry.isDir() && !zrIsFilePackage(entry.filePath());
        if (folderEntry) {
            if (listing.limits.maxFolderDepth >= 0 && depth >= listing.limits.maxFolderDepth) {
                listing.truncated = true;
                continue;
            }
            listVisible(entry.filePath(), depth + 1, listing);
        } else if (entry.isFile() || entry.isDir()) {
            // zrIsFileInsideFolder() takes regular files only, so a package folder goes around it.
            if ((entry.isSymLink() || entry.isFile()) && !zrIsFileInsideFolder(entry.filePath(), listing.realRoot))
                continue;
            // Tested before the file is added, so truncated is set only when one file too many
            // turns up: with maxCount 2, a folder of two files is complete and a third sets the
            // flag.
            if (listing.full()) {
                listing.truncated = true;
                return;
            }
            listing.files.append(entry.filePath());
        }
        // Ends this level too once a deeper call has hit the count. A depth bound alone sets
        // truncated but not full(), and the siblings are still listed.
        if (listing.truncated && listing.full())
            return;
    }
}

} // namespace

bool zrIsFileInsideFolder(const QString& path, const QString& realRoot)
{
    // All links are resolved before the comparison, so "/in/x" pointing to "/etc/y" is judged as
    // "/etc/y". A missing file or a dangling link resolves to an empty text and is refused.
    const QString real = QFileInfo(localPath(path)).canonicalFilePath();
    if (real.isEmpty() || realRoot.isEmpty() || isInSystemFolder(real) || !QFileInfo(real).isFile())
        return false;
    // realRoot has to be resolved already. The slash keeps "/data/ab/x" from passing for the root
    // "/data/a".
    const QString prefix = realRoot.endsWith(QLatin1Char('/')) ? realRoot : realRoot + QLatin1Char('/');
    return real.startsWith(prefix);
}

bool zrIsFile(const QString& path) { return QFileInfo(localPath(path)).isFile(); }

bool zrIsFile(const QString& path, const QStringList& utis)
{
    if (!zrIsFile(path))
        return false;
    const QString uti = Zim::utiForFile(localPath(path));
    return std::any_of(utis.begin(), utis.end(), [&](const QString& wanted) { return Zim::conformsTo(uti, wanted); });
}

bool zrIsDir(const QString& path) { return QFileInfo(localPath(path)).isDir(); }

bool zrIsFilePackage(const QString& path, const QStringList& exceptUtis)
{
    const QString local = localPath(path);
    if (!QFileInfo(local).isDir())
        return false;
    const QString uti = Zim::utiForFile(local);
    if (!Zim::isPackageType(uti))
        return false;
    return std::none_of(
        exceptUtis.begin(), exceptUtis.end(), [&](const QString& except) { return Zim::conformsTo(uti, except); });
}

QString zrStandardizedPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    QString expanded = path;
    // Only "~" alone or before a slash is expanded: with home "/home/u", "~/x" becomes
    // "/home/u/x". "~bob" counts as an ordinary relative name below the working folder.
    if (expanded == QLatin1String("~") || expanded.startsWith(QLatin1String("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    return QDir::cleanPath(QDir(expanded).absolutePath());
}

bool zrIsInsideFilePackage(const QString& path)
{
    // Starts at the parent, so a package is not inside itself. For "/a/b/c/y.pdf" the loop tests
    // "/a/b/c", "/a/b" and "/a", and stops before the root.
    QString current = QFileInfo(localPath(path)).absolutePath();
    while (!current.isEmpty() && current != QLatin1String("/")) {
        if (zrIsFilePackage(current))
            return true;
        const QString parent = QFileInfo(current).absolutePath();
        if (parent == current)
            break;
        current = parent;
    }
    return false;
}

QString zrFileUTI(const QString& path) { return Zim::utiForFile(localPath(path)); }

QStringList zrFileTagNames(const QString& path)
{
    const QByteArray native = QFile::encodeName(localPath(path));
    char buffer[4096];
    const ssize_t size = getxattr(native.constData(), "user.xdg.tags", buffer, sizeof buffer);
    if (size <= 0)
        return {};
    QStringList tags;
    for (const QString& tag : QString::fromUtf8(buffer, size).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!tag.trimmed().isEmpty())
            tags.append(tag.trimmed());
    return tags;
}

std::optional<QString> zrFileComment(const QString& path)
{
    const QByteArray native = QFile::encodeName(localPath(path));
    const ssize_t size = getxattr(native.constData(), "user.xdg.comment", nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    QByteArray buffer(size, Qt::Uninitialized);
    // The comment may change between the two calls; a shorter one is read as it is now.
    const ssize_t read = getxattr(native.constData(), "user.xdg.comment", buffer.data(), buffer.size());
    // A comment that grew since the first call no longer fits the buffer, getxattr() fails, and
    // the item counts as having none.
    if (read <= 0)
        return std::nullopt;
    buffer.truncate(read);
    return QString::fromUtf8(buffer);
}

std::optional<QString> zrMakeDirs(const QString& path)
{
    const QString local = localPath(path);
    if (local.isEmpty() || !QDir().mkpath(local) || !QFileInfo(local).isDir())
        return std::nullopt;
    return local;
}

QStringList zrListDir(const QString& path)
{
    return QDir(localPath(path))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

std::optional<QStringList> zrListAllVisibleFilesInSubFolders(
    const QString& path, const ZrListingLimits& limits, bool* truncated, QStringList* unreadableNames)
{
    const QString local = localPath(path);
    if (!QFileInfo(local).isDir())
        return std::nullopt;
    Listing listing { limits, QFileInfo(local).canonicalFilePath(), {}, {}, false };
    listVisible(local, 0, listing);
    if (truncated)
        *truncated = listing.truncated;
    if (unreadableNames)
        *unreadableNames += listing.unreadableNames;
    return listing.files;
}

bool zrIsUndecodableName(const QString& path)
{
    const QFileInfo info(localPath(path));
    // The cheap tests come first; the folder is read only for a name holding U+FFFD under which
    // nothing exists. A file whose valid name really contains U+FFFD exists as given and yields
    // false.
    return info.fileName().contains(QChar::ReplacementCharacter) && !info.exists() && !info.isSymLink()
        && undecodableNamesIn(info.absolutePath()).contains(info.fileName());
}

bool zrForceCopy(const QString& fromPath, const QString& toPath)
{
    const QString from = localPath(fromPath);
    const QString to = localPath(toPath);
    // Resolved paths are compared so that a file is not copied onto itself under another spelling
    // or through a link. For a target that does not exist the second path is empty and cannot
    // equal the first.
    if (!QFileInfo(from).isFile() || QFileInfo(from).canonicalFilePath() == QFileInfo(to).canonicalFilePath())
        return false;
    // The temporary file lies in the target's folder because rename() works only within one file
    // system. For "/x/a.pdf" the name is ".a.pdf.", then a generated id, then ".tmp"; the leading
    // dot keeps it out of the listings of visible files.
    const QString temporary = QFileInfo(to).absolutePath() + QStringLiteral("/.") + QFileInfo(to).fileName()
        + QStringLiteral(".") + uidShort() + QStringLiteral(".tmp");
    if (!QFile::copy(from, temporary)) {
        log().warn(QStringLiteral("#file Copy to a temporary file failed: %1").arg(temporary));
        return false;
    }
    const QFileInfo target(to);
    // rename() cannot put a file over a folder, so a real one is removed first, and only once the
    // copy has succeeded. A link to a folder is replaced itself and its target stays.
    if (target.isDir() && !target.isSymLink())
        QDir(to).removeRecursively();
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(temporary);
        log().warn(QStringLiteral("#file Replacing %1 failed").arg(to));
        return false;
    }
    return true;
}

bool zrMove(const QString& fromPath, const QString& toPath)
{
    const QString from = localPath(fromPath);
    const QString to = localPath(toPath);
    const QFileInfo info(from);
    if (!info.exists() && !info.isSymLink())
        return false;
    if (info.isDir() && !info.isSymLink()) {
        if (QDir().rename(from, to))
            return true;
        // Another file system: copy the tree, then remove the source.
        if (!QDir().mkpath(to))
            return false;
        QDirIterator it(
            from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            // The part after the source folder is carried over: from "/a/b" to "/x",
            // "/a/b/c/d.txt" becomes "/x/c/d.txt". The first failure returns at once, before the
            // source is removed.
            const QString target = to + source.mid(from.size());
            if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(source, target))
                return false;
        }
        return QDir(from).removeRecursively();
    }
    // QFile::rename() refuses an existing target and itself falls back to copying and removing
    // between file systems.
    return QFile::rename(from, to);
}

bool zrRemoveFile(const QString& path)
{
    const QString local = localPath(path);
    const QFileInfo info(local);
    if (info.isDir() && !info.isSymLink())
        return false;
    return QFile::remove(local);
}

bool zrRemoveFolder(const QString& path)
{
    // Cleaning comes before the comparisons, so "/home/u/" and "/home/u/x/.." are both recognised
    // as the home folder "/home/u".
    const QString local = QDir::cleanPath(localPath(path));
    if (local.isEmpty() || local == QLatin1String("/") || local == QDir::cleanPath(QDir::homePath())
        || !QFileInfo(local).isDir() || QFileInfo(local).isSymLink())
        return false;
    return QDir(local).removeRecursively();
}

QString zrUnusedFileName(const QString& path)
{
    const QString local = localPath(path);
    const QFileInfo info(local);
    if (!info.exists() && !info.isSymLink())
        return local;
    const QString folder = info.absolutePath();
    // A file keeps its whole ending and a folder just the last part: "a.tar.gz" becomes "a
    // 2.tar.gz", while a folder "v1.2.data" becomes "v1.2 2.data". The extra 1 taken off below is
    // the dot.
    const QString suffix = info.isDir() ? info.suffix() : info.completeSuffix();
    const QString base
        = suffix.isEmpty() ? info.fileName() : info.fileName().left(info.fileName().size() - suffix.size() - 1);
    for (int n = 2;; ++n) {
        const QString candidate = folder + QLatin1Char('/') + base + QStringLiteral(" %1").arg(n)
            + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        const QFileInfo c(candidate);
        if (!c.exists() && !c.isSymLink())
            return candidate;
    }
}

std::unique_ptr<QFile> fileHandleForNewFileWritingAtPath(const QString& path)
{
    auto file = std::make_unique<QFile>(localPath(path));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    return file;
}

QString zrPrivateApplicationSupportFolder()
{
    const QString folder
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quorvel");
    QDir().mkpath(folder);
    return folder;
}

QString zrDocumentFolder() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }

QString zrLibraryFolder() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }

QString zrPrivateTempFolder()
{
    // The lock covers both the test and the creation, so two threads starting together share one
    // folder. It is not recursive: code that holds tempMutex() must not call this function.
    std::lock_guard lock(tempMutex());
    QString& path = tempFolderPath();
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/quorvel-XXXXXX"));
        if (::mkdtemp(pattern.data())) // made with mode 0700
            path = QFile::decodeName(pattern);
        else
            log().error(QStringLiteral("#file Making the private temporary folder failed"));
    }
    return path;
}

QString zrPrivateTempFolderFileNameWithSuffix(const QString& suffix)
{
    QString ending = suffix;
    if (!ending.isEmpty() && !ending.startsWith(QLatin1Char('.')))
        ending.prepend(QLatin1Char('.'));
    const QString folder = zrPrivateTempFolder();
    // Without the folder the name would point at the file system's root.
    if (folder.isEmpty())
        return QString();
    for (;;) {
        const QString candidate = folder + QLatin1Char('/') + uidShort() + ending;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

std::optional<QString> zrNewEmptyTempFolder()
{
    const QString folder = zrPrivateTempFolder();
    if (folder.isEmpty())
        return std::nullopt;
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString candidate = folder + QLatin1Char('/') + uidShort();
        // mkdir() fails for a name that exists, so creating the folder is also the test, and two
        // threads cannot both get the same one. The bound of ten attempts keeps a folder that
        // cannot be written from looping forever.
        if (QDir().mkdir(candidate))
            return candidate;
    }
    return std::nullopt;
}

void zrDestroyPrivateTempFolder()
{
    std::lock_guard lock(tempMutex());
    QString& path = tempFolderPath();
    // QDir reads an empty path as the working folder, so removal without this test would aim at
    // that.
    if (!path.isEmpty())
        QDir(path).removeRecursively();
    path.clear();
}

namespace {

/// Qt 6.4 moves an item into "files/" of the working folder, and reports success, when it cannot
/// establish the home Trash; so the home Trash is made (or found) before it is asked.
bool homeTrashIsUsable()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString trash = QDir(data).filePath(QStringLiteral("Trash"));
    if (!QFileInfo::exists(trash) && QDir().mkpath(data))
        QDir().mkdir(trash, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo info(trash);
    return info.isDir() && !info.isSymLink();
}

} // namespace

bool zrMoveToTrash(const QString& path)
{
    if (!homeTrashIsUsable())
        return false;
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return false;
    // A relative result such as "files/a.pdf" lies below the working folder, not in a trash. It is
    // made absolute for the way back, and the answer is false whether or not that rename succeeds.
    if (QDir::isAbsolutePath(inTrash))
        return true;
    // The same fault by another road: the item is put back where it was.
    log().error(QStringLiteral("The Trash put an item outside any trash folder"));
    if (!inTrash.isEmpty())
        QFile::rename(QDir::current().absoluteFilePath(inTrash), path);
    return false;
}
