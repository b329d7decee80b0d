// Reading transaction files into the store.
// BM_RebuildStoreFromTransactions: the wall time a fresh machine takes to rebuild its store from
// every transaction file of a library with 50,000 and 100,000 documents (four change records per
// document, 100 per file), from opening the library to the end of its first round, beside the plain
// program of plain_rebuild.h on the same files (rebuild_ms, plain_ms, ratio); the resident memory's
// peak during the rebuild, after it, and when the same library opens again (peak_MB, after_MB,
// reopened_MB). Aims: at most 2.5 times the plain program, 100,000 documents in under 5 s, the
// peak at 50,000 under 300 MB, after_MB no more than reopened_MB. A third run fills the store of
// 50,000 documents with the incremental round instead, for comparison.
// BM_ApplyOneRoundOf1000Records: the wall time of one round that applies 1,000 new records
// (500 edits, 500 new documents) to an open library; each round is checked to have applied them.
// Aim: under 0.5 s.
// BM_DayNumbersOfARebuild: the day numbers of that rebuild turned into dates, each reader with its
// own dates beside the readers sharing the round's.
// QUORVEL_BENCH_DOCUMENTS scales the library down (files in proportion) for quick runs.
// BM_ExistingMachineReadsNewFilesBesideFreshRebuild: an existing machine reads 5,000 new files (10,000 records
// of three clients) in one round, beside a fresh machine rebuilding from the same files: the round
// costs at most twice the rebuild, and 1.5 times the files cost about 1.5 times the time.
// BM_PeakMemoryReadingA64MiBFile: reading a transaction file of the largest size accepted (64 MiB) peaks under
// 200 MB of memory. BM_PeakMemoryReadingAFileOfManySmallRecords: the same for a file of 847,419 small
// records, beside the plain program of plain_rebuild.h on the same package (time and memory).
// Run the memory benchmarks first or alone (--benchmark_filter=PeakMemory): the peak counts
// everything resident when it starts.
#include <benchmark/benchmark.h>

#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "library/sync_info_file.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "plain_rebuild.h"
#include "proc_status.h"
#include "sync/change_record.h"
#include "sync/engine.h"
#include "sync/transaction.h"
#include "sync_package.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <malloc.h>
#include <map>
#include <memory>

namespace {

const int kDocuments = qEnvironmentVariableIntValue("QUORVEL_BENCH_DOCUMENTS") > 0
    ? qEnvironmentVariableIntValue("QUORVEL_BENCH_DOCUMENTS")
    : 50000;
const int kFiles = std::max(1, kDocuments / 25);

/// The package of `documents` documents, written once per size (see writeSyncPackage).
const QString& package(int documents)
{
    static std::map<int, std::pair<std::unique_ptr<QTemporaryDir>, QString>> packages;
    auto& [dir, path] = packages[documents];
    if (dir)
        return path;
    dir = std::make_unique<QTemporaryDir>();
    path = dir->filePath(QStringLiteral("Bench.quorvel"));
    writeSyncPackage(path, documents);
    return path;
}

const QString& package() { return package(kDocuments); }

/// A library made with the sync layer's engine.
/// `incremental`: an empty store is filled by the incremental round (for the comparison).
LibraryServices syncServices(bool incremental = false)
{
    LibraryServices services;
    services.makeSyncEngine = &SyncEngine::make;
    if (incremental) {
        services.makeSyncEngine = [](ZRQuorvelLibrary& library, bool forceRebuild) {
            std::unique_ptr<SyncDataObserverCRDT> engine = SyncEngine::make(library, forceRebuild);
            static_cast<SyncEngine&>(*engine).setIncrementalRebuildForTesting(true);
            return engine;
        };
    }
    return services;
}

/// A machine that opens the package for the first time, through a link of its own (so with its own
/// private data folder); removes that folder at the end.
struct Library {
    QTemporaryDir home;
    QString path = home.filePath(QStringLiteral("Bench.quorvel"));
    std::unique_ptr<ZRQuorvelLibrary> library = std::make_unique<ZRQuorvelLibrary>(syncServices());
    SyncEngine* engine = nullptr;

