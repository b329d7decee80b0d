/*
 * Copies documents out of one library through PasteboardHelper and pastes them into another, or
 * back into the same one, with real files on disk. Reading a clipboard queues imports, and
 * runImports then starts them and waits until they are done. The other tests look at the copying
 * side: PDFs are offered at once but copied into the library's temporary folder when their URLs
 * are asked for, and what is offered depends on the documents having a file.
 */
#include "file_fixture.h"
#include "import/pasteboard_formats.h"
#include "import/pasteboard_helper.h"
#include "import/promised_pdf_mime_data.h"
#include "import_module_fixture.h"
#include "library/asset_url.h"
#include "model/document_assets.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "pdf_tools.h"
#include "receipt_pdf.h"

#include <QDirIterator>
#include <QMimeData>

namespace {

QStringList tagTitles(const DocumentSchema& d)
{
    QStringList titles;
    for (const TagSchema* tag : qvTags(d))
        titles.append(tag->title());
    // Sorted so that two documents can be compared whatever order their tags come in.
    titles.sort();
    return titles;
}

// Three documents with a PDF each, values and tags, saved and their files on disk.
QList<DocumentSchema*> threeDocuments(ImportLibrary& library)
{
    ObjectContext* moc = library.open.library.moc();
    QList<DocumentSchema*> documents;
    for (int i = 0; i < 3; ++i) {
        DocumentSchema* d = qvMakeDocumentSchemaWithMOC(moc);
        d->setTitle(QStringLiteral("Receipt %1").arg(i));
        d->setCurrencyCode(QStringLiteral("EUR"));
        // Puts the counter after the 1, which gives 10.50, 11.50 and 12.50, so that no two
        // documents share a gross.
        d->setGross(Decimal::fromString(QStringLiteral("1%1.50").arg(i)));
        d->setConfirmed(true);
        qvTagsSetByString(*d, { QStringLiteral("Trip"), QStringLiteral("Tag %1").arg(i) });
        qvAssetSetObjCWithData(*d, receiptPdf({ QStringLiteral("Receipt|%1").arg(i) }),
            QStringLiteral("receipt%1.pdf").arg(i), QStringLiteral("application/pdf"));
        documents.append(d);
    }
    EXPECT_TRUE(qvSaveAndHandleError(moc));
    // The file may appear some time after the save, and the tests open or delete it. A document
    // that has no file URL yet counts as size 0 and is waited for as well.
    for (DocumentSchema* d : documents)
        EXPECT_TRUE(waitUntil([d] { return QFileInfo(qvAssetFileUrl(*d).value_or(QString())).size() > 0; }));
    return documents;
}

// Call it after a read, which leaves its imports queued. The main queue is drained last, so that
// work the finished operations left there is done before the test looks at the library.
void runImports(ImportLibrary& library)
{
    library.module().kickOffImports();
    EXPECT_TRUE(waitUntil([&] { return library.module().importOperationCount() == 0; }));
    ImportLibrary::drainMainQueue();
}

TEST(PasteboardLibraries, CopiedDocumentsArriveInAnotherLibraryWithTheirPdfsAndValues)
{
    ImportLibrary a;
    ImportLibrary b;
    const QList<DocumentSchema*> documents = threeDocuments(a);
    const std::unique_ptr<QMimeData> data = PasteboardHelper::shared().mimeDataWithItems(documents, &a.open.library);

    // File managers and mail get one real PDF per document.
    const QList<QUrl> files = data->urls();
    ASSERT_EQ(files.size(), 3);
    for (const QUrl& file : files) {
        EXPECT_TRUE(file.toLocalFile().endsWith(QLatin1String(".pdf"))) << qPrintable(file.toString());
        const ToolRun check = qpdfCheck(contentOf(file.toLocalFile()));
        EXPECT_EQ(check.exitCode, 0) << check.output.constData();
    }
    EXPECT_TRUE(data->data(ZRPasteboardType::gnomeCopiedFiles()).startsWith("copy\nfile://"));

    // The payload carries the id of library a, so library b treats the documents as new.
    EXPECT_TRUE(PasteboardHelper::shared().read(data.get(), &b.open.library));
    runImports(b);
    ASSERT_EQ(b.open.documentCount(), 3);
    for (const DocumentSchema* source : documents) {
        // Found by the uid of its source, so an import keeps the uid.
        DocumentSchema* copy = DocumentSchema::qvGetRecordWithMoc(b.open.library.moc(), source->uid());
        ASSERT_NE(copy, nullptr) << qPrintable(source->uid());
        EXPECT_EQ(copy->title(), source->title());
        EXPECT_EQ(copy->gross(), source->gross());
        EXPECT_TRUE(copy->confirmed());
        EXPECT_EQ(tagTitles(*copy), tagTitles(*source));
        const auto copied = assetInfoFromAssetUrl(qvAsset(*copy));
        const auto original = assetInfoFromAssetUrl(qvAsset(*source));
        // Guards the two dereferences below; a document without a readable asset URL ends the test
        // here.
        ASSERT_TRUE(copied && original) << qPrintable(source->uid());
        EXPECT_EQ(copied->checksum, original->checksum);
        // The copy has to own its file: the path lies in the package of library b, not in that of
        // a.
        EXPECT_TRUE(qvAssetFileUrl(*copy).value_or(QString()).startsWith(b.open.package.path));
        EXPECT_TRUE(waitUntil([copy] { return qvAssetData(*copy).has_value(); }));
        EXPECT_EQ(qvAssetData(*copy), qvAssetData(*source));
    }

    // Pasted back into the library they come from, nothing new is made.
    EXPECT_TRUE(PasteboardHelper::shared().read(data.get(), &a.open.library));
    runImports(a);
    EXPECT_EQ(a.open.documentCount(), 3);
}

// The files in the library's temporary folder, by name.
QStringList tmpFiles(ImportLibrary& library)
{
    QStringList names;
    const std::optional<QString> tmp = library.open.library.assetStore().getTmpFolder();
    // The placeholder makes a missing folder differ from an empty one, so a test that expects no
    // files does not pass by accident.
    if (!tmp)
        return { QStringLiteral("<no temporary folder>") };
    QDirIterator it(*tmp, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QFileInfo(it.next()).fileName());
    names.sort();
    return names;
}

// Asking whether files are on offer must cost nothing; calling urls() is what makes the copies.
TEST(PasteboardLibraries, ThePdfsAreCopiedWhenAnotherApplicationAsksForTheFilesNotWhenCopiedOrDragged)
{
    ImportLibrary a;
    const QList<DocumentSchema*> documents = threeDocuments(a);
    const std::unique_ptr<QMimeData> data = PasteboardHelper::shared().mimeDataWithItems(documents, &a.open.library);
    EXPECT_TRUE(data->hasUrls());
    EXPECT_TRUE(data->hasFormat(ZRPasteboardType::gnomeCopiedFiles()));
    EXPECT_EQ(tmpFiles(a), QStringList()) << "nothing copied yet";

    // A PDF that went missing meanwhile is left out of the list; the others are copied once.
    ASSERT_TRUE(QFile::remove(qvAssetFileUrl(*documents[1]).value_or(QString())));
    const QList<QUrl> files = data->urls();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(tmpFiles(a).size(), 2);
    for (const QUrl& file : files)
        EXPECT_EQ(qpdfCheck(contentOf(file.toLocalFile())).exitCode, 0) << qPrintable(file.toString());
    // A second call has to give the same URLs again, and the count of two copies below still holds
    // after urls() and the file manager format have both been read repeatedly.
    EXPECT_EQ(data->urls(), files);
    EXPECT_EQ(data->data(ZRPasteboardType::gnomeCopiedFiles()),
        "copy\n" + files[0].toEncoded() + '\n' + files[1].toEncoded());
    // The cast is unchecked: it relies on mimeDataWithItems returning a ZRPromisedPdfMimeData
    // here.
    EXPECT_EQ(static_cast<const ZRPromisedPdfMimeData*>(data.get())->madeCopies(), 2);
}

TEST(PasteboardLibraries, DocumentsWithoutPdfListNoFileAndNoSelectionWritesNothing)
{
    ImportLibrary a;
    DocumentSchema* bare = qvMakeDocumentSchemaWithMOC(a.open.library.moc());
    bare->setTitle(QStringLiteral("No file"));
    const std::unique_ptr<QMimeData> data = PasteboardHelper::shared().mimeDataWithItems({ bare }, &a.open.library);
    EXPECT_FALSE(data->hasUrls());
    EXPECT_FALSE(data->hasFormat(ZRPasteboardType::gnomeCopiedFiles()));
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces. The order of the three formats is part of the check.
    EXPECT_EQ(data->formats(),
        (QStringList { ZRPasteboardType::quorvel1(), ZRPasteboardType::quorvel2(), ZRPasteboardType::quorvel3() }));
    // An empty selection still gives an object, not null; it just holds no format.
    EXPECT_TRUE(PasteboardHelper::shared().mimeDataWithItems({}, &a.open.library)->formats().isEmpty());
}

} // namespace
