/*
 * Exercises the PDF document manager from loading to writing, with small generated PDFs as input.
 * Results are checked in two ways: through the manager's own page models and counts, and by
 * writing the document and reading the bytes back with poppler or qpdf. Notices are counted by
 * observers bound to one manager's id, so a counter sees only what happens after it is created,
 * and its place in a test matters. The last two tests use extra threads and rely on the test's own
 * thread being the GUI thread, whose events they process themselves.
 */
#include "pdf/document_manager.h"

#include "../log_capture.h"
#include "manager_fixture.h"
#include "pdf/image_encoders.h"
#include "store/undo_manager.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

// Counts the manager's callbacks. Plain integers are enough because the test that uses it makes
// its calls from a single thread.
class Delegate : public SmartPDFDocumentManagerDelegate {
public:
    void pdfDocumentDidChange() override { ++changes; }
    void pdfDocumentDidBuild(SmartPDFPage&) override { ++builds; }
    int changes = 0;
    int builds = 0;
};

// Reads one entry of the document information dictionary with qpdf, independently of the manager.
// The key includes its slash, as in "/Producer", and the bytes have to be a PDF that qpdf can
// open.
QString infoText(const QByteArray& pdf, const char* key)
{
    QPDF qpdf;
    qpdf.processMemoryFile("written", pdf.constData(), size_t(pdf.size()));
    return QString::fromStdString(qpdf.getTrailer().getKey("/Info").getKey(key).getUTF8Value());
}

/// A page of noise: its own PDF bytes are far larger than a coarse render of it.
QByteArray noisePdf()
{
    // The fixed seed gives the same picture in each run. Random samples hardly compress, which
    // keeps the page large.
    QImage noise(600, 800, QImage::Format_RGB888);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
        uchar* line = noise.scanLine(y);
        for (int x = 0; x < noise.width() * 3; ++x)
            line[x] = uchar(random());
    }
    return buildTestPdf({ testPage(QRectF(0, 0, 612, 792), 0, noise, "Noise") });
}

// The two modes push the size comparison in opposite directions: coarse makes the render of the
// noise page the smaller one, fine makes the render of a text page the larger one.
const SmartPDFSqueezeMode coarse(10, 30, SmartPDFSqueezeColors::colors, SmartPDFSqueezeMethod::best,
    QStringLiteral("coarse"), QStringLiteral("Coarse"));
const SmartPDFSqueezeMode fine(300, 100, SmartPDFSqueezeColors::colors, SmartPDFSqueezeMethod::best,
    QStringLiteral("fine"), QStringLiteral("Fine"));

} // namespace

// The constructor has no return value to report a failed load, so the empty page list and the
// logged warning are what can be checked.
TEST(SmartPDFDocumentManager, AMissingFileLeavesTheManagerEmpty)
{
    LogCapture capture;
    SmartPDFDocumentManager manager(QStringLiteral("/nonexistent/folder/missing.pdf"));
    EXPECT_EQ(manager.pageCount(), 0);
    EXPECT_TRUE(manager.pagesMeta().isEmpty());
    // Counted before the calls below, so that their failures cannot add to the number.
    EXPECT_EQ(capture.count(QStringLiteral("Error loading document from "), ZimLogLevelWarning), 1);
    EXPECT_FALSE(manager.loadFile(QStringLiteral("/nonexistent/folder/missing.pdf")));
    EXPECT_FALSE(manager.load(QByteArray("no PDF at all")));
    EXPECT_EQ(manager.pageCount(), 0);
}

