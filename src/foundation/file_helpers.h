// Conversions between the ways a file reference is held: a file URL, a path text, or bookmark data
// saved earlier. There is no sandbox on Linux, so bookmark data is the UTF-8 text of the absolute
// path, and the secure and the plain bookmark have the same bytes.
// None of these functions fails loudly: a failure is an empty result, with a level-2 log line where
// noted. They keep no state and may be called on any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

/// A file URL from a file QUrl (unchanged), a path QString (made absolute against the current
/// folder), or bookmark data (QByteArray; logs "qvFileURL bookmark extraction for … failed: …" when
/// it names no absolute path). Whether the file exists is not looked at. Anything else, a web URL
/// included, gives an empty URL.
QUrl qvFileURL(const QVariant& object);

/// The path of a file QUrl, or a QString unchanged; anything else (bookmark data too) gives "".
QString qvFilePath(const QVariant& object);

/// Bookmark data for a folder the user chose, from a QUrl only (anything else gives empty data).
/// Logs "qvFileSecureBookmark creation for … failed: …" when the URL names no existing file.
QByteArray qvFileSecureBookmark(const QVariant& object);

/// Bookmark data for an alias (bookmark) file, from anything `qvFileURL` takes.
/// Logs "qvFileBookmark creation for … failed: …" when the object names no existing file.
QByteArray qvFileBookmark(const QVariant& object);
