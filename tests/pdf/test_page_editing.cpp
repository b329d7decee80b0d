/*
 * Runs page edits through SmartPDFDocumentManager and checks that pages, page models and undo
 * history still agree afterwards. A test typically builds an Edited from labelled pages, takes
 * foreign pages from a Source, makes an edit and calls endStep() before undoing it, so that one
 * undo takes back one edit. Page order is read back with labelsOf, the identity of a model by its
 * id, and a NoticeCounter tells how many content notices an edit caused. The last test also hands
 * the written bytes to qpdf.
 */
#include "pdf/document_manager.h"

#include "../log_capture.h"
#include "manager_fixture.h"
#include "pdf/image_encoders.h"
#include "pdf_tools.h"
#include "store/undo_manager.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QStringList labels(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.append(QString::fromLatin1(text));
    return result;
}

/// A manager with undo, loaded with pages of the labels.
struct Edited {
    // Undo is attached before loading, yet a freshly loaded manager has nothing to undo; the tests
    // for refused edits rely on that when they expect canUndo() to be false.
    explicit Edited(const QStringList& pageLabels, const QList<int>& rotations = {})
    {
        manager.setUndoManager(&undo);
        EXPECT_TRUE(manager.load(labelledPdf(pageLabels, rotations)));
    }
    /// Ends the step the last edit opened, as the store does after each event.
    void endStep() { undo.closeAutomaticGroup(); }

    // Declared before the manager because members are destroyed in reverse order: the manager
    // holds a pointer to this object and has to go first.
    ZRUndoManager undo;
    SmartPDFDocumentManager manager;
};

/// A document read from bytes.
struct Source {
    // The bytes must form a readable PDF, since the tests dereference the document without
    // checking it.
    explicit Source(const QByteArray& pdf)
        : document(SmartPDFDocument::fromData(pdf))
    {
    }
    std::unique_ptr<SmartPDFDocument> document;
};

} // namespace

TEST(SmartPDFPageEditing, ReplacingAPageIsUndoneAndRedone)
{
    Edited edited(labels({ "A", "B", "C" }));
    SmartPDFDocumentManager& manager = edited.manager;
    // A copy, because the model at index 1 is about to be exchanged and its id is needed after the
    // undo.
    const SmartPDFPageMeta old = *manager.meta(1);
    Source replacement(labelledPdf({ QStringLiteral("New") }));
    SmartPDFPageMeta meta;
    meta.originalPage = smartDetachedPage(*replacement.document->smartPage(0));

    // Created after loading, so only the edits below are counted: one notice for the replace, one
    // for the undo and one for the redo make the 3 at the end.
    NoticeCounter notices(manager);
    LogCapture capture;
    manager.replace(1, *replacement.document->smartPage(0), meta, false);
    edited.endStep();
    EXPECT_EQ(labelsOf(manager), labels({ "A", "New", "C" }));
    EXPECT_EQ(manager.meta(1)->id, meta.id);
    EXPECT_EQ(notices.content, 1);

    edited.undo.undo();
    EXPECT_EQ(labelsOf(manager), labels({ "A", "B", "C" }));
    EXPECT_EQ(manager.meta(1)->id, old.id);
    EXPECT_EQ(capture.count(QStringLiteral("Undo step replace at:1"), ZimLogLevelTrace), 1);

    edited.undo.redo();
    EXPECT_EQ(labelsOf(manager), labels({ "A", "New", "C" }));
    EXPECT_EQ(manager.meta(1)->id, meta.id);
    EXPECT_EQ(notices.content, 3);
}

TEST(SmartPDFPageEditing, ReplacingStopsForTheSamePageAndOutsideThePages)
{
    Edited edited(labels({ "A", "B", "C" }));
    SmartPDFDocumentManager& manager = edited.manager;
    NoticeCounter notices(manager);
    LogCapture capture;
    // Passing the manager's own page object is refused before anything changes, and the refusal
    // shows only in the trace log.
    manager.replace(1, *manager.page(1), SmartPDFPageMeta(), false);
    EXPECT_TRUE(capture.contains(
        QStringLiteral("Replacing pages only allowed with different page object, not equal ones!"), ZimLogLevelTrace));
    // Cleared so that the next check can compare the whole list of messages, not just look for
    // one.
    capture.clear();
    // Valid indices are 0 to 2. Index 3 equals the page count, which replace does not treat as an
    // append: it logs the call and stops.
    manager.replace(3, *manager.page(0), SmartPDFPageMeta(), false);
    EXPECT_EQ(capture.messages(), QStringList { QStringLiteral("Replace at:3") });
    EXPECT_EQ(notices.content, 0);
    EXPECT_FALSE(edited.undo.canUndo());
    EXPECT_EQ(labelsOf(manager), labels({ "A", "B", "C" }));
}

