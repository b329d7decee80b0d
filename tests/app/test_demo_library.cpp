/*
 * Builds a small demo library on disk, opens it with the real sync engine, import module and PDF
 * maker, and follows two documents until each has a stored PDF. The order matters: the package is
 * prepared before data is generated into it, the library is read before its records are awaited,
 * and the import queue is resumed before its end is awaited. The workspace identifier ties the
 * package to a separate data folder, which is removed last.
 */
#include "demo_invoice.h"
#include "event_wait.h"
#include "foundation/constants.h"
#include "foundation/operation_queue.h"
#include "import/fake_pdf_operation.h"
#include "import/import_module.h"
#include "library/asset_url.h"
#include "library/library_creation.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/quorvel_library.h"
#include "library/sync_info_file.h"
#include "model/document_assets.h"
#include "model/schema.h"
#include "sync/demo_library_generation.h"
#include "sync/engine.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QVariantMap demoDocument(const char* uid)
{
    return { { QStringLiteral("_id"), QString::fromLatin1(uid) }, { QStringLiteral("_type"), QStringLiteral("doc") },
        { QStringLiteral("title"), QStringLiteral("Demo invoice") } };
}

// A demo library made with a small script, opened the way the application opens libraries: the first
// read round applies its first transaction, then the queued PDFs are rendered and stored.
TEST(DemoLibrary, TheFirstOpeningRendersTheListedPdfsAndRemovesFakeJson)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Demo.quorvel"));
    ASSERT_TRUE(prepareLibraryPackage(path));
    const TaxRateMap rates { { qvKeyForTaxRate(8.1), TaxRate(8.1) }, { qvKeyForTaxRate(2.6), TaxRate(2.6) } };
    // The invoice for "missing" has no matching item and stands between the two that do. Since
    // demo-2 comes after it, an entry without a document must not stop the ones that follow.
    const QVariantMap content { { QStringLiteral("items"),
                                    QVariantList { demoDocument("demo-1"), demoDocument("demo-2") } },
        { QStringLiteral("pdf"),
            QVariantList { demoInvoice("demo-1", 8.1, 0.41), demoInvoice("missing", 8.1, 0.41),
                demoInvoice("demo-2", 8.1, 0.41) } } };
    ASSERT_TRUE(generateFakeData(path, QStringLiteral("CHF"), rates, initialChanges(QStringLiteral("CHF"), rates),
        QStringLiteral("en"), [&](const QVariantList&) { return std::optional<QVariantMap>(content); }));
    const QString workspaceId = readInfoFile(path)->workspaceId;

    LibraryServices services;
    services.makeSyncEngine = &SyncEngine::make;
    services.makeImport = [] { return std::make_unique<ZRImportModule>(); };
    services.createFakePDFFiles = &createFakePDFFiles;
    ZRQuorvelLibrary library(std::move(services));
    // read() returns an error if there is one, so nullopt means the library opened.
    ASSERT_EQ(library.read(path, qvLibraryPackageType()), std::nullopt);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("/fake.json")));
    ASSERT_TRUE(waitUntil([&] { return DocumentSchema::qvGetRecordWithMoc(library.moc(), QStringLiteral("demo-2")); }));
    QVOperationQueue* queue = library.importModule()->importQueue();
    queue->resume(); // the window does this when it shows its sidebar
    ASSERT_TRUE(waitUntil([&] { return queue->operationCount() == 0; }, 60000));
    // An empty queue does not prove that the records already carry their assets, so the asset
    // values are polled as well. Dereferencing the lookup needs both records to exist by now.
    ASSERT_TRUE(waitUntil([&] {
        for (const char* uid : { "demo-1", "demo-2" })
            if (!qvAsset(*DocumentSchema::qvGetRecordWithMoc(library.moc(), QString::fromLatin1(uid)))
                     .startsWith(u"asset:"))
                return false;
        return true;
    }));
    for (const char* uid : { "demo-1", "demo-2" }) {
        const std::optional<AssetInfo> asset = assetInfoFromAssetUrl(
            qvAsset(*DocumentSchema::qvGetRecordWithMoc(library.moc(), QString::fromLatin1(uid))));
        ASSERT_TRUE(asset) << uid;
        EXPECT_EQ(asset->name, QStringLiteral("fake.pdf"));
        EXPECT_EQ(asset->type, QStringLiteral("application/pdf"));
    }
    library.close();
    // The temporary folder's own cleanup does not reach this data folder, and it is removed only
    // after close() has let go of the library.
    if (const auto folder = libraryDataFolderUrl(workspaceId, libraryUrlForPath(path)))
        QDir(*folder).removeRecursively();
}

} // namespace
