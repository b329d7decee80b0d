// File-manager helpers: tests, folders, listings, copies and moves, and the application's private
// folders. Every function takes a path or a "file:" URL text; none of them throws.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/// True for an existing regular file (symbolic links followed).
bool zrIsFile(const QString& path);
/// True for an existing file whose type conforms to one of `utis`.
bool zrIsFile(const QString& path, const QStringList& utis);
/// True for an existing folder.
bool zrIsDir(const QString& path);
/// True for a folder of a package type (such as a ".quorvel" library) that conforms to none of `exceptUtis`.
bool zrIsFilePackage(const QString& path, const QStringList& exceptUtis = {});
/// True when a folder above the item is a package.
bool zrIsInsideFilePackage(const QString& path);
/// The path with a leading "~" made the home folder, absolute and cleaned; empty stays empty.
QString zrStandardizedPath(const QString& path);
/// The type identifier of the item (see Zim::utiForFile).
QString zrFileUTI(const QString& path);
/// The item's tag names (extended attribute "user.xdg.tags", comma-separated); empty without tags.
QStringList zrFileTagNames(const QString& path);
/// The item's comment (extended attribute "user.xdg.comment", UTF-8), or none when it has none.
std::optional<QString> zrFileComment(const QString& path);

/// Makes the folder with its missing parents; its path, or none on failure.
std::optional<QString> zrMakeDirs(const QString& path);
/// The names of the folder's entries (hidden ones included), sorted; empty for no folder.
QStringList zrListDir(const QString& path);
/// How far a listing goes; a negative value is no bound.
struct ZrListingLimits {
    int maxFolderDepth = -1; ///< levels of subfolders entered below the folder (0: its own files only)
    int maxCount = -1; ///< files listed at most
};
/// True when a file found below the folder `realRoot` (itself with every link resolved) may be
/// read as part of it: followed through all its links, it is a regular file inside that folder,
/// and not in /proc, /sys or /dev. A link that leads out of the folder would let whoever made it
/// import (and trash) files the folder's owner never put there.
bool zrIsFileInsideFolder(const QString& path, const QString& realRoot);
/// Paths of every non-hidden file in the folder and its non-hidden subfolders (packages count as
/// files and are not entered), sorted, within `limits`; `truncated` (when given) tells whether a
/// bound left something out. A link to a file is listed only when zrIsFileInsideFolder() takes
/// it; links to folders are neither entered nor listed. None when the path is not a folder.
/// Items whose names are not valid UTF-8 cannot be reached by any path Qt builds: they are left out
/// and, when `unreadableNames` is given, appended to it (decoded with U+FFFD for what is not UTF-8).
std::optional<QStringList> zrListAllVisibleFilesInSubFolders(const QString& path, const ZrListingLimits& limits = {},
    bool* truncated = nullptr, QStringList* unreadableNames = nullptr);
/// Whether `path` names an item that exists only under bytes that are not valid UTF-8: no item
/// exists under the name as given, and its folder holds such a name that decodes to it.
bool zrIsUndecodableName(const QString& path);

/// Copies a file to `to`, replacing whatever is there (a file or a folder); the target is written
/// under a temporary name and renamed, so a failed copy leaves the old target in place.
bool zrForceCopy(const QString& from, const QString& to);
/// Moves an item; across file systems by copying and removing.
bool zrMove(const QString& from, const QString& to);
/// Deletes a file (or a symbolic link); false when nothing was deleted.
bool zrRemoveFile(const QString& path);
/// Deletes a folder with its contents; refuses the root and the home folder.
bool zrRemoveFolder(const QString& path);
/// Moves a file or folder to the user's Trash (the freedesktop Trash); false when it stayed where
/// it was. Never puts it anywhere but a trash folder.
bool zrMoveToTrash(const QString& path);
/// `path` when nothing stands there, else the first of "name 2.ext", "name 3.ext" … that is free.
QString zrUnusedFileName(const QString& path);
/// A handle on a new, empty file at `path` (an existing file replaced), open for writing; null on failure.
std::unique_ptr<QFile> fileHandleForNewFileWritingAtPath(const QString& path);

/// The application's private data folder ($XDG_DATA_HOME/Quorvel), made when missing.
QString zrPrivateApplicationSupportFolder();
/// The user's documents folder.
QString zrDocumentFolder();
/// The user's data folder ($XDG_DATA_HOME), where per-user application data lives on Linux.
QString zrLibraryFolder();
/// The process's private temporary folder (mode 0700, made on first use). Thread-safe.
QString zrPrivateTempFolder();
/// A fresh path in the private temporary folder ending with `suffix` ("pdf" and ".pdf" both give
/// ".pdf"); nothing is created there; empty when the folder cannot be made. Thread-safe.
QString zrPrivateTempFolderFileNameWithSuffix(const QString& suffix);
/// A new, empty folder in the private temporary folder; none on failure.
std::optional<QString> zrNewEmptyTempFolder();
/// Deletes the private temporary folder with its contents; the next use makes a new one. Thread-safe.
void zrDestroyPrivateTempFolder();
