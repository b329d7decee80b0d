/*
 * Checks ZRImportOperation against real temporary files and an OpenLibrary: file types, extended
 * attributes, asset storage and duplicate detection. A full import runs in a fixed order:
 * isDuplicate reserves the content's key, the document is made in the operation's private context,
 * setAssetsAndWait stores the bytes, qvSaveToParent hands the document to the library, and
 * commitDuplicateReservation ties the key to it. Operations meet in the library's duplicates
 * cache, while a shared ZRImportSession carries the mode, source and date of the batch.
 * setAssetsAndWait needs a worker thread, which is why those calls go through runOnThreads.
 */
#include "import/import_operation.h"

#include "foundation/notification_center.h"
#include "import_fixture.h"
#include "library/asset_url.h"
#include "zimkit/file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray kPdf("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
const QByteArray kJpeg("\xFF\xD8\xFF\xE0 not really a picture", 28);

} // namespace

TEST(ImportOperation, TypesOfRealFilesConformThroughTheTable)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList types;
        bool conforms;
    };
    const QStringList supported { QStringLiteral("com.adobe.pdf"), QStringLiteral("public.image"),
        QStringLiteral("public.html"), QStringLiteral("public.xml"), QStringLiteral("com.apple.mail.email"),
        QStringLiteral("com.apple.mail.emlx") };
    // One matching entry is enough: scan.jpg passes for com.adobe.pdf plus public.data because a
    // picture also conforms to the broader type. An empty list accepts nothing, so invoice.pdf
    // fails there although its type is known.
    const QList<Case> cases {
        { "scan.jpg", kJpeg, { QStringLiteral("public.image") }, true },
        { "scan.jpg", kJpeg, { QStringLiteral("com.adobe.pdf"), QStringLiteral("public.data") }, true },
        { "invoice.pdf", kPdf, { QStringLiteral("public.image") }, false },
        { "invoice.pdf", kPdf, {}, false },
        { "no-extension", kPdf, supported, true }, // typed by its content
        { "e-invoice.xml", "<?xml version=\"1.0\"?><Invoice/>", supported, true },
        { "mail.eml", "Subject: hi\r\n\r\nbody", supported, true },
        { "notes.txt", "plain words", supported, false },
        { "mystery.bin", QByteArray(64, '\x01'), supported, false },
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFileText(path, c.bytes);
        ZRImportOperation op;
        // The operation judges the type it was given in uti, while zrIsFile below works from the
        // path. Both must agree in each case, or a file could be accepted by one and refused by
        // the other.
        op.uti = zrFileUTI(path);
        EXPECT_EQ(op.conformsToUTITypes(c.types), c.conforms) << c.name << " typed " << op.uti->toStdString();
        EXPECT_EQ(zrIsFile(path, c.types), c.conforms) << c.name;
    }
    // With no uti set, even the very general public.item does not match.
    ZRImportOperation none;
    EXPECT_FALSE(none.conformsToUTITypes({ QStringLiteral("public.item") }));
}

TEST(ImportOperation, TagsAndCommentsAreTheFilesExtendedAttributes)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("inbox"));
    const QString file = QDir(folder).filePath(QStringLiteral("a.pdf"));
    // Nothing else in the test creates the inbox folder, so writing the file has to create it
    // before attributes can be set on it.
    writeFileText(file, kPdf);
    const QString bare = QDir(folder).filePath(QStringLiteral("b.pdf"));
    writeFileText(bare, kPdf);
    // The first tag writes double as a probe for attribute support, and a refusal skips the test.
    // The comment writes after it are asserted, because by then the file system has shown that it
    // keeps such attributes.
    if (!setAttribute(file, "user.xdg.tags", "Tax, Paid") || !setAttribute(folder, "user.xdg.tags", "Inbox"))
        GTEST_SKIP() << "the temporary file system keeps no user attributes";
    ASSERT_TRUE(setAttribute(file, "user.xdg.comment", QStringLiteral("Für Steuer").toUtf8()));
    ASSERT_TRUE(setAttribute(folder, "user.xdg.comment", "from the scanner"));

    // The attribute is one text split at the comma, with the blank trimmed and the order kept:
    // "Tax, Paid" gives Tax, then Paid.
    EXPECT_EQ(zrFileTagNames(file), (QStringList { QStringLiteral("Tax"), QStringLiteral("Paid") }));
    EXPECT_EQ(zrFileTagNames(folder), QStringList { QStringLiteral("Inbox") });
    EXPECT_TRUE(zrFileTagNames(bare).isEmpty());
    EXPECT_EQ(zrFileComment(bare), std::nullopt);

    ZRImportOperation op;
    op.url = QUrl::fromLocalFile(file);
    EXPECT_EQ(op.finderCommentFor(QUrl::fromLocalFile(bare)), QStringLiteral("Für Steuer")) << "its own comment";
    // b.pdf has no comment of its own, so the lookup falls back to that of the inbox folder around
    // it.
    op.url = QUrl::fromLocalFile(bare);
    EXPECT_EQ(op.finderCommentFor(QUrl::fromLocalFile(bare)), QStringLiteral("from the scanner")) << "the folder's";
    // The fallback depends on the argument: url still names b.pdf inside a commented folder, yet
    // without an argument there is no result.
    EXPECT_EQ(op.finderCommentFor(std::nullopt), std::nullopt);
    op.url = QUrl(QStringLiteral("https://example.org/a.pdf"));
    EXPECT_EQ(op.finderCommentFor(std::nullopt), std::nullopt);
}

