/*
 * Turns the recognised text of a document into the values of an invoice: date, gross, taxes, bank
 * account and currency, plus the positioned finds for an overlay. Each page is laid out and read
 * on its own; the results are then weighed across pages, the amounts by the totals solver and the
 * dates by a score. Two entry points take JSON and a configuration and differ in how far they go:
 * one does all of this, the other stops at the positioned finds and the text. Money is counted in
 * whole cents and tax rates in hundredths of a percent until the result map is filled.
 */
#include "import/feature_analysis.h"

#include "foundation/decimal.h"
#include "foundation/meta_type_kinds.h"
#include "import/feature_analysis_page.h"
#include "zimkit/date.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// Text is not converted, so a configured "19" in quotes gives none. Infinities and NaN are dropped
// as well, since the range checks of the callers expect ordinary numbers.
std::optional<double> numberOf(const QVariant& value)
{
    if (isBuiltInNumberType(value.typeId())) {
        const double number = value.toDouble();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (value.userType() == qMetaTypeId<Decimal>())
        return value.value<Decimal>().toDouble();
    return std::nullopt;
}

/// A box turned into PDF page space: origin at the bottom-left corner, y upwards. Without a page height the
/// box cannot be turned and stays as read.
QVariantMap pageSpaceBox(const QRectF& box, const std::optional<QSizeF>& size)
{
    // On a page 842 high, a box at y 100 with height 20 gets y = 842 - 100 - 20 = 722, its lower
    // edge measured from the bottom.
    const double y = size ? size->height() - box.y() - box.height() : box.y();
    return { { QStringLiteral("x"), box.x() }, { QStringLiteral("y"), y }, { QStringLiteral("w"), box.width() },
        { QStringLiteral("h"), box.height() } };
}

QVariantMap foundEntry(const char* type, const QVariant& value, const QRectF& box, const PageValues& page)
{
    return { { QStringLiteral("type"), QLatin1String(type) }, { QStringLiteral("value"), value },
        { QStringLiteral("box"), pageSpaceBox(box, page.layout.size) }, { QStringLiteral("page"), page.layout.index } };
}

/// The positioned values of a page for the overlay, in text order within each kind.
QVariantList foundEntries(const PageValues& page)
{
    QVariantList found;
    for (const PageAmount& a : page.amounts) {
        // A value without a position cannot be shown in the overlay and is left out here. It still
        // counts for the totals, which collect the candidates separately.
        if (a.box.isNull())
            continue;
        const double value = double(a.candidate.cents) / 100.0;
        found.append(foundEntry("amount", a.candidate.negative ? -value : value, a.box, page));
    }
    for (const PageDate& d : page.dates) {
        // The day is given as the same whole number as "date" in the result's info, so the two can
        // be compared directly.
        if (!d.box.isNull())
            found.append(foundEntry("day", qint64(days(d.date)), d.box, page));
    }
    for (const PageText& iban : page.ibans) {
        if (!iban.box.isNull())
            found.append(foundEntry("iban", iban.text, iban.box, page));
    }
    for (const PageText& identifier : page.identifiers) {
        if (!identifier.box.isNull())
            found.append(foundEntry("identifier", identifier.text, identifier.box, page));
    }
    return found;
}

QList<PageValues> readPages(const SmartFoundDocument& document, const FeatureAnalysisOptions& options)
{
    QList<PageValues> pages;
    if (!document.pages)
        return pages;
    // -1 stands for no limit. A missing, zero or negative maxPages reads every page; 3 reads the
    // pages with index 0 to 2.
    const qsizetype limit = options.maxPages && *options.maxPages > 0 ? qsizetype(*options.maxPages) : -1;
    for (qsizetype i = 0; i < qsizetype(document.pages->size()); ++i) {
        if (limit >= 0 && i >= limit)
            break;
        pages.append(readPageValues(layoutPage(document.pages->at(i), int(i)), options.preferMDY, options.currency));
    }
    return pages;
}

QString textOf(const QList<PageValues>& pages)
{
    QStringList texts;
    for (const PageValues& page : pages)
        texts.append(page.layout.plainText());
    return texts.join(QString());
}

/// The document date: a labelled invoice date before a plain one; due, delivery, order and period dates
/// only when nothing else is there; earlier in the reading order first, and among equals the earlier day.
std::optional<QDateTime> documentDate(const QList<PageValues>& pages)
{
    const QDate today = QDate::currentDate();
    std::optional<QDateTime> best;
    double bestScore = 0;
    int index = 0;
    for (const PageValues& page : pages) {
        for (const PageDate& d : page.dates) {
            // A role taken from the column counts three quarters: an invoice date then scores 3
            // instead of 4, and a date of another kind loses 3 instead of 4.
            const double scale = d.roleFromColumn ? 0.75 : 1.0;
            double score = 0;
            switch (d.role) {
            case DateRole::Invoice:
                score += 4 * scale;
                break;
            case DateRole::Generic:
                score += 2 * scale;
                break;
            case DateRole::Other:
                score -= 4 * scale;
                break;
            case DateRole::None:
                break;
            }
            // The counter runs on across pages, so each date costs 0.05 more than the one before
            // it, and each page 1 more. A generic date in first place scores 2. An invoice date in
            // fifth place on the second page scores 4 - 0.2 - 1 = 2.8 and wins; with its role from
            // the column it gets 1.8 and loses.
            score -= 0.05 * double(index++) + 1.0 * page.layout.index;
            const QDate day = d.date.date();
            // Unlikely days are marked down, not excluded, so a document whose only date lies far
            // ahead still gets it. Up to two days after today cost nothing.
            if (day > today.addDays(2))
                score -= 1.5;
            if (day < today.addYears(-30))
                score -= 3;
            // Sums of 0.05 steps are not exact in binary, so scores within 1e-9 count as equal. A
            // generic date in place 0 and a column invoice date in place 20 both come to 2 (3 -
            // 1.0), and the earlier day is taken.
            if (!best || score > bestScore + 1e-9 || (std::fabs(score - bestScore) <= 1e-9 && d.date < *best)) {
                best = d.date;
                bestScore = score;
            }
        }
    }
    return best;
}

QString documentCurrency(
    const QList<PageValues>& pages, const std::optional<QString>& grossCurrency, const FeatureAnalysisOptions& options)
{
    // The currency written at the gross amount outweighs how often other codes occur.
    if (grossCurrency)
        return *grossCurrency;
    QHash<QString, int> counts;
    QString bestCode;
    int bestCount = 0;
    for (const PageValues& page : pages) {
        for (const QString& code : page.currencyCodes) {
            const int count = ++counts[code];
            // Only a higher count replaces the leader, so the code that reaches a count first
            // keeps it: EUR, USD, USD, EUR gives USD.
            if (count > bestCount) {
                bestCount = count;
                bestCode = code;
            }
        }
    }
    return bestCode.isEmpty() ? options.currency : bestCode;
}

// 1900 hundredths become 19.0, the rate in percent.
double percentOf(qint64 hundredths) { return double(hundredths) / 100.0; }
double amountOf(qint64 cents) { return double(cents) / 100.0; }

QVariantMap answer(QVariantMap info, const QString& text, const QVariantList& found)
{
    info.insert(QStringLiteral("found"), found);
    return { { QStringLiteral("success"), true }, { QStringLiteral("info"), info }, { QStringLiteral("text"), text },
        { QStringLiteral("found"), found } };
}

QVariantMap failure() { return { { QStringLiteral("success"), false } }; }

} // namespace

