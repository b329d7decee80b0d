// The import of one item end to end: an operation runs on a worker thread into a real library in a
// temporary folder while the main thread delivers the asset store's answers and the notices.
#include "import/import_operation.h"

#include "einvoice_files.h"
#include "event_wait.h"
#include "foundation/notification_center.h"
#include "hostile_pdfs.h"
#include "import_fixture.h"
#include "invoice_page_image.h"
#include "library/asset_url.h"
#include "log_capture.h"
#include "mail_fixture.h"
#include "model/document_tags.h"
#include "page_server.h"
#include "pdf/pdf_worker.h"
#include "pdf/smart_pdf_document.h"
#include "receipt_pdf.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

// The checks below rely on two of these values: the number 4711 is looked for in a document's
// content, and the sum of 119,00 EUR is the gross amount the analysis has to find. The bar
// separates a label from its amount.
const QStringList kReceiptRows { QStringLiteral("Quorvel Bürobedarf GmbH"),
    QStringLiteral("Rechnung Nummer 4711 vom 01.12.2026"), QStringLiteral("Büromaterial|100,00 EUR"),
    QStringLiteral("MwSt 19%|19,00 EUR"), QStringLiteral("Summe|119,00 EUR") };

/// The cross industry invoice declared and encoded as ISO-8859-1, with a seller name outside ASCII.
QByteArray latin1Invoice()
{
    // The declaration and the bytes have to change together. In ISO-8859-1 the letter ö is the
    // single byte 0xF6, which is not valid UTF-8 in this place, so a reader that ignores the
    // declaration would lose the seller's name.
    QString text = QString::fromUtf8(einvoiceFixture("cii_invoice.xml"));
    text.replace(QStringLiteral("encoding=\"UTF-8\""), QStringLiteral("encoding=\"ISO-8859-1\""));
    text.replace(QStringLiteral("Lindenhof Druckerei"), QStringLiteral("Lindenhöf Druckerei"));
    return text.toLatin1();
}

/// A PDF whose one page is a picture of an invoice: no text layer at all.
QByteArray scannedPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter first and the writer after it, which completes the PDF
        // before the bytes are returned.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch a drawing unit is a point, so the A4 size of 595.2 by 841.92 used
        // below fills the page once the margins are set to zero.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.drawImage(QRectF(0, 0, 595.2, 841.92), invoicePageImage(200));
    }
    return bytes;
}

/// Runs the operation's `main` on a thread of its own while the main loop turns (up to two minutes:
/// recognition and rendering take seconds), then delivers what it left for the main thread.
bool runImport(ZRImportOperation& op)
{
    std::atomic_bool finished { false };
    std::thread worker([&] {
        op.main();
        finished = true;
    });
    QDeadlineTimer deadline(120000);
    // Each turn handles waiting events for at most 20 ms, so the flag and the deadline are looked
    // at often. The loop has to run because the operation needs answers from this thread.
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    QCoreApplication::processEvents();
    return finished;
}

// Prepares an operation without starting it, so that a test can still change its address, data or
// target. It keeps a plain pointer to the library, which must outlive it. Without a session the
// item is imported outside a batch.
std::unique_ptr<ZRImportOperation> importOf(
    OpenLibrary& open, const QUrl& url, std::shared_ptr<ZRImportSession> session = {})
{
    auto op = std::make_unique<ZRImportOperation>();
    op->library = &open.library;
    op->importSession = std::move(session);
    op->url = url;
    return op;
}

// A failed fetch gives an empty list. Tests take the last entry as the document just added, so
// they depend on the order in which the fetch returns the documents.
QList<DocumentSchema*> documentsOf(OpenLibrary& open)
{
    QList<DocumentSchema*> documents;
    for (ManagedObject* object :
        qvFetch(open.library.moc(), DocumentSchema::schemaEntityName()).value_or(QList<ManagedObject*>()))
        documents.append(dynamic_cast<DocumentSchema*>(object));
    return documents;
}

// The order of the tags is kept, because the expected lists are compared in order.
QStringList tagTitles(const DocumentSchema& document)
{
    QStringList titles;
    for (const TagSchema* tag : qvTags(document))
        titles.append(tag->title());
    return titles;
}

/// The MIME type of a stored asset; empty for none.
QString assetType(const QString& assetUrl)
{
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    return info ? info->type : QString();
}

/// The notices the imports post while it lives.
struct Notices {
    // Both observers hold a pointer to this object, so it must not be copied or moved. It collects
    // only what is posted during its lifetime, which is why it is created before the import runs.
    Notices()
    {
        imported = QVNotificationCenter::defaultCenter().addObserver(
            NOTIFICATION_didImportItem(), [this](const QVNotification& n) { payloads.append(n.object.toMap()); });
        selected = QVNotificationCenter::defaultCenter().addObserver(NOTIFICATION_shouldSelectDocumentByUID(),
            [this](const QVNotification& n) { selections.append(n.object.toString()); });
    }
    QList<QVariantMap> payloads;
    QStringList selections;
    // The tokens come after the lists and are therefore destroyed first, while the lists that the
    // observers write to still exist.
    QVObserverToken imported;
    QVObserverToken selected;
};

} // namespace

