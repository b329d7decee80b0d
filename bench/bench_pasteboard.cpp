// Copying documents out of the list: 1,000 documents (QUORVEL_BENCH_DOCUMENTS) with a 1 MB PDF each in
// a fresh library with the sync engine. Measured: building the three JSON payloads of all of them, and
// the whole copy until the file list is ready (payloads plus a copy of every PDF in the library's
// temporary folder, made afresh each time). The aim for the payloads is under 300 ms. Beside each,
// the plain way: the same three JSON texts built by one plain loop, and plain file copies of the
// same PDFs; the ratios are printed.
#include <benchmark/benchmark.h>

#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "import/import_module.h"
#include "import/pasteboard_helper.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "library/sync_info_file.h"
#include "model/context_helpers.h"
#include "model/document_assets.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "sync/engine.h"

#include "plain_json.h"
#include "plain_values.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// The variable is read once, before main, so it must be set in the environment beforehand. Unset
// gives 1000; a value that is no number reads as 0 and is raised to 1, so the list is never empty
// and documents.first() stays valid.
const int kDocuments = qEnvironmentVariableIsSet("QUORVEL_BENCH_DOCUMENTS")
    ? std::max(1, qEnvironmentVariableIntValue("QUORVEL_BENCH_DOCUMENTS"))
    : 1000;
// The exact size of each PDF, 1,048,576 bytes. With 1000 documents the PDFs alone take 1000 MiB,
// and a copy run needs as much disk space again.
constexpr qsizetype kPdfBytes = 1024 * 1024;

/// A library package with the documents, made once; this machine's private data is removed at exit.
struct CopyLibrary {
    // Declared before path, whose initialiser uses it. Members are destroyed in reverse order
    // after the destructor's body, so the folder with the package goes only once the library is
    // closed.
    QTemporaryDir dir;
    // Written into the info file, used again by the destructor to find the private folders, and
    // handed to the plain payloads as the library's id.
    QString workspaceId = qvUUID();
    QString path = dir.filePath(QStringLiteral("Bench.quorvel"));
    std::unique_ptr<ZRQuorvelLibrary> library;
    // Plain pointers to records made in the library's context. Nothing here deletes them, and they
    // must not be used once the library is gone.
    QList<DocumentSchema*> documents;
    // Set as the constructor's last step, so every early return leaves it false. The benchmarks
    // check it and report an error instead of timing a half-built library.
    bool ready = false;

    CopyLibrary()
    {
        QDir().mkpath(path);
        // The folder and its info file have to be there before read() below, which opens the
        // package at this path.
        writeNewInfoFile(*infoFileUrl(path), workspaceId, qvUUID());
        LibraryServices services;
        // The cast to SyncEngine further down relies on this factory; with another engine it would
        // give null and the library would stay unready.
        services.makeSyncEngine = &SyncEngine::make;
        services.makeImport = [] { return std::make_unique<ZRImportModule>(); };
        library = std::make_unique<ZRQuorvelLibrary>(services);
        // A result that tests true means the package could not be read.
        if (library->read(path, qvLibraryPackageType()))
            return;
        auto* engine = dynamic_cast<SyncEngine*>(library->sync());
        if (!engine)
            return;
        // Blocks until the engine reports a completed sync operation, and only then are documents
        // added. The loop needs a running application object, so the library must not be built
        // before main has made one.
        QEventLoop loop;
        QObject::connect(engine, &SyncEngine::syncOperationCompleted, &loop, &QEventLoop::quit);
        loop.exec();
        ObjectContext* moc = library->moc();
        // One-page PDF text padded to 1 MB with a comment; each file differs in its number.
        const QByteArray head = "%PDF-1.4\n%";
        for (int i = 0; i < kDocuments; ++i) {
            DocumentSchema* d = qvMakeDocumentSchemaWithMOC(moc);
            d->setTitle(QStringLiteral("Invoice %1").arg(i));
            d->setNotes(QStringLiteral("Copied in the benchmark"));
            d->setCurrencyCode(QStringLiteral("EUR"));
            // The amounts differ by document: number 0 gets 100.19, number 999 gets 1099.19. No
            // other amount is set here.
            d->setGross(Decimal::fromString(QStringLiteral("%1.19").arg(100 + i)));
            qvTagsSetByString(*d, { QStringLiteral("Bench") });
            QByteArray pdf = head + QByteArray::number(i) + '\n';
            // The 6 is the length of the closing line break and %%EOF. For document 7 the start is
            // 12 bytes (10 of head, the digit, a line break), so 1,048,558 fill bytes bring the
            // total to exactly kPdfBytes.
            pdf += QByteArray(kPdfBytes - pdf.size() - 6, 'x') + "\n%%EOF";
            qvAssetSetObjCWithData(*d, pdf, QStringLiteral("invoice.pdf"), QStringLiteral("application/pdf"));
            documents.append(d);
        }
        // Saving and then waiting for the engine's writes keeps this set-up work out of the
        // measured loops.
        qvSaveAndHandleError(moc);
        engine->waitForWrites();
        ready = true;
    }
    ~CopyLibrary()
    {
        if (library)
            library->close();
        // The library object goes before its folders are deleted, so it cannot use them any more.
        // The two folders are looked up by workspace id and removed by hand, since the temporary
        // folder's own clean-up covers only what lies inside it.
        library.reset();
        if (const auto folder = libraryDataFolderUrl(workspaceId, libraryUrlForPath(path)))
            QDir(*folder).removeRecursively();
        if (const auto folder = libraryTmpFolderUrl(workspaceId, libraryUrlForPath(path)))
            QDir(*folder).removeRecursively();
    }
};

