/*
 * Maps an invoice record with its parties, lines, tax lines and totals to JSON members and back.
 * Each type has an encode and a decode that must use the same keys; the record passes its nested
 * values to the coder under one key each. Dates are the exception: they travel as text and are
 * converted here in both directions. Reading starts at fromJson or fromVariant, which answer with
 * a record or with none and an error text.
 */
#include "import/invoice_record.h"

#include "foundation/json_helpers.h"

namespace {

// Shared by reading and writing so that both agree. Month and day need two digits: a month written
// "3" instead of "03" is refused.
const QString kIsoDate = QStringLiteral("yyyy-MM-dd");

// A null date comes back both when the member cannot be decoded and when its text is no date; only
// the second case calls fail here, naming the key. The result means nothing without the decoder's
// verdict.
QDate readDate(QvJSONKeyedDecoder& d, const QString& key)
{
    QString text;
    if (!d.decode(key, text))
        return {};
    const QDate date = QDate::fromString(text, kIsoDate);
    if (!date.isValid())
        d.fail(QStringLiteral("\"%1\" is no date").arg(key));
    return date;
}

// Missing and null both mean none. A member that is present goes through readDate, so a malformed
// one fails the decoding instead of being dropped; the optional then holds an invalid date rather
// than none.
std::optional<QDate> readOptionalDate(QvJSONKeyedDecoder& d, const QString& key)
{
    const JsonValue* json = d.object().find(key);
    if (!json || json->isNull())
        return std::nullopt;
    return readDate(d, key);
}

} // namespace

// Only the name is always written; the other members go through encodeIfPresent, and decode
// mirrors this with decodeIfPresent.
void InvoiceParty::encode(QvJSONKeyedEncoder& e) const
{
    e.encode(QStringLiteral("name"), name);
    e.encodeIfPresent(QStringLiteral("street"), street);
    e.encodeIfPresent(QStringLiteral("postalCode"), postalCode);
    e.encodeIfPresent(QStringLiteral("city"), city);
    e.encodeIfPresent(QStringLiteral("country"), country);
    e.encodeIfPresent(QStringLiteral("vatId"), vatId);
    e.encodeIfPresent(QStringLiteral("email"), email);
}

void InvoiceParty::decode(QvJSONKeyedDecoder& d)
{
    d.decode(QStringLiteral("name"), name);
    d.decodeIfPresent(QStringLiteral("street"), street);
    d.decodeIfPresent(QStringLiteral("postalCode"), postalCode);
    d.decodeIfPresent(QStringLiteral("city"), city);
    d.decodeIfPresent(QStringLiteral("country"), country);
    d.decodeIfPresent(QStringLiteral("vatId"), vatId);
    d.decodeIfPresent(QStringLiteral("email"), email);
}

void InvoiceLine::encode(QvJSONKeyedEncoder& e) const
{
    e.encode(QStringLiteral("description"), description);
    e.encode(QStringLiteral("quantity"), quantity);
    e.encode(QStringLiteral("unitPrice"), unitPrice);
    e.encode(QStringLiteral("taxRate"), taxRate);
    e.encode(QStringLiteral("net"), net);
}

void InvoiceLine::decode(QvJSONKeyedDecoder& d)
{
    d.decode(QStringLiteral("description"), description);
    d.decode(QStringLiteral("quantity"), quantity);
    d.decode(QStringLiteral("unitPrice"), unitPrice);
    d.decode(QStringLiteral("taxRate"), taxRate);
    d.decode(QStringLiteral("net"), net);
}

void InvoiceTaxLine::encode(QvJSONKeyedEncoder& e) const
{
    e.encode(QStringLiteral("rate"), rate);
    e.encode(QStringLiteral("net"), net);
    e.encode(QStringLiteral("tax"), tax);
}

