/*
 * Turns one laid-out page into amounts, dates, IBANs and document numbers, with a box for each and
 * a role for amounts and dates. `PageReader` first folds the text and collects labels and
 * percents, then finds amounts, then dates, and derives the roles from the labels near them.
 * Document numbers come last because they are checked against the amounts and dates already taken.
 * Positions found in the folded text are used directly as positions in `layout.text`, `charRow`
 * and `charWord`, so folding has to keep the character count.
 */
#include "import/feature_analysis_page.h"

#include "analysis/receipt_parser_bank.h"
#include "analysis/receipt_parser_currency.h"
#include "analysis/receipt_parser_date.h"
#include "zimkit/date.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

/// A currency written in the text, located in the page text.
struct WrittenCurrency {
    QString code;
    qsizetype start = 0;
    // One past the last character, so a currency directly before an amount has `end` equal to the
    // amount's start.
    qsizetype end = 0;
};

/// Codes and signs the shared currency finder leaves out.
const QList<std::pair<QRegularExpression, QString>>& extraCurrencies()
{
    // An empty code in a row means that the matched text is itself the code; `writtenCurrencies`
    // then takes capture group 1.
    static const QList<std::pair<QRegularExpression, QString>> table = [] {
        QList<std::pair<QRegularExpression, QString>> rows;
        const QStringList codes = QStringLiteral("CAD SEK NOK DKK PLN CZK HUF CNY INR BRL MXN ZAR TRY HKD SGD NZD KRW "
                                                 "RON BGN ISK ILS AED THB JPY")
                                      .split(QLatin1Char(' '));
        // The lookarounds keep a code from matching inside a longer word: "CAD 5" and "5CAD"
        // match, "CADDY" does not.
        rows.append(
            { QRegularExpression(QStringLiteral("(?<![A-Za-z])(%1)(?![A-Za-z])").arg(codes.join(u'|'))), QString() });
        // The signs are used as regular expressions, hence the escaped dollar and dot.
        const QList<std::pair<const char*, const char*>> signs { { "₹", "INR" }, { "₩", "KRW" }, { "₺", "TRY" },
            { "zł", "PLN" }, { "Kč", "CZK" }, { "R\\$", "BRL" }, { "C\\$", "CAD" }, { "Fr\\.", "CHF" } };
        for (const auto& [sign, code] : signs)
            rows.append({ QRegularExpression(QString::fromUtf8(sign)), QString::fromLatin1(code) });
        return rows;
    }();
    return table;
}

QList<WrittenCurrency> writtenCurrencies(const QString& text, const QString& defaultCurrency)
{
    QList<WrittenCurrency> found;
    ZRReceiptParserCurrency finder;
    for (const ZRFoundCurrency& c : finder.findInText(text, false, defaultCurrency)) {
        if (c.currencyCode)
            found.append({ *c.currencyCode, c.location, c.location + c.length });
    }
    for (const auto& [regex, code] : extraCurrencies()) {
        auto it = regex.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            found.append({ code.isEmpty() ? m.captured(1) : code, m.capturedStart(0), m.capturedEnd(0) });
        }
    }
    // The order matters: `readAmounts` takes the first currency near an amount. In "C$ 12" the
    // entry for "C$" starts at 0 and so comes before one for the bare "$" at 1.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    return found;
}

/// The text with runs of O that stand beside a digit, or one blank away from one as in the groups of an IBAN,
/// read as zeros; twice, so a group of O's after a group that ends in one is read too.
QString ibanDigitsRead(QString text)
{
    // Outside the text this gives a null character, which is no digit, letter or blank, so the
    // checks below need no bounds tests of their own.
    const auto at = [&](qsizetype i) { return i >= 0 && i < text.size() ? text.at(i) : QChar(); };
    const auto digitNear
        = [&](qsizetype i, qsizetype step) { return at(i).isDigit() || (at(i) == u' ' && at(i + step).isDigit()); };
    // In "OOOO OO12" the first pass turns only the second group into "0012", as the first has no
    // digit near it yet; the second pass then reads "0000 0012".
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) != u'O')
                continue;
            qsizetype end = i;
            while (end < text.size() && text.at(end) == u'O')
                ++end;
            // A run touching a letter stays as it is, so "NO12" is not changed. Each O is replaced
            // by one character, which keeps the positions valid for the page text.
            if ((digitNear(i - 1, -1) || digitNear(end, 1)) && !at(i - 1).isLetter() && !at(end).isLetter()) {
                for (qsizetype k = i; k < end; ++k)
                    text[k] = QLatin1Char('0');
            }
            i = end - 1;
        }
    }
    return text;
}

