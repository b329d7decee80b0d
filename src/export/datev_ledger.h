// The booking values of one document in a DATEV ledger file: its gross split into one entry per tax
// rate, the invoice id found in its reference, and names cut to the interface's length. Pure
// functions; any thread.
#pragma once

#include "foundation/decimal.h"
#include "model/tax_details.h"

#include <QList>
#include <QString>

#include <optional>

/// One booking line: a gross amount and the rate it carries (none: without tax).
struct ZRDatevEntry {
    Decimal amount;
    std::optional<Decimal> rate;
    friend bool operator==(const ZRDatevEntry&, const ZRDatevEntry&) = default;
};

/// Splits `gross` over the tax lines, in order: each line with a tax amount and a rate that are not
/// 0 carries tax × (100 + rate) ÷ rate, rounded to cents; a part that comes within 0.05 of what is
/// left, or exceeds it (by size: credit notes are negative), takes all that is left. What remains
/// after the lines is one entry without tax. No entry has the amount 0.
QList<ZRDatevEntry> zrDatevSplit(const Decimal& gross, const QList<TaxDetail>& lines);

/// The invoice id: the first run of one to twelve letters, digits or $&%*+-/ in the document's
/// reference, else its title, else its uid (the first of them that is not empty); none without a
/// match.
std::optional<QString> zrDatevInvoiceId(const QString& reference, const QString& title, const QString& uid);
