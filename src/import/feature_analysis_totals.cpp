#include "import/feature_analysis_totals.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

/// The tax on `net` at `rate`, rounded to the hundredth.
qint64 taxOnNet(qint64 net, qint64 rate) { return qint64(std::llround(double(net) * double(rate) / 10000.0)); }

/// The tax contained in `gross` at `rate`, rounded to the hundredth.
qint64 taxInGross(qint64 gross, qint64 rate)
{
    return qint64(std::llround(double(gross) * double(rate) / (10000.0 + double(rate))));
}

/// Rounding of line taxes or of a tax computed over several items differs by a few hundredths at most.
bool closeTax(qint64 a, qint64 b, qint64 allowed = 1) { return std::llabs(a - b) <= allowed; }

bool isTaxRole(const AmountCandidate& c) { return c.role == AmountRole::Tax; }

/// Whether `gross` can hold the taxes of the lines: no line more than the gross holds at its rate, all of
/// them no more than it holds at the highest. A label beside the wrong amount (a column read a row off its
/// labels) otherwise makes the net the tax.
bool grossHoldsLines(qint64 gross, const QList<TaxLine>& lines, qint64 lineTax)
{
    const qint64 allowed = 2 * qint64(lines.size());
    qint64 highest = 0;
    for (const TaxLine& line : lines) {
        if (line.tax > taxInGross(gross, line.rate) + allowed)
            return false;
        highest = std::max(highest, line.rate);
    }
    return lineTax <= taxInGross(gross, highest) + allowed;
}

/// The tax lines written in rows that carry a rate: a net and its tax, a gross and its tax, or a tax label
/// with one amount. One line per rate; a line the arithmetic confirms wins over one that only has a label.
QList<TaxLine> taxLinesOf(const QList<AmountCandidate>& candidates)
{
    QHash<qint64, std::pair<TaxLine, int>> byRate; // rate → line, strength (2 confirmed, 1 labelled)
    QHash<std::pair<int, int>, QList<int>> rows;
    QList<std::pair<int, int>> rowOrder;
    for (int i = 0; i < candidates.size(); ++i) {
        const AmountCandidate& c = candidates.at(i);
        if (c.rowRates.isEmpty() || c.negative || c.role == AmountRole::Other || !c.hasDecimals)
            continue;
        const std::pair<int, int> key { c.page, c.row };
        if (!rows.contains(key))
            rowOrder.append(key);
        rows[key].append(i);
    }
    const auto keep = [&](const TaxLine& line, int strength) {
        auto entry = byRate.find(line.rate);
        if (entry == byRate.end() || strength > entry->second
            || (strength == entry->second && line.tax > entry->first.tax))
            byRate.insert(line.rate, { line, strength });
    };
    for (const auto& key : std::as_const(rowOrder)) {
        const QList<int>& members = rows.value(key);
        const QList<qint64>& rates = candidates.at(members.first()).rowRates;
        bool found = false;
        for (const qint64 rate : rates) {
            for (const int t : members) {
                const qint64 tax = candidates.at(t).cents;
                for (const int other : members) {
                    if (other == t || tax <= 0 || candidates.at(other).cents <= tax)
                        continue;
                    const qint64 base = candidates.at(other).cents;
                    if (closeTax(taxOnNet(base, rate), tax)) {
                        keep({ rate, tax, base }, 2);
                        found = true;
                    } else if (closeTax(taxInGross(base, rate), tax)) {
                        keep({ rate, tax, base - tax }, 2);
                        found = true;
                    }
                }
            }
        }
        if (found || rates.size() != 1)
            continue;
        QList<int> taxed;
        for (const int m : members) {
            if (isTaxRole(candidates.at(m)) && !candidates.at(m).roleFromColumn)
                taxed.append(m);
        }
        if (taxed.size() == 1)
            keep({ rates.first(), candidates.at(taxed.first()).cents, std::nullopt }, 1);
    }
    QList<TaxLine> lines;
    for (const auto& entry : std::as_const(byRate))
        lines.append(entry.first);
    std::sort(lines.begin(), lines.end(), [](const TaxLine& a, const TaxLine& b) { return a.rate > b.rate; });
    return lines;
}