// Loading counts as a new byte size but not as an edit: one bytes notice, no content notice, and
// the size is not marked as out of date.
TEST(SmartPDFDocumentManager, LoadingBytesSetsBothCountsModelsAndOneBytesNotice)
{
    const QByteArray pdf = labelledPdf({ QStringLiteral("One"), QStringLiteral("Two") }, { 0, 90 });
    SmartPDFDocumentManager manager;
    // Needs the manager's id to filter by, and has to exist before the load whose notice it
    // counts.
    NoticeCounter notices(manager);
    ASSERT_TRUE(manager.load(pdf));
    EXPECT_EQ(manager.originalBytes(), pdf.size());
    EXPECT_EQ(manager.documentBytes(), pdf.size());
    EXPECT_FALSE(manager.needsUpdateDocumentBytes());
    const QList<SmartPDFPageMeta> models = manager.pagesMeta();
    ASSERT_EQ(models.size(), 2);
    for (const SmartPDFPageMeta& meta : models) {
        EXPECT_FALSE(meta.fresh);
        EXPECT_TRUE(meta.originalPage);
        EXPECT_TRUE(meta.originalPageHasText);
    }
    EXPECT_EQ(models[1].originalPageRotation, 90);
    EXPECT_EQ(notices.bytes, 1);
    EXPECT_EQ(notices.content, 0);
    EXPECT_FALSE(notices.offMain);
    EXPECT_EQ(manager.pdfDoc()->producer(), manager.pdfProducer());
}

// A second load replaces the models rather than appending to them: two pages followed by one leave
// one, not three.
TEST(SmartPDFDocumentManager, ASecondLoadTakesOnlyTheNewDocumentsModels)
{
    SmartPDFDocumentManager manager;
    ASSERT_TRUE(manager.load(labelledPdf({ QStringLiteral("One"), QStringLiteral("Two") })));
    ASSERT_TRUE(manager.load(labelledPdf({ QStringLiteral("Three") })));
    EXPECT_EQ(manager.pageCount(), 1);
    ASSERT_EQ(manager.pagesMeta().size(), 1);
    EXPECT_EQ(smartPageString(*manager.meta(0)->originalPage).trimmed(), QStringLiteral("Three"));
}

// Whether a page has text decides later how it is built, so text of white space alone must not
// count. The rotated cases make sure that a turned page's text is still found.
TEST(SmartPDFDocumentManager, PagesOfBlanksAndLineBreaksHaveNoText)
{
    // The doubled backslashes reach the PDF as escapes, which its reader turns into a line feed, a
    // carriage return and a tab. The empty text writes no text operator at all.
    const struct {
        QByteArray text;
        int rotation;
        bool hasText;
    } cases[] = {
        { "   ", 0, false },
        { "\\n \\r \\t", 0, false },
        { "", 0, false },
        { " x ", 0, true },
        { "x", 90, true },
        { "x", 180, true },
        { "x", 270, true },
    };
    for (const auto& c : cases) {
        SmartPDFDocumentManager manager;
        ASSERT_TRUE(manager.load(buildTestPdf({ testPage(QRectF(0, 0, 612, 792), c.rotation, {}, c.text) })));
        EXPECT_EQ(manager.meta(0)->originalPageHasText, c.hasText) << c.text.constData() << " " << c.rotation;
    }
}

// The number and its out-of-date mark are separate. A change sets the mark, and setting 500 again
// clears it without a notice, because the number itself stayed the same.
TEST(SmartPDFDocumentManager, AnUnchangedByteCountIsAnnouncedOnce)
{
    SmartPDFDocumentManager manager;
    NoticeCounter notices(manager);
    manager.setDocumentBytes(500);
    manager.setDocumentBytes(500);
    EXPECT_EQ(notices.bytes, 1);
    manager.didChangeDocument();
    EXPECT_TRUE(manager.needsUpdateDocumentBytes());
    EXPECT_EQ(notices.content, 1);
    manager.setDocumentBytes(500);
    EXPECT_FALSE(manager.needsUpdateDocumentBytes());
    EXPECT_EQ(notices.bytes, 1);
}

// Measuring means writing the document, so it has to be skipped while the known count still holds.
TEST(SmartPDFDocumentManager, MeasuringTheBytesWritesOnlyAfterAChange)
{
    SmartPDFDocumentManager manager;
    ASSERT_TRUE(manager.load(labelledPdf({ QStringLiteral("A"), QStringLiteral("B") })));
    // Created after the load, so the load's own bytes notice is not in the count.
    NoticeCounter notices(manager);
    manager.updateDocumentBytesIfNeeded();
    EXPECT_EQ(notices.bytes, 0);
    // Marks the count as out of date; the next call then measures the one remaining page and
    // announces the new size.
    manager.removePage(0);
    manager.updateDocumentBytesIfNeeded();
    EXPECT_EQ(notices.bytes, 1);
    EXPECT_EQ(manager.documentBytes(), manager.documentData(false).size());
    EXPECT_FALSE(manager.needsUpdateDocumentBytes());
}