CopyLibrary& copyLibrary()
{
    // Built on the first call and shared by all four benchmarks, each of which calls this before
    // its timed loop, so the set-up is not measured. It is a heap object because main has to
    // choose the moment it is destroyed; a static object would outlive the application.
    static CopyLibrary* made = new CopyLibrary;
    return *made;
}

void BM_PasteboardPayloads(benchmark::State& state)
{
    CopyLibrary& lib = copyLibrary();
    if (!lib.ready) {
        state.SkipWithError("the library did not open");
        return;
    }
    qsizetype bytes = 0;
    for (auto _ : state) {
        const ZRPasteboardItem item
            = PasteboardHelper::shared().writerWithItem(lib.documents.first(), lib.documents, lib.library.get());
        // The size goes into a counter, to be compared with the plain benchmark's, and gives
        // DoNotOptimize a result that depends on the payloads.
        bytes = item.r1.size() + item.r2.size() + item.r3.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["documents"] = double(lib.documents.size());
    state.counters["payload_bytes"] = double(bytes);
}
// One iteration per repetition gives five separate timings of the whole list, instead of the
// library choosing its own iteration count. Wall time is used, so waiting and work on other
// threads count too.
BENCHMARK(BM_PasteboardPayloads)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

void BM_PasteboardCopyWithFiles(benchmark::State& state)
{
    CopyLibrary& lib = copyLibrary();
    if (!lib.ready) {
        state.SkipWithError("the library did not open");
        return;
    }
    qsizetype files = 0;
    for (auto _ : state) {
        // Emptying the temporary folder is not part of a copy, so the clock stands still. Without
        // the removal the second and third repetitions would find the files of the one before.
        state.PauseTiming();
        lib.library->assetStore().removeTmpFolder();
        state.ResumeTiming();
        const std::unique_ptr<QMimeData> data
            = PasteboardHelper::shared().mimeDataWithItems(lib.documents, lib.library.get());
        files = data->urls().size();
    }
    // A copy that left out files would look faster than it is, so a short list turns the result
    // into an error.
    if (files != lib.documents.size())
        state.SkipWithError("not every document listed its PDF");
    state.counters["files"] = double(files);
}
BENCHMARK(BM_PasteboardCopyWithFiles)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

std::string utf8(const QString& text) { return text.toStdString(); }

// A missing amount becomes an empty text, which keeps it apart from a real zero.
std::string decimal(const std::optional<Decimal>& value) { return value ? value->toString().toStdString() : ""; }

/// "yyyy-MM-dd HH:mm:ss +0000", or "" for none.
std::string stamp(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    const qint64 ms = date.toMSecsSinceEpoch();
    // Seconds since midnight in UTC, for dates from 1970 on. For example 1,700,000,000,000 ms
    // leaves 80,000 s, which prints as 22:13:20.
    const qint64 seconds = (ms / 1000) % 86400;
    // The text takes 15 characters and the closing zero, so 24 bytes are enough.
    char time[24];
    std::snprintf(
        time, sizeof time, " %02d:%02d:%02d +0000", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
    return plainexport::day(ms, true) + time;
}

/// The three payloads of `documents` by one plain loop over their values: the same keys and texts,
/// written as they come. It reads the values through the records' accessors and resolves each
/// asset's path as the payloads do; it leaves out the conversion into the default currency (the
/// documents are in it), contact and category lookups (the documents have none) and tag lookups
/// (the one tag's title is written as it is).
std::array<std::string, 3> plainPayloads(const QList<DocumentSchema*>& documents, const QString& libraryUid)
{
    // The writers are filled side by side in a single pass over the documents. Each one's root
    // object and items array are opened here and stay open until the loop at the end closes them,
    // so every begin inside the document loop needs its matching end there.
    plainjson::Writer one, two, three;
    one.beginObject();
    one.key("items");
    one.beginArray();
    two.beginObject();
    two.member("creator", std::string_view("app 0.0"));
    two.member("version", 2);
    two.key("items");
    two.beginArray();
    three.beginObject();
    three.member("creator", std::string_view("app"));
    three.member("creatorVersion", std::string_view("0.0"));
    three.member("apiVersion", std::string_view("1.0"));
    three.member("type", std::string_view("quorvel"));
    three.member("id", utf8(libraryUid));
    three.key("items");
    three.beginArray();
    for (const DocumentSchema* d : documents) {
        // A document without a file keeps its place in all three payloads with an empty url.
        const std::optional<QString> file = qvAssetFileUrl(*d);
        // Full encoding yields a valid file URL for any path; a space becomes %20.
        const std::string url = file ? QUrl::fromLocalFile(*file).toString(QUrl::FullyEncoded).toStdString() : "";
        // Values that several payloads share are read and converted once per document.
        const std::string uid = utf8(d->uid());
        const std::string gross = decimal(d->gross());
        const std::string tax = decimal(d->tax());
        const std::string currency = utf8(d->currencyCode());
        const std::string notes = utf8(d->notes());
        const std::string date = stamp(d->date());
        const std::string contact = utf8(d->contact());
        const std::string category = utf8(d->category());
        QStringList tags;
        const QByteArray tagsJson = d->tagsJson();
        // Takes the quoted texts out of a flat JSON array without a parser. In ["a1","b2"] the
        // quotes at 1 and 4 give a1, the comma at 5 leads to the quote at 6, and b2 follows.
        // Escapes are not decoded, so it suits only plain ids.
        for (qsizetype at = tagsJson.indexOf('"'); at >= 0; at = tagsJson.indexOf('"', at)) {
            const qsizetype end = tagsJson.indexOf('"', at + 1);
            if (end < 0)
                break;
            tags << QString::fromUtf8(tagsJson.mid(at + 1, end - at - 1));
            at = tagsJson.indexOf(',', end);
            // No comma means that was the last tag. The loop must end here, because indexOf takes
            // a start of -1 as counted from the end of the text.
            if (at < 0)
                break;
        }

        one.beginObject();
        one.member("provider", std::string_view());
        one.member("providerUUID", contact);
        one.member("category", std::string_view());
        one.member("categoryUUID", category);
        one.key("amounts");
        one.beginObject();
        one.member("gross", gross);
        one.member("currency", currency);
        one.endObject();
        one.key("documentAmounts");
        one.beginObject();
        one.member("gross", gross);
        one.member("tax", tax);
        one.member("currency", currency);
        one.endObject();
        one.member("date", date);
        one.member("note", notes);
        one.member("url", url);
        one.member("uuid", uid);
        one.endObject();

        two.beginObject();
        two.key("provider");
        two.beginObject();
        two.member("title", std::string_view());
        two.member("uuid", contact);
        two.endObject();
        two.key("category");
        two.beginObject();
        two.member("title", std::string_view());
        two.member("uuid", category);
        two.endObject();
        two.key("amounts");
        two.beginObject();
        // The gross text stands for net as well, here and in the other net members; the set-up
        // gives the documents a gross amount only.
        two.member("net", gross);
        two.member("tax", tax);
        two.member("gross", gross);
        two.member("currency", currency);
        two.member("exchangeRate", decimal(d->exchangeRate()));
        two.key("original");
        two.beginObject();
        two.member("net", gross);
        two.member("gross", gross);
        two.member("tax", tax);
        two.member("currency", currency);
        // An empty object in this payload but an empty array in the third, under the same key.
        two.key("taxDetails");
        two.beginObject();
        two.endObject();
        two.endObject();
        two.endObject();
        two.key("tags");
        two.beginArray();
        for (const QString& tag : tags)
            two.string(utf8(tag));
        two.endArray();
        two.key("payment");
        two.beginObject();
        // Paid follows from the payment date alone: without a valid date this is false and the
        // date below is an empty text.
        two.member("paid", d->paymentDate().isValid());
        two.member("date", stamp(d->paymentDate()));
        two.endObject();
        two.member("reference", utf8(d->name()));
        two.member("date", date);
        two.member("note", notes);
        two.member("url", url);
        two.member("uuid", uid);
        two.endObject();

        three.beginObject();
        three.member("id", uid);
        three.member("isConfirmed", d->confirmed());
        three.member("isPaid", d->paymentDate().isValid());
        three.member("isMarked", d->star());
        three.member("isCredit", d->credit());
        three.member("isDocument", d->doctype().isEmpty());
        three.member("title", utf8(d->title()));
        three.member("reference", utf8(d->name()));
        three.member("notes", notes);
        three.member("text", utf8(d->content()));
        three.key("tags");
        three.beginArray();
        for (const QString& tag : tags) {
            three.beginObject();
            three.member("id", utf8(tag));
            // Must match the tag title that CopyLibrary gives each document; only the id comes
            // from the record.
            three.member("title", std::string_view("Bench"));
            three.endObject();
        }
        three.endArray();
        three.member("date", date);
        three.member("dateAdded", stamp(d->dateCreated()));
        three.key("amounts");
        three.beginObject();
        three.member("net", gross);
        three.member("gross", gross);
        three.member("tax", tax);
        three.member("currency", currency);
        three.endObject();
        three.key("amountsOriginal");
        three.beginObject();
        three.member("net", gross);
        three.member("gross", gross);
        three.member("tax", tax);
        three.member("currency", currency);
        three.key("taxDetails");
        three.beginArray();
        three.endArray();
        three.endObject();
        three.member("assetUrl", utf8(d->asset()));
        // The ending can be fixed because every document here carries a PDF, as in "Invoice
        // 0.pdf".
        three.member("exportFileName", utf8(d->title()) + ".pdf");
        three.endObject();
    }
    for (plainjson::Writer* writer : { &one, &two, &three }) {
        writer->endArray();
        writer->endObject();
    }
    return { std::move(one.out), std::move(two.out), std::move(three.out) };
}

void BM_PasteboardPayloadsPlain(benchmark::State& state)
{
    CopyLibrary& lib = copyLibrary();
    if (!lib.ready) {
        state.SkipWithError("the library did not open");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        // The same documents as in the engine's benchmark, with the workspace id as library id.
        const std::array<std::string, 3> payloads = plainPayloads(lib.documents, lib.workspaceId);
        bytes = payloads[0].size() + payloads[1].size() + payloads[2].size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["documents"] = double(lib.documents.size());
    state.counters["payload_bytes"] = double(bytes);
}
BENCHMARK(BM_PasteboardPayloadsPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

// The plain copy: the plain payloads, then each document's PDF copied under its uid into a fresh
// folder (made before the clock starts) and its path listed. Like cp, it neither checks an earlier
// copy nor syncs the copies to disk.
void BM_PasteboardCopyWithFilesPlain(benchmark::State& state)
{
    CopyLibrary& lib = copyLibrary();
    if (!lib.ready) {
        state.SkipWithError("the library did not open");
        return;
    }
    qsizetype files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be destroyed at a chosen point below, with the clock
        // stopped. A plain local would delete all the copies at the end of the iteration, inside
        // the measured time.
        auto folder = std::make_unique<QTemporaryDir>();
        state.ResumeTiming();
        const std::array<std::string, 3> payloads = plainPayloads(lib.documents, lib.workspaceId);
        benchmark::DoNotOptimize(payloads.data());
        QList<QUrl> urls;
        for (const DocumentSchema* d : lib.documents) {
            const std::optional<QString> source = qvAssetFileUrl(*d);
            if (!source)
                continue;
            // The uid keeps the targets apart. Every asset was stored as invoice.pdf, and
            // copy_file refuses an existing target, so under that name only the first copy would
            // succeed.
            const std::filesystem::path target = std::filesystem::path(QFile::encodeName(folder->path()).toStdString())
                / (d->uid().toStdString() + ".pdf");
            std::error_code error;
            // With an error code the call returns false instead of throwing. The failed file is
            // then missing from the list, and the count after the loop shows it.
            if (std::filesystem::copy_file(QFile::encodeName(*source).toStdString(), target, error))
                urls.append(QUrl::fromLocalFile(QFile::decodeName(target.c_str())));
        }
        files = urls.size();
        // The count is taken before this, and the clock has to run again before the iteration
        // ends, as the benchmark library stops it itself after the last one.
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    if (files != lib.documents.size())
        state.SkipWithError("not every PDF was copied");
    state.counters["files"] = double(files);
}
BENCHMARK(BM_PasteboardCopyWithFilesPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    // Qt reads the platform when the application object is made, so this has to come first. A
    // platform chosen by the user is kept; otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and private data go to a test location, never into the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    // These names become part of the default places for settings and data, so they are set before
    // the first benchmark builds the library.
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_pasteboard"));
    // Takes the benchmark library's own options out of the argument list.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios need the finished results of both sides, so they are printed after the run. The
    // names must be those of the benchmark functions above.
    reporter.printRatio("payloads", "BM_PasteboardPayloads", "copy", "BM_PasteboardPayloadsPlain", "plain");
    reporter.printRatio(
        "copy with files", "BM_PasteboardCopyWithFiles", "copy", "BM_PasteboardCopyWithFilesPlain", "plain");
    benchmark::Shutdown();
    // Closes the library and removes its folders while the application object still exists. The
    // reference is dead afterwards, so nothing below may call copyLibrary().
    delete &copyLibrary();
    // The aim is only printed for comparison; a slower run still returns 0.
    std::printf("aim: the payloads of %d documents in under 300 ms\n", kDocuments);
    return 0;
}