TEST(ImportItem, EachKindOfItemBecomesADocument)
{
    OpenLibrary open;
    QTemporaryDir dir;
    const QString inbox = dir.filePath(QStringLiteral("inbox"));
    ASSERT_TRUE(QDir().mkpath(inbox));
    const QByteArray receipt = receiptPdf(kReceiptRows);
    const QByteArray html = "<html><head></head><body><h1>Quorvel Bürobedarf GmbH</h1><p>Rechnung Nummer 4711 "
                            "vom 01.12.2026</p><p>Summe 119,00 EUR</p></body></html>";
    // The mail carries the receipt twice, as its HTML body and as an attached PDF. Normally the
    // attachment becomes the document and gives it its title; in alt mode the title is the mail's
    // subject.
    const QByteArray mail = mailWith("Ihre Rechnung 4711", html, "Rechnung-4711.pdf", receipt);

    struct Case {
        const char* file;
        QByteArray bytes;
        bool altMode;
        QString title;
        QStringList tags; ///< with the folder tagged "Inbox" and the text PDF "Paid"
        bool ocr;
        // How often the feature analysis must show up in the log: twice for the scanned PDF and
        // once for the other files.
        int analysisRuns;
        QString originalType; ///< empty: the PDF is the original
        QString contentHas;
        const char* gross; ///< empty: not looked at
        std::optional<QString> batchNotes;
        QString notes; ///< with the text PDF and the picture commented "Für Steuer"
    };
    // The files go into one library, one after the other. The second mail has an extra line break
    // at its end, so its bytes differ from the first one's and it is not skipped as a duplicate.
    // The e-invoices expect only their own tag, although they lie in the folder tagged Inbox like
    // the rest.
    const QList<Case> cases {
        { "receipt.pdf", receipt, false, QStringLiteral("receipt.pdf"),
            { QStringLiteral("Paid"), QStringLiteral("Inbox") }, false, 1, {}, QStringLiteral("4711"), "119",
            std::nullopt, QStringLiteral("Für Steuer") },
        { "scan.pdf", scannedPdf(), false, QStringLiteral("scan.pdf"), { QStringLiteral("Inbox") }, true, 2,
            QStringLiteral("application/pdf"), QStringLiteral("Rechnung"), "", std::nullopt, QStringLiteral("") },
        { "scan.png", pngOf(invoicePageImage(200)), false, QStringLiteral("scan.png"), { QStringLiteral("Inbox") },
            true, 1, QStringLiteral("image/png"), QStringLiteral("Rechnung"), "", QStringLiteral("From the batch"),
            QStringLiteral("From the batch") },
        { "receipt.html", html, false, QStringLiteral("receipt.html"), { QStringLiteral("Inbox") }, false, 1,
            QStringLiteral("text/html"), QStringLiteral("4711"), "119", std::nullopt, QStringLiteral("") },
        { "invoice.xml", einvoiceFixture("cii_invoice.xml"), false, QStringLiteral("invoice.xml"),
            { QStringLiteral("e-invoice") }, false, 1, QStringLiteral("application/xml"),
            QStringLiteral("RE-2024-0815"), "134.45", std::nullopt, QStringLiteral("") },
        // Read in the encoding its declaration names, not as UTF-8.
        { "latin1.xml", latin1Invoice(), false, QStringLiteral("latin1.xml"), { QStringLiteral("e-invoice") }, false, 1,
            QStringLiteral("application/xml"), QStringLiteral("Lindenhöf Druckerei"), "134.45", std::nullopt,
            QStringLiteral("") },
        // The invoice inside the PDF decides its values, not the analysis of the page.
        { "hybrid.pdf",
            withEmbeddedFile(receipt, einvoiceFixture("cid_invoice.xml"), { "ZUGFeRD-invoice.xml", "", true, false }),
            false, QStringLiteral("hybrid.pdf"), { QStringLiteral("e-invoice") }, false, 1, {},
            QStringLiteral("Alte Mühle OHG"), "130.9", std::nullopt, QStringLiteral("") },
        { "mail.eml", mail, false, QStringLiteral("Rechnung-4711.pdf"), { QStringLiteral("Inbox") }, false, 1,
            QStringLiteral("message/rfc822"), QStringLiteral("Summe"), "119", std::nullopt, QStringLiteral("") },
        { "alternative.eml", mail + "\r\n", true, QStringLiteral("Ihre Rechnung 4711"), { QStringLiteral("Inbox") },
            false, 1, QStringLiteral("message/rfc822"), QStringLiteral("Bürobedarf"), "", std::nullopt,
            QStringLiteral("") },
    };
    // The files must exist before the attributes are set, since tags and comments are attached to
    // the files themselves.
    for (const Case& c : cases)
        writeFileText(QDir(inbox).filePath(QString::fromLatin1(c.file)), c.bytes);
    const QByteArray comment = QStringLiteral("Für Steuer").toUtf8();
    // Not every file system accepts such attributes. The chain stops at the first failure, and the
    // checks that depend on tags or comments are then left out instead of failing.
    const bool attributes = setAttribute(inbox, "user.xdg.tags", "Inbox")
        && setAttribute(QDir(inbox).filePath(QStringLiteral("receipt.pdf")), "user.xdg.tags", "Paid")
        && setAttribute(QDir(inbox).filePath(QStringLiteral("receipt.pdf")), "user.xdg.comment", comment)
        && setAttribute(QDir(inbox).filePath(QStringLiteral("scan.png")), "user.xdg.comment", comment);

    LogCapture log;
    for (const Case& c : cases) {
        auto session = std::make_shared<ZRImportSession>();
        session->isAltMode = c.altMode;
        session->notes = c.batchNotes;
        auto op = importOf(open, QUrl::fromLocalFile(QDir(inbox).filePath(QString::fromLatin1(c.file))), session);
        // The library keeps growing from case to case, so the number is taken before each run and
        // compared with one more afterwards.
        const qint64 before = open.documentCount();
        // Cleared for each case, so that the analysis runs counted below belong to this file
        // alone.
        log.clear();
        ASSERT_TRUE(runImport(*op)) << c.file;

        EXPECT_EQ(session->errorMessages(), QStringList()) << c.file;
        EXPECT_EQ(session->importCount(), 1) << c.file;
        ASSERT_EQ(open.documentCount(), before + 1) << c.file;
        DocumentSchema* doc = documentsOf(open).last();
        EXPECT_EQ(doc->title(), c.title) << c.file;
        // The e-invoice tag comes from the file's content and not from an attribute, so it can be
        // checked on a file system without them too.
        if (attributes || c.tags == QStringList { QStringLiteral("e-invoice") }) {
            EXPECT_EQ(tagTitles(*doc), c.tags) << c.file;
        }
        // Notes given with the batch win over a file's comment: scan.png is commented "Für Steuer"
        // but must end up with "From the batch". That case holds without attributes as well.
        if (attributes || c.batchNotes) {
            EXPECT_EQ(doc->notes(), c.notes) << c.file;
        }
        // Looks at the first character: an empty string starts with its terminating zero, which
        // skips the check for this case.
        if (*c.gross) {
            EXPECT_EQ(doc->gross(), Decimal::fromString(QString::fromLatin1(c.gross))) << c.file;
        }
        EXPECT_EQ(doc->ocr(), c.ocr) << c.file;
        EXPECT_FALSE(doc->busy()) << c.file;
        EXPECT_TRUE(doc->content().contains(c.contentHas)) << c.file << ": " << doc->content().toStdString();
        EXPECT_FALSE(doc->content().contains(QStringLiteral("<p>"))) << c.file << ": the page's text, not its tags";
        EXPECT_EQ(log.count(QStringLiteral("#import Feature analysis of"), ZimLogLevelDebug), c.analysisRuns) << c.file;
        EXPECT_EQ(assetType(doc->asset()), QStringLiteral("application/pdf")) << c.file;
        EXPECT_EQ(assetType(doc->assetOriginal()), c.originalType) << c.file;
        // Follows the asset's address to the file in the store and reads its header, because the
        // type in the address alone would not prove that a PDF was written.
        const std::optional<QString> pdfFile = open.library.assetStore().fileUrlForAssetUrl(doc->asset());
        ASSERT_TRUE(pdfFile) << c.file;
        EXPECT_TRUE(readFileText(*pdfFile).startsWith("%PDF-")) << c.file;
        EXPECT_EQ(doc->urlString(), QUrl::fromLocalFile(QDir(inbox).filePath(QString::fromLatin1(c.file))).toString())
            << c.file;
    }
}

