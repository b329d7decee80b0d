// The export's tables on the store benchmark's library: its first 10,000 live documents written as
// "Quorvel.csv" (the default columns, signed amounts), as "Quorvel.json" and as "Quorvel.xlsx" (one
// sheet, and one sheet per category), each into a temporary folder, as the export run writes them.
// Aim: the run within 5 s. Each runs beside the plain program of plain_export.h writing the same
// rows, and the figures and their ratios are printed. Both sides time the same work: the export
// writes from documents fetched before the timing (as the export run gets them from the list), the
// plain program from its rows read from the file before the timing. Each file on both sides reads
// the library's contacts, categories and tags anew and finds each row's titles by their uids.
#include <benchmark/benchmark.h>

#include "plain_export.h"
#include "ratio_reporter.h"
#include "store_library.h"

#include "export/export_columns.h"
#include "export/export_table.h"
#include "export/xlsx_export.h"
#include "foundation/log.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

constexpr int kExported = 10000;

ObjectContext* mainContext()
{
    static std::unique_ptr<ObjectContext> moc
        = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(library().path));
    return moc.get();
}

const QList<DocumentSchema*>& documents()
{
    static const QList<DocumentSchema*> list = [] {
        QList<DocumentSchema*> result;
        QVariantList uids;
        for (const QString& uid : library().documentUids.mid(0, kExported))
            uids.append(uid);
        FetchRequest request(DocumentSchema::schemaEntityName());
        request.predicate = Predicate::in(QStringLiteral("uid"), uids);
        for (ManagedObject* object : mainContext()->fetch(request).value_or(QList<ManagedObject*>()))
            result.append(static_cast<DocumentSchema*>(object));
        return result;
    }();
    return list;
}

void runTable(benchmark::State& state, bool csv)
{
    const QList<DocumentSchema*>& list = documents();
    if (list.size() != kExported) {
        state.SkipWithError("the library has too few documents");
        return;
    }
    const ZRColumnList columns = ZRColumns::defaultColumns({ 19, 7 }, QStringLiteral("EUR"));
    QTemporaryDir out;
    const QString path = out.filePath(csv ? QStringLiteral("Quorvel.csv") : QStringLiteral("Quorvel.json"));
    for (auto _ : state) {
        const bool written = csv ? ZRExportTable::exportCSVForPositions(list, path, columns, true)
                                 : ZRExportTable::exportJSONForPositions(list, path);
        if (!written) {
            state.SkipWithError("the file was not written");
            break;
        }
    }
    state.counters["documents"] = double(list.size());
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void runWorkbook(benchmark::State& state, int grouping)
{
    const QList<DocumentSchema*>& list = documents();
    if (list.size() != kExported) {
        state.SkipWithError("the library has too few documents");
        return;
    }
    const ZRColumnList columns = ZRColumns::defaultColumns({ 19, 7 }, QStringLiteral("EUR"));
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("Quorvel.xlsx"));
    for (auto _ : state) {
        // As the export run writes it: the rows' shared values read once per workbook.
        const ZRExportTable::Rows rows(list, columns, true);
        const ZRXLSTable table { columns, [&rows](const DocumentSchema& document) { return rows.values(document); } };
        if (!exportXLSForPositions(list, path, grouping, table)) {
            state.SkipWithError("the workbook was not written");
            break;
        }
    }
    state.counters["documents"] = double(list.size());
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_ExportCSV(benchmark::State& state) { runTable(state, true); }
BENCHMARK(BM_ExportCSV)->Unit(benchmark::kMillisecond);

void BM_ExportJSON(benchmark::State& state) { runTable(state, false); }
BENCHMARK(BM_ExportJSON)->Unit(benchmark::kMillisecond);

void BM_ExportXLSX(benchmark::State& state) { runWorkbook(state, 0); }
BENCHMARK(BM_ExportXLSX)->Unit(benchmark::kMillisecond);

void BM_ExportXLSXByCategory(benchmark::State& state) { runWorkbook(state, 1); }
BENCHMARK(BM_ExportXLSXByCategory)->Unit(benchmark::kMillisecond);

enum class PlainForm { CSV, JSON, XLSX, XLSXByCategory };

const std::vector<plainexport::Row>& plainRows()
{
    static const std::vector<plainexport::Row> rows = plainexport::readRows(library().path, kExported);
    return rows;
}

void runPlain(benchmark::State& state, PlainForm form)
{
    const std::vector<plainexport::Row>& rows = plainRows();
    if (rows.size() != size_t(kExported)) {
        state.SkipWithError("the plain program did not read every row");
        return;
    }
    // Open like the export's store, before the timing.
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(plainexport::openLibrary(library().path), sqlite3_close_v2);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("plain.out"));
    for (auto _ : state) {
        const plainexport::Links links = plainexport::readLinks(db.get());
        bool written = false;
        switch (form) {
        case PlainForm::CSV:
            written = plainexport::writeCSV(rows, links, path);
            break;
        case PlainForm::JSON:
            written = plainexport::writeJSON(rows, links, path);
            break;
        case PlainForm::XLSX:
        case PlainForm::XLSXByCategory:
            written = plainexport::writeWorkbook(rows, links, path, form == PlainForm::XLSXByCategory);
            break;
        }
        if (!written) {
            state.SkipWithError("the plain program did not write its file");
            break;
        }
    }
    state.counters["documents"] = double(rows.size());
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_ExportCSVPlain(benchmark::State& state) { runPlain(state, PlainForm::CSV); }
BENCHMARK(BM_ExportCSVPlain)->Unit(benchmark::kMillisecond);

void BM_ExportJSONPlain(benchmark::State& state) { runPlain(state, PlainForm::JSON); }
BENCHMARK(BM_ExportJSONPlain)->Unit(benchmark::kMillisecond);

void BM_ExportXLSXPlain(benchmark::State& state) { runPlain(state, PlainForm::XLSX); }
BENCHMARK(BM_ExportXLSXPlain)->Unit(benchmark::kMillisecond);

void BM_ExportXLSXByCategoryPlain(benchmark::State& state) { runPlain(state, PlainForm::XLSXByCategory); }
BENCHMARK(BM_ExportXLSXByCategoryPlain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    library(); // before any thread exists, as it forks
    QCoreApplication app(argc, argv);
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        reporter.printRatio("CSV", "BM_ExportCSV", "export", "BM_ExportCSVPlain", "plain");
        reporter.printRatio("JSON", "BM_ExportJSON", "export", "BM_ExportJSONPlain", "plain");
        reporter.printRatio("XLSX", "BM_ExportXLSX", "export", "BM_ExportXLSXPlain", "plain");
        reporter.printRatio(
            "XLSX by category", "BM_ExportXLSXByCategory", "export", "BM_ExportXLSXByCategoryPlain", "plain");
    });
}
