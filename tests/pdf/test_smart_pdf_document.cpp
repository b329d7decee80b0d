/*
 * Exercises a document class built on qpdf: opening from a file or bytes, reading and writing the
 * attributes in the /Info dictionary, and inserting and removing pages. Many checks write the
 * document out with dataRepresentation() and open the result again, which shows that a change
 * reached the PDF and not just the objects in memory. Pages are owned by their document and handed
 * out as plain pointers, so a page must not be used after its document is gone.
 */
#include "pdf/smart_pdf_document.h"

#include "page_pdf_builder.h"
#include "pdf/smart_pdf_page.h"

#include <qpdf/QPDF.hh>

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray threePages() { return buildTestPdf({ TestPage {}, TestPage {}, TestPage {} }); }

// The handle refers to the document's own object, so a key replaced through it changes the
// document.
QPDFObjectHandle infoOf(const SmartPDFDocument& document) { return document.qpdf().getTrailer().getKey("/Info"); }

} // namespace

TEST(SmartPDFDocument, ReadsEveryPageOfAFileAsAPageOfItsOwnClass)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("three.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(threePages());
    // Closing flushes the buffered bytes; before that, fromFile() could find a short or empty
    // file.
    file.close();

    const std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromFile(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 3);
    const QList<SmartPDFPage*> pages = document->smartPages();
    ASSERT_EQ(pages.size(), 3);
    for (qint64 i = 0; i < 3; ++i) {
        // Both ways of asking give the same page object, so fields set through one are seen
        // through the other.
        EXPECT_EQ(document->smartPage(i), pages[i]);
        EXPECT_EQ(pages[i]->index(), i);
        EXPECT_FALSE(pages[i]->id());
        EXPECT_FALSE(pages[i]->debug());
        EXPECT_EQ(pages[i]->textRotation(), 0);
        EXPECT_FALSE(pages[i]->foundPage());
    }
    // An index equal to the page count is already out of range; both ends give null instead of
    // failing.
    EXPECT_EQ(document->smartPage(3), nullptr);
    EXPECT_EQ(document->smartPage(-1), nullptr);
}

TEST(SmartPDFDocument, BytesOrFilesThatAreNoPDFGiveNoDocument)
{
    EXPECT_FALSE(SmartPDFDocument::fromData("not a PDF at all"));
    EXPECT_FALSE(SmartPDFDocument::fromData(QByteArray()));
    EXPECT_FALSE(SmartPDFDocument::fromFile(QStringLiteral("/nonexistent/file.pdf")));
    SmartPDFDocument empty;
    EXPECT_EQ(empty.pageCount(), 0);
    EXPECT_TRUE(empty.smartPages().isEmpty());
    EXPECT_TRUE(empty.userInfo().isEmpty());
}

TEST(SmartPDFDocument, AttributesReadAsTextAndWriteWithoutTouchingTheOthers)
{
    const std::unique_ptr<SmartPDFDocument> untitled = SmartPDFDocument::fromData(threePages());
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->title(), QString());
    EXPECT_EQ(untitled->author(), QString());

    // A document without attributes gets exactly the one written.
    untitled->setProducer(QString());
    // Writing an empty value still creates the dictionary and the key. It is not treated as
    // removing the attribute.
    ASSERT_TRUE(infoOf(*untitled).isDictionary());
    EXPECT_EQ(infoOf(*untitled).getKeys(), std::set<std::string> { "/Producer" });
    EXPECT_EQ(untitled->producer(), QString());

    const std::unique_ptr<SmartPDFDocument> titled
        = SmartPDFDocument::fromData(buildTestPdf({ TestPage {} }, QStringLiteral("Rechnung Größe")));
    ASSERT_TRUE(titled);
    EXPECT_EQ(titled->title(), QStringLiteral("Rechnung Größe"));
    titled->setAuthor(QStringLiteral("Ана"));
    titled->setProducer(QStringLiteral("P"));
    titled->setCreator(QStringLiteral("C"));
    // The three setters above must leave the title alone, and the non-Latin author must come back
    // unchanged.
    EXPECT_EQ(titled->title(), QStringLiteral("Rechnung Größe"));
    EXPECT_EQ(titled->author(), QStringLiteral("Ана"));
    EXPECT_EQ(titled->producer(), QStringLiteral("P"));
    EXPECT_EQ(titled->creator(), QStringLiteral("C"));

    // A value that is not text reads as empty; the written bytes keep the attributes.
    infoOf(*titled).replaceKey("/Author", QPDFObjectHandle::newInteger(7));
    EXPECT_EQ(titled->author(), QString());
    const std::unique_ptr<SmartPDFDocument> reread = SmartPDFDocument::fromData(titled->dataRepresentation());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->title(), QStringLiteral("Rechnung Größe"));
    EXPECT_EQ(reread->creator(), QStringLiteral("C"));
}