// The producer string is written as both producer and creator. For archival output the manager
// returns empty bytes and a reason instead of a file that breaks the standard, which requires
// fonts to be embedded.
TEST(SmartPDFDocumentManager, WritingSetsProducerAndCreatorAndRefusesAnArchivalFileWithoutItsFonts)
{
    SmartPDFDocumentManager manager;
    ASSERT_TRUE(manager.load(labelledPdf({ QStringLiteral("A") })));
    EXPECT_TRUE(manager.pdfProducer().startsWith(QStringLiteral("Quorvel/")));
    EXPECT_TRUE(manager.pdfProducer().endsWith(QStringLiteral(" (OCR)")));
    manager.setPdfProducer(QStringLiteral("Test producer"));
    const QByteArray pdf = manager.documentData(false);
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(infoText(pdf, "/Producer"), QStringLiteral("Test producer"));
    EXPECT_EQ(infoText(pdf, "/Creator"), QStringLiteral("Test producer"));

    // Its label is drawn in a font the file does not carry: no PDF/A, and nothing passes for one.
    LogCapture capture;
    // The message has to name the font, so that a user can tell what stands in the way.
    QString error;
    EXPECT_TRUE(manager.documentData(true, &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("Helvetica"))) << error.toStdString();
    // Compares the whole list: exactly one message, and that one a warning.
    EXPECT_EQ(capture.levels(), QList<int> { ZimLogLevelWarning });

    // A page of an image is archival.
    SmartPDFDocumentManager image;
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    image.insertPage(picture, -1, SmartPDFPageMeta());
    image.setPdfProducer(QStringLiteral("Test producer"));
    const QByteArray archival = image.documentData(true, &error);
    ASSERT_FALSE(archival.isEmpty()) << error.toStdString();
    EXPECT_EQ(infoText(archival, "/Producer"), QStringLiteral("Test producer"));
    EXPECT_EQ(infoText(archival, "/Creator"), QStringLiteral("Test producer"));
    // The XMP metadata can be searched for in the raw bytes only because it is stored
    // uncompressed. It has to agree with the information dictionary read above.
    EXPECT_TRUE(archival.contains("<pdfaid:part>2</pdfaid:part>"));
    EXPECT_TRUE(archival.contains("<xmp:CreatorTool>Test producer</xmp:CreatorTool>"));
}

// Indexes past either end and unknown ids give an empty answer, so callers can look up first and
// test the result.
TEST(SmartPDFDocumentManager, LookupsAnswerNothingOutsideThePages)
{
    SmartPDFDocumentManager manager;
    ASSERT_TRUE(manager.load(labelledPdf({ QStringLiteral("One"), QStringLiteral("Two") })));
    EXPECT_FALSE(manager.meta(2));
    EXPECT_FALSE(manager.meta(-1));
    EXPECT_FALSE(manager.page(2));
    EXPECT_EQ(manager.indexOfMeta(QStringLiteral("no such id")), SmartPDFDocumentManager::notFound);
    EXPECT_FALSE(manager.meta(QStringLiteral("no such id")));
    const QString second = manager.meta(1)->id;
    EXPECT_EQ(manager.indexOfMeta(second), 1);
    EXPECT_EQ(manager.meta(second)->id, second);

    const QVariantMap info = manager.debugInfo();
    EXPECT_EQ(info.value(QStringLiteral("count")).toLongLong(), 2);
    const QVariantList pages = info.value(QStringLiteral("pages")).toList();
    ASSERT_EQ(pages.size(), 2);
    const QVariantMap first = pages[0].toMap();
    EXPECT_EQ(first.value(QStringLiteral("meta")).toMap().value(QStringLiteral("id")), manager.meta(0)->id);
    // Three for the letters of "One".
    EXPECT_EQ(first.value(QStringLiteral("page")).toMap().value(QStringLiteral("stringCount")).toLongLong(), 3);
    EXPECT_EQ(pages[1].toMap().value(QStringLiteral("meta")).toMap().value(QStringLiteral("id")), second);

    // Pages without a text layer still get an entry, without size and items, so positions in this
    // list match page indexes.
    const SmartFoundDocument found = manager.metaFoundDocument();
    EXPECT_FALSE(found.author);
    EXPECT_FALSE(found.source);
    ASSERT_TRUE(found.pages);
    ASSERT_EQ(found.pages->size(), 2u);
    EXPECT_FALSE((*found.pages)[0].size);
    EXPECT_FALSE((*found.pages)[0].items);
}

