/*
 * Feeds property lists in the shape of GrandTotal's invoice records to the importer and checks
 * what the library holds afterwards. A record starts as XML bytes, becomes a map through the
 * pasteboard parser, and importGrandTotalRecord turns that map into a document stored under the
 * record's uid. The uid in the sample is fixed at gt-1, so a second import into the same library
 * meets the document that is already there; this is how the refreshed and revived outcomes are
 * reached. The last test sends the same bytes through the clipboard reader and the module's queue
 * instead, and so has to wait for the result.
 */
#include "foundation/notification_center.h"
#include "import/import_grand_total.h"
#include "import/pasteboard_formats.h"
#include "import/pasteboard_helper.h"
#include "import/pasteboard_values.h"
#include "import_module_fixture.h"
#include "library/asset_url.h"
#include "model/document_assets.h"
#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/document_values.h"

#include <QMimeData>
#include <QTemporaryDir>

namespace {

// One invoice record as the invoicing application hands it over, with `url`, amounts and title
// filled in.
QByteArray invoicesPlist(const QString& url, const char* gross, const char* tax, const char* title = "Invoice 12")
{
    // The tags hold stray spaces and an empty entry, and the second tax has a rate that is no
    // number, so the importer has something to drop from both. The four values go into one arg
    // call, which replaces the markers in a single pass: a percent sign inside the address is not
    // taken for a marker.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><array><dict>
<key>uid</key><string>gt-1</string>
<key>url</key><string>%1</string>
<key>name</key><string>%4</string>
<key>notes</key><string>Thanks</string>
<key>clientName</key><string>Client Ltd</string>
<key>customFields</key><dict><key>tags</key><string> Design , ,Web  </string></dict>
<key>einvoices</key><dict><key>files</key><array><dict><key>content</key><string>&lt;Invoice/&gt;</string></dict></array></dict>
<key>grossAsString</key><string>%2</string>
<key>currency</key><string>EUR</string>
<key>dateSent</key><date>2024-03-04T10:00:00Z</date>
<key>datePaid</key><date>2024-03-20T10:00:00Z</date>
<key>taxes</key><array><dict><key>rateAsString</key><string>19</string><key>taxAsString</key><string>%3</string></dict>
<dict><key>rateAsString</key><string>x</string><key>taxAsString</key><string>1</string></dict></array>
</dict></array></plist>)")
        .arg(url, QString::fromLatin1(gross), QString::fromLatin1(tax), QString::fromLatin1(title))
        .toUtf8();
}

// The parsed list is used unchecked, so the bytes must be a valid property list. An empty list
// would give an empty map.
QVariantMap firstRecord(const QByteArray& plist) { return zrPasteboardPropertyList(plist)->toList().value(0).toMap(); }

QString assetName(const QString& assetUrl)
{
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    return info ? info->name : QString();
}

// Keeps the order in which qvTags returns the tags, because the expected lists are compared in
// order.
QStringList tagTitles(const DocumentSchema& d)
{
    QStringList titles;
    for (const TagSchema* tag : qvTags(d))
        titles.append(tag->title());
    return titles;
}

struct InvoiceFiles {
    QTemporaryDir dir;
    // Members are initialized in the order of their declaration: the folder first, then the path
    // in it, then the address made from the path. The constructor body writes the file last. The
    // temporary folder goes away with this object, so it has to live as long as the import reads
    // from it.
    QString pdf = dir.filePath(QStringLiteral("invoice.pdf"));
    QString url = QUrl::fromLocalFile(pdf).toString();
    InvoiceFiles() { writeFile(pdf, "%PDF-1.4\n% invoice\n"); }
};

