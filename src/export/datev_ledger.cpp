/*
 * Works backwards from each line's tax amount to the gross it belongs to and books that against a
 * running remainder, so the entries add up to the gross however the lines round.
 */
#include "export/datev_ledger.h"

#include "foundation/regex.h"
#include "zimkit/decimal.h"

QList<ZRDatevEntry> zrDatevSplit(const Decimal& gross, const QList<TaxDetail>& lines)
{
    static const Decimal hundred = Decimal::fromInt(100);
    static const Decimal tolerance = *Decimal::fromString(u"0.05");
    QList<ZRDatevEntry> entries;
    Decimal remaining = gross;
    for (const TaxDetail& line : lines) {
        const std::optional<Decimal> rate = Decimal::fromDouble(line.percent());
        if (line.amount().isZero() || !rate || rate->isZero())
            continue;
        // Tax 1.90 at 19 % gives 1.90 × 119 ÷ 19 = 11.90; from a gross of 119.00 that leaves
        // 107.10, booked without tax if no other line follows.
        const std::optional<Decimal> carried = qvDecimalNumberByDividingBy(line.amount() * (hundred + *rate), *rate);
        if (!carried)
            continue;
        Decimal part = twoDigits(*carried);
        // By size, so that a credit note's negative amounts split like an invoice's.
        if (part.abs() + tolerance > remaining.abs())
            part = remaining;
        remaining -= part;
        if (!part.isZero())
            entries.append({ part, *rate });
    }
    if (!remaining.isZero())
        entries.append({ remaining, std::nullopt });
    return entries;
}

std::optional<QString> zrDatevInvoiceId(const QString& reference, const QString& title, const QString& uid)
{
    // The pattern is not anchored, so "RE_2024" yields "RE": the underscore ends the first run.
    static const ZRRegex pattern(QStringLiteral("[a-zA-Z0-9$&%\\*\\+\\-/]{1,12}"), 0);
    const QString& source = !reference.isEmpty() ? reference : !title.isEmpty() ? title : uid;
    const QStringList matches = pattern.allStringMatchesInString(source);
    if (matches.isEmpty())
        return std::nullopt;
    return matches.first();
}
