/*
 * Turns documents into three JSON payloads, each with its records under "items". One pass over the
 * documents builds a record per shape, so the three lists hold the same documents in the same
 * order. The first two shapes are assembled here field by field from the document, its contact,
 * category and money values, while the third takes the model's own JSON form. A value that is
 * absent is written as empty text instead of dropping its key, so the records of shapes 1 and 2
 * have a fixed set of keys.
 */
#include "import/pasteboard_formats.h"

#include "foundation/identifiers.h"
#include "foundation/json_helpers.h"
#include "model/document_assets.h"
#include "model/document_json.h"
#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/schema.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// A null string and an empty one are different states of QString; both leave here as the empty
// text, so a missing contact or category reads the same as one without a title.
JsonValue text(const QString& value) { return JsonValue(value.isNull() ? QStringLiteral("") : value); }

// Amounts of shapes 1 and 2 are texts of the plain decimal form; an absent one is the empty text.
JsonValue amount(const std::optional<Decimal>& value) { return JsonValue(value ? value->toString() : QString("")); }

JsonValue date(const QDateTime& value) { return JsonValue(zrPasteboardDateText(value)); }

QString assetFileUrlText(const DocumentSchema& document)
{
    const std::optional<QString> path = qvAssetFileUrl(document);
    return path ? QUrl::fromLocalFile(*path).toString(QUrl::FullyEncoded) : QString("");
}

// The flat shape: provider and category are plain texts with their identifiers beside them.
// "amounts" holds the gross normalized to the default currency and "documentAmounts" the figures
// in the document's own currency, so each amount must stay paired with the currency code in its
// own object.
JsonObject shape1Record(const DocumentSchema& document)
{
    const ContactSchema* contact = qvContact(document);
    const CategorySchema* category = qvCategory(document);
    const ZRDocumentMoney money = documentMoney(document);
    return JsonObject {
        { QStringLiteral("provider"), text(contact ? contact->title() : QString()) },
        { QStringLiteral("providerUUID"), text(contact ? contact->uid() : QString()) },
        { QStringLiteral("category"), text(category ? category->title() : QString()) },
        { QStringLiteral("categoryUUID"), text(category ? category->uid() : QString()) },
        { QStringLiteral("amounts"),
            JsonObject { { QStringLiteral("gross"), amount(money.amountNormalized()) },
                { QStringLiteral("currency"), text(money.defaultCurrencyCode) } } },
        { QStringLiteral("documentAmounts"),
            JsonObject { { QStringLiteral("gross"), amount(document.gross()) },
                { QStringLiteral("tax"), amount(document.tax()) },
                { QStringLiteral("currency"), text(document.currencyCode()) } } },
        { QStringLiteral("date"), date(document.date()) },
        { QStringLiteral("note"), text(document.notes()) },
        { QStringLiteral("url"), JsonValue(assetFileUrlText(document)) },
        { QStringLiteral("uuid"), JsonValue(document.uid()) },
    };
}

// The nested shape: provider and category become objects, and the normalized net, tax and gross
// sit beside an "original" object with the figures in the document's currency. Within "original"
// the net comes from the money helper, while gross and tax are read from the document itself. Tags
// are written as identifiers, not titles.
JsonObject shape2Record(const DocumentSchema& document)
{
    const ContactSchema* contact = qvContact(document);
    const CategorySchema* category = qvCategory(document);
    const ZRDocumentMoney money = documentMoney(document);
    JsonObject taxDetails;
    const ZRTaxDetailsMap lines = qvTaxDetailsObject(document);
    for (auto line = lines.cbegin(); line != lines.cend(); ++line)
        taxDetails.insert(line.key(), JsonValue(line.value()));
    JsonArray tags;
    for (const QString& uid : qvTagsUIDList(document))
        tags.push_back(JsonValue(uid));
    // A valid payment date is the only sign of payment used here: without one "paid" is false and
    // the payment's "date" is the empty text, so the two fields cannot disagree.
    const QDateTime paid = document.paymentDate();
    return JsonObject {
        { QStringLiteral("provider"),
            JsonObject { { QStringLiteral("title"), text(contact ? contact->title() : QString()) },
                { QStringLiteral("uuid"), text(contact ? contact->uid() : QString()) } } },
        { QStringLiteral("category"),
            JsonObject { { QStringLiteral("title"), text(category ? category->title() : QString()) },
                { QStringLiteral("uuid"), text(category ? category->uid() : QString()) } } },
        { QStringLiteral("amounts"),
            JsonObject {
                { QStringLiteral("net"), amount(money.netNormalized()) },
                { QStringLiteral("tax"), amount(money.taxNormalized()) },
                { QStringLiteral("gross"), amount(money.amountNormalized()) },
                { QStringLiteral("currency"), text(money.defaultCurrencyCode) },
                { QStringLiteral("exchangeRate"), amount(document.exchangeRate()) },
                { QStringLiteral("original"),
                    JsonObject { { QStringLiteral("net"), amount(money.net()) },
                        { QStringLiteral("gross"), amount(document.gross()) },
                        { QStringLiteral("tax"), amount(document.tax()) },
                        { QStringLiteral("currency"), text(document.currencyCode()) },
                        { QStringLiteral("taxDetails"), JsonValue(std::move(taxDetails)) } } },
            } },
        { QStringLiteral("tags"), JsonValue(std::move(tags)) },
        { QStringLiteral("payment"),
            JsonObject {
                { QStringLiteral("paid"), JsonValue(paid.isValid()) }, { QStringLiteral("date"), date(paid) } } },
        { QStringLiteral("reference"), text(document.name()) },
        { QStringLiteral("date"), date(document.date()) },
        { QStringLiteral("note"), text(document.notes()) },
        { QStringLiteral("url"), JsonValue(assetFileUrlText(document)) },
        { QStringLiteral("uuid"), JsonValue(document.uid()) },
    };
}

