// The report's print-layout kit on 5,000 rows (about 120 pages of eight columns): the time until
// the first page is laid out and could be shown (aim: 100 ms), and until the whole report is
// laid out and saved as a PDF (aim: 5 s). Beside each, the plain way with QPainter alone (see
// PlainReport), and the ratios. The first page also as the report dialog makes it from 5,000
// documents (made and saved before the timing, as the dialog is handed them): the value rows read
// as pages take them, every document's amounts when a page takes the summary row (after the first
// page of so long a report); beside it the plain way over plain rows made before the timing: one
// pass over every row's amount, then the first page as above (kept as it was, so it does more
// than the dialog before its first page). And the
// file names the dialog gives those documents, beside a plain set of names with a number per name.
#include <benchmark/benchmark.h>

#include "export/print_document.h"
#include "export/print_operations.h"
#include "export/report_layout.h"
#include "foundation/decimal.h"
#include "model/context_helpers.h"
#include "model/document_assets.h"
#include "model/schema.h"
#include "ratio_reporter.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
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

// One pass over the pending events at a time: a pass with a time budget would go on laying out
// later pages inside the measured span of the first.
void processUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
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

/// The documents of the value rows' dates, titles and amounts (in euros, as the library's default
/// currency), saved into a new library file: the dialog is handed saved documents of the main
/// context (unsaved ones would make every store query of the dialog look through all 5,000).
struct ReportDocuments {
    QTemporaryDir dir;
    std::unique_ptr<ObjectContext> moc;
    QList<DocumentSchema*> documents;

    ReportDocuments()
        : moc(QuorvelManagedObjectModel::shared().createManagedObjectContext(
            QUrl::fromLocalFile(dir.filePath(QStringLiteral("library.sqlite")))))
    {
        for (const QVariantMap& row : valueRows()) {
            DocumentSchema* document = DocumentSchema::qvCreateRecordWithMoc(moc.get());
            document->setTitle(row.value("title").toString());
            document->setDate(row.value("date").toDateTime());
            document->setValue(QStringLiteral("gross"), row.value("amount"));
            document->setValue(QStringLiteral("tax"), row.value("taxNorm"));
            document->setValue(QStringLiteral("currencyCode"), QStringLiteral("EUR"));
            documents.append(document);
        }
        if (!moc->save())
            qFatal("bench_report: the documents could not be saved");
    }
};

const ReportDocuments& reportDocuments()
{
    static const ReportDocuments made;
    return made;
}

void BM_ReportFirstPageFromDocuments(benchmark::State& state)
{
    const QList<DocumentSchema*>& documents = reportDocuments().documents;
    ZRReportOptions options;
    options.title = "Year";
    options.showSum = true;
    for (auto _ : state) {
        // As the dialog renders: the value rows as the pages take them, the sums with the summary row.
        auto document = std::make_unique<WTPrintDocument>();
        document->setSections({ zrMakeReportSection(
            reportColumns(), documents, true, options, zrReportBaseFont(), WTPrintPaper::defaultPaper()) });
        auto view = document->documentView();
        processUntil([&] { return !view->pages().isEmpty(); });
        state.PauseTiming();
        document->cancel();
        state.ResumeTiming();
    }
    state.counters["documents"] = double(documents.size());
}
BENCHMARK(BM_ReportFirstPageFromDocuments)->Unit(benchmark::kMillisecond);

// The file names the dialog gives its documents (for saving them beside the report): without a
// library's template every one is "quorvel-export", so each needs a number of its own.
void BM_ReportDocumentsFileNames(benchmark::State& state)
{
    const QList<DocumentSchema*>& documents = reportDocuments().documents;
    for (auto _ : state)
        benchmark::DoNotOptimize(uniquePromisedFileNamesForDocumentEntities(documents, true));
    state.counters["documents"] = double(documents.size());
}
BENCHMARK(BM_ReportDocumentsFileNames)->Unit(benchmark::kMillisecond);

// The same rows laid out and painted straight with QPdfWriter and QPainter on A4, in the report's
// base font: the cells' texts made from the values, the fixed columns as wide as their widest
// text, the others sharing the rest and elided to it, a header on every page, the sum of the amount
// columns at the end. It leaves out what the kit adds: wrapping, the title block, page numbers,
// per-section options.
class PlainReport {
public:
    PlainReport()
        : m_font(zrReportBaseFont())
        , m_bold(m_font)
    {
        m_bold.setBold(true);
    }

