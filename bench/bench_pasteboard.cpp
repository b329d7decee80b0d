// Copying documents out of the list: 1,000 documents (QUORVEL_BENCH_DOCUMENTS) with a 1 MB PDF each in
// a fresh library with the sync engine. Measured: building the three JSON payloads of all of them, and
// the whole copy until the file list is ready (payloads plus a copy of every PDF in the library's
// temporary folder, made afresh each time). The aim for the payloads is under 300 ms.
#include <benchmark/benchmark.h>

#include "foundation/constants.h"
#include "foundation/identifiers.h"
#include "foundation/zim_log.h"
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
#include "sync/sync_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

const int kDocuments = qEnvironmentVariableIsSet("QUORVEL_BENCH_DOCUMENTS")
    ? std::max(1, qEnvironmentVariableIntValue("QUORVEL_BENCH_DOCUMENTS"))
    : 1000;
constexpr qsizetype kPdfBytes = 1024 * 1024;

/// A library package with the documents, made once; this machine's private data is removed at exit.
struct CopyLibrary {
    QTemporaryDir dir;
    QString workspaceId = qvUUID();
    QString path = dir.filePath(QStringLiteral("Bench.quorvel"));
    std::unique_ptr<ZRQuorvelLibrary> library;
    QList<DocumentSchema*> documents;
    bool ready = false;

    CopyLibrary()
    {
        QDir().mkpath(path);
        writeNewInfoFile(*infoFileUrl(path), workspaceId, qvUUID());
        LibraryServices services;
        services.makeSyncEngine = &SyncEngine::make;
        services.makeImport = [] { return std::make_unique<ZRImportModule>(); };
        library = std::make_unique<ZRQuorvelLibrary>(services);
        if (library->read(path, qvLibraryPackageType()))
            return;
        auto* engine = dynamic_cast<SyncEngine*>(library->sync());
        if (!engine)
            return;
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
            d->setGross(Decimal::fromString(QStringLiteral("%1.19").arg(100 + i)));
            qvTagsSetByString(*d, { QStringLiteral("Bench") });
            QByteArray pdf = head + QByteArray::number(i) + '\n';
            pdf += QByteArray(kPdfBytes - pdf.size() - 6, 'x') + "\n%%EOF";
            qvAssetSetObjCWithData(*d, pdf, QStringLiteral("invoice.pdf"), QStringLiteral("application/pdf"));
            documents.append(d);
        }
        qvSaveAndHandleError(moc);
        engine->waitForWrites();
        ready = true;
    }
    ~CopyLibrary()
    {
        if (library)
            library->close();
        library.reset();
        if (const auto folder = libraryDataFolderUrl(workspaceId, libraryUrlForPath(path)))
            QDir(*folder).removeRecursively();
        if (const auto folder = libraryTmpFolderUrl(workspaceId, libraryUrlForPath(path)))
            QDir(*folder).removeRecursively();
    }
};

CopyLibrary& copyLibrary()
{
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
        bytes = item.r1.size() + item.r2.size() + item.r3.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["documents"] = double(lib.documents.size());
    state.counters["payload_bytes"] = double(bytes);
}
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
        state.PauseTiming();
        lib.library->assetStore().removeTmpFolder();
        state.ResumeTiming();
        const std::unique_ptr<QMimeData> data
            = PasteboardHelper::shared().mimeDataWithItems(lib.documents, lib.library.get());
        files = data->urls().size();
    }
    if (files != lib.documents.size())
        state.SkipWithError("not every document listed its PDF");
    state.counters["files"] = double(files);
}
BENCHMARK(BM_PasteboardCopyWithFiles)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings and private data go to a test location, never into the user's own.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuorvelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_pasteboard"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete &copyLibrary();
    std::printf("aim: the payloads of %d documents in under 300 ms\n", kDocuments);
    return 0;
}