double roleScore(const AmountCandidate& c)
{
    const double scale = c.roleFromColumn ? 0.75 : 1.0;
    switch (c.role) {
    case AmountRole::GrossStrong:
        return 4 * scale;
    case AmountRole::GrossWeak:
        return 2.5 * scale;
    case AmountRole::Payment:
        return 1 * scale;
    case AmountRole::NetWeak:
        return -1 * scale;
    case AmountRole::Net:
    case AmountRole::Tax:
        return -4 * scale;
    case AmountRole::Other:
        return -5 * scale;
    case AmountRole::None:
        break;
    }
    return 0;
}

/// The rates the document may use: the percentages of rows that speak of tax (up to 30 %) first,
/// `writtenCount` of them, then the known ones. A percentage elsewhere ("Milch 1,5%", "2% Skonto") is no rate.
QList<qint64> candidateRates(const QList<AmountCandidate>& candidates, const QList<TaxLine>& lines,
    const QList<qint64>& knownRates, int* writtenCount)
{
    QSet<std::pair<int, int>> taxRows;
    for (const AmountCandidate& c : candidates) {
        if (isTaxRole(c))
            taxRows.insert({ c.page, c.row });
    }
    QList<qint64> rates;
    for (const TaxLine& line : lines)
        rates.append(line.rate);
    for (const AmountCandidate& c : candidates) {
        if (!taxRows.contains({ c.page, c.row }))
            continue;
        for (const qint64 rate : c.rowRates) {
            if (rate <= 3000 && !rates.contains(rate))
                rates.append(rate);
        }
    }
    *writtenCount = int(rates.size());
    for (const qint64 rate : knownRates) {
        if (rate > 0 && !rates.contains(rate))
            rates.append(rate);
    }
    return rates;
}

/// The plainest rate (whole percents first, then halves, quarters, tenths, twentieths) at which `net` carries
/// `tax`; none above 30 %.
std::optional<qint64> plainRate(qint64 net, qint64 tax)
{
    for (const qint64 step : { 100, 50, 25, 10, 5 }) {
        for (qint64 rate = step; rate <= 3000; rate += step) {
            if (taxOnNet(net, rate) == tax)
                return rate;
        }
    }
    return std::nullopt;
}

struct SingleRateTax {
    qint64 rate = 0;
    qint64 tax = 0;
    double score = 0;
};

/// The best tax amount of the document contained in `gross` at one of the rates.
std::optional<SingleRateTax> singleRateTax(const QList<AmountCandidate>& candidates, qint64 gross,
    const QList<qint64>& rates, int writtenCount, const QSet<qint64>& amounts)
{
    std::optional<SingleRateTax> best;
    for (int r = 0; r < rates.size(); ++r) {
        const qint64 expected = taxInGross(gross, rates.at(r));
        for (const AmountCandidate& c : candidates) {
            if (c.negative || c.cents <= 0 || c.cents >= gross || !closeTax(c.cents, expected, 2))
                continue;
            double score = r < writtenCount ? 3 : 2;
            if (isTaxRole(c))
                score += 1.5;
            if (c.rowRates.contains(rates.at(r)))
                score += 1;
            if (amounts.contains(gross - c.cents)) {
                score += 1.5;
                // The rate written beside the net says as much as beside the tax (a column read a row off).
                const bool rateBesideNet
                    = std::any_of(candidates.begin(), candidates.end(), [&](const AmountCandidate& n) {
                          return !n.negative && n.cents == gross - c.cents && n.rowRates.contains(rates.at(r));
                      });
                if (rateBesideNet && !c.rowRates.contains(rates.at(r)))
                    score += 1;
            }
            score -= 0.5 * double(std::llabs(c.cents - expected));
            if (!best || score > best->score)
                best = SingleRateTax { rates.at(r), c.cents, score };
        }
    }
    return best;
}