TEST(ImportItem, UnsupportedFilesAndDuplicatesAreSkippedSilently)
{
    OpenLibrary open;
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    writeFileText(text, "plain words, no document");
    // One rendering: the writer dates each PDF it makes, so two would differ.
    const QByteArray receipt = receiptPdf(kReceiptRows);
    const QString pdf = dir.filePath(QStringLiteral("receipt.pdf"));
    writeFileText(pdf, receipt);
    const QString copy = dir.filePath(QStringLiteral("copy of receipt.pdf"));
    writeFileText(copy, receipt);

    // One batch for the four runs, so its counters add up over them.
    auto session = std::make_shared<ZRImportSession>();
    Notices notices;
    // The text file is not supported, the first PDF is imported, the copy has the same bytes under
    // another name, and the last run repeats a path already imported. That leaves one document,
    // and a skipped file is not reported as an error.
    for (const QString& path : { text, pdf, copy, pdf }) {
        auto op = importOf(open, QUrl::fromLocalFile(path), session);
        ASSERT_TRUE(runImport(*op));
    }
    EXPECT_EQ(open.documentCount(), 1);
    EXPECT_EQ(session->importCount(), 1);
    EXPECT_EQ(session->errorMessages(), QStringList());
    EXPECT_EQ(notices.payloads.size(), 1);
}