TEST(SmartPDFPageEditing, InsertingAppendsAtMinusOneAndRefusesAnIndexPastTheEnd)
{
    Edited edited(labels({ "A", "B" }));
    SmartPDFDocumentManager& manager = edited.manager;
    Source extra(labelledPdf({ QStringLiteral("Z") }));
    // The model passed in names no original, so the insert itself has to take the page as the
    // original and settle it: fresh is cleared and the text of Z is noticed.
    const QString id = manager.insertPage(*extra.document->smartPage(0), -1, SmartPDFPageMeta());
    EXPECT_EQ(labelsOf(manager), labels({ "A", "B", "Z" }));
    EXPECT_EQ(manager.indexOfMeta(id), 2);
    EXPECT_FALSE(manager.meta(2)->fresh);
    EXPECT_TRUE(manager.meta(2)->originalPageHasText);

    LogCapture capture;
    // With three pages, 5 lies past the end. Pages and models are counted separately because they
    // are two lists that must keep the same length.
    manager.insertPage(*extra.document->smartPage(0), 5, SmartPDFPageMeta());
    EXPECT_TRUE(capture.contains(QStringLiteral("Tried to insert a page out of index: 5"), ZimLogLevelTrace));
    EXPECT_EQ(manager.pageCount(), 3);
    EXPECT_EQ(manager.pagesMeta().size(), 3);
}

TEST(SmartPDFPageEditing, RemovingTheOnlyPageIsUndoneAtIndexZero)
{
    Edited edited(labels({ "Only" }));
    SmartPDFDocumentManager& manager = edited.manager;
    const QString id = manager.meta(0)->id;
    // Leaves a manager with no pages and no models, so the undo has to insert at index 0 of an
    // empty document and bring back the same model id.
    manager.removePage(0);
    edited.endStep();
    EXPECT_EQ(manager.pageCount(), 0);
    EXPECT_TRUE(manager.pagesMeta().isEmpty());

    edited.undo.undo();
    EXPECT_EQ(labelsOf(manager), labels({ "Only" }));
    EXPECT_EQ(manager.meta(0)->id, id);

    LogCapture capture;
    // One page is back, so index 1 is the first one out of range.
    manager.removePage(1);
    EXPECT_TRUE(capture.contains(QStringLiteral("Tried to remove a page out of index: 1"), ZimLogLevelTrace));
    EXPECT_EQ(manager.pageCount(), 1);
}