// With an equal page count the models stay and keep their ids; with another count they are made
// anew. Undo and redo have to bring back pages and models together.
TEST(SmartPDFDocumentManager, ReplacingTheDocumentIsOneUndoStepAndRebuildsModelsOfAnotherPageCount)
{
    ZRUndoManager undo;
    SmartPDFDocumentManager manager;
    manager.setUndoManager(&undo);
    ASSERT_TRUE(manager.load(labelledPdf({ QStringLiteral("Old") })));
    const QString oldId = manager.meta(0)->id;

    const QByteArray same = labelledPdf({ QStringLiteral("Same") });
    manager.replaceDocument(same);
    // Ends the undo group, so that the next replacement becomes a step of its own and the single
    // undo below takes back only that one.
    undo.closeAutomaticGroup();
    EXPECT_EQ(manager.originalBytes(), same.size());
    EXPECT_EQ(labelsOf(manager), QStringList { QStringLiteral("Same") });
    EXPECT_EQ(manager.meta(0)->id, oldId);

    manager.replaceDocument(labelledPdf({ QStringLiteral("X"), QStringLiteral("Y") }));
    undo.closeAutomaticGroup();
    EXPECT_EQ(labelsOf(manager), (QStringList { QStringLiteral("X"), QStringLiteral("Y") }));
    EXPECT_EQ(manager.pagesMeta().size(), 2);

    undo.undo();
    EXPECT_EQ(labelsOf(manager), QStringList { QStringLiteral("Same") });
    EXPECT_EQ(manager.pagesMeta().size(), 1);
    undo.redo();
    EXPECT_EQ(labelsOf(manager).size(), 2);

    // Bytes that cannot be read leave the current two pages in place.
    manager.replaceDocument(QByteArray("not a PDF"));
    EXPECT_EQ(labelsOf(manager).size(), 2);
}