/// Per row (page, row): the sum of the item lines above it on its page. An item line is a row whose amounts
/// carry no label and no rate; its last amount is the line's price (a discount written negative subtracts).
QHash<std::pair<int, int>, qint64> itemSumsAbove(const QList<AmountCandidate>& candidates)
{
    QHash<std::pair<int, int>, int> lastOfRow;
    QSet<std::pair<int, int>> notItems;
    for (int i = 0; i < candidates.size(); ++i) {
        const AmountCandidate& c = candidates.at(i);
        const std::pair<int, int> key { c.page, c.row };
        if (c.role != AmountRole::None || !c.rowRates.isEmpty() || !c.hasDecimals)
            notItems.insert(key);
        const auto last = lastOfRow.constFind(key);
        if (last == lastOfRow.constEnd() || candidates.at(*last).start < c.start)
            lastOfRow.insert(key, i);
    }
    QList<std::pair<int, int>> rows = lastOfRow.keys();
    std::sort(rows.begin(), rows.end());
    QHash<std::pair<int, int>, qint64> sums;
    qint64 running = 0;
    int page = -1;
    for (const auto& key : std::as_const(rows)) {
        if (key.first != page) {
            page = key.first;
            running = 0;
        }
        sums.insert(key, running);
        if (!notItems.contains(key)) {
            const AmountCandidate& c = candidates.at(lastOfRow.value(key));
            running += c.negative ? -c.cents : c.cents;
        }
    }
    return sums;
}

} // namespace