TEST(SmartPDFPageEditing, InsertingADocumentIsOneNoticeAndOneUndo)
{
    Edited edited(labels({ "A", "B" }));
    SmartPDFDocumentManager& manager = edited.manager;
    Source inserted(labelledPdf(labels({ "X", "Y", "Z" })));
    NoticeCounter notices(manager);
    // The ids come back in page order. Inserting at 1 puts X, Y and Z at 1, 2 and 3, so ids[i] is
    // found at i + 1.
    const QStringList ids = manager.insertDocument(*inserted.document, 1);
    edited.endStep();
    EXPECT_EQ(labelsOf(manager), labels({ "A", "X", "Y", "Z", "B" }));
    // An assertion that ends the test, because the loop below indexes three ids.
    ASSERT_EQ(ids.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(manager.indexOfMeta(ids[i]), i + 1);
    EXPECT_EQ(notices.content, 1);

    // A single undo has to take out all three pages together with their models.
    edited.undo.undo();
    EXPECT_EQ(labelsOf(manager), labels({ "A", "B" }));
    EXPECT_EQ(manager.pagesMeta().size(), 2);
    edited.undo.redo();
    EXPECT_EQ(labelsOf(manager), labels({ "A", "X", "Y", "Z", "B" }));

    LogCapture capture;
    // Five pages are present after the redo, so 9 is refused and an empty list of ids is returned.
    EXPECT_TRUE(manager.insertDocument(*inserted.document, 9).isEmpty());
    EXPECT_TRUE(capture.contains(QStringLiteral("Tried to insert a page out of index: 9")));
    EXPECT_EQ(manager.pageCount(), 5);
}

TEST(SmartPDFPageEditing, ASidecarPageBecomesAPageOfItsEmbeddedImage)
{
    QImage scan(2400, 3300, QImage::Format_Grayscale8);
    scan.fill(180);
    // One point per pixel, so the sidecar's page measures 2400 by 3300 points. Both sides must
    // shrink by 72 / 300 on insertion: 2400 becomes 576 and 3300 becomes 792.
    setSmartPointSize(scan, QSizeF(2400, 3300));
    const std::shared_ptr<SmartPDFPage> scanned = smartPageWithImage(scan);
    ASSERT_TRUE(scanned);
    SmartPDFDocument sidecar;
    sidecar.insertPage(*scanned, 0);
    // This entry in the user info is what makes insertDocument take the embedded image instead of
    // the page.
    sidecar.userInfo().insert(QStringLiteral("sidecar"), true);

    Edited edited(labels({ "A" }));
    SmartPDFDocumentManager& manager = edited.manager;
    const QStringList ids = manager.insertDocument(sidecar, -1);
    ASSERT_EQ(ids.size(), 1);
    const SmartPDFPageMeta meta = *manager.meta(ids[0]);
    ASSERT_TRUE(meta.originalImage);
    EXPECT_EQ(meta.originalImage->size(), QSize(2400, 3300));
    // The image takes the place of the original page; the model does not keep both.
    EXPECT_FALSE(meta.originalPage);
    EXPECT_EQ(manager.page(1)->mediaBox(), QRectF(0, 0, 576, 792));

    // Without the mark the page goes in as it is.
    sidecar.userInfo().clear();
    manager.insertDocument(sidecar, -1);
    EXPECT_FALSE(manager.meta(2)->originalImage);
    EXPECT_TRUE(manager.meta(2)->originalPage);
    EXPECT_EQ(manager.page(2)->mediaBox(), QRectF(0, 0, 2400, 3300));
}

TEST(SmartPDFPageEditing, MovingPagesKeepsTheListsOrderBeforeTheTarget)
{
    // The target counts positions before the move, and the pages land in front of the one standing
    // there. For { 2, 0 } to 1, C and A go before B in the order of the list, giving C A B D.
    // Target 3 of three pages means the end. A repeated index refuses the move, while an index out
    // of range is skipped and still reported as a move.
    const struct {
        QStringList pages;
        QList<qint64> indices;
        qint64 target;
        QStringList expected;
        bool moved;
    } cases[] = {
        { labels({ "A", "B", "C" }), { 0 }, 3, labels({ "B", "C", "A" }), true },
        { labels({ "A", "B", "C", "D" }), { 2, 0 }, 1, labels({ "C", "A", "B", "D" }), true },
        { labels({ "A", "B", "C" }), { 2 }, 0, labels({ "C", "A", "B" }), true },
        { labels({ "A", "B", "C" }), { 1, 1 }, 0, labels({ "A", "B", "C" }), false },
        { labels({ "A", "B", "C" }), { 7 }, 0, labels({ "A", "B", "C" }), true },
    };
    for (const auto& c : cases) {
        Edited edited(c.pages);
        // Copied before the move. Labels are unique within a case, so the old index of a label
        // leads to the model its page had.
        const QList<SmartPDFPageMeta> before = edited.manager.pagesMeta();
        NoticeCounter notices(edited.manager);
        EXPECT_EQ(edited.manager.movePages(c.indices, c.target), c.moved);
        edited.endStep();
        EXPECT_EQ(labelsOf(edited.manager), c.expected) << c.indices.first() << " to " << c.target;
        EXPECT_EQ(notices.content, c.moved ? 1 : 0);
        // Each model travels with its page.
        for (qint64 i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(edited.manager.meta(i)->id, before[c.pages.indexOf(c.expected[i])].id);
        // The case with index 7 reports a move without changing the order, so the undo is tried
        // only where a step exists.
        if (c.moved && edited.undo.canUndo()) {
            edited.undo.undo();
            EXPECT_EQ(labelsOf(edited.manager), c.pages);
        }
    }
}

TEST(SmartPDFPageEditing, AnImagePageLeavesTheModelsOwnOriginalImage)
{
    QImage given(200, 100, QImage::Format_RGB32);
    given.fill(Qt::red);
    setSmartPointSize(given, QSizeF(200, 100));
    QImage own(50, 50, QImage::Format_RGB32);
    own.fill(Qt::green);
    SmartPDFPageMeta meta;
    meta.originalImage = own;

    SmartPDFDocumentManager manager;
    // The page is made from the given image, 200 by 100, while the model keeps its own 50 by 50
    // original and its id.
    const QString id = manager.insertPage(given, -1, meta);
    EXPECT_EQ(id, meta.id);
    EXPECT_EQ(manager.page(0)->mediaBox(), QRectF(0, 0, 200, 100));
    EXPECT_EQ(manager.meta(0)->originalImage->size(), QSize(50, 50));

    // Without an original in the model, the given image becomes the original.
    const QString plain = manager.appendPage(given, SmartPDFPageMeta());
    EXPECT_EQ(manager.meta(plain)->originalImage->size(), QSize(200, 100));
    // No page can be made of a null image: nothing goes in, the id still comes back.
    const QString none = manager.appendPage(QImage(), SmartPDFPageMeta());
    EXPECT_FALSE(none.isEmpty());
    EXPECT_EQ(manager.pageCount(), 2);
}

TEST(SmartPDFPageEditing, RotatingAddsQuarterTurnsWithoutWrapping)
{
    Edited edited(labels({ "A", "B" }), { 0, 90 });
    SmartPDFDocumentManager& manager = edited.manager;
    // Index 2 is out of range and must leave no undo step. The model of page 1 stays at 0 although
    // its page was built with 90: the model holds only the turns added here.
    manager.rotatePage(2, false);
    EXPECT_EQ(manager.meta(1)->rotation, 0);
    EXPECT_FALSE(edited.undo.canUndo());

    // True turns left by 90 and false turns right. Ending the step after each turn keeps the turns
    // apart, so that they can be undone one by one.
    manager.rotatePage(0, true);
    edited.endStep();
    manager.rotatePage(0, true);
    edited.endStep();
    EXPECT_EQ(manager.meta(0)->rotation, -180);
    manager.rotatePage(0, true);
    edited.endStep();
    manager.rotatePage(0, true);
    edited.endStep();
    EXPECT_EQ(manager.meta(0)->rotation, -360);
    manager.rotatePage(1, false);
    edited.endStep();
    // The written file has the page's own rotation plus the model's, brought into one full turn: 0
    // - 360 gives 0, and 90 + 90 gives 180.
    EXPECT_EQ(writtenPages(manager.documentData(false)).rotations, (QList<int> { 0, 180 }));

    // The first undo takes back the turn of page 1, the second the fourth left turn of page 0.
    // That leaves -270, which is written as 90.
    edited.undo.undo();
    edited.undo.undo();
    EXPECT_EQ(manager.meta(0)->rotation, -270);
    EXPECT_EQ(writtenPages(manager.documentData(false)).rotations, (QList<int> { 90, 90 }));

    // The manager holds no page for this new model, so the call must not add one.
    manager.rebuildPage(SmartPDFPageMeta(), true);
    EXPECT_EQ(manager.pageCount(), 2);
}

TEST(SmartPDFPageEditing, AReplacedPageCarriesItsTextLayerOnce)
{
    QImage blank(612, 792, QImage::Format_RGB32);
    blank.fill(Qt::white);
    setSmartPointSize(blank, QSizeF(612, 792));
    SmartPDFDocumentManager manager;
    manager.appendPage(blank, SmartPDFPageMeta());
    // Starting from the stored model keeps its id and its original image, from which buildPage
    // makes the page again with the recognised text on it.
    SmartPDFPageMeta meta = *manager.meta(0);
    meta.foundPage = foundPage(612, 792, { foundItem(QStringLiteral("Recognised"), 72, 72, 200, 24) });

    // Both settings of the flag must give one layer. The second pass replaces a page that already
    // carries the text, so a layer added on top would show up as a doubled entry.
    for (bool force : { true, false }) {
        std::shared_ptr<SmartPDFPage> page = manager.buildPage(meta);
        ASSERT_TRUE(page);
        manager.replace(0, *page, meta, force);
        const QByteArray written = manager.documentData(false);
        EXPECT_EQ(writtenPages(written).texts, QStringList { QStringLiteral("Recognised") }) << force;
        // Read back and written again, the layer is still there once.
        SmartPDFDocumentManager again;
        ASSERT_TRUE(again.load(written));
        EXPECT_EQ(labelsOf(again), QStringList { QStringLiteral("Recognised") }) << force;
    }
}

TEST(SmartPDFPageEditing, AnEditedDocumentIsAValidPdfForOtherTools)
{
    Edited edited(labels({ "A", "B", "C" }), { 0, 90, 0 });
    SmartPDFDocumentManager& manager = edited.manager;
    Source annotated(withAnnotations(labelledPdf({ QStringLiteral("Noted") }), 0, { QStringLiteral("remark") }));
    // The edits run as follows: A Noted B C after the insert, A turned to 90, C A Noted B after
    // the move, A Noted B after the removal, and last an image page without text, hence the empty
    // label.
    manager.insertDocument(*annotated.document, 1);
    manager.rotatePage(0, false);
    manager.movePages({ 3 }, 0);
    manager.removePage(0);
    QImage image(120, 60, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    manager.appendPage(image, SmartPDFPageMeta());

    const QByteArray written = manager.documentData(false);
    const ToolRun check = qpdfCheck(written);
    EXPECT_EQ(check.exitCode, 0) << check.output.constData() << check.errors.constData();

    const WrittenPages pages = writtenPages(written);
    EXPECT_EQ(pages.texts, labels({ "A", "Noted", "B", "" }));
    EXPECT_EQ(pages.rotations, (QList<int> { 90, 0, 90, 0 }));
    // The annotation has to travel with its page through insert, move and removal, and must not
    // appear on a neighbour.
    EXPECT_EQ(pages.annotations, (QList<QStringList> { {}, { QStringLiteral("remark") }, {}, {} }));
}