// Covers the sources a model can build from: an image, the original page, or neither, which gives
// no page.
TEST(SmartPDFDocumentManager, BuildsPagesFromModels)
{
    QImage image(300, 150, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The point size, not the 300 by 150 pixels, decides the media box: 144 by 72.
    setSmartPointSize(image, QSizeF(144, 72));
    const SmartFoundPage layer = foundPage(144, 72, { foundItem(QStringLiteral("Layer"), 10, 10, 50, 20) });

    auto delegate = std::make_shared<Delegate>();
    SmartPDFDocumentManager manager;
    manager.setDelegate(delegate);
    ASSERT_TRUE(manager.load(withAnnotations(
        labelledPdf({ QStringLiteral("Turned") }, { 90 }), 0, { QStringLiteral("first"), QStringLiteral("second") })));

    SmartPDFPageMeta fromImage;
    fromImage.originalImage = image;
    // Comes out as 270 below, since the page reports its rotation within 0 to 359.
    fromImage.rotation = -90;
    fromImage.foundPage = layer;
    fromImage.textRotation = 90;
    const std::shared_ptr<SmartPDFPage> imagePage = manager.buildPage(fromImage);
    ASSERT_TRUE(imagePage);
    EXPECT_EQ(imagePage->mediaBox(), QRectF(0, 0, 144, 72));
    EXPECT_EQ(imagePage->rotation(), 270);
    EXPECT_EQ(layerText(imagePage->foundPage()), layerText(layer));
    EXPECT_EQ(imagePage->textRotation(), 90);

    SmartPDFPageMeta copied = *manager.meta(0);
    // The model's rotation adds to that of the original page: 90 + 180 = 270.
    copied.rotation = 180;
    const std::shared_ptr<SmartPDFPage> copy = manager.buildPage(copied);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->rotation(), 270);
    EXPECT_FALSE(copy->foundPage());
    // Built twice from the same model: the annotations come once, in order.
    manager.replace(0, *copy, copied, false);
    // The second build starts from the original page again, so the rotation stays 270 instead of
    // growing by another 180, and the annotations are not doubled.
    manager.rebuildPage(*manager.meta(0), false);
    const WrittenPages written = writtenPages(manager.documentData(false));
    ASSERT_EQ(written.annotations.size(), 1);
    EXPECT_EQ(written.annotations[0], (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
    EXPECT_EQ(written.rotations, QList<int> { 270 });
    EXPECT_EQ(written.texts, QStringList { QStringLiteral("Turned") });

    EXPECT_FALSE(manager.buildPage(SmartPDFPageMeta()));
    // Three builds: the image page, the copy and the rebuilt page. The empty model adds none. The
    // two changes belong to the replace and the rebuild.
    EXPECT_EQ(delegate->builds, 3);
    EXPECT_EQ(delegate->changes, 2);
}

// Tests the bare size rule first, then pages on which each side wins.
TEST(SmartPDFDocumentManager, BuildingWithAModeKeepsTheSmallerOfPageAndImage)
{
    // The original page is kept only when its size is known and strictly smaller. A tie at 150
    // goes to the image, as does an unknown page size, and the flag picks the image even at 100
    // against 200.
    const struct {
        std::optional<qint64> pageBytes;
        qint64 imageBytes;
        bool imageWhatever, original;
    } cases[] = {
        { 100, 200, false, true },
        { 200, 100, false, false },
        { 150, 150, false, false },
        { std::nullopt, 100, false, false },
        { 100, 200, true, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(smartPrefersOriginalPage(c.pageBytes, c.imageBytes, c.imageWhatever), c.original)
            << c.pageBytes.value_or(-1) << " " << c.imageBytes;

    SmartPDFDocumentManager manager;
    ASSERT_TRUE(manager.load(labelledPdf({ QStringLiteral("Small") }, { 90 })));
    SmartPDFPageMeta meta = *manager.meta(0);
    meta.squeeze = fine;
    meta.textRotation = 90;
    // A text page is smaller than its fine render: the copy keeps its own text and no layer.
    const std::shared_ptr<SmartPDFPage> copy = manager.buildPage(meta);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->foundPage());
    // No embedded image shows that the page was copied rather than rendered.
    EXPECT_EQ(copy->extractEmbeddedImages().size(), 0);
    EXPECT_EQ(smartPageString(*copy).trimmed(), QStringLiteral("Small"));

    // With a layer of its own on a text page the image is used whatever its size.
    meta.foundPage = foundPage(612, 792, { foundItem(QStringLiteral("Kept"), 72, 72, 100, 20) });
    const std::shared_ptr<SmartPDFPage> forced = manager.buildPage(meta);
    ASSERT_TRUE(forced);
    EXPECT_EQ(forced->extractEmbeddedImages().size(), 1);
    EXPECT_EQ(layerText(forced->foundPage()), layerText(meta.foundPage));
    // The model asked for 90, but the page built from the render carries no text rotation.
    EXPECT_EQ(forced->textRotation(), 0);

    SmartPDFDocumentManager noisy;
    ASSERT_TRUE(noisy.load(noisePdf()));
    SmartPDFPageMeta squeezed = *noisy.meta(0);
    // Here the render is smaller. The image would lose the page's words, so the text found on the
    // original has to come back as a layer.
    squeezed.squeeze = coarse;
    const std::shared_ptr<SmartPDFPage> image = noisy.buildPage(squeezed);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->extractEmbeddedImages().size(), 1);
    ASSERT_TRUE(image->foundPage());
    ASSERT_TRUE(image->foundPage()->items);
    ASSERT_FALSE(image->foundPage()->items->empty());
    EXPECT_EQ(image->foundPage()->items->front().text, QStringLiteral("Noise"));
}

// Edits may come from a worker while the GUI thread is busy. Their notices and undo steps are
// queued for the GUI thread, and wait() is the point at which they have arrived.
TEST(SmartPDFDocumentManager, EditsFromAnotherThreadNeverWaitForTheGuiThread)
{
    SmartPDFDocumentManager manager;
    NoticeCounter notices(manager);
    const QByteArray pdf = labelledPdf({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    // The GUI thread is blocked in join() the whole time: an edit waiting for it would hang.
    std::thread worker([&] {
        manager.load(pdf);
        manager.removePage(0);
        manager.rotatePage(0, true);
    });
    worker.join();
    EXPECT_EQ(manager.pageCount(), 2);
    // The page that was second is now at index 0, and it carries the one turn.
    EXPECT_EQ(manager.meta(0)->rotation, -90);
    manager.wait();
    // One bytes notice from the load, two content notices from the removal and the rotation.
    EXPECT_EQ(notices.bytes, 1);
    EXPECT_EQ(notices.content, 2);
    EXPECT_FALSE(notices.offMain);

    // Undo steps of an edit made off the GUI thread are registered there, in order.
    ZRUndoManager undo;
    manager.setUndoManager(&undo);
    std::thread editor([&] { manager.rotatePage(0, false); });
    editor.join();
    // Level 0 shows that the edit has not registered anything yet; this happens during the wait()
    // that follows.
    EXPECT_EQ(undo.groupingLevel(), 0);
    manager.wait();
    undo.closeAutomaticGroup();
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(manager.meta(0)->rotation, -90);
    // The undo manager is declared after the manager and so destroyed before it, which is why the
    // manager has to let go of it here.
    manager.setUndoManager(nullptr);

    // wait() off the GUI thread returns once the notices queued before it are delivered.
    std::atomic<bool> done { false };
    std::atomic<int> seenAtReturn { -1 };
    std::thread waiter([&] {
        manager.removePage(0);
        manager.wait();
        // Stored before done is set, so the count is the one seen when wait() returned.
        seenAtReturn = notices.content.load();
        done = true;
    });
    // Bounded by time, not by rounds: an idle round returns at once, and a loaded machine can take
    // longer than many of them to queue the notice, leaving the waiter without a GUI thread.
    QDeadlineTimer deadline(120000);
    // The waiter depends on this thread handling events, so it cannot simply be joined. Each round
    // processes events for at most about 10 milliseconds.
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(done) << "wait() off the GUI thread did not return";
    waiter.join();
    // Removal and rotation by the worker, rotation by the editor, the undo, and this last removal
    // make five.
    EXPECT_EQ(seenAtReturn, 5);
    EXPECT_FALSE(notices.offMain);
}

// An observer may call back into the manager, even by way of another thread, so the lock has to be
// released before notices go out.
TEST(SmartPDFDocumentManager, NoticesAreDeliveredWithoutTheManagersLock)
{
    SmartPDFDocumentManager manager;
    ASSERT_TRUE(manager.load(labelledPdf({ QStringLiteral("A"), QStringLiteral("B") })));
    // Stays at -1 if the observer is never called, which tells that case from a wrong page count.
    std::atomic<qint64> seen { -1 };
    // The observer waits for another thread that needs the lock: delivered under it, this hangs.
    QVObserverToken token = QVNotificationCenter::defaultCenter().addObserver(
        QLatin1String(SmartPDFDocumentContentChanged),
        [&](const QVNotification&) {
            std::thread reader([&] { seen = manager.pageCount(); });
            // Joining inside the observer keeps the notice from finishing until the other thread
            // has read the count.
            reader.join();
        },
        QVariant(manager.id()));
    manager.removePage(0);
    // Can be checked at once, because an edit on the GUI thread delivers its notice before it
    // returns. The observer already sees one page of the two.
    EXPECT_EQ(seen, 1);
}