    Library() { QFile::link(package(), path); }
    /// `keep`: the private data folder stays at the end (for a library opened again).
    Library(const QString& packagePath, bool keep)
        : keepData(keep)
    {
        QFile::link(packagePath, path);
    }
    bool keepData = false;
    explicit Library(const QString& packagePath) { QFile::link(packagePath, path); }
    ~Library()
    {
        const QString data = engine && !keepData ? engine->localStorageUrl() : QString();
        library.reset();
        if (!data.isEmpty())
            QDir(data).removeRecursively();
    }
    /// Opens the library; returns when its first round (the rebuild) has ended.
    bool open()
    {
        if (library->read(path, QStringLiteral("library")))
            return false;
        engine = dynamic_cast<SyncEngine*>(library->sync());
        if (!engine)
            return false;
        // The completion reaches this thread through its event loop, so the wait cannot miss it.
        QEventLoop loop;
        QObject::connect(engine, &SyncEngine::syncOperationCompleted, &loop, &QEventLoop::quit);
        loop.exec();
        return true;
    }
    ObjectContext* moc() const { return library->moc(); }
};

double statusMegabytes(const char* field) { return ::statusMegabytes(QCoreApplication::applicationPid(), field); }

/// Starts the peak of resident memory (VmHWM) again from what is resident now.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

/// A package with its description file only, in `dir`.
QString emptyPackage(const QTemporaryDir& dir)
{
    const QString root = dir.filePath(QStringLiteral("Round.quorvel"));
    QDir().mkpath(root);
    writeNewInfoFile(*infoFileUrl(root), qvUUID(), qvUUID());
    return root;
}

/// `files` transaction files of three clients, two records each: a new document and an edit of a
/// document that an earlier file (of any client) made.
void writeThreeClientFiles(const QString& root, int files)
{
    const QString clients[] = { root + QStringLiteral("/transactions/") + qvUUID(),
        root + QStringLiteral("/transactions/") + qvUUID(), root + QStringLiteral("/transactions/") + qvUUID() };
    qint64 index[3] = { 0, 0, 0 };
    for (int file = 0; file < files; ++file) {
        std::vector<JsonValue> changes { documentChange(file, 1, 0) };
        const int earlier = file / 2;
        changes.push_back(documentChange(earlier, 2 + file, 1 + file % 3));
        const int client = file % 3;
        writeFile(clients[client], index[client]++, changes);
    }
}

/// The timed read round of an existing machine, with its memory before and at the peak; it checks
/// (untimed) that every document of the file arrived.
void timedReadRound(benchmark::State& state, Library& existing, int records, double& beforeMb, double& peakMb)
{
    beforeMb = statusMegabytes("VmRSS:");
    resetPeakMemory();
    state.ResumeTiming();
    existing.engine->runSyncOperation();
    state.PauseTiming();
    peakMb = statusMegabytes("VmHWM:");
    if (qvCount(existing.moc(), QStringLiteral("DocumentSchema")) != records)
        state.SkipWithError("not every document was read");
    state.ResumeTiming();
}

/// An existing machine reads one transaction file just under the 64 MiB accepted: documents with
/// 4 KB of recognised text each. The counters give the resident memory before the round and its
/// peak during it.
void BM_PeakMemoryReadingA64MiBFile(benchmark::State& state)
{
    double beforeMb = 0;
    double peakMb = 0;
    qint64 fileBytes = 0;
    int records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString root = emptyPackage(dir);
        Library existing(root);
        if (!existing.open()) {
            state.SkipWithError("the library did not open");
            break;
        }
        {
            const QString text = QString(QStringLiteral("recognised text of a scanned page ")).repeated(120);
            std::vector<JsonValue> changes;
            qint64 size = 0;
            for (int number = 0;; ++number) {
                JsonValue change = documentChange(number, 1, 0);
                change.asObject().insert(QStringLiteral("content"), JsonValue(text));
                const qint64 line = qint64(change.toJson(JsonWriteSortedKeys).size()) + 1;
                if (size + line > kSyncTransactionMaxFileBytes - 4096)
                    break;
                size += line;
                changes.push_back(std::move(change));
            }
            const QString folder = root + QStringLiteral("/transactions/") + qvUUID();
            writeFile(folder, 0, changes);
            records = int(changes.size());
            fileBytes = QFileInfo(syncTransactionPath(folder, 0, QStringLiteral(".dat"))).size();
        }
        timedReadRound(state, existing, records, beforeMb, peakMb);
    }
    state.counters["file_MiB"] = double(fileBytes) / (1024.0 * 1024.0);
    state.counters["records"] = records;
    state.counters["rss_before_MB"] = beforeMb;
    state.counters["peak_MB"] = peakMb;
}
BENCHMARK(BM_PeakMemoryReadingA64MiBFile)->Unit(benchmark::kMillisecond)->Iterations(1);

