/*
 * Lets createFakePDFFiles turn a fake.json in the library package into PDF assets on documents,
 * with a real library behind it. The fixture saves the documents demo-1 and demo-2; a test then
 * marks the workspace as generated here or leaves it unmarked, writes the JSON and makes the call.
 * The call only queues operations on the module's import queue, so the first test resumes that
 * queue and waits for it before it looks at the assets. The second test holds the contents and
 * origins for which the file stays and nothing is queued.
 */
#include "demo_invoice.h"
#include "import_module_fixture.h"

#include "foundation/operation_queue.h"
#include "import/fake_pdf_operation.h"
#include "library/demo_workspaces.h"
#include "library/sync_info_file.h"
#include "model/document_assets.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

struct DemoLibrary : ImportLibrary {
    DemoLibrary()
    {
        for (const char* uid : { "demo-1", "demo-2" })
            qvMakeDocumentSchemaWithMOC(moc())->setUid(QString::fromLatin1(uid));
        EXPECT_TRUE(qvSaveAndHandleError(moc()));
    }
    // QSettings outlive the library, so an entry left here would still be there for the next test
    // in the process.
    ~DemoLibrary() { QSettings().remove(QStringLiteral("DemoWorkspacesGenerated")); }
    ObjectContext* moc() { return open.library.moc(); }
    QString fakePath() const { return open.package.path + QStringLiteral("/fake.json"); }
    QString workspaceId() const { return open.library.infoFile()->workspaceId; }
    void writeFake(const QVariantMap& content)
    {
        writeFile(fakePath(), JsonValue::fromVariant(content).toJson(JsonWritePretty));
    }
    DocumentSchema* document(const char* uid)
    {
        return DocumentSchema::qvGetRecordWithMoc(moc(), QString::fromLatin1(uid));
    }
};

TEST(FakePdfFiles, EachListedDocumentGetsItsPdfAndTheFileGoes)
{
    DemoLibrary demo;
    rememberDemoWorkspace(demo.workspaceId());
    demo.writeFake({ { QStringLiteral("pdf"),
        QVariantList { demoInvoice("demo-1", 2.6, 0.13), demoInvoice("unknown", 2.6, 0.13),
            demoInvoice("demo-2", 2.6, 0.13) } } });

    createFakePDFFiles(demo.open.library);
    EXPECT_FALSE(QFile::exists(demo.fakePath()));
    QVOperationQueue* queue = demo.module().importQueue();
    // An operation is queued for the uid "unknown" as well, so three entries give three operations
    // even though only two documents exist. The count has to be read before resume(), which lets
    // the queue empty itself.
    EXPECT_EQ(queue->operationCount(), 3);
    queue->resume();
    ASSERT_TRUE(waitUntil([&] { return queue->operationCount() == 0; }));
    ImportLibrary::drainMainQueue();

    for (const char* uid : { "demo-1", "demo-2" }) {
        DocumentSchema* document = demo.document(uid);
        ASSERT_TRUE(document) << uid;
        const std::optional<AssetInfo> asset = assetInfoFromAssetUrl(qvAsset(*document));
        ASSERT_TRUE(asset) << uid;
        EXPECT_EQ(asset->name, QStringLiteral("fake.pdf"));
        EXPECT_EQ(asset->type, QStringLiteral("application/pdf"));
        // The store writes the file on its own queue after handing out the reference.
        EXPECT_TRUE(waitUntil([&] { return qvAssetData(*document).value_or(QByteArray()).startsWith("%PDF"); })) << uid;
    }
    // The mark is used up together with the file.
    EXPECT_FALSE(isDemoWorkspaceGeneratedHere(demo.workspaceId()));
}

TEST(FakePdfFiles, AFileWithoutPdfsOrFromElsewhereStays)
{
    const struct {
        const char* name;
        QVariantMap content;
        bool generatedHere;
    } cases[] = {
        { "no pdf list", { { QStringLiteral("items"), QVariantList() } }, true },
        { "a pdf list of texts", { { QStringLiteral("pdf"), QVariantList { QStringLiteral("demo-1") } } }, true },
        { "generated elsewhere", { { QStringLiteral("pdf"), QVariantList { demoInvoice("demo-1", 2.6, 0.13) } } },
            false },
    };
    for (const auto& c : cases) {
        DemoLibrary demo;
        if (c.generatedHere)
            rememberDemoWorkspace(demo.workspaceId());
        demo.writeFake(c.content);
        // The second call shows that the first one changed neither the file nor the outcome.
        for (int opening = 0; opening < 2; ++opening)
            createFakePDFFiles(demo.open.library);
        EXPECT_TRUE(QFile::exists(demo.fakePath())) << c.name;
        EXPECT_EQ(demo.module().importQueue()->operationCount(), 0) << c.name;
        EXPECT_FALSE(qvAsset(*demo.document("demo-1")).startsWith(QStringLiteral("asset:"))) << c.name;
    }
}

} // namespace
