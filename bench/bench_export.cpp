// The export's tables on the store benchmark's library: its first 10,000 live documents written as
// "Quorvel.csv" (the default columns, signed amounts) and as "Quorvel.json", each into a temporary
// folder, as the export run writes them. Aim: both together within 5 s.
#include <benchmark/benchmark.h>

#include "store_library.h"

#include "export/export_columns.h"
#include "export/export_table.h"
#include "foundation/zim_log.h"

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

void BM_ExportCSV(benchmark::State& state) { runTable(state, true); }
BENCHMARK(BM_ExportCSV)->Unit(benchmark::kMillisecond);

void BM_ExportJSON(benchmark::State& state) { runTable(state, false); }
BENCHMARK(BM_ExportJSON)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    library(); // before any thread exists, as it forks
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
