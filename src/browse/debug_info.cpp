/*
 * Builds a readable JSON dump of one document from its raw stored values. Each member is read by
 * its stored key, either as a plain value converted by its runtime type or, for the tags and tax
 * details, as a JSON text parsed back into an object. A second list names stored keys, so that a
 * caller can tell when the text is out of date. The two lists are kept in step by hand.
 */
#include "browse/debug_info.h"

#include "foundation/json_value.h"
#include "model/schema.h"
#include "zimkit/date.h"

namespace {

/// A stored value as JSON: absent → null, flags → booleans, numbers → their exact text.
JsonValue storedValue(const DocumentSchema& document, const QString& key)
{
    const QVariant value = document.value(key);
    if (!value.isValid())
        return JsonValue();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return JsonValue(value.toBool());
    // Both integer widths end as a 64-bit number, so the JSON does not show which one was stored.
    case QMetaType::LongLong:
    case QMetaType::Int:
        return JsonValue(value.toLongLong());
    case QMetaType::QDateTime:
        return JsonValue(descriptionDate(value.toDateTime()));
    default:
        break;
    }
    // Decimal is no built-in Qt type and has no constant id for a case label, so it is compared
    // after the switch. It must come before the text fallback, which would turn the number into a
    // string.
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return JsonValue(value.value<Decimal>());
    return JsonValue(value.toString());
}

/// The JSON object stored in `key`; null when absent, unreadable or not an object.
JsonValue storedObject(const DocumentSchema& document, const QString& key)
{
    const QVariant value = document.value(key);
    if (!value.isValid())
        return JsonValue();
    const auto parsed = JsonValue::parse(QByteArrayView(value.toByteArray()));
    // Text that parses but is no object counts as unreadable too: "[1]" gives null.
    return parsed && parsed->isObject() ? *parsed : JsonValue();
}

} // namespace

QString zrDebugInfo(const DocumentSchema* document)
{
    if (!document)
        return QString();
    // Takes the stored key, which can differ from the name shown: "currency" is read from
    // "currencyCode" and "_id" from "uid".
    const auto stored = [&](const char* key) { return storedValue(*document, QString::fromLatin1(key)); };
    const JsonObject info {
        { QStringLiteral("_id"), stored("uid") },
        { QStringLiteral("_deleted"), stored("deleted_") },
        { QStringLiteral("credit"), stored("credit") },
        { QStringLiteral("title"), stored("title") },
        { QStringLiteral("date"), stored("date") },
        { QStringLiteral("doctype"), stored("doctype") },
        { QStringLiteral("amount"), stored("amount") },
        { QStringLiteral("gross"), stored("gross") },
        { QStringLiteral("paymentDate"), stored("paymentDate") },
        { QStringLiteral("iban"), stored("iban") },
        { QStringLiteral("currency"), stored("currencyCode") },
        { QStringLiteral("tags"), storedObject(*document, QStringLiteral("tagsJson")) },
        { QStringLiteral("taxDetails"), storedObject(*document, QStringLiteral("taxDetailsJson")) },
        { QStringLiteral("notes"), stored("notes") },
        { QStringLiteral("category"), stored("category") },
        { QStringLiteral("contact"), stored("contact") },
        { QStringLiteral("asset"), stored("asset") },
        { QStringLiteral("archived"), stored("archived") },
        { QStringLiteral("X1_token"), stored("metaData") },
        { QStringLiteral("X2_text"), stored("content") },
    };
    // Keys are sorted on output, so the order of the entries above has no effect on the text.
    return QString::fromUtf8(
        JsonValue(info).toJson(JsonWritePretty | JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes));
}

const QStringList& zrDebugInfoAffectingKeys()
{
    // These are stored names, not the names shown. A key that zrDebugInfo starts to read has to be
    // added here as well, or a change to it goes unnoticed.
    static const QStringList keys { QStringLiteral("deleted_"), QStringLiteral("uid"), QStringLiteral("title"),
        QStringLiteral("doctype"), QStringLiteral("credit"), QStringLiteral("amount"), QStringLiteral("gross"),
        QStringLiteral("asset"), QStringLiteral("date"), QStringLiteral("dateCreated"), QStringLiteral("dateUpdated"),
        QStringLiteral("archived"), QStringLiteral("tagsJson"), QStringLiteral("taxDetailsJson"),
        QStringLiteral("notes"), QStringLiteral("category"), QStringLiteral("contact"), QStringLiteral("paymentDate"),
        QStringLiteral("iban"), QStringLiteral("currencyCode"), QStringLiteral("metaData"), QStringLiteral("content") };
    return keys;
}
