// Importing a batch: 200 one-page text PDFs (each an invoice of its own number and amount) given
// as paths to the import module of a fresh library with the sync engine, from the call to the last
// transaction file on disk; opening and closing the library are not timed. Beside it, a plain
// program does the least the same import has to do on the same files: read each PDF's text with
// poppler, copy the file into a folder and insert a row per file into SQLite in one transaction.
// Prints documents per second of both and their ratio, and the same import with a document list of
// the library shown (what the window adds to each save). A further benchmark measures how late the
// window's event loop answers during the same import.
#include <benchmark/benchmark.h>

#include "bench_harness.h"
#include "fresh_import_library.h"
#include "ratio_reporter.h"
#include "text_invoices.h"

#include "browse/document_list_array_controller.h"
#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "import/import_module.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "library/sync_info_file.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "sync/engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <poppler-document.h>
#include <poppler-page.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int kDocuments = qEnvironmentVariableIsSet("QUORVEL_BENCH_DOCUMENTS")
    ? std::max(1, qEnvironmentVariableIntValue("QUORVEL_BENCH_DOCUMENTS"))
    : 200;

struct Files {
    QTemporaryDir folder;
    QStringList paths;
};

const Files& files()
{
    static Files* made = [] {
        auto* f = new Files;
        f->paths = writeTextInvoices(f->folder, kDocuments);
        return f;
    }();
    return *made;
}

// With the list shown, the import's saves also reach a document list of the library's context.
void importTextPdfs(benchmark::State& state, bool withList)
{
    const Files& f = files();
    qint64 documents = 0;
    double lastOnDiskMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<FreshLibrary>();
        if (!fresh->open()) {
            state.SkipWithError("the library did not open");
            return;
        }
        auto* module = dynamic_cast<ZRImportModule*>(fresh->library->importModule());
        auto* engine = dynamic_cast<SyncEngine*>(fresh->library->sync());
        module->configure();
        std::unique_ptr<ZRDocumentListArrayController> list;
        if (withList) {
            list = std::make_unique<ZRDocumentListArrayController>(fresh->library->moc());
            list->setSortDescriptors({ { QStringLiteral("date"), false } });
        }
        QVariantList items;
        for (const QString& path : f.paths)
            items.append(path);
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        bool finished = false;
        module->importFiles(items, nullptr, [&] { finished = true; });
        module->kickOffImports();
        spinUntil([&] { return finished; });
        // The batch's save is recorded; its transaction is on disk once the outbox is empty.
        spinUntil([&] {
            engine->waitForWrites();
            return engine->outboxCount() == 0;
        });
        lastOnDiskMs = double(clock.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        documents = qvCount(fresh->library->moc(), DocumentSchema::schemaEntityName());
        if (list)
            state.counters["list_refills"] = list->model()->refillCount();
        list.reset();
        // Closing the library and removing its folders is no part of the import.
        fresh.reset();
        state.ResumeTiming();
    }
    if (documents != kDocuments)
        state.SkipWithError("not every file became a document");
    state.counters["documents"] = double(documents);
    state.counters["documents_per_s"] = documents / (lastOnDiskMs / 1000.0);
    state.counters["last_transaction_on_disk_ms"] = lastOnDiskMs;
}
void BM_ImportTextPdfs(benchmark::State& state) { importTextPdfs(state, false); }
BENCHMARK(BM_ImportTextPdfs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

void BM_ImportTextPdfsWithTheList(benchmark::State& state) { importTextPdfs(state, true); }
BENCHMARK(BM_ImportTextPdfsWithTheList)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

// How late the window's event loop answers while the same batch imports: a 10 ms timer on the GUI
// thread notes how much later than due each tick comes, from the start of the batch to its last
// transaction on disk. Argument 1 runs the import queue at its background priority, 0 at normal
// priority for comparison.
void BM_ImportEventLoopDelay(benchmark::State& state)
{
    const Files& f = files();
    const bool background = state.range(0) != 0;
    std::vector<double> lateness;
    qint64 documents = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FreshLibrary fresh;
        if (!fresh.open()) {
            state.SkipWithError("the library did not open");
            return;
        }
        auto* module = dynamic_cast<ZRImportModule*>(fresh.library->importModule());
        auto* engine = dynamic_cast<SyncEngine*>(fresh.library->sync());
        module->importQueue()->setPriority(background ? QVQueuePriority::background : QVQueuePriority::normal);
        module->configure();
        QVariantList items;
        for (const QString& path : f.paths)
            items.append(path);
        lateness.clear();
        state.ResumeTiming();

        constexpr int kTickMs = 10;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            lateness.push_back(std::max(0.0, double(sinceTick.nsecsElapsed()) / 1e6 - kTickMs));
            sinceTick.restart();
        });
        bool finished = false;
        module->importFiles(items, nullptr, [&] { finished = true; });
        module->kickOffImports();
        sinceTick.start();
        ticker.start(kTickMs);
        spinUntil([&] { return finished; });
        spinUntil([&] {
            engine->waitForWrites();
            return engine->outboxCount() == 0;
        });
        ticker.stop();

        state.PauseTiming();
        documents = qvCount(fresh.library->moc(), DocumentSchema::schemaEntityName());
        state.ResumeTiming();
    }
    if (documents != kDocuments)
        state.SkipWithError("not every file became a document");
    std::sort(lateness.begin(), lateness.end());
    const auto at = [&](double share) {
        return lateness.empty() ? 0.0 : lateness[std::min(lateness.size() - 1, size_t(share * lateness.size()))];
    };
    state.counters["ticks"] = double(lateness.size());
    state.counters["delay_median_ms"] = at(0.5);
    state.counters["delay_p99_ms"] = at(0.99);
    state.counters["delay_max_ms"] = lateness.empty() ? 0.0 : lateness.back();
}
BENCHMARK(BM_ImportEventLoopDelay)
    ->ArgName("background")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

