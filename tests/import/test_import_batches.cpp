// Batches through the import module end to end: real operations on the import queue's threads
// into a library in a temporary folder, from a dropped folder and from a watched one.
#include "foundation/notification_center.h"
#include "import_module_fixture.h"
#include "model/document_assets.h"
#include "page_server.h"
#include "receipt_pdf.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kImportMs = 60000;

// The bar separates a label from its amount. The number sets one receipt apart from another, so
// that two of them are not taken for the same document.
QStringList receiptRows(const QString& number)
{
    return { QStringLiteral("Quorvel Bürobedarf GmbH"), QStringLiteral("Rechnung Nummer %1 vom 01.12.2026").arg(number),
        QStringLiteral("Büromaterial|100,00 EUR"), QStringLiteral("MwSt 19%|19,00 EUR"),
        QStringLiteral("Summe|119,00 EUR") };
}

/// Keeps the complete files the watched folders report.
struct ReportedFiles {
    // Declared before the token, so the list still exists while the observer is being removed. The
    // observer holds a pointer to this object, which therefore must stay where it is.
    QStringList paths;
    QVObserverToken token
        = QVNotificationCenter::defaultCenter().addObserver(QStringLiteral("NOTIFICATION_willUpdateWatchedFoldersList"),
            [this](const QVNotification& notification) { paths += notification.object.toStringList(); });
};

} // namespace

TEST(ImportBatches, ADroppedFolderBecomesItsDocumentsAndIsSaved)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Belege";
    writeFile(folder + "/march.pdf", receiptPdf(receiptRows("1001")));
    writeFile(folder + "/sub/april.pdf", receiptPdf(receiptRows("1002")));
    writeFile(folder + "/.hidden.pdf", receiptPdf(receiptRows("1003")));
    writeFile(folder + "/notes.txt", "not a document");
    ImportLibrary library;
    library.answer = { false, false };
    library.module().configure();
    bool completed = false;
    library.module().importFiles(paths({ folder }), nullptr, [&] { completed = true; });
    library.module().kickOffImports();
    ASSERT_TRUE(waitUntil([&] { return completed; }, kImportMs));

    // Of the four files only the two visible PDFs count, and one of them lies in a subfolder. The
    // hidden PDF and the text file are passed over without an error.
    EXPECT_EQ(library.open.documentCount(), 2);
    EXPECT_TRUE(library.alerts.isEmpty()) << "skipped files are no failures";
    EXPECT_EQ(library.offeredFolders, QStringList { QDir::cleanPath(folder) });
    EXPECT_FALSE(library.open.library.moc()->hasChanges()) << "the batch's end saves";
    const auto documents = qvFetch(library.open.library.moc(), DocumentSchema::schemaEntityName());
    for (ManagedObject* object : documents.value_or(QList<ManagedObject*>())) {
        auto* document = dynamic_cast<DocumentSchema*>(object);
        ASSERT_NE(document, nullptr);
        // A finished import must have cleared the busy mark and stored the file's data; the number
        // of documents alone would not show that.
        EXPECT_FALSE(document->busy());
        EXPECT_TRUE(qvAssetData(*document).has_value());
    }
    EXPECT_TRUE(library.notices.delivered.empty()) << "a manual batch gives no notice unless asked";
}