TEST(ImportItem, AnImportedItemIsAnnouncedWithItsDocumentAndBatch)
{
    OpenLibrary open;
    struct Case {
        const char* what;
        bool session;
        bool select;
    };
    const QList<Case> cases {
        { "without a batch", false, false },
        { "in a batch", true, false },
        { "in a batch that selects", true, true },
    };
    int row = 0;
    for (const Case& c : cases) {
        // Stays null in the first case, which stands for an import without a batch.
        std::shared_ptr<ZRImportSession> session;
        if (c.session) {
            session = std::make_shared<ZRImportSession>();
            session->selectAfterImport = c.select;
        }
        auto op = importOf(open, QUrl(), session);
        // The helper stores an empty address, and an optional that holds one still has a value.
        // The reset makes the operation work from the data alone.
        op->url.reset();
        // The row number makes each receipt differ from the one before. With equal bytes the
        // second and third import would be skipped as duplicates and no notice would come.
        op->importData = receiptPdf(kReceiptRows + QStringList { QString::number(++row) });
        op->importUTI = QStringLiteral("com.adobe.pdf");
        Notices notices;
        ASSERT_TRUE(runImport(*op)) << c.what;

        ASSERT_EQ(notices.payloads.size(), 1) << c.what;
        const QVariantMap payload = notices.payloads.first();
        // The keys of a QVariantMap come in sorted order, so the list can be compared directly.
        // The session key must be there even without a batch.
        EXPECT_EQ(QStringList(payload.keys()),
            (QStringList { QStringLiteral("docID"), QStringLiteral("docUID"), QStringLiteral("session") }))
            << c.what;
        // The notice carries an id and not a pointer, so the document is looked up in the main
        // context. This also shows that the import has already been saved when the notice is
        // posted.
        DocumentSchema* doc = dynamic_cast<DocumentSchema*>(
            open.library.moc()->existingObject(payload.value(QStringLiteral("docID")).value<ObjectId>()));
        ASSERT_TRUE(doc) << c.what;
        EXPECT_EQ(payload.value(QStringLiteral("docUID")).toString(), doc->uid()) << c.what;
        const QVariant batch = payload.value(QStringLiteral("session"));
        if (session) {
            EXPECT_EQ(batch.value<std::shared_ptr<ZRImportSession>>(), session) << c.what;
        } else {
            // Without a batch the value is a null pointer wrapped in a variant, which a receiver
            // can tell apart from a missing key.
            EXPECT_EQ(batch.typeId(), QMetaType::Nullptr) << c.what;
        }
        EXPECT_EQ(notices.selections, c.select ? QStringList { doc->uid() } : QStringList()) << c.what;
        // Bytes without a file name offer nothing to make a title from.
        EXPECT_TRUE(doc->title().isEmpty()) << c.what;
        EXPECT_EQ(doc->notes(), QStringLiteral("")) << c.what;
        // Checked apart from the line above, because QString treats a null string and an empty one
        // as equal when comparing.
        EXPECT_FALSE(doc->notes().isNull()) << c.what;
    }
}

