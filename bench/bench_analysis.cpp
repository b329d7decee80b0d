// The feature analysis of receipt and invoice pages given as word layers (the form the import hands over):
// the document analysis per page and the page analysis of the PDF view's overlay. Time per page is the
// time per iteration divided by the pages of the document; the counter "pages" gives pages per second.
#include "import/feature_analysis.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

/// One A4 page of an invoice: a letterhead, `items` item rows in four columns and the totals.
SmartFoundPage invoicePage(int items)
{
    QStringList rows { QStringLiteral("ACME GmbH|Hauptstr. 12|12345 Berlin"),
        QStringLiteral("Rechnungsnummer:|RE-2024-0815"), QStringLiteral("Rechnungsdatum:|12.03.2024"),
        QStringLiteral("Lieferdatum:|08.03.2024") };
    for (int i = 0; i < items; ++i)
        rows.append(QStringLiteral("Artikel %1 Nummer %2|3 x 12,50 €|19%|37,50 €").arg(i).arg(1000 + i));
    rows << QStringLiteral("Nettobetrag|||%1 €").arg(QStringLiteral("1.500,00"))
         << QStringLiteral("zzgl. 19% MwSt|||285,00 €") << QStringLiteral("Gesamtbetrag|||1.785,00 €")
         << QStringLiteral("Zahlbar bis 26. März 2024|IBAN DE89 3704 0044 0532 0130 00");
    SmartFoundPage page(SmartFoundSize(QSizeF(595, 842)));
    std::vector<SmartFoundItem> words;
    const double columns[] { 40, 250, 360, 470 };
    double y = 50;
    for (const QString& row : std::as_const(rows)) {
        const QStringList cells = row.split(QLatin1Char('|'));
        for (qsizetype c = 0; c < cells.size(); ++c) {
            double x = columns[c];
            for (const QString& word : cells.at(c).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const double w = 5.5 * double(word.size());
                words.emplace_back(word, SmartFoundBox(QRectF(x, y, w, 11), false));
                x += w + 3;
            }
        }
        y += 14;
    }
    page.items = std::move(words);
    return page;
}

SmartFoundDocument invoiceDocument(int pages)
{
    SmartFoundDocument document;
    document.source = QStringLiteral("pdf");
    document.pages = std::vector<SmartFoundPage>(size_t(pages), invoicePage(40));
    return document;
}

FeatureAnalysisOptions libraryOptions()
{
    FeatureAnalysisOptions options;
    options.currency = QStringLiteral("EUR");
    options.taxRates = { 19, 7 };
    return options;
}

void BM_DocumentAnalysis(benchmark::State& state)
{
    const SmartFoundDocument document = invoiceDocument(int(state.range(0)));
    const FeatureAnalysisOptions options = libraryOptions();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseFeaturesAnalysis(document, options));
    state.counters["pages"]
        = benchmark::Counter(double(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocumentAnalysis)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_PageFoundValues(benchmark::State& state)
{
    const SmartFoundDocument document = invoiceDocument(1);
    const FeatureAnalysisOptions options = libraryOptions();
    for (auto _ : state)
        benchmark::DoNotOptimize(parseFoundAnalysis(document, options));
    state.counters["pages"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageFoundValues)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
