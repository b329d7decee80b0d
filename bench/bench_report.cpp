// The report's print-layout kit on 5,000 rows (about 120 pages of eight columns): the time until
// the first page is laid out and could be shown (aim: 100 ms), and until the whole report is
// laid out and saved as a PDF (aim: 5 s).
#include <benchmark/benchmark.h>

#include "export/wt_print_document.h"
#include "export/wt_print_operations.h"
#include "export/zr_report_layout.h"
#include "foundation/decimal.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kRows = 5000;

QVariantList reportColumns()
{
    const auto column = [](const char* id, const char* title, bool fixed, int align) {
        return QVariantMap { { "id", id }, { "title", title }, { "hidden", false }, { "fixed", fixed },
            { "align", align } };
    };
    return { column("date", "Date", true, 0), column("title", "Title", false, 0),
        column("contact", "Contact", false, 0), column("category", "Category", false, 0),
        column("netNorm", "Net", true, 1), column("taxNorm", "Tax", true, 1), column("exchangeRate", "Rate", true, 1),
        column("amount", "Amount", true, 1) };
}

const QList<QVariantMap>& valueRows()
{
    static const QList<QVariantMap> rows = [] {
        QList<QVariantMap> list;
        for (int i = 0; i < kRows; ++i)
            list << QVariantMap { { "type", "row" }, { "title", QStringLiteral("Invoice %1").arg(i) },
                { "contact", QStringLiteral("Supplier %1").arg(i % 97) }, { "category", "Office" },
                { "date", QDateTime(QDate(2024, 1 + i % 12, 1 + i % 28), QTime(12, 0)) },
                { "netNorm", QVariant::fromValue(*Decimal::fromString(u"84.03")) },
                { "taxNorm", QVariant::fromValue(*Decimal::fromString(u"15.97")) },
                { "exchangeRate", QVariant::fromValue(*Decimal::fromString(u"1")) },
                { "amount", QVariant::fromValue(*Decimal::fromString(u"100.00")) } };
        return list;
    }();
    return rows;
}

std::unique_ptr<WTPrintDocument> reportDocument()
{
    ZRReportOptions options;
    options.title = "Year";
    options.showSum = true;
    auto document = std::make_unique<WTPrintDocument>();
    document->setSections({ zrMakeReportSection(
        reportColumns(), valueRows(), {}, options, zrReportBaseFont(), WTPrintPaper::defaultPaper()) });
    return document;
}

void processUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_ReportFirstPage(benchmark::State& state)
{
    for (auto _ : state) {
        auto document = reportDocument();
        auto view = document->documentView();
        processUntil([&] { return !view->pages().isEmpty(); });
        state.PauseTiming();
        document->cancel();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReportFirstPage)->Unit(benchmark::kMillisecond);

void BM_ReportSavedAsPDF(benchmark::State& state)
{
    QTemporaryDir dir;
    qsizetype pages = 0;
    for (auto _ : state) {
        auto document = reportDocument();
        bool done = false;
        document->writeToURL(dir.filePath("report.pdf"), [&](const WTPrintResult&) { done = true; });
        processUntil([&] { return done; });
        pages = document->documentView()->pages().size();
    }
    state.counters["pages"] = double(pages);
    state.counters["bytes"] = double(QFile(dir.filePath("report.pdf")).size());
}
BENCHMARK(BM_ReportSavedAsPDF)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