// Each key is taken only when its value has the expected type; otherwise the default of that
// option stays, and the other keys are still read.
FeatureAnalysisOptions FeatureAnalysisOptions::fromConfiguration(const QVariantMap& configuration)
{
    FeatureAnalysisOptions options;
    const QVariant currency = configuration.value(QStringLiteral("currency"));
    if (currency.typeId() == QMetaType::QString && !currency.toString().isEmpty())
        options.currency = currency.toString();
    const QVariant mdy = configuration.value(QStringLiteral("preferMDY"));
    if (mdy.typeId() == QMetaType::Bool)
        options.preferMDY = mdy.toBool();
    const QVariant rates = configuration.value(QStringLiteral("taxRates"));
    if (rates.typeId() == QMetaType::QVariantList) {
        for (const QVariant& rate : rates.toList()) {
            // Rates are percentages strictly between 0 and 100. One outside is skipped by itself
            // and the rest of the list is kept.
            if (const std::optional<double> number = numberOf(rate); number && *number > 0 && *number < 100)
                options.taxRates.append(*number);
        }
    }
    // Fractions such as 2.5 are ignored, not rounded. The bound of 1e6 keeps the conversion to int
    // in range.
    if (const std::optional<double> pages = numberOf(configuration.value(QStringLiteral("maxPages")));
        pages && std::trunc(*pages) == *pages && std::fabs(*pages) < 1e6)
        options.maxPages = int(*pages);
    return options;
}