    /// The layout: the texts, the column widths, the rows of each page, for `width` and `height`
    /// in points; `firstPageOnly` makes and measures the first page's rows alone.
    void layOut(double width, double height, bool firstPageOnly)
    {
        const QVariantList columns = reportColumns();
        m_titles.clear();
        m_fixed.clear();
        m_right.clear();
        for (const QVariant& c : columns) {
            const QVariantMap column = c.toMap();
            m_titles << column.value("title").toString();
            m_fixed << column.value("fixed").toBool();
            m_right << (column.value("align").toInt() == 1);
        }
        const int n = int(m_titles.size());
        m_cells.clear();
        m_cells.reserve(kRows);
        Decimal sums[2];
        const QFontMetricsF metrics(m_font);
        m_lineHeight = metrics.lineSpacing() + 2 * kPadding;
        m_rowsPerPage = std::max(1, int(height / m_lineHeight) - 1);
        const QList<QVariantMap>& values = valueRows();
        const qsizetype made = firstPageOnly ? std::min<qsizetype>(m_rowsPerPage, values.size()) : values.size();
        for (qsizetype r = 0; r < made; ++r) {
            const QVariantMap& row = values[r];
            QStringList texts;
            for (const QVariant& c : columns) {
                const QString id = c.toMap().value("id").toString();
                const QVariant value = row.value(id);
                if (value.metaType() == QMetaType::fromType<Decimal>())
                    texts << value.value<Decimal>().toString();
                else if (value.metaType() == QMetaType::fromType<QDateTime>())
                    texts << QLocale().toString(value.toDateTime().date(), QLocale::ShortFormat);
                else
                    texts << value.toString();
            }
            sums[0] = sums[0].add(row.value("netNorm").value<Decimal>()).value_or(sums[0]);
            sums[1] = sums[1].add(row.value("amount").value<Decimal>()).value_or(sums[1]);
            m_cells << texts;
        }
        m_sum = QStringList(n);
        m_sum[4] = sums[0].toString();
        m_sum[7] = sums[1].toString();
        const QFontMetricsF boldMetrics(m_bold);
        m_widths = QList<double>(n, 0);
        double fixedWidth = 0;
        int flexible = 0;
        for (int c = 0; c < n; ++c) {
            if (!m_fixed[c]) {
                ++flexible;
                continue;
            }
            double w = boldMetrics.horizontalAdvance(m_titles[c]);
            for (const QStringList& row : m_cells)
                w = std::max(w, metrics.horizontalAdvance(row[c]));
            m_widths[c] = w + kGap;
            fixedWidth += m_widths[c];
        }
        for (int c = 0; c < n; ++c)
            if (!m_fixed[c])
                m_widths[c] = std::max(20.0, (width - fixedWidth) / std::max(1, flexible));
        for (qsizetype r = 0; r < m_cells.size(); ++r)
            for (int c = 0; c < n; ++c)
                if (!m_fixed[c])
                    m_cells[r][c] = metrics.elidedText(m_cells[r][c], Qt::ElideRight, m_widths[c] - kGap);
    }

    /// Lays out and paints every page into a PDF at `path`; the number of pages.
    int writePDF(const QString& path)
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setResolution(72);
        const QRectF page = writer.pageLayout().paintRect(QPageLayout::Point);
        layOut(page.width(), page.height(), false);
        QPainter painter(&writer);
        int pages = 1;
        double y = 0;
        const auto line = [&](const QStringList& texts, const QFont& font) {
            painter.setFont(font);
            double x = 0;
            for (int c = 0; c < texts.size(); ++c) {
                painter.drawText(QRectF(x, y, m_widths[c] - kGap, m_lineHeight),
                    Qt::AlignVCenter | (m_right[c] ? Qt::AlignRight : Qt::AlignLeft), texts[c]);
                x += m_widths[c];
            }
            y += m_lineHeight;
        };
        line(m_titles, m_bold);
        for (qsizetype r = 0; r < m_cells.size(); ++r) {
            if (r > 0 && r % m_rowsPerPage == 0) {
                writer.newPage();
                ++pages;
                y = 0;
                line(m_titles, m_bold);
            }
            line(m_cells[r], m_font);
        }
        line(m_sum, m_bold);
        painter.end();
        return pages;
    }

