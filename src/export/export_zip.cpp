/*
 * Packs a folder or a choice of files into a ZIP archive through libzip. Both entry points gather
 * a list of paths, each folder ahead of what lies below it, and writeArchive adds them under names
 * relative to the root. libzip reads the file contents only while closing the archive, so the
 * sources have to stay in place until then.
 */
#include "export/export_zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <sys/stat.h>

namespace {

QString zipError(zip_t* archive) { return QString::fromUtf8(zip_strerror(archive)); }

/// Stores Unix modes with the entry: without them unzip makes folders writable by everyone.
bool setMode(zip_t* archive, zip_int64_t index, mode_t mode)
{
    // A negative index is a failed add and counts as failure here, so callers can pass the result
    // of an add unchecked. The Unix mode belongs in the upper 16 bits of the attributes.
    return index >= 0
        && zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(mode) << 16)
        == 0;
}

} // namespace

namespace {

/// Writes `entries` (absolute paths below `root`) into a new archive at `target`, named relative to
/// `root`.
bool writeArchive(const QDir& root, const QStringList& entries, const QString& target, QString* error)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t reason;
        // Without an archive there is no handle to ask for the reason, so it is made from the code
        // alone.
        zip_error_init_with_code(&reason, code);
        if (error)
            *error = QString::fromUtf8(zip_error_strerror(&reason));
        zip_error_fini(&reason);
        return false;
    }
    bool ok = true;
    for (const QString& path : entries) {
        const QFileInfo info(path);
        const QByteArray name = root.relativeFilePath(path).toUtf8();
        // isDir() follows links, hence the second test. A link to a folder matches neither branch
        // and is left out; a link to a file is stored as that file's contents.
        if (info.isDir() && !info.isSymLink()) {
            ok = setMode(archive, zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8), S_IFDIR | 0755);
        } else if (info.isFile()) {
            zip_source_t* source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, 0);
            const zip_int64_t index
                = source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
            // libzip takes over the source only when the add succeeds; after a failure it is still
            // ours to free.
            if (index < 0 && source)
                zip_source_free(source);
            ok = setMode(archive, index, S_IFREG | 0644);
        }
        if (!ok)
            break;
    }
    if (!ok) {
        if (error)
            *error = zipError(archive);
        zip_discard(archive);
        return false;
    }
    if (zip_close(archive) < 0) {
        if (error)
            *error = zipError(archive);
        // A failed zip_close leaves the archive open, so it still has to be released.
        zip_discard(archive);
        return false;
    }
    // libzip writes no file for an archive without entries.
    if (!QFileInfo::exists(target)) {
        if (error)
            *error = QStringLiteral("nothing to archive");
        return false;
    }
    return true;
}

/// Every entry below `folder`, recursively.
QStringList entriesBelow(const QString& folder)
{
    QStringList entries;
    // Hidden and System bring in dot files too; links to folders are listed but not entered.
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    return entries;
}

} // namespace

bool zrZipFolderContents(const QString& folder, const QString& target, QString* error)
{
    const QDir root(folder);
    if (!root.exists()) {
        if (error)
            *error = QStringLiteral("no folder");
        return false;
    }
    // Sorted, so equal folders give archives of the same order.
    QStringList entries = entriesBelow(folder);
    entries.sort();
    return writeArchive(root, entries, target, error);
}

bool zrZipEntries(const QString& base, const QStringList& items, const QString& target, QString* error)
{
    const QDir root(base);
    QStringList entries;
    for (const QString& item : items) {
        const QString path = root.absoluteFilePath(item);
        const QFileInfo info(path);
        // Compared as cleaned text with a slash added: below "/a/b", the item "../bc/x" becomes
        // "/a/bc/x" and is dropped, though it starts with "/a/b". `base` has to be absolute for
        // this to match.
        if (!info.exists() || QDir::cleanPath(path) == QDir::cleanPath(base)
            || !QDir::cleanPath(path).startsWith(QDir::cleanPath(base) + QLatin1Char('/')))
            continue;
        entries.append(path);
        if (info.isDir() && !info.isSymLink()) {
            QStringList below = entriesBelow(path);
            // Sorted per item, so the caller's order of items is kept.
            below.sort();
            entries.append(below);
        }
    }
    if (entries.isEmpty()) {
        if (error)
            *error = QStringLiteral("nothing to archive");
        return false;
    }
    return writeArchive(root, entries, target, error);
}