TEST(ImportItem, AFailedNewImportRemovesItsDocumentAndTellsTheBatch)
{
    OpenLibrary open;
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    writeFileText(broken, "<?xml version=\"1.0\"?><note>no invoice</note>");
    // Each would keep the renderer busy for minutes or for good.
    const QString hugeImage = dir.filePath(QStringLiteral("huge-image.pdf"));
    // The PDF declares an image of a million by a million pixels, that is 10^12, so it must be
    // refused from the declared size, before anything is drawn.
    writeFileText(hugeImage, hostilePdf({ { 1'000'000, 1'000'000, false, 0 } }));
    const QString hugeContent = dir.filePath(QStringLiteral("huge-content.pdf"));
    // 300 MiB of content on one page lies above the limit of 256 MiB named in the expected
    // message.
    writeFileText(hugeContent, hostilePdf({ { 0, 0, false, 300 } }));
    // Files that only claim to be PDFs: no page of them can be read.
    const QByteArray receipt = receiptPdf(kReceiptRows);
    // The first has nothing but a header, the second has no header either, and the third is a real
    // receipt cut just before the first mention of a page.
    const QList<std::pair<QString, QByteArray>> brokenPdfs {
        { QStringLiteral("header-only.pdf"), "%PDF-1.7\n" },
        { QStringLiteral("garbage.pdf"), "these bytes were never a PDF\n" },
        { QStringLiteral("truncated.pdf"), receipt.left(receipt.indexOf("/Page")) },
    };
    for (const auto& [name, bytes] : brokenPdfs)
        writeFileText(dir.filePath(name), bytes);
    const QString unreadable
        = QStringLiteral(": This PDF is damaged and no page of it can be read: save it again or get a new copy.");
    struct Case {
        const char* what;
        std::optional<QUrl> url;
        QByteArray data;
        QString message;
    };
    const QList<Case> cases {
        { "an XML file that is no invoice", QUrl::fromLocalFile(broken), {},
            QStringLiteral("broken.xml: File has no content") },
        { "bytes without a name", std::nullopt, "<?xml version=\"1.0\"?><x/>",
            QStringLiteral("Unknown: File has no content") },
        { "an address that is not on the web", QUrl(QStringLiteral("ftp://example.org/invoice.pdf")), {},
            QStringLiteral("invoice.pdf: Only web addresses (http, https) can be imported") },
        { "a PDF declaring a huge image", QUrl::fromLocalFile(hugeImage), {},
            QStringLiteral("huge-image.pdf: This PDF is not imported: page 1 draws an image of 1000000 × 1000000 "
                           "pixels, more than can be shown or read.") },
        { "a PDF whose content expands too far", QUrl::fromLocalFile(hugeContent), {},
            QStringLiteral("huge-content.pdf: This PDF is not imported: the content of page 1 expands to more "
                           "than 256 MiB, more than can be shown or read.") },
        { "a PDF of a header only", QUrl::fromLocalFile(dir.filePath(QStringLiteral("header-only.pdf"))), {},
            QStringLiteral("header-only.pdf") + unreadable },
        { "garbage named as a PDF", QUrl::fromLocalFile(dir.filePath(QStringLiteral("garbage.pdf"))), {},
            QStringLiteral("garbage.pdf") + unreadable },
        { "a PDF cut off before its first page", QUrl::fromLocalFile(dir.filePath(QStringLiteral("truncated.pdf"))), {},
            QStringLiteral("truncated.pdf") + unreadable },
    };
    for (const Case& c : cases) {
        auto session = std::make_shared<ZRImportSession>();
        auto op = importOf(open, QUrl(), session);
        // Takes over the case's optional as it is, so the case that brings bytes runs without any
        // address and is reported as "Unknown".
        op->url = c.url;
        if (!c.data.isEmpty()) {
            op->importData = c.data;
            op->importUTI = QStringLiteral("public.xml");
        }
        Notices notices;
        ASSERT_TRUE(runImport(*op)) << c.what;
        // The library is shared by the cases and has to be empty after each of them: the document
        // made for an import is taken out again when the import fails.
        EXPECT_EQ(open.documentCount(), 0) << c.what;
        // Exactly one message for each failure, beginning with the item's name so that the batch's
        // summary can tell the items apart.
        EXPECT_EQ(session->errorMessages(), QStringList { c.message }) << c.what;
        EXPECT_EQ(session->importCount(), 0) << c.what;
        EXPECT_TRUE(notices.payloads.isEmpty()) << c.what;
    }
}

TEST(ImportItem, RemoteAddressesAreDownloadedByTheirKind)
{
    OpenLibrary open;
    PageServer server;
    server.serve(QStringLiteral("/invoice.pdf"), "application/pdf", receiptPdf(kReceiptRows));
    server.serve(QStringLiteral("/scan.png"), "image/png", pngOf(invoicePageImage(200)));
    struct Case {
        const char* path;
        bool ocr;
        QString originalType;
    };
    const QList<Case> cases {
        { "/invoice.pdf", false, {} },
        { "/scan.png", true, QStringLiteral("image/png") },
    };
    for (const Case& c : cases) {
        auto session = std::make_shared<ZRImportSession>();
        auto op = importOf(open, server.url(QString::fromLatin1(c.path)), session);
        ASSERT_TRUE(runImport(*op)) << c.path;
        EXPECT_EQ(session->errorMessages(), QStringList()) << c.path;
        ASSERT_EQ(session->importCount(), 1) << c.path;
        DocumentSchema* doc = documentsOf(open).last();
        EXPECT_EQ(doc->ocr(), c.ocr) << c.path;
        EXPECT_EQ(assetType(doc->asset()), QStringLiteral("application/pdf")) << c.path;
        EXPECT_EQ(assetType(doc->assetOriginal()), c.originalType) << c.path;
        // The document remembers the address it was downloaded from, just as it remembers the path
        // of a local file.
        EXPECT_EQ(doc->urlString(), server.url(QString::fromLatin1(c.path)).toString()) << c.path;
        // The same number has to be found in two ways: from the text layer of the PDF, and by
        // recognition in the picture.
        EXPECT_TRUE(doc->content().contains(QLatin1String("4711"))) << c.path;
    }
}