/// One file of many small records (about 60 bytes a line, as a machine's batch of short edits
/// writes them), read by an existing machine: the records are parsed and applied a batch at a
/// time, and each committed chunk's objects let go of, so the peak stays near one chunk's. Beside
/// it the plain program of plain_rebuild.h reads the same package into a new file (round_ms,
/// plain_ms, ratio; peak_above_before_MB, plain_peak_above_before_MB, peak_ratio).
void BM_PeakMemoryReadingAFileOfManySmallRecords(benchmark::State& state)
{
    const int records = int(state.range(0));
    double beforeMb = 0;
    double peakMb = 0;
    double roundMs = 0;
    double plainMs = 0;
    double plainAboveMb = 0;
    qint64 fileBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString root = emptyPackage(dir);
        Library existing(root);
        if (!existing.open()) {
            state.SkipWithError("the library did not open");
            break;
        }
        {
            std::vector<JsonValue> changes;
            changes.reserve(size_t(records));
            for (int number = 0; number < records; ++number)
                changes.push_back(
                    JsonValue(JsonObject { { QStringLiteral("_id"), JsonValue(QStringLiteral("d%1").arg(number)) },
                        { QStringLiteral("_type"), JsonValue("doc") }, { QStringLiteral("_v"), JsonValue(qint64(1)) },
                        { QStringLiteral("title"), JsonValue(QStringLiteral("T%1").arg(number)) } }));
            const QString folder = root + QStringLiteral("/transactions/") + qvUUID();
            writeFile(folder, 0, changes);
            fileBytes = QFileInfo(syncTransactionPath(folder, 0, QStringLiteral(".dat"))).size();
        }
        malloc_trim(0);
        const auto started = std::chrono::steady_clock::now();
        timedReadRound(state, existing, records, beforeMb, peakMb);
        state.PauseTiming();
        roundMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

        malloc_trim(0);
        const double plainBeforeMb = statusMegabytes("VmRSS:");
        resetPeakMemory();
        QTemporaryDir plainDir;
        const auto plainStarted = std::chrono::steady_clock::now();
        const int64_t rows = plainrebuild::rebuild(root, plainDir.filePath(QStringLiteral("plain.sqlite")));
        plainMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - plainStarted).count();
        plainAboveMb = statusMegabytes("VmHWM:") - plainBeforeMb;
        if (rows < records)
            state.SkipWithError("the plain program did not write every document");
        state.ResumeTiming();
    }
    state.counters["file_MiB"] = double(fileBytes) / (1024.0 * 1024.0);
    state.counters["records"] = records;
    state.counters["rss_before_MB"] = beforeMb;
    state.counters["peak_MB"] = peakMb;
    state.counters["peak_above_before_MB"] = peakMb - beforeMb;
    state.counters["round_ms"] = roundMs;
    state.counters["plain_ms"] = plainMs;
    state.counters["ratio"] = plainMs > 0 ? roundMs / plainMs : 0;
    state.counters["plain_peak_above_before_MB"] = plainAboveMb;
    state.counters["peak_ratio"] = plainAboveMb > 0 ? (peakMb - beforeMb) / plainAboveMb : 0;
}
BENCHMARK(BM_PeakMemoryReadingAFileOfManySmallRecords)
    ->Arg(100000)
    ->Arg(847419)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