TotalsResult solveTotals(const QList<AmountCandidate>& candidates, const QList<qint64>& knownRates)
{
    TotalsResult result;
    const QList<TaxLine> lines = taxLinesOf(candidates);
    qint64 lineTax = 0;
    qint64 lineNet = 0;
    bool allNets = !lines.isEmpty();
    for (const TaxLine& line : lines) {
        lineTax += line.tax;
        if (line.net)
            lineNet += *line.net;
        else
            allNets = false;
    }
    int writtenCount = 0;
    const QList<qint64> rates = candidateRates(candidates, lines, knownRates, &writtenCount);

    // Net amounts written per rate add up to the net of the whole document.
    QSet<qint64> nets;
    for (const AmountCandidate& c : candidates) {
        if (c.role == AmountRole::Net && !c.negative)
            nets.insert(c.cents);
    }
    qint64 netSum = 0;
    for (const qint64 net : std::as_const(nets))
        netSum += net;

    QHash<std::pair<int, int>, int> rowSizes;
    for (const AmountCandidate& c : candidates)
        ++rowSizes[{ c.page, c.row }];

    QSet<qint64> amounts;
    QHash<qint64, int> counts;
    qint64 largest = 0;
    qint64 largestLabelled = 0;
    for (const AmountCandidate& c : candidates) {
        if (c.negative)
            continue;
        amounts.insert(c.cents);
        ++counts[c.cents];
        largest = std::max(largest, c.cents);
        if (c.role == AmountRole::GrossStrong || c.role == AmountRole::GrossWeak)
            largestLabelled = std::max(largestLabelled, c.cents);
    }

    const QHash<std::pair<int, int>, qint64> itemSums = itemSumsAbove(candidates);

    double bestScore = 0;
    bool bestItemsConfirmed = false;
    std::optional<int> best;
    std::optional<SingleRateTax> bestSingle;
    bool bestFitsLines = false;
    for (int i = 0; i < candidates.size(); ++i) {
        const AmountCandidate& c = candidates.at(i);
        if (c.negative || c.cents <= 0)
            continue;
        const qint64 g = c.cents;
        double score = roleScore(c);
        bool fitsLines = false;
        bool itemsConfirmed = false;
        std::optional<SingleRateTax> single;
        if (!lines.isEmpty() && g > lineTax && grossHoldsLines(g, lines, lineTax)) {
            const qint64 allowed = qint64(lines.size());
            if ((allNets && closeTax(lineNet + lineTax, g, allowed)) || amounts.contains(g - lineTax)
                || (nets.size() > 1 && closeTax(netSum + lineTax, g, allowed))) {
                score += 5;
                fitsLines = true;
            }
        }
        // With several rates, one rate explains only a part of the document (one line of its tax table).
        if (!fitsLines && lines.size() < 2) {
            single = singleRateTax(candidates, g, rates, writtenCount, amounts);
            if (single)
                score += std::min(single->score, 5.0);
        }
        // The item lines above add up to it, alone or with the tax written under them: the total a person
        // would check. Cash given and change stand below it and add up to nothing.
        // Cash rounding to five cents moves a total by two cents at most.
        if (c.hasDecimals && c.role != AmountRole::Other && c.role != AmountRole::Net && c.role != AmountRole::Tax
            && c.role != AmountRole::NetWeak) {
            const qint64 items = itemSums.value({ c.page, c.row });
            if (items > 0
                && (closeTax(items, g, 2) || (lineTax > 0 && closeTax(items + lineTax, g, qint64(lines.size()))))) {
                score += 3;
                itemsConfirmed = true;
            }
        }
        // A row with a rate and several amounts is a line of a tax table, not the total.
        if (!c.rowRates.isEmpty() && rowSizes.value({ c.page, c.row }) > 1
            && !(c.role == AmountRole::GrossStrong && !c.roleFromColumn))
            score -= 2;
        score += 0.5 * double(std::min(counts.value(g), 3) - 1);
        if (g == largestLabelled)
            score += 0.5;
        if (g == largest)
            score += 0.4;
        if (c.currencyNearby)
            score += 0.4;
        if (!c.hasDecimals)
            score -= 1;
        // Totals stand below what they add up: among equals the later one.
        score += 0.001 * double(i) / double(std::max<qsizetype>(candidates.size(), 1));
        if (!best || score > bestScore) {
            best = i;
            bestScore = score;
            bestSingle = single;
            bestFitsLines = fitsLines;
            bestItemsConfirmed = itemsConfirmed;
        }
    }
    if (!best)
        return result;
    if (bestScore < 1.0) {
        // Nothing is labelled or adds up: only an amount written as money beside its currency is taken.
        std::optional<int> fallback;
        for (int i = 0; i < candidates.size(); ++i) {
            const AmountCandidate& c = candidates.at(i);
            if (!c.negative && c.hasDecimals && c.currencyNearby && c.role != AmountRole::Other
                && (!fallback || c.cents >= candidates.at(*fallback).cents))
                fallback = i;
        }
        if (!fallback)
            return result;
        best = fallback;
        bestFitsLines = false;
        bestSingle = singleRateTax(candidates, candidates.at(*best).cents, rates, writtenCount, amounts);
    }
    qint64 gross = candidates.at(*best).cents;
    const AmountCandidate& chosen = candidates.at(*best);
    if (!bestItemsConfirmed && !bestFitsLines
        && (chosen.role == AmountRole::GrossStrong || chosen.role == AmountRole::GrossWeak)) {
        // A total misread on a faded receipt: where the item lines add up to what the cash given less the
        // change says, that sum is the total a person reads.
        const qint64 items = itemSums.value({ chosen.page, chosen.row });
        bool paidAndChange = false;
        for (const AmountCandidate& paid : candidates) {
            if (paid.role != AmountRole::Payment || paid.negative || !paid.hasDecimals)
                continue;
            for (const AmountCandidate& change : candidates) {
                if (change.role == AmountRole::Other && !change.negative && change.hasDecimals && change.cents > 0
                    && change.cents < paid.cents && closeTax(paid.cents - change.cents, items))
                    paidAndChange = true;
            }
        }
        if (items > 0 && items != gross && paidAndChange) {
            gross = items;
            bestSingle = singleRateTax(candidates, gross, rates, writtenCount, amounts);
        }
    }
    result.gross = gross;
    result.grossIndex = best;
    if (bestFitsLines) {
        result.tax = lineTax;
        result.taxes = lines;
    } else if (bestSingle && bestSingle->score >= 3) {
        result.tax = bestSingle->tax;
        result.taxes = { TaxLine { bestSingle->rate, bestSingle->tax, gross - bestSingle->tax } };
    } else if (!lines.isEmpty() && lineTax < gross && grossHoldsLines(gross, lines, lineTax)) {
        result.tax = lineTax;
        result.taxes = lines;
    } else {
        // A tax label with an amount that leaves a written net, at most 30 % of that net.
        for (const AmountCandidate& c : candidates) {
            const qint64 net = gross - c.cents;
            if (isTaxRole(c) && !c.negative && c.cents > 0 && c.cents < gross && amounts.contains(net)
                && c.cents <= taxOnNet(net, 3000) + 1) {
                result.tax = c.cents;
                if (const std::optional<qint64> rate = plainRate(net, c.cents))
                    result.taxes = { TaxLine { *rate, c.cents, net } };
                break;
            }
        }
    }
    return result;
}