// The order of the tests decides when a value has several label kinds, so moving one changes
// results. For example, GrossWeak with Tax gives Tax, but adding Including gives GrossWeak, and
// adding Excluding instead gives Net.
AmountRole amountRole(const QList<TermKind>& kinds)
{
    const auto has = [&](TermKind k) { return kinds.contains(k); };
    const bool gross = has(TermKind::GrossStrong) || has(TermKind::GrossWeak);
    if (has(TermKind::Other))
        return AmountRole::Other;
    if (has(TermKind::Net) || (has(TermKind::Excluding) && (gross || has(TermKind::NetWeak))))
        return AmountRole::Net;
    if (has(TermKind::Tax) && !has(TermKind::GrossStrong) && !(has(TermKind::Including) && gross))
        return AmountRole::Tax;
    if (has(TermKind::GrossStrong))
        return AmountRole::GrossStrong;
    if (has(TermKind::NetWeak))
        return AmountRole::NetWeak;
    if (has(TermKind::GrossWeak))
        return AmountRole::GrossWeak;
    if (has(TermKind::Payment))
        return AmountRole::Payment;
    return AmountRole::None;
}

DateRole dateRole(const QList<TermKind>& kinds)
{
    // "Invoice date / delivery date": a date named the invoice's is that, whatever else it is too.
    if (kinds.contains(TermKind::InvoiceDate))
        return DateRole::Invoice;
    // Tested before the generic kind, so a label that gives both OtherDate and Date yields Other.
    if (kinds.contains(TermKind::OtherDate))
        return DateRole::Other;
    if (kinds.contains(TermKind::Date))
        return DateRole::Generic;
    return DateRole::None;
}

// Serves one page and one call of `read`, which moves the collected values out and leaves the
// reader without them.
class PageReader {
public:
    PageReader(LayoutPage layout, bool preferMDY, const QString& defaultCurrency)
        : m_preferMDY(preferMDY)
        , m_defaultCurrency(defaultCurrency)
    {
        // The layout has to be in place first, as the lines below read its text.
        m_values.layout = std::move(layout);
        m_folded = foldedForTerms(m_values.layout.text);
        m_dateText = foldedForTerms(m_values.layout.text, false);
        m_labels = findLabels(m_folded);
        m_percents = findPercents(m_folded);
    }

    PageValues read()
    {
        const QList<WrittenCurrency> currencies = writtenCurrencies(m_values.layout.text, m_defaultCurrency);
        for (const WrittenCurrency& c : currencies)
            m_values.currencyCodes.append(c.code);
        // Amounts go before dates because `readDates` drops a date that overlaps an amount with a
        // currency.
        readAmounts(currencies);
        readDates();
        // Values bound the label phrases: a label belongs to the next value after it in its row.
        for (const PageAmount& a : std::as_const(m_values.amounts))
            m_valueEnds.append({ a.candidate.start, a.candidate.start + m_amountLengths.value(a.candidate.start) });
        for (const auto& [start, length] : std::as_const(m_dateRanges))
            m_valueEnds.append({ start, start + length });
        std::sort(m_valueEnds.begin(), m_valueEnds.end());
        // Roles wait until the ends of all amounts and dates are known, since `labelKinds` needs
        // them to tell which labels belong to an earlier value.
        for (PageAmount& a : m_values.amounts) {
            bool fromColumn = false;
            a.candidate.role = amountRole(labelKinds(a.candidate.start, a.box, &fromColumn, true));
            a.candidate.roleFromColumn = fromColumn;
        }
        for (PageDate& d : m_values.dates) {
            bool fromColumn = false;
            d.role = dateRole(labelKinds(d.start, d.box, &fromColumn, false));
            d.roleFromColumn = fromColumn;
        }
        readIbans();
        readIdentifiers();
        // A member is not moved implicitly on return, so without the explicit move the whole
        // layout would be copied.
        return std::move(m_values);
    }

private:
    int rowOf(qsizetype position) const
    {
        const QList<int>& rows = m_values.layout.charRow;
        return position >= 0 && position < rows.size() ? rows.at(position) : 0;
    }

