// Text helpers the application code calls on strings: localised texts, trimming and collapsing,
// splitting, slicing, URL queries, file-name sanitising and short identifiers.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

/// The localised text of `key` from the process-wide string table; the key itself when missing.
/// Thread-safe.
QString lc(const QString& key);
/// The entry of `key` in the process-wide string table, or none when the table has no entry
/// (so a key translated as itself is told apart from a missing one). Thread-safe.
std::optional<QString> lcLookup(const QString& key);
/// Adds entries to the process-wide string table (later entries replace earlier ones). Thread-safe.
void lcAddStrings(const QHash<QString, QString>& table);
/// Empties the process-wide string table.
void lcClearStrings();

/// White space cut at both ends.
QString strip(const QString& text);
/// White space cut at both ends and every inner run of white space made one blank, line breaks included.
QString collapse(const QString& text);
/// Each line collapsed, empty lines dropped, the lines joined with "\n" ("\r\n" and "\r" end lines too).
QString collapseLines(const QString& text);
/// Every white-space character removed.
QString stripAllBlanks(const QString& text);
bool contains(const QString& text, const QString& part);
/// The parts between the separators, empty parts included; the whole text for an empty separator.
QStringList splitBy(const QString& text, const QString& separator);
/// The words: the runs of non-white-space characters.
QStringList split(const QString& text);
QString join(const QStringList& parts, const QString& separator);
/// Every occurrence replaced; an empty `what` changes nothing.
QString replace(const QString& text, const QString& what, const QString& with);
/// Every match of `pattern` (ZRRegex syntax, no options) replaced by `with` ("$1" for a group).
/// The result is NFC; an invalid pattern leaves the text as it is (and is logged).
QString replaceRegEx(const QString& text, const QString& pattern, const QString& with);
/// The characters from `from` up to, not including, `to`. A negative index counts from the end, an end
/// of 0 means the end of the text, and indexes past either end are clipped.
QString sliceFrom(const QString& text, qsizetype from, qsizetype to);
/// The text, or none when it is empty.
std::optional<QString> nilOrNotEmptyObject(const QString& text);
/// Safe as XML character data: "&", "<", ">", quotes escaped, characters XML cannot hold removed.
QString escape(const QString& text);

/// Percent-encoded for a URL query component (only unreserved characters stay).
QString urlEncode(const QString& text);
/// A query ("a=1&b=x%20y", with or without a leading URL and "?") as a dictionary; "+" reads as a blank.
QMap<QString, QString> parseQuery(const QString& query);
/// The URL text followed by the parameters, percent-encoded, in key order; none when `url` is not a URL.
std::optional<QString> addQuery(const QString& url, const QMap<QString, QVariant>& parameters);

/// UTF-8 bytes.
QByteArray data(const QString& text);
/// The bytes of standard Base64 text (padding optional); none for any other character.
std::optional<QByteArray> dataFromCanonicalBase64(const QString& text);

/// Every character that cannot stand in one file-name component on the platforms a library is shared
/// with ("/", "\", ":", "*", "?", quotes, "<", ">", "|", control characters) replaced by
/// `replacement`; a name of only dots has each dot replaced too, so "." and ".." never result.
QString stringBySanitizingFileNameWithReplacement(const QString& text, const QString& replacement);
/// The same for a relative path, keeping "/": each component sanitised with "_", empty components
/// dropped (no leading "/"), so no component is "." or "..".
QString stringBySanitizingFileNameAcceptFolderSlashes(const QString& text);

/// A new short unique identifier: 16 characters of [0-9A-Za-z] from the system's random source
/// (about 95 bits), safe in file names and URLs.
QString uidShort();