TEST(ImportOperation, AssetsAreStoredAndAwaitedOffTheMainThread)
{
    OpenLibrary open;
    struct Case {
        const char* what;
        QByteArray data;
        std::optional<QString> originalUTI;
        QByteArray originalData;
        bool pdfStored;
        bool originalStored;
    };
    // The original is stored only beside a PDF, when it differs from that PDF and its type has a
    // MIME type. In the last row public.jpeg would qualify, but the missing data stops both
    // assets.
    const QList<Case> cases {
        { "a PDF imported unchanged is stored once", kPdf, QStringLiteral("com.adobe.pdf"), kPdf, true, false },
        { "a picture is kept as the original", kPdf, QStringLiteral("public.jpeg"), kJpeg, true, true },
        { "a type without a MIME type is not", kPdf, QStringLiteral("public.image"), kJpeg, true, false },
        { "no data stores nothing", QByteArray(), QStringLiteral("public.jpeg"), kJpeg, false, false },
    };
    for (const Case& c : cases) {
        auto op = open.operation();
        op->doc = qvMakeDocumentSchemaWithMOC(op->privateMOC.get());
        if (!c.data.isNull())
            op->data = c.data;
        op->originalUTI = c.originalUTI;
        op->originalData = c.originalData;
        // This path need not exist, since the bytes come from originalData. Its last part becomes
        // the asset's name, so even the stored PDF is expected to be called scan.jpg.
        op->assetOriginal = QStringLiteral("/somewhere/scan.jpg");
        // Success is an empty optional, so the variable starts with a text; otherwise a call that
        // never ran would look like a success.
        std::optional<QString> error = QStringLiteral("not run");
        ASSERT_TRUE(runOnThreads(1, [&](int) { error = op->setAssetsAndWait(); }));
        EXPECT_EQ(error, std::nullopt) << c.what;
        EXPECT_EQ(!op->doc->asset().isEmpty(), c.pdfStored) << c.what;
        EXPECT_EQ(!op->doc->assetOriginal().isEmpty(), c.originalStored) << c.what;
        if (c.pdfStored) {
            const std::optional<AssetInfo> info = assetInfoFromAssetUrl(op->doc->asset());
            ASSERT_TRUE(info) << c.what;
            EXPECT_EQ(info->name, QStringLiteral("scan.jpg"));
            EXPECT_EQ(info->type, QStringLiteral("application/pdf"));
            // Reading the file back through the asset store shows that the URL leads to the very
            // bytes that were imported, not just to a well-formed name and type.
            EXPECT_EQ(readFileText(*open.library.assetStore().fileUrlForAssetUrl(op->doc->asset())), c.data);
        }
        if (c.originalStored) {
            EXPECT_EQ(assetInfoFromAssetUrl(op->doc->assetOriginal())->type, QStringLiteral("image/jpeg"));
        }
    }

    // On the main thread the wait could never end: it fails at once and stores nothing.
    auto op = open.operation();
    op->doc = qvMakeDocumentSchemaWithMOC(op->privateMOC.get());
    op->data = kPdf;
    EXPECT_NE(op->setAssetsAndWait(), std::nullopt);
    EXPECT_TRUE(op->doc->asset().isEmpty());
}