TEST(GrandTotalImport, NewRecordThenRerunRefreshesItsDocument)
{
    InvoiceFiles files;
    ImportLibrary library;
    ZRQuorvelLibrary* lib = &library.open.library;
    auto session = std::make_shared<ZRImportSession>();
    EXPECT_EQ(importGrandTotalRecord(lib, firstRecord(invoicesPlist(files.url, "119.00", "19.00")), session),
        ZRGrandTotalOutcome::imported);
    DocumentSchema* d = DocumentSchema::qvGetRecordWithMoc(lib->moc(), QStringLiteral("gt-1"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), QStringLiteral("Invoice 12"));
    EXPECT_EQ(d->notes(), QStringLiteral("Thanks"));
    EXPECT_EQ(tagTitles(*d), (QStringList { "GrandTotal", "Design", "Web" }));
    EXPECT_EQ(assetName(qvAsset(*d)), QStringLiteral("grandtotal.pdf"));
    EXPECT_EQ(assetName(qvAssetOriginal(*d)), QStringLiteral("grandtotal.xml"));
    EXPECT_EQ(qvContactTitle(*d), QStringLiteral("Client Ltd"));
    EXPECT_TRUE(d->confirmed());
    EXPECT_TRUE(d->credit());
    EXPECT_EQ(d->gross(), Decimal::fromString(u"119.00"));
    EXPECT_EQ(d->tax(), Decimal::fromString(u"19"));
    // The sample has two taxes, but only the one with the rate 19 counts; the one with the rate x
    // is dropped.
    EXPECT_EQ(qvTaxDetailsList(*d).size(), 1);
    // Compared in UTC, because 10:00 UTC on 20 March is already 21 March in a zone 14 hours ahead.
    EXPECT_EQ(d->paymentDate().toUTC().date(), QDate(2024, 3, 20));
    EXPECT_EQ(d->importGroupDate(), session->date());

    // A batch of its own, so that the import group date can be checked against the run that
    // refreshed the document.
    auto rerun = std::make_shared<ZRImportSession>();
    EXPECT_EQ(importGrandTotalRecord(lib, firstRecord(invoicesPlist(files.url, "238.00", "38.00", "Renamed")), rerun),
        ZRGrandTotalOutcome::refreshed);
    EXPECT_EQ(library.open.documentCount(), 1);
    d = DocumentSchema::qvGetRecordWithMoc(lib->moc(), QStringLiteral("gt-1"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->gross(), Decimal::fromString(u"238.00"));
    EXPECT_EQ(d->tax(), Decimal::fromString(u"38"));
    EXPECT_EQ(d->statusCode(), 333);
    // The second record is titled Renamed, yet the document keeps its title: a refresh takes over
    // the amounts and leaves the title alone.
    EXPECT_EQ(d->title(), QStringLiteral("Invoice 12"));
    EXPECT_EQ(d->importGroupDate(), rerun->date());
}

TEST(GrandTotalImport, DeletedDocumentOfTheUidIsRevived)
{
    InvoiceFiles files;
    ImportLibrary library;
    ObjectContext* moc = library.open.library.moc();
    DocumentSchema* old = qvMakeDocumentSchemaWithMOC(moc);
    old->setUid(QStringLiteral("gt-1"));
    old->setTitle(QStringLiteral("Old"));
    // The deleted document is saved with the record's uid before the import, so the importer finds
    // it in the library and has to bring it back instead of adding a second one.
    old->setQvIsDeleted(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc));
    EXPECT_EQ(importGrandTotalRecord(&library.open.library, firstRecord(invoicesPlist(files.url, "1.00", "0")), {}),
        ZRGrandTotalOutcome::revived);
    DocumentSchema* d = DocumentSchema::qvGetRecordWithMoc(moc, QStringLiteral("gt-1"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->title(), QStringLiteral("Invoice 12"));
    EXPECT_EQ(library.open.documentCount(), 1);
}

TEST(GrandTotalImport, RecordsWithoutALocalPDFAreRefused)
{
    InvoiceFiles files;
    writeFile(files.dir.filePath("notes.txt"), "not a pdf");
    // The entries fail in different ways: two schemes that are not local, a path without a scheme,
    // a file that is no PDF, a folder, a missing file, and a device whose reading would not come
    // to an end.
    const QString cases[] = {
        QStringLiteral("https://example.com/invoice.pdf"),
        QStringLiteral("ftp://example.com/invoice.pdf"),
        files.dir.filePath("invoice.pdf"), // a path, not a URL
        QUrl::fromLocalFile(files.dir.filePath("notes.txt")).toString(),
        QUrl::fromLocalFile(files.dir.path()).toString(),
        QUrl::fromLocalFile(files.dir.filePath("missing.pdf")).toString(),
        QStringLiteral("file:///dev/zero"),
    };
    ImportLibrary library;
    for (const QString& url : cases) {
        EXPECT_EQ(importGrandTotalRecord(&library.open.library, firstRecord(invoicesPlist(url, "1", "0")), {}),
            ZRGrandTotalOutcome::refused)
            << qPrintable(url);
    }
    EXPECT_EQ(library.open.documentCount(), 0);
}

TEST(GrandTotalImport, ClipboardRecordsGoThroughTheModule)
{
    InvoiceFiles files;
    ImportLibrary library;
    // Declared before the observer that appends to it, so it is destroyed after the token.
    QStringList nodes;
    QVObserverToken token
        = QVNotificationCenter::defaultCenter().addObserver(QStringLiteral("NOTIFICATION_shouldSelectTreeNode"),
            [&](const QVNotification& n) { nodes.append(n.object.toString()); });
    QMimeData data;
    data.setData(ZRPasteboardType::grandTotal(), invoicesPlist(files.url, "10.00", "0"));
    // The clipboard also offers a plain PDF. One document with the uid gt-1 shows that the invoice
    // record was taken and the PDF did not become a second document.
    data.setData(QStringLiteral("application/pdf"), "%PDF-1.4\n");
    EXPECT_TRUE(PasteboardHelper::shared().read(&data, &library.open.library));
    library.module().kickOffImports();
    EXPECT_TRUE(waitUntil([&] { return library.open.documentCount() == 1; }));
    // The document can appear before its operation has ended, so the test also waits for the
    // operation count to fall to zero and drains the main queue before it looks at the notices.
    EXPECT_TRUE(waitUntil([&] { return library.module().importOperationCount() == 0; }));
    ImportLibrary::drainMainQueue();
    // The module's own session selects the recent imports, and so does the reader.
    EXPECT_EQ(nodes, (QStringList { "filter/recent", "filter/recent" }));
    EXPECT_NE(DocumentSchema::qvGetRecordWithMoc(library.open.library.moc(), QStringLiteral("gt-1")), nullptr);

    QStringList alerts;
    EXPECT_FALSE(ZRImportGrandTotal::canGetInvoices([&](const QString& message) { alerts.append(message); }));
    EXPECT_EQ(alerts, QStringList { "Cannot import from GrandTotal, because the app was not found" });
}

} // namespace