/// The round of an existing machine against the rebuild of a fresh one, over the same files. The
/// benchmark's time is the existing machine's round; the counters give both and their ratio.
void BM_ExistingMachineReadsNewFilesBesideFreshRebuild(benchmark::State& state)
{
    const int files = int(state.range(0));
    double existingMs = 0;
    double freshMs = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString root = emptyPackage(dir);
        QElapsedTimer timer;
        {
            Library existing(root);
            if (!existing.open()) {
                state.SkipWithError("the existing library did not open");
                break;
            }
            writeThreeClientFiles(root, files);
            timer.start();
            existing.engine->runSyncOperation();
            existingMs = double(timer.nsecsElapsed()) / 1e6;
            if (qvCount(existing.moc(), QStringLiteral("DocumentSchema")) != files)
                state.SkipWithError("the existing machine did not read every document");
        }
        state.SetIterationTime(existingMs / 1000);

        Library fresh(root);
        timer.restart();
        if (!fresh.open())
            state.SkipWithError("the fresh library did not open");
        freshMs = double(timer.nsecsElapsed()) / 1e6;
        if (qvCount(fresh.moc(), QStringLiteral("DocumentSchema")) != files)
            state.SkipWithError("the fresh machine did not rebuild every document");
    }
    state.counters["files"] = files;
    state.counters["records"] = files * 2;
    state.counters["existing_ms"] = existingMs;
    state.counters["fresh_ms"] = freshMs;
    state.counters["ratio"] = freshMs > 0 ? existingMs / freshMs : 0;
}
BENCHMARK(BM_ExistingMachineReadsNewFilesBesideFreshRebuild)
    ->Arg(5000)
    ->Arg(7500)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

