/*
 * Answers questions about type identifiers from one fixed table, with Qt's MIME database filling
 * in aliases, unlisted extensions and content sniffing. Lookups by identifier go through a hash of
 * pointers into the table, while lookups by MIME type or extension walk the rows in order, so row
 * order is part of the behaviour. utiForFile combines the others: extension first, then content,
 * then the ancestors of the sniffed type. The tables and databases are function-local statics,
 * built on first use and shared by later calls.
 */
#include "zimkit/zim.h"

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QUrl>

namespace {

// Every identifier named in parents needs a row of its own, or conformance stops there.
struct TypeEntry {
    const char* uti;
    const char* mime; // preferred MIME type, or nullptr
    QStringList extensions; // preferred first
    QStringList parents;
};

// Extensions must be in lower case because lookups lower the wanted one first. Parents must not
// form a loop, since conformsTo follows them recursively with no guard against it.
const QList<TypeEntry>& typeTable()
{
    static const QList<TypeEntry> table = {
        { "public.item", nullptr, {}, {} },
        { "public.content", nullptr, {}, { "public.item" } },
        { "public.data", "application/octet-stream", {}, { "public.item" } },
        { "public.directory", "inode/directory", {}, { "public.item" } },
        { "public.folder", "inode/directory", {}, { "public.directory" } },
        { "com.apple.package", nullptr, {}, { "public.directory" } },
        { "public.composite-content", nullptr, {}, { "public.content" } },
        { "com.adobe.pdf", "application/pdf", { "pdf" }, { "public.data", "public.composite-content" } },
        { "public.image", nullptr, {}, { "public.data", "public.content" } },
        { "public.jpeg", "image/jpeg", { "jpeg", "jpg", "jpe" }, { "public.image" } },
        { "public.png", "image/png", { "png" }, { "public.image" } },
        { "public.tiff", "image/tiff", { "tiff", "tif" }, { "public.image" } },
        { "com.compuserve.gif", "image/gif", { "gif" }, { "public.image" } },
        { "com.microsoft.bmp", "image/bmp", { "bmp" }, { "public.image" } },
        { "public.heic", "image/heic", { "heic" }, { "public.image" } },
        { "public.jpeg-2000", "image/jp2", { "jp2" }, { "public.image" } },
        { "org.webmproject.webp", "image/webp", { "webp" }, { "public.image" } },
        { "public.text", "text/plain", {}, { "public.data", "public.content" } },
        { "public.plain-text", "text/plain", { "txt", "text" }, { "public.text" } },
        { "public.html", "text/html", { "html", "htm" }, { "public.text" } },
        { "public.xml", "application/xml", { "xml" }, { "public.text" } },
        { "public.json", "application/json", { "json" }, { "public.text" } },
        { "public.comma-separated-values-text", "text/csv", { "csv" }, { "public.text" } },
        { "public.url", "text/uri-list", {}, { "public.data" } },
        { "com.apple.mail.email", "message/rfc822", { "eml" }, { "public.data", "public.content" } },
        { "com.apple.mail.emlx", "message/x-emlx", { "emlx" }, { "public.data", "public.content" } },
        { "com.pkware.zip-archive", "application/zip", { "zip" }, { "public.data" } },
        { "org.openxmlformats.spreadsheetml.sheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
            { "xlsx" }, { "public.data", "public.composite-content" } },
        { "de.vantrel.quorvel.library", "application/x-quorvel-library", { "quorvel" }, { "com.apple.package" } },
        { "com.forvane.quorvel.library", nullptr, {}, { "com.apple.package" } },
        { "de.vantrel.quorvel.import-package", nullptr, { "quorvelshare" }, { "com.apple.package" } },
        { "com.forvane.quorvel.import", "application/x-quorvel-import", { "quorvelimport" }, { "public.data" } },
    };
    return table;
}

const TypeEntry* entryFor(const QString& uti)
{
    // The stored pointers stay valid because the table is a constant static whose rows never move.
    static const QHash<QString, const TypeEntry*> byUti = [] {
        QHash<QString, const TypeEntry*> map;
        for (const TypeEntry& entry : typeTable())
            map.insert(QString::fromLatin1(entry.uti), &entry);
        return map;
    }();
    return byUti.value(uti);
}

// A name the database does not know is only trimmed and lowered, so a type private to the table
// still matches itself. Known aliases are replaced: "image/jpg" becomes "image/jpeg".
QString canonicalMime(const QString& mime)
{
    static QMimeDatabase database; // QMimeDatabase is thread-safe
    const QMimeType type = database.mimeTypeForName(mime.trimmed().toLower());
    return type.isValid() ? type.name() : mime.trimmed().toLower();
}

// QUrl also decodes percent escapes, so "%20" in a "file:" text becomes a blank in the path. Text
// without that prefix is taken literally.
QString localPath(const QString& pathOrUrl)
{
    if (pathOrUrl.startsWith(QLatin1String("file:")))
        return QUrl(pathOrUrl).toLocalFile();
    return pathOrUrl;
}

} // namespace

