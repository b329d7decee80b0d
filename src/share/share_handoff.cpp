/*
 * Turns command-line arguments into attachments, copies the files among them into a new private
 * folder, writes the note and item records beside them and passes the folder to another program.
 * sharePost drives the sequence: make the folder, copy each attachment, write share.json and
 * Info.plist, then call the hand-over callback. Each step reports failure to it, and it turns that
 * into a status and an error text. The callback comes last, so the receiver gets a folder whose
 * records are written.
 */
#include "share/share_handoff.h"

#include "foundation/identifiers.h"
#include "foundation/json_value.h"
#include "foundation/log.h"
#include "zimkit/zim.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include <plist/plist.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

bool makePrivateFolder(const QString& path, bool mayExist, QString* error)
{
    const QByteArray native = QFile::encodeName(path);
    // Mode 0700 gives access to the owner alone; the process umask can take rights away but not
    // add any.
    if (::mkdir(native.constData(), 0700) == 0)
        return true;
    // errno is saved at once because the Qt calls below may change it.
    const int failure = errno;
    // An existing entry is accepted when the caller allows it and it is a real directory. isDir
    // follows links, so a link to a directory has to be ruled out separately.
    if (mayExist && failure == EEXIST && QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(failure));
    return false;
}

bool conformsToAny(const QStringList& types, const QString& parent)
{
    for (const QString& type : types)
        if (Zim::conformsTo(type, parent))
            return true;
    return false;
}

} // namespace

// Describes an argument by its location and types without copying anything. Files are typed by
// MIME database lookup; links get the URL type and no suggested name.
ShareAttachment shareAttachmentForArgument(const QString& argument, const QString& workingDirectory)
{
    ShareAttachment attachment;
    const QDir base(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    const QUrl asUrl(argument);
    // A file of that name comes first ("notes: a.pdf"); else a scheme of two letters or more makes a
    // URL, and anything else is a path.
    const bool isFileName = QFileInfo::exists(base.absoluteFilePath(argument));
    if (!isFileName && asUrl.isValid() && asUrl.scheme().size() > 1 && !asUrl.isLocalFile()) {
        attachment.url = asUrl;
        attachment.registeredTypeIdentifiers = { QStringLiteral("public.url") };
        return attachment;
    }
    // A file URL is reduced to its path. Other text is resolved against the working directory and
    // tidied, so "a/../b.pdf" in "/tmp" becomes "/tmp/b.pdf".
    const QString path
        = !isFileName && asUrl.isLocalFile() ? asUrl.toLocalFile() : QDir::cleanPath(base.absoluteFilePath(argument));
    attachment.url = QUrl::fromLocalFile(path);
    attachment.suggestedName = QFileInfo(path).fileName();
    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForFile(path);
    // An image type without an identifier is still marked as an image, which shareTypeChoice
    // accepts. For other types without one both lists stay empty, and the attachment is later
    // passed over.
    if (std::optional<QString> uti = Zim::utiForMIME(mime.name()))
        attachment.registeredTypeIdentifiers.append(*uti);
    else if (mime.name().startsWith(QLatin1String("image/")))
        attachment.conformingTypes.append(QStringLiteral("public.image"));
    return attachment;
}

// Picks the one type an attachment is handed over as. The tests run in a fixed order and the first
// match wins, so an attachment that conforms to both PDF and image counts as PDF.
std::optional<ShareTypeChoice> shareTypeChoice(const ShareAttachment& attachment)
{
    const QStringList& registered = attachment.registeredTypeIdentifiers;
    const QStringList conforming = registered + attachment.conformingTypes;
    if (conformsToAny(conforming, QStringLiteral("com.adobe.pdf")))
        return ShareTypeChoice { QStringLiteral("com.adobe.pdf"), QStringLiteral("pdf") };
    if (conformsToAny(conforming, QStringLiteral("public.image"))) {
        // With no registered identifier, only the general image mark led here, so TIFF is used for
        // both type and extension. The check also guards the first() calls below.
        if (registered.isEmpty())
            return ShareTypeChoice { QStringLiteral("public.tiff"), QStringLiteral("tiff") };
        return ShareTypeChoice { registered.first(),
            Zim::filenameExtensionForUTI(registered.first()).value_or(QStringLiteral("tiff")) };
    }
    if (conformsToAny(conforming, QStringLiteral("com.apple.mail.email")))
        return ShareTypeChoice { QStringLiteral("com.apple.mail.email"), QStringLiteral("eml") };
    if (conformsToAny(conforming, QStringLiteral("com.apple.mail.emlx")))
        return ShareTypeChoice { QStringLiteral("com.apple.mail.emlx"), QStringLiteral("emlx") };
    // Links get a type but an empty extension, as there is no file to name.
    if (conformsToAny(conforming, QStringLiteral("public.url")))
        return ShareTypeChoice { QStringLiteral("public.url"), QString() };
    return std::nullopt;
}

QString shareCopyName(const std::optional<QString>& suggestedName, const QString& id, const QString& extension)
{
    QString name = suggestedName.value_or(QString());
    // One component inside "Files": never a path, never hidden, never "." or "..".
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(u'\0'), QLatin1Char('_'));
    // Dots are removed after the slashes have become underscores: "../a/b.pdf" turns into
    // ".._a_b.pdf" and then "_a_b.pdf".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // With no suggested name, or one made of dots alone, the item's id and extension form the
    // name.
    if (name.isEmpty())
        return id + QLatin1Char('.') + extension;
    return name;
}

