/*
 * Finds files and folders whose names carry a conflict marker, merges each into the unmarked path
 * beside it, and deletes what was merged. The walk finishes before the first merge, so files
 * written by a merge are not seen until the next call. Each copy then goes through one file merge,
 * or one per file of a copied folder, and the shared result counts writes and failures. A merge
 * that returns true means the copy is settled, even if nothing was written; false keeps the copy
 * on disk.
 */
#include "sync/conflict_copies.h"

#include "foundation/log.h"
#include "sync/file_access.h"
#include "sync/transaction.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// The canonical path need not exist, and several copies may share one.
struct ConflictCopy {
    QString path; ///< absolute path of the copy
    QString canonicalPath; ///< where it belongs
    bool isFolder = false;
};

/// Walks the package for conflict copies; a copy that is a folder is not entered.
void findCopies(const QString& folder, QList<ConflictCopy>& copies)
{
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    QStringList folders;
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.startsWith(u'.'))
            continue; // temporary files of writers in progress
        const QFileInfo info = it.fileInfo();
        // Links are neither merged nor followed, so the walk cannot loop through one.
        if (info.isSymLink())
            continue;
        // Tested before the folder check, so a marked folder is taken whole and its contents are
        // not listed as separate copies.
        if (const auto canonical = syncConflictCopyCanonicalName(name)) {
            copies.append({ info.absoluteFilePath(), folder + u'/' + *canonical, info.isDir() });
            continue;
        }
        if (info.isDir())
            folders.append(info.absoluteFilePath());
    }
    folders.sort();
    for (const QString& sub : folders)
        findCopies(sub, copies);
}

// A plain prefix test: both paths must be absolute and in the same form. The closing slash keeps
// out a sibling such as "transactions-old/0.dat".
bool isTransactionFile(const QString& packagePath, const QString& path)
{
    return path.startsWith(packagePath + QStringLiteral("/transactions/"));
}

bool readsAsTransaction(const QByteArray& data) { return readTransaction(data).has_value(); }

/// Merges one file of a copy into `target`. False after a write failure.
bool mergeFile(const QString& packagePath, const QString& source, const QString& target, SyncConflictResolution& result)
{
    const QFileInfo targetInfo(target);
    // QFileInfo::exists() follows links and is false for a dangling one, so the link test makes
    // such a name count as taken.
    const bool exists = targetInfo.exists() || targetInfo.isSymLink();
    if (exists && !(targetInfo.isFile() && isTransactionFile(packagePath, target)))
        return true; // the current file wins
    const auto data = syncReadFile(source);
    if (!data || data->isEmpty())
        return true; // an unreadable or empty copy has nothing to give
    // With createOnly, a file that appears after the check above is reported as exists rather than
    // overwritten.
    SyncWriteMode mode = SyncWriteMode::createOnly;
    if (exists) {
        const auto current = syncReadFile(target);
        if (current && readsAsTransaction(*current))
            return true;
        // A copy that does not read as a transaction either must not replace the present file.
        if (!readsAsTransaction(*data))
            return true;
        log().warn(
            QStringLiteral("  🪢 Replacing broken transaction file ") + target + QStringLiteral(" from ") + source);
        mode = SyncWriteMode::replace;
    } else {
        log().warn(QStringLiteral("  🪢 Writing ") + target + QStringLiteral(" from ") + source);
    }
    const SyncWriteResult written = syncWriteFile(*data, target, mode, nullptr, packagePath);
    if (written == SyncWriteResult::written) {
        ++result.filesWritten;
        return true;
    }
    if (written == SyncWriteResult::exists)
        return true; // another writer placed it meanwhile
    log().warn(QStringLiteral("  🪢 Error writing to ") + target);
    ++result.failures;
    return false;
}

bool mergeCopy(const QString& packagePath, const ConflictCopy& copy, SyncConflictResolution& result)
{
    if (!copy.isFolder)
        return mergeFile(packagePath, copy.path, copy.canonicalPath, result);
    // One failed file does not stop the others. On the next call those already placed count as
    // existing, and the failed one is tried again.
    bool complete = true;
    QDirIterator it(
        copy.path, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    const QDir base(copy.path);
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (info.fileName().startsWith(u'.') || info.isSymLink() || !info.isFile())
            continue;
        // Only the folder's own marker is dropped: "1 (conflicted copy)/a/0.dat" goes to
        // "1/a/0.dat", while a marked file name inside keeps its marker.
        if (!mergeFile(packagePath, file, copy.canonicalPath + u'/' + base.relativeFilePath(file), result))
            complete = false;
    }
    return complete;
}

} // namespace

std::optional<QString> syncConflictCopyCanonicalName(const QString& fileName)
{
    static const QRegularExpression patterns[] = {
        // "name (… conflicted copy …).ext", also "(conflicted copy 2)" and localised owner texts
        QRegularExpression(QStringLiteral("^(.+?) \\([^()/]*conflicted copy[^()/]*\\)((?:\\.[^.()/ ]+)*)$")),
        // "name.sync-conflict-YYYYMMDD-HHMMSS-XXXXXXX.ext"
        QRegularExpression(QStringLiteral("^(.+?)\\.sync-conflict-\\d{8}-\\d{6}-[0-9A-Z]{7}((?:\\.[^./]+)?)$")),
        // "name_conflict-YYYYMMDD-HHMMSS.ext"
        QRegularExpression(QStringLiteral("^(.+?)_conflict-[0-9-]+((?:\\.[^./]+)?)$")),
    };
    // Group 1 is the name and group 2 the extension: "0_conflict-20240301-101500.dat" gives "0"
    // and ".dat", so "0.dat". One marker goes per call: "0 (conflicted copy) (conflicted copy
    // 2).dat" becomes "0 (conflicted copy).dat".
    for (const QRegularExpression& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(fileName);
        if (match.hasMatch()) {
            const QString canonical = match.captured(1) + match.captured(2);
            // "." and ".." would name the folder itself or its parent instead of an entry beside
            // the copy.
            if (canonical.isEmpty() || canonical == fileName || canonical == QLatin1String(".")
                || canonical == QLatin1String(".."))
                return std::nullopt;
            return canonical;
        }
    }
    return std::nullopt;
}

SyncConflictResolution resolveConflictsAt(const QString& packagePath)
{
    SyncConflictResolution result;
    // The absolute form has no trailing slash, which the prefix test for transaction files relies
    // on.
    const QString package = QDir(packagePath).absolutePath();
    QList<ConflictCopy> copies;
    findCopies(package, copies);
    // When several copies belong to one missing file, the first in path order fills it and later
    // ones find it taken; sorting makes that choice independent of the listing order.
    std::stable_sort(
        copies.begin(), copies.end(), [](const ConflictCopy& a, const ConflictCopy& b) { return a.path < b.path; });
    if (copies.isEmpty())
        return result;
    const QDir base(package);
    for (const ConflictCopy& copy : copies)
        result.copies.append(base.relativeFilePath(copy.path));
    log().warn(QStringLiteral("🪢 Conflicting file version detected: ") + result.copies.join(QStringLiteral(", ")));
    for (const ConflictCopy& copy : copies) {
        if (!mergeCopy(package, copy, result))
            continue;
        const bool removed = copy.isFolder ? QDir(copy.path).removeRecursively() : QFile::remove(copy.path);
        if (removed)
            ++result.copiesRemoved;
        else
            log().warn(QStringLiteral("🪢 Cannot remove the merged conflict copy ") + copy.path);
    }
    return result;
}
