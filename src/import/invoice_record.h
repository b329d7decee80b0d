// The invoice record: one invoice as JSON, the form the demo-data script writes for each demo PDF and the
// e-invoice renderer turns into a PDF. Members (amounts are JSON numbers with their exact digits, dates
// ISO 8601 texts "YYYY-MM-DD", rates percentages):
//   "id"            text, optional: uid of the document that receives the rendered PDF
//   "number"        text: the invoice number
//   "issueDate"     date; "dueDate", "deliveryDate" optional dates
//   "currency"      text: ISO 4217 code
//   "seller", "buyer"  party: "name" (text), optional texts "street", "postalCode", "city", "country"
//                   (ISO 3166 alpha-2), "vatId", "email"
//   "lines"         list of { "description", "quantity", "unitPrice", "taxRate", "net" }
//   "taxes"         list of { "rate", "net", "tax" }: one per rate, over the lines of that rate
//   "totals"        { "net", "tax", "gross" }
//   "iban"          text, optional: where to pay; "bic" text, optional; "note" text, optional
// Other members are ignored by the reader.
//
// Threads: plain values; reading and writing keep no state.
#pragma once

#include "foundation/decimal.h"
#include "foundation/json_value.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

class QvJSONKeyedEncoder;
class QvJSONKeyedDecoder;

struct InvoiceParty {
    QString name;
    std::optional<QString> street;
    std::optional<QString> postalCode;
    std::optional<QString> city;
    std::optional<QString> country;
    std::optional<QString> vatId;
    std::optional<QString> email;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

struct InvoiceLine {
    QString description;
    Decimal quantity;
    Decimal unitPrice;
    Decimal taxRate;
    Decimal net;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

struct InvoiceTaxLine {
    Decimal rate;
    Decimal net;
    Decimal tax;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

struct InvoiceTotals {
    Decimal net;
    Decimal tax;
    Decimal gross;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};

struct InvoiceRecord {
    std::optional<QString> id;
    QString number;
    QDate issueDate;
    std::optional<QDate> dueDate;
    std::optional<QDate> deliveryDate;
    QString currency;
    InvoiceParty seller;
    InvoiceParty buyer;
    std::vector<InvoiceLine> lines;
    std::vector<InvoiceTaxLine> taxes;
    InvoiceTotals totals;
    std::optional<QString> iban;
    std::optional<QString> bic;
    std::optional<QString> note;

    /// The record of a JSON object; none, with `error` naming the member (never its content), when a
    /// required member is missing or any member has the wrong kind or an invalid date.
    static std::optional<InvoiceRecord> fromJson(const JsonValue& json, QString* error = nullptr);
    /// The same for a script's answer (a map whose numbers are doubles).
    static std::optional<InvoiceRecord> fromVariant(const QVariantMap& map, QString* error = nullptr);
    /// The JSON object; optional members without a value are left out.
    JsonValue toJson() const;

    void encode(QvJSONKeyedEncoder& e) const;
    void decode(QvJSONKeyedDecoder& d);
};
