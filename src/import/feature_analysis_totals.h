// The totals of a receipt or invoice from the amounts written in it: the gross amount, and the tax with its
// rates. Labels give each amount a likely role; the arithmetic decides: net + tax = gross, tax = net × rate,
// and the tax lines of several rates add up. Amounts are whole hundredths, rates hundredths of a percent.
//
// Threads: a pure function; any thread.
#pragma once

#include <QList>
#include <QRectF>

#include <optional>

/// The role a label gives the amount after it.
enum class AmountRole { None, GrossStrong, GrossWeak, Payment, Net, NetWeak, Tax, Other };

/// One amount of the document with what the analysis read around it.
struct AmountCandidate {
    qint64 cents = 0;
    bool negative = false;
    bool hasDecimals = true;
    bool currencyNearby = false;
    AmountRole role = AmountRole::None;
    bool roleFromColumn = false; ///< the role comes from a heading above, not from the row
    int page = 0;
    int row = 0; ///< row index within its page
    qsizetype start = 0; ///< in its page's text, for the order within a row
    /// The percentages written in the amount's row, in hundredths of a percent.
    QList<qint64> rowRates;
};

/// One tax line: a rate and the tax at that rate.
struct TaxLine {
    qint64 rate = 0; ///< hundredths of a percent
    qint64 tax = 0; ///< hundredths
    std::optional<qint64> net;
};

struct TotalsResult {
    std::optional<qint64> gross;
    std::optional<qint64> tax;
    QList<TaxLine> taxes; ///< by rate, highest rate first; empty when no rate is known
    std::optional<int> grossIndex; ///< the candidate taken as the gross
};

/// The totals of the candidates (in reading order). `knownRates` (the library's rates, hundredths of a
/// percent) help when the text writes no rate.
TotalsResult solveTotals(const QList<AmountCandidate>& candidates, const QList<qint64>& knownRates);