QVariantMap parseFeaturesAnalysis(const SmartFoundDocument& document, const FeatureAnalysisOptions& options)
{
    // Must stay unchanged to the end of the function, since `amounts` keeps pointers into these
    // pages.
    const QList<PageValues> pages = readPages(document, options);

    QList<AmountCandidate> candidates;
    QList<const PageAmount*> amounts;
    QVariantList found;
    bool recognized = false;
    for (const PageValues& page : pages) {
        recognized = recognized || page.layout.recognized;
        for (const PageAmount& a : page.amounts) {
            // Both lists grow in step, so an index the solver gives for a candidate also finds its
            // PageAmount, which knows the currency.
            candidates.append(a.candidate);
            amounts.append(&a);
        }
        found.append(foundEntries(page));
    }
    QList<qint64> knownRates;
    // Rounded, not cut: 7.7 times 100 may come out slightly off in a double and still has to give
    // 770.
    for (const double rate : options.taxRates)
        knownRates.append(qRound64(rate * 100));
    const TotalsResult totals = solveTotals(candidates, knownRates);

    QVariantMap info;
    info.insert(QStringLiteral("ocr"), recognized);
    if (const std::optional<QDateTime> date = documentDate(pages))
        info.insert(QStringLiteral("date"), qint64(days(*date)));
    std::optional<QString> grossCurrency;
    if (totals.gross) {
        info.insert(QStringLiteral("gross"), amountOf(*totals.gross));
        // Relies on the solver setting grossIndex whenever it sets gross.
        grossCurrency = amounts.at(*totals.grossIndex)->currencyCode;
    }
    // Without a positive tax the keys "tax", "taxRate" and "taxes" are all left out.
    if (totals.tax && *totals.tax > 0) {
        info.insert(QStringLiteral("tax"), amountOf(*totals.tax));
        // A single rate is named only when there is exactly one tax line. "taxes" lists pairs of
        // rate and amount, so 19 % with 3.80 of tax becomes [19, 3.8].
        if (totals.taxes.size() == 1)
            info.insert(QStringLiteral("taxRate"), percentOf(totals.taxes.first().rate));
        QVariantList taxes;
        for (const TaxLine& line : totals.taxes)
            taxes.append(QVariant(QVariantList { percentOf(line.rate), amountOf(line.tax) }));
        if (!taxes.isEmpty())
            info.insert(QStringLiteral("taxes"), taxes);
    }
    for (const PageValues& page : pages) {
        // The first page with an IBAN decides, and on it the first one read.
        if (!page.ibans.isEmpty()) {
            info.insert(QStringLiteral("iban"), page.ibans.first().text);
            break;
        }
    }
    info.insert(QStringLiteral("currency"), documentCurrency(pages, grossCurrency, options));
    return answer(info, textOf(pages), found);
}

// Skips the totals, the date and the currency, so the info map holds nothing but "found".
QVariantMap parseFoundAnalysis(const SmartFoundDocument& document, const FeatureAnalysisOptions& options)
{
    const QList<PageValues> pages = readPages(document, options);
    QVariantList found;
    for (const PageValues& page : pages)
        found.append(foundEntries(page));
    return answer(QVariantMap(), textOf(pages), found);
}

QVariantMap swiftParseFeatures(const QString& documentJson, const QVariantMap& configuration)
{
    // JSON that cannot be read as a document gives a map with "success" false and no other key.
    const std::optional<SmartFoundDocument> document = SmartFoundDocument::fromJsonData(documentJson.toUtf8());
    if (!document)
        return failure();
    return parseFeaturesAnalysis(*document, FeatureAnalysisOptions::fromConfiguration(configuration));
}

QVariantMap swiftParseFound(const QString& documentJson, const QVariantMap& configuration)
{
    const std::optional<SmartFoundDocument> document = SmartFoundDocument::fromJsonData(documentJson.toUtf8());
    if (!document)
        return failure();
    // Of the options, maxPages, preferMDY and currency still matter here, because reading the
    // pages uses them; taxRates has no effect on this path.
    return parseFoundAnalysis(*document, FeatureAnalysisOptions::fromConfiguration(configuration));
}