TEST(ImportBatches, AFileAlreadyInTheLibraryIsNamedInTheSummaryAndSelected)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("march.pdf");
    writeFile(file, receiptPdf(receiptRows("1101")));
    ImportLibrary library;
    library.module().configure();
    library.module().kickOffImports();
    QStringList selected;
    const QVObserverToken token
        = QVNotificationCenter::defaultCenter().addObserver(QStringLiteral("NOTIFICATION_shouldSelectDocumentByUID"),
            [&](const QVNotification& notification) { selected.append(notification.object.toString()); });
    // Used twice with the same path, so the second run meets the document of the first. The module
    // is already running at this point, so each call starts a batch and waits for its completion
    // callback.
    const auto importOnce = [&] {
        bool completed = false;
        library.module().importFiles(paths({ file }), nullptr, [&] { completed = true; });
        return waitUntil([&] { return completed; }, kImportMs);
    };
    ASSERT_TRUE(importOnce());
    ASSERT_EQ(library.open.documentCount(), 1);
    EXPECT_TRUE(library.alerts.isEmpty());
    const auto documents = qvFetch(library.open.library.moc(), DocumentSchema::schemaEntityName());
    ASSERT_TRUE(documents && documents->size() == 1);
    const auto* earlier = dynamic_cast<DocumentSchema*>(documents->front());
    ASSERT_NE(earlier, nullptr);
    // Drops anything the first import selected, so the check at the end sees the second batch
    // alone.
    selected.clear();

    ASSERT_TRUE(importOnce());
    EXPECT_EQ(library.open.documentCount(), 1) << "no second document";
    ASSERT_EQ(library.alerts.size(), 1);
    EXPECT_EQ(library.alerts.front().first, QStringLiteral("1 document was already in the library."));
    EXPECT_EQ(library.alerts.front().second, earlier->title());
    EXPECT_EQ(selected, QStringList { earlier->uid() }) << "the list shows the document that was there";
}

TEST(ImportBatches, AWatchedFolderImportsCompleteVisibleFilesAndTrashesOnlyStoredOnes)
{
    QTemporaryDir dir;
    const QString folder = QDir::cleanPath(dir.path() + "/Scanner");
    ASSERT_TRUE(QDir().mkpath(folder));
    ImportLibrary library;
    auto* sources = dynamic_cast<ZRImportSources*>(library.open.library.sources());
    ASSERT_NE(sources, nullptr);
    SourceSchema* source = sources->addTrackedFolder(folder);
    ASSERT_NE(source, nullptr);
    source->setDeleteAfterImport(true);
    ASSERT_TRUE(qvSaveAndHandleError(library.open.library.moc()));
    library.module().configure();
    library.module().kickOffImports();
    // The set-up starts the watched folders; from then on new files are reported.
    ASSERT_TRUE(waitUntil([&] { return library.module().importQueue()->maxConcurrentOperationCount() >= 8; }));
    // Starts to listen only once the watching is set up, so the list holds what is reported for
    // the files written below.
    ReportedFiles reported;

    const QString hidden = folder + "/.scan.pdf";
    writeFile(hidden, receiptPdf(receiptRows("2001")));
    const QString scan = folder + "/scan.pdf";
    // The writer stays open on purpose: a file that is still being written must not be imported
    // yet.
    QFile writer(scan);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    writer.write(receiptPdf(receiptRows("2002")));
    // With the flush the bytes are on disk, so the file is held back because it is open and not
    // because it is empty.
    ASSERT_TRUE(writer.flush());
    // Reported no earlier than the open file: once it is handed over, the open one was held back.
    const QString broken = folder + "/broken.xml";
    writeFile(broken, "<?xml version=\"1.0\"?><note>no invoice</note>");
    ASSERT_TRUE(waitUntil([&] { return reported.paths.contains(broken); }, kImportMs));
    EXPECT_FALSE(reported.paths.contains(scan));

    // Closing the file makes it complete, and the watched folder may now hand it over.
    writer.close();
    ASSERT_TRUE(waitUntil([&] { return library.open.documentCount() == 1; }, kImportMs));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(scan); }, kImportMs)) << "stored, then trashed";
    EXPECT_TRUE(QFileInfo::exists(broken)) << "a failed import keeps its source";
    EXPECT_TRUE(QFileInfo::exists(hidden));
    EXPECT_FALSE(reported.paths.contains(hidden));
    // Still one document: neither the broken XML file nor the hidden PDF added another.
    EXPECT_EQ(library.open.documentCount(), 1);
    EXPECT_TRUE(library.alerts.isEmpty()) << "a watched folder's failures are not alerted";
    ASSERT_TRUE(waitUntil([&] { return !library.notices.delivered.empty(); }, kImportMs));
    EXPECT_EQ(library.notices.delivered.back().informativeText, "From tracker: Scanner");
    // Ends the watching while the library and the folder still exist; both are destroyed after
    // this line.
    sources->stopAll();
}