void BM_RebuildStoreFromTransactions(benchmark::State& state)
{
    const int documents = int(state.range(0));
    const bool incremental = state.range(1) != 0;
    const QString& files = package(documents);
    double rebuildMs = 0;
    double plainMs = 0;
    double peakMb = 0;
    double afterMb = 0;
    double reopenedMb = 0;
    for (auto _ : state) {
        auto library = std::make_unique<Library>(files, true);
        library->library = std::make_unique<ZRQuorvelLibrary>(syncServices(incremental));
        malloc_trim(0);
        resetPeakMemory();
        const auto started = std::chrono::steady_clock::now();
        const bool opened = library->open();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        rebuildMs += ms;
        peakMb = std::max(peakMb, statusMegabytes("VmHWM:"));
        malloc_trim(0);
        afterMb = std::max(afterMb, statusMegabytes("VmRSS:"));
        const qint64 count = opened ? qvCount(library->moc(), QStringLiteral("DocumentSchema")) : -1;
        // The same library opened again on this machine, for the memory it holds then.
        const QString data = library->engine ? library->engine->localStorageUrl() : QString();
        library->library.reset();
        library->library = std::make_unique<ZRQuorvelLibrary>(syncServices());
        malloc_trim(0);
        const bool reopened = library->open();
        malloc_trim(0);
        reopenedMb = std::max(reopenedMb, statusMegabytes("VmRSS:"));
        library.reset();
        QDir(data).removeRecursively();

        QTemporaryDir plainDir;
        const auto plainStarted = std::chrono::steady_clock::now();
        const int64_t rows = plainrebuild::rebuild(files, plainDir.filePath(QStringLiteral("plain.sqlite")));
        plainMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - plainStarted).count();
        if (!opened || !reopened) {
            state.SkipWithError("the library did not open");
            break;
        }
        // The plain program also reads the package's settings, contacts and tags.
        if (count != documents || rows < documents) {
            state.SkipWithError("not every document was rebuilt");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["records"] = documents * 4 + int(linkedRecords().size());
    state.counters["rebuild_ms"] = rebuildMs / n;
    state.counters["plain_ms"] = plainMs / n;
    state.counters["ratio"] = plainMs > 0 ? rebuildMs / plainMs : 0;
    state.counters["peak_MB"] = peakMb;
    state.counters["after_MB"] = afterMb;
    state.counters["reopened_MB"] = reopenedMb;
}
// The second argument 1: the same filled by the incremental round, for comparison.
BENCHMARK(BM_RebuildStoreFromTransactions)
    ->Args({ 50000, 0 })
    ->Args({ 100000, 0 })
    ->Args({ 50000, 1 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

void BM_ApplyOneRoundOf1000Records(benchmark::State& state)
{
    Library library;
    if (!library.open()) {
        state.SkipWithError("the library did not open");
        return;
    }
    const QString client = package() + QStringLiteral("/transactions/") + qvUUID();
    qint64 index = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<JsonValue> changes;
        const int step = 4 + round;
        for (int i = 0; i < 1000; ++i) {
            // Half edits of existing documents, half new ones.
            const int number = i % 2 == 0 ? (round * 1000 + i) % kDocuments : kDocuments + round * 1000 + i;
            changes.push_back(documentChange(number, 10 + round, i % 2 == 0 ? step : 0));
        }
        writeFile(client, index++, changes);
        ++round;
        state.ResumeTiming();
        const bool ran = library.engine->runSyncOperation();
        state.PauseTiming();
        const qint64 count = qvCount(library.moc(), QStringLiteral("DocumentSchema"));
        const auto* edited = DocumentSchema::qvGetRecordWithMoc(
            library.moc(), QStringLiteral("doc%1").arg(((round - 1) * 1000 + 998) % kDocuments));
        const bool applied = ran && count == kDocuments + 500 * round && edited && edited->notes() == noteOfRound(step);
        state.ResumeTiming();
        if (!applied) {
            state.SkipWithError("the round did not apply its records");
            break;
        }
    }
    state.counters["records"] = 1000;
    QDir(client).removeRecursively();
}
BENCHMARK(BM_ApplyOneRoundOf1000Records)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

/// The day numbers a rebuild of 50,000 documents converts, as its readers meet them: 125 windows
/// of 16 files, a reader per 2 files, 50 dated records a reader from the package's 1,000 days.
/// Arg 0: each reader keeps its own dates (a window's readers start empty); Arg 1: the readers
/// share the round's cache, as the rebuild's do.
void BM_DayNumbersOfARebuild(benchmark::State& state)
{
    const bool shared = state.range(0) == 1;
    qint64 converted = 0;
    for (auto _ : state) {
        auto round = shared ? std::make_shared<SyncDayDateCache>() : std::shared_ptr<SyncDayDateCache>();
        int number = 0;
        for (int window = 0; window < 125; ++window)
            for (int reader = 0; reader < 8; ++reader) {
                SyncDayDates days(round);
                for (int record = 0; record < 50; ++record, ++number) {
                    const SyncReadValue read
                        = syncValueFromRecord(SyncAttributeKind::days, JsonValue(qint64(19000 + number % 1000)), &days);
                    converted += read.value.toDateTime().isValid() ? 1 : 0;
                }
            }
    }
    benchmark::DoNotOptimize(converted);
    state.counters["day_numbers"] = 125 * 8 * 50;
}
BENCHMARK(BM_DayNumbersOfARebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