TEST(ImportOperation, EightThreadsImportingTheSameBytesMakeOneDocument)
{
    OpenLibrary open;
    auto session = std::make_shared<ZRImportSession>();
    std::vector<std::unique_ptr<ZRImportOperation>> operations;
    // The operations are created before the threads start, so each thread only picks its own
    // element and the vector never grows while it is shared.
    for (int i = 0; i < 8; ++i)
        operations.push_back(open.operation(session));
    std::atomic_int duplicates { 0 };
    ASSERT_TRUE(runOnThreads(8, [&](int i) {
        ZRImportOperation& op = *operations[i];
        op.originalData = kPdf;
        op.originalUTI = QStringLiteral("com.adobe.pdf");
        // Asking also claims the key: the first thread gets false and holds the reservation, and
        // the other seven get true even though no document exists yet. Check and claim must be one
        // step, or two threads could both go on to import.
        if (op.isDuplicate()) {
            ++duplicates;
            return;
        }
        op.doc = qvMakeDocumentSchemaWithMOC(op.privateMOC.get());
        op.data = kPdf;
        // A returned value is an error. Leaving here skips the save and the commit, so the counts
        // below would expose it.
        if (op.setAssetsAndWait())
            return;
        // The save comes before the commit so that the key is tied to a document the library
        // already holds.
        op.privateMOC->qvSaveToParent();
        op.commitDuplicateReservation();
    }));
    EXPECT_EQ(duplicates.load(), 7);
    EXPECT_EQ(open.documentCount(), 1);
    // The key must lead to the one stored document, not merely be marked as taken.
    EXPECT_EQ(open.library.duplicatesCache().objectIdForKey(DuplicateCache::contentKeyOfData(kPdf)),
        qvFetch(open.library.moc(), DocumentSchema::schemaEntityName())->value(0)->objectId());
}

TEST(ImportOperation, AFailedImportLeavesItsContentImportable)
{
    OpenLibrary open;
    {
        // The first operation has to stay alive while the second one asks, because its end would
        // give up the reservation under test.
        auto failed = open.operation();
        failed->originalData = kPdf;
        EXPECT_FALSE(failed->isDuplicate());
        auto meanwhile = open.operation();
        meanwhile->originalData = kPdf;
        EXPECT_TRUE(meanwhile->isDuplicate()) << "reserved while the first one runs";
        failed->releaseDuplicateReservation();
    }
    auto again = open.operation();
    again->originalData = kPdf;
    EXPECT_FALSE(again->isDuplicate());
    again.reset(); // an operation that ends without committing lets go of its reservation too
    auto third = open.operation();
    third->originalData = kPdf;
    EXPECT_FALSE(third->isDuplicate());

    ZRImportOperation nothing;
    nothing.library = &open.library;
    EXPECT_FALSE(nothing.isDuplicate()) << "neither a source file nor bytes";
}

TEST(ImportOperation, ADuplicateOfAManualBatchBringsTheEarlierDocumentBack)
{
    OpenLibrary open;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("invoice.pdf"));
    writeFileText(file, kPdf);
    auto* earlier = qvMakeDocumentSchemaWithMOC(open.library.moc());
    ASSERT_TRUE(qvSaveAndHandleError(open.library.moc()));
    const ObjectId earlierId = open.library.moc()->store()->resolve(earlier->objectId());
    // Seeds the cache directly, as if the document had been imported from these bytes. The
    // operations below supply only a file path, so they must arrive at the same key from the
    // file's content.
    open.library.duplicatesCache().commitReservation(DuplicateCache::contentKeyOfData(kPdf), earlierId);
    int viewUpdates = 0;
    QVObserverToken token = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_shouldUpdateView(), [&](const QVNotification&) { ++viewUpdates; });

    struct Case {
        const char* what;
        bool watchedFolder;
        bool manual;
        bool archivedAfter;
        qint64 statusAfter;
    };
    // Each row is reported as a duplicate; they differ in what happens to the earlier document.
    // The manual flag decides only about unarchiving, while status, group date and view update
    // follow for both batches without a source.
    const QList<Case> cases {
        { "a watched folder changes nothing", true, false, true, 0 },
        { "a batch that is not manual leaves it archived", false, false, true, 333 },
        { "a manual batch unarchives it", false, true, false, 333 },
    };
    for (const Case& c : cases) {
        // The rows share one document, so its state is put back and saved each time; otherwise the
        // unarchiving of one row would leak into the next.
        earlier->setArchived(true);
        earlier->setStatusCode(0);
        earlier->setImportGroupDate(QDateTime());
        ASSERT_TRUE(qvSaveAndHandleError(open.library.moc()));
        auto session = std::make_shared<ZRImportSession>();
        session->isManualMode = c.manual;
        if (c.watchedFolder)
            session->sourceID = earlierId; // any source record's id
        auto op = open.operation(session);
        op->assetOriginal = file;
        // Cleared directly before the call, so that notifications from the preparation are not
        // counted.
        viewUpdates = 0;
        EXPECT_TRUE(op->isDuplicate()) << c.what;
        // Gives events queued for this thread a chance to run before the document and the counter
        // are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(earlier->archived(), c.archivedAfter) << c.what;
        EXPECT_EQ(earlier->statusCode(), c.statusAfter) << c.what;
        // The earlier document joins the new batch by taking the session's date; for a watched
        // folder it keeps the invalid date set above.
        EXPECT_EQ(earlier->importGroupDate(), c.watchedFolder ? QDateTime() : session->date()) << c.what;
        EXPECT_EQ(viewUpdates, c.watchedFolder ? 0 : 1) << c.what;
    }
    EXPECT_EQ(open.documentCount(), 1);
}