TEST(ImportBatches, ClosingTheLibraryEndsItsRunningImportsFirst)
{
    PageServer server;
    server.serve(QStringLiteral("/bill.pdf"), "application/pdf", receiptPdf(receiptRows("3001")));
    ImportLibrary library;
    library.module().configure();
    bool closed = false;
    // A shared pointer keeps the operation alive after the queue lets go of it, so its state can
    // still be asked once the library is closed.
    std::shared_ptr<QVOperation> running;
    // The import waits for the answer here: the library closes while the operation holds a busy
    // document in its own context.
    server.onRequest = [&] {
        // Runs while the server holds the import's request, so the executing operation found here
        // is the one waiting for the download.
        for (const auto& operation : library.module().importQueue()->operations())
            if (operation->isExecuting())
                running = operation;
        // Closing is put off to the next turn of the event loop, so the server's handler returns
        // first and the library is not closed from inside it.
        QTimer::singleShot(0, [&] {
            library.open.library.close();
            closed = true;
        });
    };
    library.module().addImportFromURL(server.url(QStringLiteral("/bill.pdf")), std::make_shared<ZRImportSession>());
    library.module().kickOffImports();
    ASSERT_TRUE(waitUntil([&] { return closed; }, kImportMs));
    ASSERT_NE(running, nullptr);
    // The flag is set after close has returned, so by then the operation has to be over.
    EXPECT_TRUE(running->isFinished()) << "an import outlived its library's contexts";
}

TEST(ImportBatches, AFileWhoseNameIsNotUtf8IsNamedInTheSummary)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Belege";
    writeFile(folder + "/march.pdf", receiptPdf(receiptRows("1201")));
    // "Rechnung-\xE4.pdf" in Latin-1: the byte 0xE4 alone is no UTF-8, and Qt cannot name the file.
    const QByteArray latin1Name = QFile::encodeName(folder) + "/Rechnung-\xE4.pdf";
    const QByteArray pdf = receiptPdf(receiptRows("1202"));
    {
        // Opened through the C library, which takes the name as raw bytes. A QString cannot hold
        // this name without changing the odd byte.
        FILE* file = std::fopen(latin1Name.constData(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(pdf.constData(), 1, size_t(pdf.size()), file), size_t(pdf.size()));
        std::fclose(file);
    }
    // Tried in two ways: by dropping the folder that holds the file, and by dropping the file
    // under the name Qt shows for it, with the replacement character in place of the byte.
    for (const QString& dropped : { folder, folder + QStringLiteral("/Rechnung-\uFFFD.pdf") }) {
        SCOPED_TRACE(dropped.toStdString());
        // Each round gets its own library; otherwise march.pdf would already be there if it were
        // imported again.
        ImportLibrary library;
        library.answer = { false, false };
        library.module().configure();
        bool completed = false;
        library.module().importFiles(paths({ dropped }), nullptr, [&] { completed = true; });
        library.module().kickOffImports();
        ASSERT_TRUE(waitUntil([&] { return !library.alerts.isEmpty(); }, kImportMs));
        // The bad name does not stop the rest of the folder: march.pdf still becomes a document.
        // Dropped alone, the file yields none.
        EXPECT_EQ(library.open.documentCount(), dropped == folder ? 1 : 0);
        ASSERT_EQ(library.alerts.size(), 1);
        EXPECT_EQ(library.alerts.front().first, QStringLiteral("1 entry failed to import."));
        EXPECT_EQ(library.alerts.front().second,
            QStringLiteral("Rechnung-\uFFFD.pdf: Its name is not valid UTF-8, so the file cannot be opened: rename "
                           "it, then import it."));
    }
}