QByteArray written(const JsonObject& shape) { return qvJSONSafeValue(JsonValue(shape)).toUtf8(); }

} // namespace

ZRPasteboardCreator ZRPasteboardCreator::current()
{
    return { QCoreApplication::applicationName(), QCoreApplication::applicationVersion() };
}

QString zrPasteboardDateText(const QDateTime& date)
{
    // Checked first because formatting an invalid date would leave just the " +0000" suffix, which
    // a reader could not tell from a damaged date.
    if (!date.isValid())
        return QStringLiteral("");
    // The conversion to UTC has to come before formatting, since the offset is a fixed text.
    // Midnight on 1 April 2024 at two hours ahead of UTC is written as 22:00:00 on 31 March;
    // without the conversion the text would name a different instant.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

ZRPasteboardItem zrPasteboardItem(const DocumentSchema* item, const QList<DocumentSchema*>& items,
    const std::optional<QString>& libraryUid, const ZRPasteboardCreator& creator)
{
    // The defaults are applied here and not in current(), so they also cover a creator passed in
    // by the caller. With both fields empty, shape 2 names its creator "app 0.0", while shape 3
    // carries "app" and "0.0" apart.
    const QString name = creator.name.isEmpty() ? QStringLiteral("app") : creator.name;
    const QString version = creator.version.isEmpty() ? QStringLiteral("0.0") : creator.version;
    JsonArray records1;
    JsonArray records2;
    JsonArray records3;
    for (const DocumentSchema* document : items) {
        // Null entries are skipped before any list grows, which keeps the three lists equally
        // long. If nothing is left, the payloads are still written, with empty "items".
        if (!document)
            continue;
        records1.push_back(JsonValue(shape1Record(*document)));
        records2.push_back(JsonValue(shape2Record(*document)));
        records3.push_back(JsonValue(toJSONObject(*document)));
    }
    ZRPasteboardItem made;
    if (item) {
        // The promised name may contain folders, and only its last component is kept:
        // "2024/03/Invoice.pdf" gives "Invoice.pdf". Without an item both file facts stay unset,
        // and the payloads are not affected.
        made.fileName = QFileInfo(promisedFileName(*item)).fileName();
        made.sourceUrl = qvAssetFileUrl(*item);
    }
    made.r1 = written(JsonObject { { QStringLiteral("items"), JsonValue(std::move(records1)) } });
    made.r2 = written(JsonObject { { QStringLiteral("creator"), JsonValue(name + u' ' + version) },
        { QStringLiteral("version"), JsonValue(2) }, { QStringLiteral("items"), JsonValue(std::move(records2)) } });
    // The reader compares "id" with the uid of the receiving library to recognise its own
    // documents, so the real uid has to be passed for a paste back into the same library to import
    // nothing. An empty uid counts as none and is replaced too; the replacement differs on each
    // call.
    made.r3 = written(JsonObject {
        { QStringLiteral("creator"), JsonValue(name) },
        { QStringLiteral("creatorVersion"), JsonValue(version) },
        { QStringLiteral("apiVersion"), JsonValue("1.0") },
        { QStringLiteral("type"), JsonValue("quorvel") },
        { QStringLiteral("id"), JsonValue(libraryUid && !libraryUid->isEmpty() ? *libraryUid : qvUUID()) },
        { QStringLiteral("items"), JsonValue(std::move(records3)) },
    });
    return made;
}