// Returns the name itself if it is free, else the first free numbered form, starting at 2. It
// creates nothing, so the caller must use the name before asking for the next one.
QString shareUniqueName(const QDir& folder, const QString& name)
{
    // exists() follows links and is false for a dangling one, so links are tested separately to
    // count their names as taken.
    if (!QFileInfo::exists(folder.filePath(name)) && !QFileInfo(folder.filePath(name)).isSymLink())
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The number goes before the last extension: "scan.pdf" becomes "scan 2.pdf" and "a.tar.gz"
    // becomes "a.tar 2.gz". A dot at the very start does not count as one.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char(' ') + QString::number(n) + suffix;
        if (!QFileInfo::exists(folder.filePath(candidate)) && !QFileInfo(folder.filePath(candidate)).isSymLink())
            return candidate;
    }
}

QString shareApplicationIdentifier(const QString& helperIdentifier)
{
    QStringList parts = helperIdentifier.split(QLatin1Char('.'));
    // Dropping the last part turns "a.b.share" into "a.b". split returns at least one part, so
    // there is one to remove; an identifier without dots gives an empty string, for which
    // shareApplicationProgram returns no program.
    parts.removeLast();
    return parts.join(QLatin1Char('.'));
}

std::optional<QString> shareMakeHandOffFolder(const QString& base, QString* error)
{
    // The base folder is shared by all hand-offs and may exist already. The two folders below must
    // be new, so that a hand-off never mixes with earlier content.
    if (!makePrivateFolder(base, true, error))
        return std::nullopt;
    const QString folder = QDir(base).filePath(qvUUID() + QStringLiteral(".quorvelshare"));
    if (!makePrivateFolder(folder, false, error))
        return std::nullopt;
    if (!makePrivateFolder(QDir(folder).filePath(QStringLiteral("Files")), false, error))
        return std::nullopt;
    return folder;
}

// Copies one file into "Files" and returns its record. No record has two meanings, told apart by
// the flag: set when the file could not be read or copied, clear when the attachment has no usable
// type or is a link.
std::optional<ShareItemRecord> shareCopyAttachment(
    const QString& folder, const ShareAttachment& attachment, bool* unreadable)
{
    if (unreadable)
        *unreadable = false;
    const std::optional<ShareTypeChoice> choice = shareTypeChoice(attachment);
    if (!choice)
        return std::nullopt;
    ShareItemRecord record;
    record.id = qvUUID();
    record.registeredTypeIdentifiers = attachment.registeredTypeIdentifiers;
    record.identifier = choice->identifier;
    record.extension = choice->extension;
    record.url = attachment.url.toString(QUrl::FullyEncoded);
    // Only files are copied; a link that is not one is passed over.
    const QString source = attachment.url.isLocalFile() ? attachment.url.toLocalFile() : QString();
    if (source.isEmpty())
        return std::nullopt;
    // Directories and missing paths fail this test and count as unreadable.
    if (!QFileInfo(source).isFile()) {
        log().error(QStringLiteral("Error copying file: not a readable file"));
        if (unreadable)
            *unreadable = true;
        return std::nullopt;
    }
    const QDir files(QDir(folder).filePath(QStringLiteral("Files")));
    // The name is checked against the files already copied, so a second "a.pdf" in the same
    // hand-off is stored as "a 2.pdf". The id must be set before this, as it is the fallback name.
    record.name = shareUniqueName(files, shareCopyName(attachment.suggestedName, record.id, record.extension));
    QFile input(source);
    // QFile::copy does not overwrite an existing file, so an earlier copy cannot be replaced here.
    if (!input.copy(files.filePath(record.name))) {
        log().error(QStringLiteral("Error copying file: ") + input.errorString());
        if (unreadable)
            *unreadable = true;
        return std::nullopt;
    }
    return record;
}