// All three members are required, unlike the optional ones of a party.
void InvoiceTaxLine::decode(QvJSONKeyedDecoder& d)
{
    d.decode(QStringLiteral("rate"), rate);
    d.decode(QStringLiteral("net"), net);
    d.decode(QStringLiteral("tax"), tax);
}

// The totals are carried as given too, not summed from the lines or the tax lines.
void InvoiceTotals::encode(QvJSONKeyedEncoder& e) const
{
    e.encode(QStringLiteral("net"), net);
    e.encode(QStringLiteral("tax"), tax);
    e.encode(QStringLiteral("gross"), gross);
}

void InvoiceTotals::decode(QvJSONKeyedDecoder& d)
{
    d.decode(QStringLiteral("net"), net);
    d.decode(QStringLiteral("tax"), tax);
    d.decode(QStringLiteral("gross"), gross);
}

void InvoiceRecord::encode(QvJSONKeyedEncoder& e) const
{
    e.encodeIfPresent(QStringLiteral("id"), id);
    e.encode(QStringLiteral("number"), number);
    // The issue date must be valid: an invalid QDate prints as empty text, which readDate refuses
    // on the way back.
    e.encode(QStringLiteral("issueDate"), issueDate.toString(kIsoDate));
    // Tested by hand because the value has to become text first; without a date the key is left
    // out, which readOptionalDate reads as none.
    if (dueDate)
        e.encode(QStringLiteral("dueDate"), dueDate->toString(kIsoDate));
    if (deliveryDate)
        e.encode(QStringLiteral("deliveryDate"), deliveryDate->toString(kIsoDate));
    e.encode(QStringLiteral("currency"), currency);
    e.encode(QStringLiteral("seller"), seller);
    e.encode(QStringLiteral("buyer"), buyer);
    e.encode(QStringLiteral("lines"), lines);
    e.encode(QStringLiteral("taxes"), taxes);
    e.encode(QStringLiteral("totals"), totals);
    e.encodeIfPresent(QStringLiteral("iban"), iban);
    e.encodeIfPresent(QStringLiteral("bic"), bic);
    e.encodeIfPresent(QStringLiteral("note"), note);
}

// Fills the record in place and does not stop at the first bad member, so after a failure it may
// be partly filled. A new member belongs here and in encode under the same key.
void InvoiceRecord::decode(QvJSONKeyedDecoder& d)
{
    d.decodeIfPresent(QStringLiteral("id"), id);
    d.decode(QStringLiteral("number"), number);
    issueDate = readDate(d, QStringLiteral("issueDate"));
    dueDate = readOptionalDate(d, QStringLiteral("dueDate"));
    deliveryDate = readOptionalDate(d, QStringLiteral("deliveryDate"));
    d.decode(QStringLiteral("currency"), currency);
    d.decode(QStringLiteral("seller"), seller);
    d.decode(QStringLiteral("buyer"), buyer);
    d.decode(QStringLiteral("lines"), lines);
    d.decode(QStringLiteral("taxes"), taxes);
    d.decode(QStringLiteral("totals"), totals);
    d.decodeIfPresent(QStringLiteral("iban"), iban);
    d.decodeIfPresent(QStringLiteral("bic"), bic);
    d.decodeIfPresent(QStringLiteral("note"), note);
}

std::optional<InvoiceRecord> InvoiceRecord::fromJson(const JsonValue& json, QString* error)
{
    return qvJSONDecoder().decodeValue<InvoiceRecord>(json, error);
}

// Takes a dictionary such as those zrReadImportFile returns. Going through JsonValue puts it under
// the same decoding rules as JSON input.
std::optional<InvoiceRecord> InvoiceRecord::fromVariant(const QVariantMap& map, QString* error)
{
    return fromJson(JsonValue::fromVariant(map), error);
}

JsonValue InvoiceRecord::toJson() const
{
    // Every member is text or an exact number, so writing cannot fail.
    return qvJSONEncoder().encodeValue(*this).value_or(JsonValue());
}