    void readAmounts(const QList<WrittenCurrency>& currencies)
    {
        const LayoutPage& layout = m_values.layout;
        for (const TermAmount& term : findAmounts(m_folded)) {
            const int row = rowOf(term.start);
            std::optional<QString> code;
            for (const WrittenCurrency& c : currencies) {
                // Two characters cover the widest gap the layout puts between words: in "EUR
                // 12.50" the code ends at 3 and the amount starts at 5. The row is compared as
                // well, because a line feed is just one character and a currency ending the row
                // above would otherwise count.
                const bool before = c.end <= term.start && term.start - c.end <= 2;
                const bool after = c.start >= term.start + term.length && c.start - (term.start + term.length) <= 2;
                if ((before || after) && rowOf(c.start) == row) {
                    code = c.code;
                    break;
                }
            }
            // A whole number without a currency beside it could as well be a quantity or a year,
            // so it is not taken as an amount.
            if (!term.hasDecimals && !code)
                continue;
            PageAmount amount;
            AmountCandidate& c = amount.candidate;
            c.cents = term.cents;
            c.negative = term.negative;
            c.hasDecimals = term.hasDecimals;
            c.currencyNearby = code.has_value();
            c.page = layout.index;
            c.row = row;
            c.start = term.start;
            // Keeps the rates standing in the amount's row, in hundredths of a percent, whether
            // they come before or after it.
            for (const TermPercent& p : std::as_const(m_percents)) {
                if (rowOf(p.start) == row)
                    c.rowRates.append(p.hundredths);
            }
            amount.currencyCode = code;
            amount.box = layout.boxOfRange(term.start, term.length);
            // Later steps look up the length by the start position: `read` for the value's end,
            // `readDates` for overlaps and `acceptIdentifier` to recognise an amount.
            m_amountLengths.insert(term.start, term.length);
            m_values.amounts.append(amount);
        }
    }

    void readDates()
    {
        const ZRReceiptParserDate finder;
        // The readable text may have other positions than the page text, so each hit goes through
        // `originalRange` before it is compared with amounts or given a box.
        const DateReadableText readable = dateReadable(m_dateText);
        const auto take = [&](qsizetype location, qsizetype length, const QDateTime& date) {
            // "10.08 19%" after a price is a price and a rate, not the short form of a date.
            static const QRegularExpression percentAfter(QStringLiteral("^ ?%"));
            if (percentAfter.match(QStringView(m_folded).mid(location + length)).hasMatch())
                return;
            // Only an amount with a currency rules out a date. A bare "10.08" may thus be kept
            // both as an amount and as a date.
            for (const PageAmount& a : std::as_const(m_values.amounts)) {
                const qsizetype end = a.candidate.start + m_amountLengths.value(a.candidate.start);
                if (a.candidate.currencyNearby && a.candidate.start < location + length && location < end)
                    return;
            }
            // Ranges are half-open, so dates that merely touch do not collide. Of two overlapping
            // dates the one taken first stays, which gives the shared finder precedence over the
            // extra forms.
            const bool known = std::any_of(m_dateRanges.begin(), m_dateRanges.end(), [&](const auto& range) {
                return range.first < location + length && location < range.first + range.second;
            });
            if (known)
                return;
            PageDate d;
            d.date = date;
            d.start = location;
            d.box = m_values.layout.boxOfRange(location, length);
            m_dateRanges.append({ location, length });
            m_values.dates.append(d);
        };
        finder.findDatesInText(readable.text, m_preferMDY,
            [&](const QString&, qsizetype location, qsizetype length, const QDateTime& date) {
                const auto [start, size] = readable.originalRange(location, length);
                take(start, size, date);
            });
        // Forms the shared finder leaves out, where it found nothing.
        for (const TermDate& extra : findExtraDates(readable.text, m_preferMDY)) {
            const auto [start, size] = readable.originalRange(extra.start, extra.length);
            // Noon is used because in some time zones a clock change skips midnight, and that
            // local time would not exist.
            take(start, size, dayStart(QDateTime(extra.date, QTime(12, 0))));
        }
        // The extra forms were appended after the shared finder's hits, so text order is restored
        // here. `m_dateRanges` keeps the order of finding and no longer runs parallel to the
        // dates.
        std::sort(m_values.dates.begin(), m_values.dates.end(),
            [](const PageDate& a, const PageDate& b) { return a.start < b.start; });
    }