TEST(ImportItem, ACancelledImportLeavesNoDocument)
{
    OpenLibrary open;
    PageServer server;
    server.serve(QStringLiteral("/invoice.pdf"), "application/pdf", receiptPdf(kReceiptRows));
    auto session = std::make_shared<ZRImportSession>();
    Notices notices;

    // Cancelled before it has run at all: main is still called and must leave without creating a
    // document.
    auto early = importOf(open, server.url(QStringLiteral("/invoice.pdf")), session);
    early->cancel();
    ASSERT_TRUE(runImport(*early));

    // The download runs after the busy document was saved: cancelling while it is served is midway.
    auto midway = importOf(open, server.url(QStringLiteral("/invoice.pdf")), session);
    // Stays at -1 if the server is not asked, so the check for 1 below also proves that the cancel
    // really came during the download.
    qint64 documentsDuringDownload = -1;
    server.onRequest = [&] {
        documentsDuringDownload = open.documentCount();
        midway->cancel();
    };
    ASSERT_TRUE(runImport(*midway));
    EXPECT_EQ(documentsDuringDownload, 1);
    // The document that was counted during the download has been removed again.
    EXPECT_EQ(open.documentCount(), 0);
    EXPECT_EQ(session->importCount(), 0);
    // A cancel is the user's wish and not a failure, so the batch gets no message for it.
    EXPECT_EQ(session->errorMessages(), QStringList());
    EXPECT_TRUE(notices.payloads.isEmpty());
}

TEST(ImportItem, ACancelEndsAnImportInsideOneLongPopplerCall)
{
    QTemporaryDir dir;
    // Reading the text of four pages of 255 MiB of content is one poppler call of about twenty
    // seconds; the recognition then asks which pages have text and draws each for seconds.
    const QString slow = dir.filePath(QStringLiteral("slow.pdf"));
    // 255 MiB a page stays just under the limit of 256 MiB, so the file passes the check of its
    // bounds and reaches the slow calls.
    writeFileText(
        slow, hostilePdf({ { 0, 0, false, 255 }, { 0, 0, false, 255 }, { 0, 0, false, 255 }, { 0, 0, false, 255 } }));
    // The log line after which the import is inside the call that the cancel must cut short.
    const struct {
        const char* what;
        const char* logged;
        int level;
    } cases[] = {
        { "reading the text", "#import Feature analysis of", ZimLogLevelDebug },
        { "asking the recognition's pages for text", "Result: 0 letters", ZimLogLevelDebug },
    };
    for (const auto& c : cases) {
        // A fresh library for each case, although both cancel an import of the same file.
        OpenLibrary open;
        auto session = std::make_shared<ZRImportSession>();
        auto op = importOf(open, QUrl::fromLocalFile(slow), session);
        Notices notices;
        LogCapture log;
        std::atomic_bool finished { false };
        // Started by hand and not through runImport, because this thread has to cancel while the
        // worker is still inside the call.
        std::thread worker([&] {
            op->main();
            finished = true;
        });
        // Only remembered here and asserted after the join. Leaving the test with a thread that
        // has not been joined would end the whole program.
        const bool inside = waitUntil([&] { return log.count(QString::fromLatin1(c.logged), c.level) > 0; }, 120000);
        QElapsedTimer cancelled;
        // The clock starts right before the cancel, so the time spent getting into the slow call
        // is not counted.
        cancelled.start();
        op->cancel();
        waitUntil([&] { return finished.load(); }, 120000);
        const qint64 took = cancelled.elapsed();
        worker.join();
        QCoreApplication::processEvents();
        ASSERT_TRUE(inside) << c.what;
        // Not cut short, the call runs on for 11 s or more; what still runs after a cancel (a check
        // of the file's bounds, a page's text layer) takes a second or two, more on a loaded machine.
        EXPECT_LT(took, 8000) << c.what << ": the cancel ends the import within moments, not after the call";
        EXPECT_EQ(open.documentCount(), 0) << c.what;
        EXPECT_EQ(session->importCount(), 0) << c.what;
        EXPECT_EQ(session->errorMessages(), QStringList()) << c.what;
        EXPECT_TRUE(notices.payloads.isEmpty()) << c.what;
        // The source file stays where it is after a cancelled import.
        EXPECT_TRUE(QFile::exists(slow)) << c.what;
    }
}

