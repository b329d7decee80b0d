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

/// The rates the document may use: those written as percentages (up to 30 %) first, `writtenCount` of them,
/// then the known ones.
QList<qint64> candidateRates(
    const QList<AmountCandidate>& candidates, const QList<qint64>& knownRates, int* writtenCount)
{
    QList<qint64> rates;
    for (const AmountCandidate& c : candidates) {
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
            if (amounts.contains(gross - c.cents))
                score += 1.5;
            score -= 0.5 * double(std::llabs(c.cents - expected));
            if (!best || score > best->score)
                best = SingleRateTax { rates.at(r), c.cents, score };
        }
    }
    return best;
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
    const QList<qint64> rates = candidateRates(candidates, knownRates, &writtenCount);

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

    double bestScore = 0;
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
        std::optional<SingleRateTax> single;
        if (!lines.isEmpty() && g > lineTax) {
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
    const qint64 gross = candidates.at(*best).cents;
    result.gross = gross;
    result.grossIndex = best;
    if (bestFitsLines) {
        result.tax = lineTax;
        result.taxes = lines;
    } else if (bestSingle && bestSingle->score >= 3) {
        result.tax = bestSingle->tax;
        result.taxes = { TaxLine { bestSingle->rate, bestSingle->tax, gross - bestSingle->tax } };
    } else if (!lines.isEmpty() && lineTax < gross) {
        result.tax = lineTax;
        result.taxes = lines;
    } else {
        // A tax label with an amount that leaves a written net.
        for (const AmountCandidate& c : candidates) {
            if (isTaxRole(c) && !c.negative && c.cents > 0 && c.cents < gross && amounts.contains(gross - c.cents)) {
                result.tax = c.cents;
                break;
            }
        }
    }
    return result;
}
