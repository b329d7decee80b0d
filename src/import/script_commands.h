// The two commands that other programs send the running application (over D-Bus or the quorvel
// command line): an export of the current library's records as JSON or an XML property list, and
// an import of a file, a JSON record, a mail message or an HTML text into it. Both act on the
// library they are given (the current one) and never open one. GUI thread (the main context).
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

class ZRQuorvelLibrary;

/// A command's answer: the text for the caller, or why the command failed (then nothing was
/// written and nothing queued). Errors name keys and kinds, never content.
struct ZRScriptAnswer {
    QString text;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

/// Exports the records of `entity` ("DocumentSchema" when empty) as {"type", "items"}. `options`:
/// "paid", "confirmed", "mark" (bool), "dateType" (a date attribute of documents, "date" when
/// missing), "from", "to" (ISO 8601 dates or date-times; a date means its local midnight), "format"
/// ("plist" for an XML property list, else JSON), "file" (an absolute path or file URL that also
/// receives the output). The filters apply to documents only, which are live and unarchived.
/// Without a library the items are empty.
ZRScriptAnswer zrScriptExport(ZRQuorvelLibrary* library, const QString& entity, const QVariantMap& options);

/// Imports `value` by `type` ("url" when empty): "url" (a file URL), "path" (a path or file URL of
/// a regular file), "json" (a document record or a list of them), "mail" and "html" (a text or
/// bytes). The batch's completion posts its notice. Answers a description of the arguments (type
/// and size); an error when nothing could be queued.
ZRScriptAnswer zrScriptImport(ZRQuorvelLibrary* library, const QVariant& value, const QString& type);
