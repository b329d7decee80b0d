// A fresh machine rebuilds its store from every transaction file of a library with 50,000
// documents (about 200,000 change records in 2,000 files); an open library applies one round of
// 1,000 new records. Aims: rebuild under 10 s, the round under 0.5 s.
#include <benchmark/benchmark.h>

#include "foundation/identifiers.h"
#include "foundation/zim_log.h"
#include "model/context_helpers.h"
#include "sync/sync_engine.h"
#include "sync/sync_transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

constexpr int kDocuments = 50000;
constexpr int kFiles = 2000;

JsonValue documentChange(int number, qint64 version, int step)
{
    JsonObject change { { QStringLiteral("_id"), JsonValue(QStringLiteral("doc%1").arg(number)) },
        { QStringLiteral("_type"), JsonValue("doc") }, { QStringLiteral("_v"), JsonValue(version) } };
    switch (step) {
    case 0:
        change.insert(QStringLiteral("title"), JsonValue(QStringLiteral("Invoice %1").arg(number)));
        change.insert(QStringLiteral("created"), JsonValue(qint64(1700000000 + number)));
        change.insert(QStringLiteral("date"), JsonValue(qint64(19000 + number % 1000)));
        change.insert(QStringLiteral("currency"), JsonValue("EUR"));
        change.insert(QStringLiteral("_deleted"), JsonValue(false));
        break;
    case 1:
        change.insert(QStringLiteral("gross"),
            JsonValue(*JsonValue::fromNumberLiteral(QStringLiteral("%1.25").arg(number % 997))));
        change.insert(QStringLiteral("tax"), JsonValue(*JsonValue::fromNumberLiteral(QStringLiteral("2.10"))));
        break;
    case 2:
        change.insert(QStringLiteral("tags"),
            JsonValue(JsonObject { { QStringLiteral("tag%1").arg(number % 20), JsonValue(true) } }));
        change.insert(QStringLiteral("contact"), JsonValue(QStringLiteral("contact%1").arg(number % 300)));
        break;
    default:
        change.insert(QStringLiteral("hide"), JsonValue(number % 5 == 0));
        change.insert(QStringLiteral("notes"), JsonValue(QStringLiteral("checked")));
        break;
    }
    return JsonValue(std::move(change));
}

void writeFile(const QString& clientFolder, qint64 index, const std::vector<JsonValue>& changes)
{
    const QString path = syncTransactionPath(clientFolder, index, QStringLiteral(".dat"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(writeTransaction(changes, 1700000000 + index));
}

/// The package, written once: four changes per document, spread over two clients' 2,000 files.
const QString& package()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString clients[] = { dir.filePath(QStringLiteral("transactions/") + qvUUID()),
            dir.filePath(QStringLiteral("transactions/") + qvUUID()) };
        const int perFile = kDocuments * 4 / kFiles;
        std::vector<JsonValue> batch;
        qint64 index[2] = { 0, 0 };
        int file = 0;
        for (int step = 0; step < 4; ++step) {
            for (int number = 0; number < kDocuments; ++number) {
                batch.push_back(documentChange(number, step + 1, step));
                if (int(batch.size()) == perFile) {
                    const int client = file++ % 2;
                    writeFile(clients[client], index[client]++, batch);
                    batch.clear();
                }
            }
        }
        return dir.path();
    }();
    return path;
}

struct Library {
    QTemporaryDir privateDir;
    std::unique_ptr<ObjectContext> moc;
    std::unique_ptr<SyncDataObserverCRDT> engine;

    explicit Library(bool freshBuild)
    {
        moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(
            QUrl::fromLocalFile(privateDir.filePath(QStringLiteral("database-5.sqlite"))));
        SyncEngineSetUp setUp;
        setUp.packagePath = package();
        setUp.statusFileUrl = privateDir.filePath(QStringLiteral("status-5.json"));
        setUp.status.localClientId = qvUUID();
        setUp.status.databaseVersion = 5;
        setUp.freshBuild = freshBuild;
        engine = std::make_unique<SyncDataObserverCRDT>(setUp, moc.get());
        engine->addObservers();
    }
};

void BM_RebuildStoreFromTransactions(benchmark::State& state)
{
    package();
    for (auto _ : state) {
        state.PauseTiming();
        Library library(true);
        state.ResumeTiming();
        library.engine->runSyncOperation();
        state.PauseTiming();
        const qint64 count = qvCount(library.moc.get(), QStringLiteral("DocumentSchema"));
        if (count != kDocuments)
            state.SkipWithError("not every document was rebuilt");
        state.ResumeTiming();
    }
    state.counters["records"] = kDocuments * 4;
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_RebuildStoreFromTransactions)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ApplyOneRoundOf1000Records(benchmark::State& state)
{
    Library library(true);
    library.engine->runSyncOperation();
    const QString client = package() + QStringLiteral("/transactions/") + qvUUID();
    qint64 index = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<JsonValue> changes;
        for (int i = 0; i < 1000; ++i) {
            // Half edits of existing documents, half new ones.
            const int number = i % 2 == 0 ? (round * 1000 + i) % kDocuments : kDocuments + round * 1000 + i;
            changes.push_back(documentChange(number, 10 + round, i % 2 == 0 ? 3 : 0));
        }
        writeFile(client, index++, changes);
        ++round;
        state.ResumeTiming();
        library.engine->runSyncOperation();
    }
    QDir(client).removeRecursively();
}
BENCHMARK(BM_ApplyOneRoundOf1000Records)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