    /// The label kinds for a value at `start`: the labels of its row after the previous value, else those of
    /// a heading at most two rows above whose box stands over the value's.
    QList<TermKind> labelKinds(qsizetype start, const QRectF& box, bool* fromColumn, bool forAmount) const
    {
        const int row = rowOf(start);
        const LayoutRow& layoutRow = m_values.layout.rows.at(row);
        // In "Net 100.00 Tax 19.00" the first amount ends at 10, so for the second, at 15, the
        // bound moves to 10: "Net" at 0 is left out and "Tax" at 11 counts.
        qsizetype lower = layoutRow.start;
        for (const auto& [valueStart, valueEnd] : m_valueEnds) {
            if (valueEnd <= start && valueStart >= layoutRow.start)
                lower = std::max(lower, valueEnd);
        }
        QList<TermKind> kinds;
        for (const TermLabel& label : m_labels) {
            if (label.start >= lower && label.start + label.length <= start)
                kinds.append(label.kind);
        }
        const auto relevant = [&](TermKind k) {
            return forAmount
                ? k != TermKind::InvoiceDate && k != TermKind::Date && k != TermKind::OtherDate && k != TermKind::Number
                : k == TermKind::InvoiceDate || k == TermKind::Date || k == TermKind::OtherDate;
        };
        // Filtering comes before the test for emptiness, so a date or number label in the row does
        // not keep an amount from looking for its column heading.
        kinds.removeIf([&](TermKind k) { return !relevant(k); });
        *fromColumn = false;
        if (!kinds.isEmpty() || box.isNull())
            return kinds;
        // The nearer row is tried first, and its labels end the search. In the page's first row
        // the loop does not run.
        for (int above = row - 1; above >= std::max(0, row - 2); --above) {
            for (const TermLabel& label : m_labels) {
                if (rowOf(label.start) != above || !relevant(label.kind))
                    continue;
                const QRectF labelBox = m_values.layout.boxOfRange(label.start, label.length);
                const double margin = labelBox.height();
                // The heading is widened by its own height on both sides. With a label from 100 to
                // 140 and a height of 10, a value starting at 145 still belongs to it, one
                // starting at 151 does not.
                if (labelBox.left() - margin < box.right() && box.left() < labelBox.right() + margin)
                    kinds.append(label.kind);
            }
            if (!kinds.isEmpty()) {
                *fromColumn = true;
                return kinds;
            }
        }
        return kinds;
    }

    void readIbans()
    {
        const ZRReceiptParserBank bank;
        const QString& text = m_values.layout.text;
        QList<ZRFoundBankInfo> found = bank.findBankInfoInText(text);
        if (found.isEmpty()) {
            // Recognised text may read a zero as the letter O.
            found = bank.findBankInfoInText(ibanDigitsRead(m_folded.toUpper()));
        }
        for (const ZRFoundBankInfo& info : std::as_const(found))
            m_values.ibans.append({ info.iban, m_values.layout.boxOfRange(info.location, info.length) });
    }