bool shareWriteRecord(const QString& folder, const QString& note, const QList<ShareItemRecord>& items, QString* error)
{
    JsonArray list;
    for (const ShareItemRecord& item : items) {
        JsonArray types;
        for (const QString& type : item.registeredTypeIdentifiers)
            types.emplace_back(type);
        list.emplace_back(JsonObject { { QStringLiteral("id"), item.id },
            { QStringLiteral("registeredTypeIdentifiers"), std::move(types) },
            { QStringLiteral("identifier"), item.identifier }, { QStringLiteral("extension"), item.extension },
            { QStringLiteral("url:"), item.url }, { QStringLiteral("name"), item.name } });
    }
    const JsonValue record(
        JsonObject { { QStringLiteral("note"), note }, { QStringLiteral("items"), std::move(list) } });
    QFile file(QDir(folder).filePath(QStringLiteral("share.json")));
    const QByteArray bytes = record.toJson(JsonWritePretty);
    // Writes are buffered, so a full disk may show up only at flush; a short write is treated as a
    // failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

// Writes the note as a property list. Without a note there is nothing to write, and that counts as
// success.
bool shareWriteInfo(const QString& folder, const QString& note, QString* error)
{
    if (note.isEmpty())
        return true;
    std::unique_ptr<void, void (*)(plist_t)> root(plist_new_dict(), plist_free);
    // The dictionary takes over the string node, so freeing the root frees both.
    plist_dict_set_item(root.get(), "note", plist_new_string(note.toUtf8().constData()));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    // The bytes are copied because the buffer from plist_to_xml is released on the next line.
    const QByteArray bytes(xml, qsizetype(length));
    std::free(xml);
    QFile file(QDir(folder).filePath(QStringLiteral("Info.plist")));
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

SharePostResult sharePost(const QList<ShareAttachment>& attachments, const QString& note, const QString& base,
    const std::function<bool(const QString& folder, QString* error)>& handOver)
{
    SharePostResult result;
    const std::optional<QString> folder = shareMakeHandOffFolder(base, &result.error);
    if (!folder) {
        log().warn(QStringLiteral("Failed to create temp directory: ") + result.error);
        result.status = SharePostResult::Status::folderNotMade;
        return result;
    }
    result.folder = *folder;
    log().info(QStringLiteral("SHARED Folder: ") + *folder);
    for (const ShareAttachment& attachment : attachments) {
        bool unreadable = false;
        // An attachment that is passed over without being unreadable appears in neither list, so a
        // partly usable selection still goes through.
        if (std::optional<ShareItemRecord> record = shareCopyAttachment(*folder, attachment, &unreadable))
            result.items.append(*record);
        else if (unreadable)
            result.unreadable.append(attachment.url.toLocalFile());
    }
    // An empty selection is not an error: a note on its own is still recorded and handed over. If
    // attachments were given and none was copied, the folder is removed and nothing is started.
    if (!attachments.isEmpty() && result.items.isEmpty()) {
        log().warn(
            QStringLiteral("Nothing to hand over: none of the %1 item(s) could be copied").arg(attachments.size()));
        QDir(*folder).removeRecursively();
        result.status = SharePostResult::Status::nothingToHandOver;
        result.error = result.unreadable.isEmpty() ? QStringLiteral("None of the items can be imported.")
                                                   : QStringLiteral("The files cannot be read.");
        return result;
    }
    // The second file is not attempted when the first fails, so the error text belongs to the step
    // that failed.
    if (!shareWriteRecord(*folder, note, result.items, &result.error)
        || !shareWriteInfo(*folder, note, &result.error)) {
        log().error(QStringLiteral("Failed to save info: ") + result.error);
        result.status = SharePostResult::Status::recordNotWritten;
        return result;
    }
    if (!handOver(*folder, &result.error)) {
        log().error(QStringLiteral("Failed to open folder: ") + result.error);
        result.status = SharePostResult::Status::handOverFailed;
        return result;
    }
    log().info(QStringLiteral("Opened folder successfully (%1 item(s))").arg(result.items.size()));
    result.status = SharePostResult::Status::handedOver;
    return result;
}

// The runtime location belongs to the current user, which suits short-lived hand-off folders.
QString shareBaseFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("quorvel-share"));
}

QString shareApplicationProgram(const QString& helperFolder, const QString& name)
{
    if (name.isEmpty())
        return {};
    // A program in the helper's own folder is preferred, so an installation finds its own
    // application before one on the search path.
    const QFileInfo beside(QDir(helperFolder).filePath(name));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(name);
}

bool shareStartApplication(const QString& program, const QString& folder, QString* error)
{
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("Quorvel Space is not installed.");
        return false;
    }
    QProcess process;
    process.setProgram(program);
    // The folder is passed as one argument without a shell, so spaces in the path need no quoting.
    process.setArguments({ folder });
    // A detached process outlives the helper, which exits soon after. Success means that the
    // program was started, not that it has read the folder.
    if (!process.startDetached()) {
        if (error)
            *error = QStringLiteral("%1 could not be started.").arg(QFileInfo(program).fileName());
        return false;
    }
    return true;
}
