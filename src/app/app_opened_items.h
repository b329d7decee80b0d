// Deciding what other programs hand to the application: the kind of each opened file, the plan of
// one call of the open-files entry, and the PDF an "import" URL carries. No widgets, no state.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

/// How an opened file is treated.
enum class ZROpenedKind {
    library, ///< a library package: opened
    importFile, ///< invoice records of the invoicing application
    importPackage, ///< a hand-off folder of the share helper
    moveMarker, ///< a regular file whose name begins with "QuorvelMove-": imported, then trashed
    other, ///< anything else (also folders and missing paths): imported as a file
};

/// The kind of `path` (a path, not a URL).
ZROpenedKind zrOpenedKind(const QString& path);

/// What one call of the open-files entry does with its names.
struct ZROpenedPlan {
    QString library; ///< not empty: this library opens (the last one given) and nothing else happens
    QStringList files; ///< otherwise: these wait for a library and go to the import
};

/// The plan for `names` (paths or "file:" URL texts), in order.
ZROpenedPlan zrOpenedPlan(const QStringList& names);

/// The largest PDF an "import" URL may carry.
inline constexpr qsizetype kURLImportMaximumBytes = qsizetype(50) * 1024 * 1024;

/// The PDF an "import" URL carries, or why it is refused.
struct ZRURLImportContent {
    enum class Status { none, pdf, notBase64, tooLarge, notPDF };
    Status status = Status::none;
    QByteArray pdf; ///< the bytes, for `pdf`
};

/// Reads the "content" query value of an "import" URL: standard base 64 only (no other alphabet,
/// no blanks), at most `maximumBytes`, and bytes that begin with "%PDF-". `none`: the URL
/// has no content. `maximumBytes` is the limit (smaller in tests).
ZRURLImportContent zrURLImportContent(const QUrl& url, qsizetype maximumBytes = kURLImportMaximumBytes);