    void readIdentifiers()
    {
        // Skips separators and a word such as "nr", then captures a run that starts and ends with
        // a letter or digit: ": nr. re-2024/17," gives "re-2024/17". The lookahead keeps "no" from
        // being cut off the front of a longer word.
        static const QRegularExpression value(
            QStringLiteral(R"(^[ :#.°º\-]*(?:(?:nr|no|n|num|nummer|number|numero)(?![\p{L}])[ :#.°º\-]*)?)"
                           R"(([\p{L}\p{N}](?:[\p{L}\p{N}\-/_.]*[\p{L}\p{N}])?))"),
            QRegularExpression::UseUnicodePropertiesOption);
        const LayoutPage& layout = m_values.layout;
        for (const TermLabel& label : m_labels) {
            if (label.kind != TermKind::Number)
                continue;
            const qsizetype from = label.start + label.length;
            const LayoutRow& row = layout.rows.at(rowOf(label.start));
            const QString rest = m_folded.mid(from, row.start + row.length - from);
            const QRegularExpressionMatch m = value.match(rest);
            // When the text after the label is refused, for instance a word without a digit, the
            // search goes on in the row below.
            if (m.hasMatch() && acceptIdentifier(from + m.capturedStart(1), m.capturedLength(1)))
                continue;
            // The number may stand under its label.
            const int next = rowOf(label.start) + 1;
            if (next >= layout.rows.size())
                continue;
            const QRectF labelBox = layout.boxOfRange(label.start, label.length);
            // Only the first word that overlaps the label horizontally is tried, whether or not it
            // is accepted.
            for (const int w : layout.rows.at(next).words) {
                const QRectF& box = layout.words.at(w).box;
                if (box.left() < labelBox.right() && labelBox.left() < box.right()) {
                    // The first character mapped to this word is where it starts in the page text.
                    const qsizetype wordStart = layout.charWord.indexOf(w);
                    acceptIdentifier(wordStart, layout.words.at(w).text.size());
                    break;
                }
            }
        }
    }

    /// Takes the text at the range as a document number when it holds a digit and is no date or amount.
    bool acceptIdentifier(qsizetype start, qsizetype length)
    {
        if (start < 0 || length < 2 || length > 40)
            return false;
        // Taken from the page text, not the folded one, so the number keeps its spelling.
        QString text = m_values.layout.text.mid(start, length);
        // A word from the row below comes with its punctuation, so "4711," has to become "4711"
        // here.
        while (!text.isEmpty() && QStringLiteral(".,;:").contains(text.back()))
            text.chop(1);
        if (text.size() < 2 || !std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
            return false;
        for (const auto& [dateStart, dateLength] : std::as_const(m_dateRanges)) {
            if (dateStart < start + length && start < dateStart + dateLength)
                return false;
        }
        if (m_amountLengths.contains(start))
            return false;
        for (const PageText& known : std::as_const(m_values.identifiers)) {
            // A repeated number counts as accepted, which stops the caller from searching the row
            // below; the first box is kept.
            if (known.text == text)
                return true;
        }
        m_values.identifiers.append({ text, m_values.layout.boxOfRange(start, text.size()) });
        return true;
    }

    bool m_preferMDY;
    QString m_defaultCurrency;
    PageValues m_values;
    QString m_folded;
    QString m_dateText; ///< as `m_folded` with the accents kept, for month names

    QList<TermLabel> m_labels;
    QList<TermPercent> m_percents;
    // Start of an amount to its length.
    QHash<qsizetype, qsizetype> m_amountLengths;
    // Pairs of start and length, in the order of finding.
    QList<std::pair<qsizetype, qsizetype>> m_dateRanges;
    // Pairs of start and end, unlike `m_dateRanges`; filled by `read` once amounts and dates are
    // known, and empty until then.
    QList<std::pair<qsizetype, qsizetype>> m_valueEnds;
};

} // namespace

PageValues readPageValues(LayoutPage layout, bool preferMDY, const QString& defaultCurrency)
{
    return PageReader(std::move(layout), preferMDY, defaultCurrency).read();
}
