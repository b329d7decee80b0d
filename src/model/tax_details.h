// A document's tax lines: one amount per VAT rate, stored as a small JSON object in
// `taxDetailsJson` ({"19": 3.8, "7": 0.7}), and the sum kept in `tax`.
#pragma once

#include "foundation/decimal.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

/// One tax line: a rate in percent and its amount rounded to two fraction digits. Immutable.
class TaxDetail {
public:
    TaxDetail(double percent, Decimal amount)
        : m_percent(percent)
        , m_amount(amount)
    {
    }
    double percent() const { return m_percent; }
    const Decimal& amount() const { return m_amount; }
    friend bool operator==(const TaxDetail&, const TaxDetail&) = default;

private:
    double m_percent;
    Decimal m_amount;
};

/// Rate key (`qvKeyForTaxRate`) → unrounded amount, as stored.
using ZRTaxDetailsMap = QMap<QString, Decimal>;

/// The lines of stored JSON; empty for unset data. Anything but an object of numbers is logged as
/// a warning ("Error decoding tax details: …") and gives no lines.
ZRTaxDetailsMap zrDecodeTaxDetails(const std::optional<QByteArray>& json);
/// The stored form: an object with sorted keys and unescaped slashes; none (with a warning "Error
/// encoding tax details: …") when it cannot be written.
std::optional<QByteArray> zrEncodeTaxDetails(const ZRTaxDetailsMap& lines);
/// One line per member, the amount rounded to two places (plain rounding); a key that is no
/// number gives the rate 0.
QList<TaxDetail> zrTaxDetailsList(const ZRTaxDetailsMap& lines);
/// The sum of the rounded amounts; zero without lines.
Decimal zrTaxDetailsSum(const ZRTaxDetailsMap& lines);

class DocumentSchema;

/// Tax lines received from another machine (rate in percent → amount; none removes the line),
/// each through the document's own tax setter, as the writing machine set them. With no lines,
/// `emptyObject` (the record carried {}) gives a document without tax details the empty object,
/// as the writer holds it; lines already held stay. On the thread of the document's context.
void qvApplyReceivedTaxLines(
    DocumentSchema& document, const std::vector<std::pair<double, std::optional<Decimal>>>& lines, bool emptyObject);