std::optional<QString> Zim::utiForMIME(const QString& mime)
{
    if (mime.trimmed().isEmpty())
        return std::nullopt;
    const QString wanted = canonicalMime(mime);
    // The first entry with that type wins, so "text/plain" gives "public.plain-text".
    const TypeEntry* found = nullptr;
    for (const TypeEntry& entry : typeTable()) {
        // Both sides are made canonical, so a match does not depend on which alias the table or
        // the caller uses.
        if (entry.mime && canonicalMime(QString::fromLatin1(entry.mime)) == wanted) {
            found = &entry;
            // Only a row with extensions ends the search; a row without them is held until a later
            // match replaces it. "text/plain" passes "public.text" and stops at
            // "public.plain-text", and "inode/directory", which has no row with extensions, ends
            // on the last match, "public.folder".
            if (!entry.extensions.isEmpty())
                break;
        }
    }
    if (!found)
        return std::nullopt;
    return QString::fromLatin1(found->uti);
}

std::optional<QString> Zim::mimeForUTI(const QString& uti)
{
    const TypeEntry* entry = entryFor(uti);
    if (!entry || !entry->mime)
        return std::nullopt;
    return QString::fromLatin1(entry->mime);
}

std::optional<QString> Zim::filenameExtensionForUTI(const QString& uti)
{
    const TypeEntry* entry = entryFor(uti);
    if (!entry || entry->extensions.isEmpty())
        return std::nullopt;
    return entry->extensions.first();
}

// The first row listing the extension wins, so an extension should stand in one row only.
std::optional<QString> Zim::utiForFilenameExtension(const QString& extension)
{
    const QString wanted = extension.toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const TypeEntry& entry : typeTable())
        if (entry.extensions.contains(wanted))
            return QString::fromLatin1(entry.uti);
    return std::nullopt;
}

std::optional<QString> Zim::mimeForURL(const QString& pathOrUrl)
{
    const QString path = localPath(pathOrUrl);
    // The table goes first so that its own types keep their MIME names. An extension whose row has
    // no MIME type, such as "quorvelshare", still gets a try in the database.
    if (auto uti = utiForFilenameExtension(QFileInfo(path).suffix()))
        if (auto mime = mimeForUTI(*uti))
            return mime;
    static QMimeDatabase database;
    // Matching by extension alone never opens the file, which is why it need not exist.
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // The database answers with its default type, application/octet-stream, when it recognises
    // nothing, so that counts as no answer.
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type.name();
}

QString Zim::utiForFile(const QString& pathOrUrl)
{
    const QString path = localPath(pathOrUrl);
    const QFileInfo info(path);
    const auto byExtension = utiForFilenameExtension(info.suffix());
    // An extension counts for a folder only when it names a package: a folder called "scan.pdf" is
    // still "public.folder".
    if (info.isDir())
        return byExtension && isPackageType(*byExtension) ? *byExtension : QStringLiteral("public.folder");
    if (byExtension)
        return *byExtension;
    static QMimeDatabase database;
    // Content is read only for files whose extension the table does not know.
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    if (type.isValid() && !type.isDefault()) {
        if (auto uti = utiForMIME(type.name()))
            return *uti;
        // A sniffed type without a row takes the first ancestor that has one, so a text format
        // unknown to the table can still end as "public.plain-text".
        for (const QString& parent : type.allAncestors())
            if (auto uti = utiForMIME(parent))
                return *uti;
    }
    return QStringLiteral("public.data");
}

// Searches the parents depth first. For "com.adobe.pdf" against "public.content", the branch
// through "public.data" fails and the one through "public.composite-content" succeeds. An
// identifier without a row conforms only to itself and "public.item".
bool Zim::conformsTo(const QString& uti, const QString& parent)
{
    if (uti == parent || parent == QLatin1String("public.item"))
        return true;
    const TypeEntry* entry = entryFor(uti);
    if (!entry)
        return false;
    for (const QString& up : entry->parents)
        if (conformsTo(up, parent))
            return true;
    return false;
}

// The general package type itself is excluded, so only the concrete types below it count.
bool Zim::isPackageType(const QString& uti)
{
    return uti != QLatin1String("com.apple.package") && conformsTo(uti, QStringLiteral("com.apple.package"));
}
