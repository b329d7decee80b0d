// The plain JSON form of a document, for the export, the scripting commands, the pasteboard and
// duplication: written by toJSONObject, read into a freshly inserted document by fromJSONObject. Both
// run on the thread of the document's context.
#pragma once

#include "foundation/json_value.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QTimeZone>
#include <QVariantMap>

#include <memory>

class BaseSchema;
class CategorySchema;
class ContactSchema;
class DocumentSchema;
class ObjectContext;
class TagSchema;
class ZRLinkedRecords;

/// The document form: strings, booleans, integers, arrays and objects only; absent values are left
/// out. Decimals are plain decimal texts ("12.5"), dates UTC JSON date texts ("2024-03-12T11:00:00.000Z").
/// Asset descriptions and the links need the open library and the records of the document's context.
/// Changes nothing.
JsonObject toJSONObject(const DocumentSchema& document);
/// The same with the links read from records fetched once for many documents.
JsonObject toJSONObject(const DocumentSchema& document, const ZRLinkedRecords& links);

/// The forms of many documents of one context, with what they share made once: the linked records
/// with their small forms, and the texts of the days met so far. Use it while the records and the
/// time zone do not change.
class ZRDocumentForms {
public:
    explicit ZRDocumentForms(ObjectContext* context);
    ~ZRDocumentForms();

    /// toJSONObject(document) of a document of the context (one of another is read on its own).
    JsonObject form(const DocumentSchema& document) const;
    /// The JSON text of noon of the local day of `date` (dayQuorvel as ISO8601String).
    QString dayText(const QDateTime& date) const;
    /// The small form of a linked contact, category or tag ("id" and "title" when present).
    JsonValue linkForm(const BaseSchema& record) const;

private:
    std::unique_ptr<ZRLinkedRecords> m_links;
    /// The system zone when the forms were made: its rules are read once, where a local time
    /// (mktime) reads the zone file again on every call.
    QTimeZone m_zone;
    mutable QHash<qint64, QString> m_dayTexts; ///< by the date's milliseconds since the epoch
    mutable QHash<const BaseSchema*, JsonValue> m_linkForms;
};
/// The same form as a QVariant tree (integers as qlonglong).
QVariantMap toDictionary(const DocumentSchema& document);
QVariantMap toPlistObject(const DocumentSchema& document);

/// The small form of a contact, a category or a tag: "id" and "title" (null when missing).
JsonObject toJSONObject(const ContactSchema& contact);
JsonObject toJSONObject(const CategorySchema& category);
JsonObject toJSONObject(const TagSchema& tag);

/// What reading a JSON record refused, for the import session to show. Messages name the key and the
/// reason, never the value.
struct ZRJSONReadReport {
    QStringList problems;
};

/// The largest asset file a JSON record may bring in.
inline constexpr qint64 kJSONAssetMaximumBytes = qint64(256) * 1024 * 1024;

/// Fills the document from a record of the document form. Values of the wrong kind count as absent;
/// amounts may be decimal texts or JSON numbers (read exactly). Links are taken by uid when it names a
/// live record, else by title (found or created, with smart assignment); tags by title; tax lines are
/// added. An asset "url" is read only when it is a file URL, no larger than kJSONAssetMaximumBytes, of a
/// file inside the open library's "assets" folder, or inside the "assets" folder of another library
/// package with the size and checksum of the record's asset URL ("assetUrl", "assetUrlOriginal");
/// anything else is refused into `report`.
/// Creating a tag saves the document's context; the caller saves at the end.
void fromJSONObject(DocumentSchema& document, const JsonObject& record, ZRJSONReadReport* report = nullptr);
/// The same for a QVariant tree (dates become JSON date texts).
void fromJSONObject(DocumentSchema& document, const QVariantMap& record, ZRJSONReadReport* report = nullptr);