TEST(ImportItem, OnlyAPdfCostlyToDrawOrReadStartsThePdfWorker)
{
    // Without the worker its start count could not rise, and the cases that expect no start would
    // pass without proving anything.
    ASSERT_TRUE(zrPdfWorkerAvailable());
    QTemporaryDir dir;
    // The two costly cases are made of one property each: 6000 by 6000 pixels are the 36
    // megapixels, and the other has no image but 1 MiB of content.
    const struct {
        const char* what;
        QByteArray pdf;
        bool worker;
    } cases[] = {
        { "a text PDF", receiptPdf(kReceiptRows), false },
        { "a scanned page, drawn for the recognition", scannedPdf(), false },
        { "an image of 36 megapixels", hostilePdf({ { 6000, 6000, false, 0 } }), true },
        { "a page of 1 MiB of content", hostilePdf({ { 0, 0, false, 1 } }), true },
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("item.pdf"));
        writeFileText(path, c.pdf);
        // The same path is written anew for each case, and a new library knows nothing of the
        // earlier ones.
        OpenLibrary open;
        auto op = importOf(open, QUrl::fromLocalFile(path));
        // The counter belongs to the process and not to one operation, so only its rise during
        // this run counts.
        const qint64 before = zrPdfWorkerStarts();
        ASSERT_TRUE(runImport(*op)) << c.what;
        EXPECT_EQ(zrPdfWorkerStarts() > before, c.worker) << c.what;
    }
}

TEST(ImportItem, APdfWithADamagedCrossReferenceTableIsImportedAsRepaired)
{
    OpenLibrary open;
    QTemporaryDir dir;
    const QByteArray receipt = receiptPdf(kReceiptRows);
    // The line break in the search text keeps it from matching the end of "startxref", which comes
    // later in the file. The position found is that of the break before the table.
    const qsizetype table = receipt.lastIndexOf("\nxref");
    ASSERT_GT(table, 0);
    // Every offset of the table shifted, the table gone, and a start that points past the end.
    QByteArray shifted = receipt;
    // An entry reads like "0000000015 00000 n", so the character before the match is the last
    // digit of the offset. It goes up by one without a carry: 15 becomes 16, and 19 becomes 10.
    // Free entries end in f and are left alone.
    for (qsizetype at = shifted.indexOf(" 00000 n", table); at > 0; at = shifted.indexOf(" 00000 n", at + 1))
        shifted[at - 1] = shifted[at - 1] == '9' ? '0' : char(shifted[at - 1] + 1);
    QByteArray noTable = receipt;
    // Removes everything from the line break before the table up to the trailer, and puts a single
    // line break in its place.
    noTable.replace(table, receipt.indexOf("trailer", table) - table, "\n");
    QByteArray pastTheEnd = receipt;
    // The word "startxref" and its line break are 10 characters, so this is the first digit of the
    // offset, which is replaced up to the end of its line.
    const qsizetype start = pastTheEnd.lastIndexOf("startxref\n") + 10;
    pastTheEnd.replace(start, pastTheEnd.indexOf('\n', start) - start, "99999999");
    const QList<std::pair<const char*, QByteArray>> cases {
        { "shifted offsets", shifted },
        { "no table", noTable },
        { "a start past the end", pastTheEnd },
    };
    for (const auto& [what, bytes] : cases) {
        // Makes sure that the damage was really done. If a search text had not matched, the
        // receipt would be unchanged and the case would prove nothing.
        ASSERT_NE(bytes, receipt) << what;
        const QString file = dir.filePath(QString::fromLatin1(what) + QStringLiteral(".pdf"));
        writeFileText(file, bytes);
        auto session = std::make_shared<ZRImportSession>();
        auto op = importOf(open, QUrl::fromLocalFile(file), session);
        const qint64 before = open.documentCount();
        ASSERT_TRUE(runImport(*op)) << what;
        // qpdf and poppler rebuild the table from the objects themselves.
        EXPECT_EQ(session->errorMessages(), QStringList()) << what;
        // Repaired: the document holds the receipt's page and text, never an empty PDF.
        ASSERT_EQ(open.documentCount(), before + 1) << what;
        DocumentSchema* doc = documentsOf(open).last();
        EXPECT_TRUE(doc->content().contains(QStringLiteral("4711"))) << what << ": " << doc->content().toStdString();
        const std::optional<QString> pdfFile = open.library.assetStore().fileUrlForAssetUrl(doc->asset());
        ASSERT_TRUE(pdfFile) << what;
        // The stored file is opened again, since a file with a valid header could still be empty
        // or lack its page.
        const std::unique_ptr<SmartPDFDocument> stored = SmartPDFDocument::fromData(readFileText(*pdfFile));
        ASSERT_TRUE(stored) << what;
        EXPECT_EQ(stored->pageCount(), 1) << what;
    }
}