// The plain program: text, a copy, a row, for each file; one transaction, synchronous on disk.
void BM_ImportTextPdfsPlain(benchmark::State& state)
{
    const Files& f = files();
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<QTemporaryDir>();
        QTemporaryDir& target = *folder;
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(target.filePath(QStringLiteral("plain.sqlite"))).constData(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        sqlite3_exec(
            db, "CREATE TABLE document (uid TEXT PRIMARY KEY, file TEXT, text TEXT)", nullptr, nullptr, nullptr);
        state.ResumeTiming();

        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO document VALUES (?, ?, ?)", -1, &insert, nullptr);
        rows = 0;
        for (const QString& path : f.paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            std::unique_ptr<poppler::document> document(
                poppler::document::load_from_raw_data(bytes.constData(), int(bytes.size())));
            if (!document || document->pages() < 1)
                continue;
            std::unique_ptr<poppler::page> page(document->create_page(0));
            const poppler::byte_array text = page ? page->text().to_utf8() : poppler::byte_array();
            const QString copy = target.filePath(qvUUID() + QStringLiteral(".pdf"));
            QFile out(copy);
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                continue;
            out.close();
            const QByteArray uid = qvUUID().toUtf8();
            const QByteArray name = copy.toUtf8();
            sqlite3_bind_text(insert, 1, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, text.data(), int(text.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) == SQLITE_DONE)
                ++rows;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        // As for the import: closing and removing the files is no part of it.
        state.PauseTiming();
        sqlite3_close(db);
        folder.reset();
        state.ResumeTiming();
    }
    if (rows != kDocuments)
        state.SkipWithError("not every file became a row");
    state.counters["documents"] = double(rows);
}
BENCHMARK(BM_ImportTextPdfsPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The worker this build made, found as the application finds its own: the import is timed with
    // the PDF worker it would start.
    if (qEnvironmentVariableIsEmpty("QUORVEL_PDF_WORKER"))
        qputenv("QUORVEL_PDF_WORKER", QUORVEL_PDF_WORKER_PROGRAM);
    bench::Application app(argc, argv, "bench_import");
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        const char* what = "one-page text PDFs imported, to the last transaction on disk";
        reporter.printRatio(what, "BM_ImportTextPdfs", "import module", "BM_ImportTextPdfsPlain", "plain program");
        reporter.printRatio("import with the document list shown", "BM_ImportTextPdfsWithTheList", "with the list",
            "BM_ImportTextPdfs", "import module");
        if (const auto ours = reporter.times("BM_ImportTextPdfs"))
            std::printf("import module: %d documents, %.1f documents/s (median of the repetitions)\n", kDocuments,
                kDocuments / (ours->median / 1000.0));
        if (const auto plain = reporter.times("BM_ImportTextPdfsPlain"))
            std::printf(
                "plain program: %d documents, %.1f documents/s\n", kDocuments, kDocuments / (plain->median / 1000.0));
    });
}