TEST(SmartPDFDocument, UserInfoKeepsWhatCallersLeave)
{
    SmartPDFDocument document;
    // The insert works on the document's own store; on a temporary copy it would be lost before
    // the next line.
    document.userInfo().insert(QStringLiteral("sidecar"), true);
    EXPECT_TRUE(document.userInfo().contains(QStringLiteral("sidecar")));
    document.userInfo().remove(QStringLiteral("sidecar"));
    EXPECT_TRUE(document.userInfo().isEmpty());
}

TEST(SmartPDFDocument, InsertsPagesOfOtherDocumentsWithTheirFieldsAndRemovesPages)
{
    std::unique_ptr<SmartPDFDocument> target = SmartPDFDocument::fromData(threePages());
    ASSERT_TRUE(target);
    {
        // The inner scope destroys the source, and the page pointer with it, before the target is
        // used again.
        std::unique_ptr<SmartPDFDocument> source
            = SmartPDFDocument::fromData(buildTestPdf({ testPage(QRectF(0, 0, 200, 100)) }));
        ASSERT_TRUE(source);
        SmartPDFPage* page = source->smartPage(0);
        page->setTextRotation(90);
        page->setId(QStringLiteral("p"));
        SmartPDFPage* inserted = target->insertPage(*page, 1);
        ASSERT_TRUE(inserted);
        EXPECT_EQ(inserted->textRotation(), 90);
        // An inserted page keeps its id, whereas clone() drops it.
        EXPECT_EQ(inserted->id(), QStringLiteral("p"));
        // Position 9 lies beyond the end of a document that now has 4 pages, so nothing is
        // inserted and the count checked below stays at 4.
        EXPECT_EQ(target->insertPage(*page, 9), nullptr);
    }
    // The source is gone; the copied page still writes.
    EXPECT_EQ(target->pageCount(), 4);
    EXPECT_EQ(target->smartPage(1)->mediaBox(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(target->smartPage(1)->index(), 1);
    // A position equal to the page count appends, and the page may come from the target itself.
    // That makes 5 pages; removing the first leaves 4, with the 200 × 100 page in front and the
    // appended 612 × 792 copy last.
    ASSERT_TRUE(target->insertPage(*target->smartPage(0), 4));
    EXPECT_TRUE(target->removePage(0));
    // After the removal the valid indexes are 0 to 3, so 4 is refused.
    EXPECT_FALSE(target->removePage(4));
    const std::unique_ptr<SmartPDFDocument> reread = SmartPDFDocument::fromData(target->dataRepresentation());
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->pageCount(), 4);
    EXPECT_EQ(reread->smartPage(0)->mediaBox(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(reread->smartPage(3)->mediaBox(), QRectF(0, 0, 612, 792));
}

TEST(SmartPDFDocument, KeepsItsOwnCopyOfTheBytesItWasReadFrom)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes = buildTestPdf({ testPage(QRectF(0, 0, 200, 100), 0, image, "Summe") });
    const std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(bytes);
    ASSERT_TRUE(document);
    // qpdf reads objects when they are first used: overwriting the caller's bytes must not reach them.
    bytes.fill('x');
    // Writing makes qpdf fetch the objects not used so far, the image stream among them, so lost
    // source bytes would show here.
    const std::unique_ptr<SmartPDFDocument> reread = SmartPDFDocument::fromData(document->dataRepresentation());
    ASSERT_TRUE(reread);
    ASSERT_EQ(reread->pageCount(), 1);
    EXPECT_EQ(reread->smartPage(0)->extractEmbeddedImages().size(), 1);
}