TEST(ImportItem, AnImportIntoAnExistingDocumentReplacesOnlyItsPdf)
{
    OpenLibrary open;
    QTemporaryDir dir;
    PageServer server;
    // The additional row makes this PDF differ from the one already stored, and so does the row of
    // the second file below.
    server.serve(QStringLiteral("/new.pdf"), "application/pdf", receiptPdf(kReceiptRows + QStringList { "new" }));
    const QString first = dir.filePath(QStringLiteral("first.pdf"));
    writeFileText(first, receiptPdf(kReceiptRows));
    auto seed = importOf(open, QUrl::fromLocalFile(first));
    ASSERT_TRUE(runImport(*seed));
    ASSERT_EQ(open.documentCount(), 1);
    DocumentSchema* doc = documentsOf(open).first();
    // Values that no import would produce, so that any overwriting shows up. They are saved before
    // the operations run.
    doc->setTitle(QStringLiteral("Kept title"));
    doc->setNotes(QStringLiteral("Kept notes"));
    doc->setContent(QStringLiteral("Kept content"));
    doc->setUrlString(QString()); // a remote import saves its address here on the way
    ASSERT_TRUE(qvSaveAndHandleError(open.library.moc()));
    // The operations are pointed at the document by its id. The present asset is noted as well, to
    // tell later whether the PDF was replaced.
    const ObjectId id = doc->objectId();
    const QString firstAsset = doc->asset();

    const QString emptyMail = dir.filePath(QStringLiteral("empty.eml"));
    // The mail has headers but neither a body nor an attachment, so there is nothing to make a PDF
    // from and the import fails.
    writeFileText(emptyMail, "From: a@example.org\r\nSubject: Nothing inside\r\nMIME-Version: 1.0\r\n\r\n");
    const QString second = dir.filePath(QStringLiteral("second.pdf"));
    writeFileText(second, receiptPdf(kReceiptRows + QStringList { QStringLiteral("second") }));
    struct Case {
        const char* what;
        QUrl url;
        bool cancelMidway;
        bool replaced;
    };
    // The two cases that must change nothing come first, while the document still has its first
    // asset. The one that replaces the PDF comes last.
    const QList<Case> cases {
        { "a failed import", QUrl::fromLocalFile(emptyMail), false, false },
        { "a cancelled import", server.url(QStringLiteral("/new.pdf")), true, false },
        { "an import", QUrl::fromLocalFile(second), false, true },
    };
    for (const Case& c : cases) {
        auto session = std::make_shared<ZRImportSession>();
        auto op = importOf(open, c.url, session);
        // With a target set, the import fills this document and adds none. A failure or a cancel
        // must then leave the document in place and not remove it, as happens with a new one.
        op->objectID = id;
        // Set again in each round, because the handler refers to the operation of this round,
        // which is gone when the round ends.
        server.onRequest = [&] {
            if (c.cancelMidway)
                op->cancel();
        };
        ASSERT_TRUE(runImport(*op)) << c.what;
        EXPECT_EQ(open.documentCount(), 1) << c.what;
        EXPECT_EQ(session->importCount(), c.replaced ? 1 : 0) << c.what;
        EXPECT_EQ(doc->title(), QStringLiteral("Kept title")) << c.what;
        EXPECT_EQ(doc->notes(), QStringLiteral("Kept notes")) << c.what;
        EXPECT_EQ(doc->content(), QStringLiteral("Kept content")) << c.what;
        // The busy mark has to be cleared in each of the outcomes; otherwise a failed or cancelled
        // import would leave the document locked in that state.
        EXPECT_FALSE(doc->busy()) << c.what;
        if (c.replaced) {
            EXPECT_NE(doc->asset(), firstAsset) << c.what;
            EXPECT_EQ(doc->urlString(), QUrl::fromLocalFile(second).toString()) << c.what;
        } else {
            EXPECT_EQ(doc->asset(), firstAsset) << c.what;
            EXPECT_TRUE(doc->urlString().isEmpty()) << c.what;
        }
    }
}

TEST(ImportItem, ABatchThatDeletesAfterImportTrashesOnlyStoredSources)
{
    OpenLibrary open;
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.xml"));
    writeFileText(broken, "<?xml version=\"1.0\"?><note>no invoice</note>");
    const QString receipt = dir.filePath(QStringLiteral("receipt.pdf"));
    writeFileText(receipt, receiptPdf(kReceiptRows));
    auto session = std::make_shared<ZRImportSession>();
    session->deleteAfterImport = true;
    // The order matters for the last check: the failed file is handled first, so by the time the
    // receipt has disappeared, a move of the failed one would have happened too.
    for (const QString& path : { broken, receipt }) {
        auto op = importOf(open, QUrl::fromLocalFile(path), session);
        ASSERT_TRUE(runImport(*op));
    }
    ASSERT_EQ(open.documentCount(), 1);
    // The source may leave its folder only after the import has returned, so the test waits for it
    // instead of looking once.
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(receipt); }));
    // A move of the failed one would have been due first.
    EXPECT_TRUE(QFileInfo::exists(broken));
}
