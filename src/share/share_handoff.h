// The hand-off of the quorvel-share helper: each item given to it (a file or a link) gets a type and
// a name, the files are copied into the "Files" folder of a fresh hand-off folder beside a
// "share.json" record of them (and an "Info.plist" with the note, which the application reads),
// and the folder is handed to the application. No widgets; the main thread of the helper.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

/// The helper's identifier; the application's is this without its last component.
inline constexpr QStringView kShareHelperIdentifier = u"quorvel.share";

/// One item given to the helper.
struct ShareAttachment {
    QStringList registeredTypeIdentifiers; ///< its types, preferred first (may be empty)
    /// Types it conforms to beyond those: "public.image" for an image of a format with no identifier.
    QStringList conformingTypes;
    std::optional<QString> suggestedName; ///< the name it comes with
    QUrl url; ///< where it is: a file: URL, or the link itself
};

/// The item of one command-line argument: a path (relative to `workingDirectory`) or a URL. A file's
/// types come from its MIME type, its name is the file name; a URL that is not a file is a link.
ShareAttachment shareAttachmentForArgument(const QString& argument, const QString& workingDirectory);

/// The type loaded for an item and the extension of its copy.
struct ShareTypeChoice {
    QString identifier;
    QString extension; ///< may be empty
};

/// PDF first, then images, mail messages and links; none: the item is not taken.
std::optional<ShareTypeChoice> shareTypeChoice(const ShareAttachment& attachment);

/// The name of an item's copy: its suggested name made one safe component (no "/", NUL or leading
/// dot), else `id`, "." and `extension`.
QString shareCopyName(const std::optional<QString>& suggestedName, const QString& id, const QString& extension);

/// `name`, or the first of "stem 2.ext", "stem 3.ext", … that does not exist in `folder`.
QString shareUniqueName(const QDir& folder, const QString& name);

/// The identifier without its last dot-separated component ("a.b.c.d" gives "a.b.c"; no dot gives "").
QString shareApplicationIdentifier(const QString& helperIdentifier);

/// One copied item, as "share.json" lists it.
struct ShareItemRecord {
    QString id;
    QStringList registeredTypeIdentifiers;
    QString identifier;
    QString extension;
    QString url; ///< where the item was taken from
    QString name; ///< its copy's name inside "Files"
};

/// Makes a new hand-off folder "<unique>.quorvelshare" (mode 0700) with its "Files" folder under
/// `base`, which is made (mode 0700) when missing. None, with `error` set, when either fails.
std::optional<QString> shareMakeHandOffFolder(const QString& base, QString* error);

/// Copies the item into "Files" of `folder`. None (nothing copied) when it has no type that is
/// taken, is not a regular file, or cannot be copied; `unreadable` (when given) is then set for a
/// file that is missing or cannot be read, as opposed to an item passed over (a link).
std::optional<ShareItemRecord> shareCopyAttachment(
    const QString& folder, const ShareAttachment& attachment, bool* unreadable = nullptr);

/// Writes "share.json" (pretty-printed: "note" and "items", each item with its six keys) into
/// `folder`; false with `error` set when it cannot be written.
bool shareWriteRecord(const QString& folder, const QString& note, const QList<ShareItemRecord>& items, QString* error);

/// Writes "Info.plist" with the note into `folder` when the note is not empty (nothing otherwise).
bool shareWriteInfo(const QString& folder, const QString& note, QString* error);

/// What a post did.
struct SharePostResult {
    enum class Status { handedOver, folderNotMade, nothingToHandOver, recordNotWritten, handOverFailed };
    Status status = Status::folderNotMade;
    QString folder; ///< the hand-off folder, once made (removed again when nothing was handed over)
    QList<ShareItemRecord> items; ///< the items copied
    QStringList unreadable; ///< the files given that are missing or could not be read
    QString error; ///< why it failed
};

/// The whole post: the folder, the copies, "share.json" and "Info.plist", then `handOver` with the
/// folder (it answers false with an error text when it failed). Nothing is handed over when a step
/// before fails, nor when items were given and none of them could be copied (nothingToHandOver,
/// the folder is removed); files that could not be read are listed in `unreadable` either way.
SharePostResult sharePost(const QList<ShareAttachment>& attachments, const QString& note, const QString& base,
    const std::function<bool(const QString& folder, QString* error)>& handOver);

/// Where hand-off folders are made: "quorvel-share" in the user's runtime folder.
QString shareBaseFolder();

/// The application's program: `name` beside the helper in `helperFolder`, else on the PATH; empty
/// when neither is an executable.
QString shareApplicationProgram(const QString& helperFolder, const QString& name);

/// Starts `program` with the folder as its one argument (a running application takes it over);
/// false with `error` set when it cannot be started.
bool shareStartApplication(const QString& program, const QString& folder, QString* error);