private:
    static constexpr double kGap = 6;
    static constexpr double kPadding = 5;
    QFont m_font;
    QFont m_bold;
    QStringList m_titles;
    QList<bool> m_fixed;
    QList<bool> m_right;
    QList<QStringList> m_cells;
    QStringList m_sum;
    QList<double> m_widths;
    double m_lineHeight = 12;
    int m_rowsPerPage = 1;
};

// The first page: the texts, widths and elided cells of the first page's rows (their layout uses those
// rows alone, so its sum covers them alone).
void BM_ReportFirstPagePlain(benchmark::State& state)
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point) - QSizeF(85, 85);
    for (auto _ : state) {
        PlainReport report;
        report.layOut(a4.width(), a4.height(), true);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReportFirstPagePlain)->Unit(benchmark::kMillisecond);

// The plain rows' amounts in cents, made before the timing as the documents are.
const std::vector<qint64>& plainAmounts()
{
    static const std::vector<qint64> cents = [] {
        std::vector<qint64> list;
        for (const QVariantMap& row : valueRows())
            list.push_back(
                row.value("amount").value<Decimal>().scaledByPowerOf10(2).value_or(Decimal()).toInt64().value_or(0));
        return list;
    }();
    return cents;
}

void BM_ReportFirstPageFromDocumentsPlain(benchmark::State& state)
{
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point) - QSizeF(85, 85);
    const std::vector<qint64>& amounts = plainAmounts();
    for (auto _ : state) {
        // Every row's amount once (the sums and the note), then the first page.
        qint64 sum = 0;
        for (const qint64 cents : amounts)
            sum += cents;
        benchmark::DoNotOptimize(sum);
        PlainReport report;
        report.layOut(a4.width(), a4.height(), true);
        benchmark::ClobberMemory();
    }
    state.counters["documents"] = double(amounts.size());
}
BENCHMARK(BM_ReportFirstPageFromDocumentsPlain)->Unit(benchmark::kMillisecond);

// The same names made plainly: a set of the names taken (case-folded) and the next number per name.
void BM_ReportDocumentsFileNamesPlain(benchmark::State& state)
{
    const qsizetype count = reportDocuments().documents.size();
    for (auto _ : state) {
        QStringList names;
        QSet<QString> taken;
        QHash<QString, int> next;
        for (qsizetype i = 0; i < count; ++i) {
            const QString base = QStringLiteral("quorvel-export");
            QString name = base + QStringLiteral(".pdf");
            int& n = next[base.toCaseFolded()];
            while (taken.contains(name.toCaseFolded()))
                name = base + u' ' + QString::number(++n) + QStringLiteral(".pdf");
            taken.insert(name.toCaseFolded());
            names.append(name);
        }
        benchmark::DoNotOptimize(names);
    }
    state.counters["documents"] = double(count);
}
BENCHMARK(BM_ReportDocumentsFileNamesPlain)->Unit(benchmark::kMillisecond);

void BM_ReportSavedAsPDFPlain(benchmark::State& state)
{
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        PlainReport report;
        pages = report.writePDF(dir.filePath("plain.pdf"));
    }
    state.counters["pages"] = double(pages);
    state.counters["bytes"] = double(QFile(dir.filePath("plain.pdf")).size());
}
BENCHMARK(BM_ReportSavedAsPDFPlain)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        reporter.printRatio("first page", "BM_ReportFirstPage", "kit", "BM_ReportFirstPagePlain", "plain");
        reporter.printRatio("first page from documents", "BM_ReportFirstPageFromDocuments", "kit",
            "BM_ReportFirstPageFromDocumentsPlain", "plain");
        reporter.printRatio("file names of the documents", "BM_ReportDocumentsFileNames", "dialog",
            "BM_ReportDocumentsFileNamesPlain", "plain");
        reporter.printRatio("saved as PDF", "BM_ReportSavedAsPDF", "kit", "BM_ReportSavedAsPDFPlain", "plain");
    });
}
