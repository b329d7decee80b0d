/*
 * Drives the detail view, which sets a document's page beside its inspector, from pointer, key,
 * click, drop and menu input down to the stored record. The first fixture uses a bitmap pane whose
 * values the tests place by hand; the second uses the real PDF pane and waits for the values found
 * in a receipt. A typical test saves a document, shows it, enters or clicks a value, then checks
 * the highlight, the record, the import queue or the undo stack. Notifications and saves take
 * effect at once in these checks, while page painting, file writing and analysis finish later and
 * have to be waited for.
 */
#include "bitmap_pdf_pane.h"
#include "detail_fixture.h"

#include "import/import_operation.h"
#include "import/receipt_pdf.h"
#include "library/quorvel_library.h"
#include "library/quorvel_library_environment.h"
#include "model/context_helpers.h"
#include "model/document_library.h"
#include "model/document_values.h"
#include "pdfview/pdf_render_cache.h"
#include "settings/tax_rate.h"
#include "test_pictures.h"
#include "ui/detail/detail_view_controller.h"
#include "ui/detail/pdf_button.h"
#include "ui/detail/pdf_controller.h"
#include "ui/detail/pdf_controller_pane.h"
#include "ui/detail/pdf_view.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/inspector/listed_view.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/split_view.h"

#include <QDir>
#include <QEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QWindow>

namespace {

// Gives a test its own library with two saved documents, one with a PDF and one without, and a
// detail view over a BitmapPdfPane. Nothing is shown yet after SetUp: a test picks its document
// with show().
class DetailViewTest : public ::testing::Test {
protected:
    // A failed ASSERT in here ends the setup and keeps the test body from running, but TearDown
    // still runs. The null initial value of `detail` makes the delete there harmless.
    void SetUp() override
    {
        shared = SettingsSchema::qvSingletonWithMoc(moc());
        shared->setSShowTax(true);
        TaxRateMap rates;
        // The tax tests depend on these two rates. An amount clicked as tax is filed under a
        // listed rate, so without 19 the pair of 19.00 tax and 119.00 gross would have no rate to
        // match.
        for (double rate : { 7.0, 19.0 })
            rates.insert(qvKeyForTaxRate(rate), TaxRate { rate });
        shared->setQvTaxRates(rates);
        withPdf = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("withPdf"), QStringLiteral("Invoice"));
        qvAssetSetObjCWithData(
            *withPdf, invoicePdf(), QStringLiteral("invoice.pdf"), QStringLiteral("application/pdf"));
        // The asset and the original are two separate entries of the document. Both are set
        // because removal has to clear both and undo has to restore both.
        qvAssetOriginalSetObjCWithData(
            *withPdf, invoicePdf(), QStringLiteral("original.pdf"), QStringLiteral("application/pdf"));
        withoutPdf = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("withoutPdf"));
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        ASSERT_FALSE(qvAsset(*withPdf).isEmpty());
        // The store writes the files behind the calls (each is linked into place whole); the pane
        // reads the PDF once, when shown.
        ASSERT_TRUE(waitUntil([&] {
            // The URLs are optional, so they are tested before being dereferenced. Both files must
            // exist before the controller is built.
            const auto pdf = qvAssetFileUrl(*withPdf);
            const auto original = qvAssetOriginalFileUrl(*withPdf);
            return pdf && QFileInfo::exists(*pdf) && original && QFileInfo::exists(*original);
        }));
        pane = new BitmapPdfPane;
        detail = new ZRPDFDetailViewController(&library.open.library, testPanels(), pane);
        detail->view()->resize(1000, 700);
    }
    // The controller holds a pointer to the library inside the fixture, so it goes here, before
    // the fixture's members are destroyed. The pane was handed to the controller and gets no
    // delete of its own.
    void TearDown() override { delete detail; }

    ObjectContext* moc() { return library.open.library.moc(); }
    // Null is a valid argument and means that no document is shown.
    void show(DocumentSchema* d) { detail->setRepresentedObject(zrDocumentVariant(d)); }
    TestPanel* panel(const QString& name) const
    {
        // Looked up anew at each call, because a rebuild of the inspector replaces the panels. A
        // TestPanel pointer kept across a rebuild would refer to a field that is no longer the
        // shown one.
        return findTestPanel(detail->infoController()->listViewController()->viewControllers(), name);
    }
    /// Lays `value` over the page and enters its button as the pointer does.
    OverlayButton* enter(const ZROverlayValue& value, const QRectF& box = { 10, 10, 40, 20 })
    {
        // The value has to be in the pane's overlays before the render, and the button is fetched
        // after it. Values add up over a test: a second enter() renders the earlier ones again
        // too, so a button from an earlier call should be fetched again through buttonFor().
        pane->overlays.append({ value, box });
        detail->render();
        OverlayButton* button = pane->buttonFor(value);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. The
        // caller gets null on failure and has to test for it before using the button.
        EXPECT_TRUE(button);
        if (button) {
            // The event is sent straight to the button, so the test needs no real pointer and does
            // not depend on what lies above the button.
            QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QApplication::sendEvent(button, &event);
        }
        return button;
    }
    void leave(OverlayButton* button)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(button, &event);
    }
    // `held` is the modifier state that goes with the event: a press of Alt passes AltModifier,
    // while its release passes the modifiers that remain. The notification at the end makes the
    // view look at the modifiers again, so one call gives one highlight.
    void keys(Qt::Key key, Qt::KeyboardModifiers held, bool press)
    {
        if (press)
            QTest::keyPress(detail->view(), key, held);
        else
            QTest::keyRelease(detail->view(), key, held);
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateConfirmButton());
    }
    /// The import operations waiting in the suspended queue: file name and target document.
    QList<QPair<QString, std::optional<ObjectId>>> queuedImports()
    {
        QList<QPair<QString, std::optional<ObjectId>>> found;
        // The suspended queue keeps its operations, which lets a test read them without an import
        // running. Operations of another type are skipped, an import without a URL gives an empty
        // name, and a target of nullopt stands for a new document.
        for (const auto& operation : library.module().importQueue()->operations())
            if (auto* import = dynamic_cast<ZRImportOperation*>(operation.get()))
                found.append({ import->url ? import->url->fileName() : QString(), import->objectID });
        return found;
    }

    // Declared first, so it is destroyed after the other members. The records below are plain
    // pointers that the fixture does not delete.
    ImportLibrary library;
    SettingsSchema* shared = nullptr;
    DocumentSchema* withPdf = nullptr;
    DocumentSchema* withoutPdf = nullptr;
    BitmapPdfPane* pane = nullptr;
    ZRPDFDetailViewController* detail = nullptr;
};

// Covers the whole life of a shown document: both panes take it, the view follows update
// notifications, and showing null detaches panes, delegate and observers again.
TEST_F(DetailViewTest, ShowsTheDocumentInBothPanesAndLetsThemGoForNone)
{
    show(withPdf);
    EXPECT_EQ(detail->infoController()->document(), withPdf);
    EXPECT_EQ(pane->shown, withPdf);
    EXPECT_EQ(pane->delegate, detail);
    // The page is painted by the render worker: wait for it.
    EXPECT_TRUE(waitUntil([&] { return !pane->page->pixmap().isNull(); })) << "the first page is painted";
    // Showing a document scrolls the page exactly once, even though the painting itself comes
    // later from the worker.
    EXPECT_EQ(pane->scrolls, 1);
    EXPECT_EQ(detail->splitView()->count(), 2);
    EXPECT_TRUE(detail->splitView()->widget(0)->isAncestorOf(pane));
    EXPECT_EQ(detail->splitView()->widget(1), detail->infoController()->view());

    // The count is read first and compared right after the post, so the notification must lead to
    // exactly one render, and that before post() returns.
    const int renders = pane->renders;
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdatePDFView());
    EXPECT_EQ(pane->renders, renders + 1);

    show(withoutPdf);
    EXPECT_EQ(pane->shown, withoutPdf);
    // No wait here: the old page must be gone as soon as show() returns, or the PDF of the
    // previous document would stand beside the data of this one.
    EXPECT_TRUE(pane->page->pixmap().isNull());

    show(nullptr);
    EXPECT_EQ(detail->document(), nullptr);
    EXPECT_EQ(detail->infoController()->document(), nullptr);
    EXPECT_EQ(pane->shown, nullptr);
    EXPECT_EQ(pane->delegate, nullptr);
    // Read after show(nullptr), since letting the document go may itself render. What counts is
    // that the notification adds nothing to it.
    const int after = pane->renders;
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdatePDFView());
    EXPECT_EQ(pane->renders, after) << "no document, no observers";
}

// The row follows the busy flag of the shown document. The flag is saved after each change, and
// the footer is checked right after the save with no new call of show().
TEST_F(DetailViewTest, TheConfirmRowHidesWhileAnImportWorksOnTheDocument)
{
    withPdf->setBusy(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show(withPdf);
    QWidget* footer = detail->infoController()->footer();
    ASSERT_TRUE(footer);
    EXPECT_TRUE(detail->isFooterHidden());
    EXPECT_TRUE(footer->isHidden());

    // The import ends: the row comes back without the document being shown again.
    withPdf->setBusy(false);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    EXPECT_FALSE(detail->isFooterHidden());
    EXPECT_FALSE(footer->isHidden());

    withPdf->setBusy(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    EXPECT_TRUE(footer->isHidden());
    // The document left behind is still busy. The row has to go by the newly shown one, which is
    // not, so the footer comes back.
    show(withoutPdf);
    EXPECT_FALSE(footer->isHidden());
}

TEST_F(DetailViewTest, PointingAtAValueLightsTheFieldAClickWouldFill)
{
    withPdf->setGross(decimal("119.00"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show(withPdf);
    ASSERT_TRUE(showActive(detail->view()));
    // A rebuild leaves the old panels until the event loop lets them go; only the shown ones light.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView());
    // Created after the rebuild and before the first entry, so that the recorded list begins with
    // the highlight of that entry.
    HighlightRecorder highlights;
    const ZROverlayValue total = foundAmount("119.00");
    OverlayButton* button = enter(total);
    ASSERT_TRUE(button);
    EXPECT_EQ(detail->isPointerInsideOfButton(), 1);
    EXPECT_EQ(detail->currentElement(), total);
    QLineEdit* gross = panel(QStringLiteral("ZRInfoGross"))->field;
    EXPECT_EQ(gross->palette().color(QPalette::Base), withAlpha(quorvelAmountColor(), 0.25));

    // Walks through the modifiers: Alt turns the amount into a tax to set, Alt with Shift into a
    // tax to add, and releasing them steps back the same way. Alt is then pressed and released
    // once more to show that the state does not stick.
    keys(Qt::Key_Alt, Qt::AltModifier, true);
    keys(Qt::Key_Shift, Qt::AltModifier | Qt::ShiftModifier, true);
    keys(Qt::Key_Shift, Qt::AltModifier, false);
    keys(Qt::Key_Alt, Qt::NoModifier, false);
    keys(Qt::Key_Alt, Qt::AltModifier, true);
    keys(Qt::Key_Alt, Qt::NoModifier, false);
    const struct {
        const char* name;
        std::optional<QString> action;
        QColor color;
    } expected[] = {
        { "gross", std::nullopt, withAlpha(quorvelAmountColor(), 0.25) },
        { "tax", QStringLiteral("set"), withAlpha(quorvelTaxColor(), 0.25) },
        { "tax", QStringLiteral("add"), withAlpha(quorvelTaxColor(), 0.25) },
        { "tax", QStringLiteral("set"), withAlpha(quorvelTaxColor(), 0.25) },
        { "gross", std::nullopt, withAlpha(quorvelAmountColor(), 0.25) },
        { "tax", QStringLiteral("set"), withAlpha(quorvelTaxColor(), 0.25) },
        { "gross", std::nullopt, withAlpha(quorvelAmountColor(), 0.25) },
    };
    // One highlight from the entry plus six from the key calls makes the seven rows of the table.
    // A fatal check, because the loop below uses the same index for both lists.
    ASSERT_EQ(highlights.posted.size(), int(std::size(expected)));
    // This is the Base role, the background of a field, which is what the highlight colours and
    // what a field returns to.
    const QColor text = QApplication::palette().color(QPalette::Active, QPalette::Base);
    for (int i = 0; i < highlights.posted.size(); ++i) {
        const QVariantMap& info = highlights.posted.at(i);
        EXPECT_EQ(info.value(QStringLiteral("name")).toString(), QString::fromLatin1(expected[i].name)) << i;
        EXPECT_EQ(info.value(QStringLiteral("color")).value<QColor>(), expected[i].color) << i;
        EXPECT_EQ(info.value(QStringLiteral("defaultColor")).value<QColor>(), text) << i;
        // The presence of the key is tested on its own, since value() of a missing key would also
        // give an empty string and hide the difference between no action and an empty one.
        EXPECT_EQ(info.contains(QStringLiteral("action")), expected[i].action.has_value()) << i;
        if (expected[i].action) {
            EXPECT_EQ(info.value(QStringLiteral("action")).toString(), *expected[i].action) << i;
        }
    }
    // The value is a count of entries, not a flag. Six key steps after one entry must leave it at
    // 1, or a single leave could not bring it back to 0.
    EXPECT_EQ(detail->isPointerInsideOfButton(), 1) << "key changes count no entry";

    highlights.posted.clear();
    leave(button);
    EXPECT_EQ(detail->isPointerInsideOfButton(), 0);
    EXPECT_EQ(detail->currentElement(), nullptr);
    // Leaving posts one highlight with an empty name and the default colour. It names no field,
    // and the gross field returns to its plain background.
    ASSERT_EQ(highlights.posted.size(), 1);
    EXPECT_EQ(highlights.posted.first().value(QStringLiteral("name")).toString(), QString());
    EXPECT_EQ(highlights.posted.first().value(QStringLiteral("color")).value<QColor>(), text);
    EXPECT_EQ(gross->palette().color(QPalette::Base), text);

    // A date lights the date field; a value left after another was entered changes nothing.
    const ZROverlayValue date = std::make_shared<ZRFoundDate>(QDateTime(QDate(2024, 5, 17), QTime(0, 0)));
    OverlayButton* first = enter(date, { 60, 60, 30, 20 });
    OverlayButton* second = enter(foundAmount("19.00"), { 100, 60, 30, 20 });
    ASSERT_TRUE(first && second);
    // Checked after the amount was entered as well: the date field keeps its colour, because no
    // leave has been sent for the date yet.
    EXPECT_EQ(panel(QStringLiteral("ZRInfoDate"))->field->palette().color(QPalette::Base),
        withAlpha(quorvelDateColor(), 0.25));
    highlights.posted.clear();
    // The button is fetched anew because entering the amount rendered the pane again after `first`
    // was returned. The leave arrives late, as the pointer already counts as being on the amount,
    // so the count stays at 1 and no reset is posted.
    leave(pane->buttonFor(date));
    EXPECT_TRUE(highlights.posted.isEmpty());
    EXPECT_EQ(detail->isPointerInsideOfButton(), 1);
    // An IBAN lights nothing.
    highlights.posted.clear();
    enter(std::make_shared<ZRFoundIBAN>(QStringLiteral("DE89370400440532013000")), { 140, 60, 30, 20 });
    EXPECT_TRUE(highlights.posted.isEmpty());
}

// Goes through the kinds of value a click can write and checks that a click also saves. The second
// half shows that the same kind of amount goes to the tax while the tax field is being edited.
TEST_F(DetailViewTest, AClickWritesTheValueAndSaves)
{
    withoutPdf->setGross(decimal("119.00"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show(withoutPdf);
    ASSERT_TRUE(showActive(detail->view()));
    // The date is found at 15:00 and expected at 12:00 of the same day, so the time of day on the
    // page has no effect on the record. The IBAN comes as a plain element without a kind and is
    // recognised by its text.
    const struct {
        const char* label;
        ZROverlayValue value;
        std::function<bool()> written;
    } cases[] = {
        { "amount: gross", foundAmount("42.50"), [&] { return withoutPdf->gross() == decimal("42.50"); } },
        { "identifier: title", std::make_shared<ZRFoundIdentifier>(QStringLiteral("R-2024-117")),
            [&] { return withoutPdf->title() == QStringLiteral("R-2024-117"); } },
        { "plain string that is an IBAN: IBAN",
            std::make_shared<ZRFoundElement>(QStringLiteral("DE89370400440532013000")),
            [&] { return withoutPdf->iban() == QStringLiteral("DE89370400440532013000"); } },
        { "date: the day", std::make_shared<ZRFoundDate>(QDateTime(QDate(2024, 5, 17), QTime(15, 0))),
            [&] { return withoutPdf->date() == QDateTime(QDate(2024, 5, 17), QTime(12, 0)); } },
    };
    for (const auto& c : cases) {
        // The cases share the default box, so their buttons lie over one another. That does no
        // harm, as enter, click and leave are sent to the button itself.
        OverlayButton* button = enter(c.value);
        ASSERT_TRUE(button) << c.label;
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_TRUE(c.written()) << c.label;
        EXPECT_FALSE(moc()->hasChanges()) << c.label << ": saved";
        // Left again so that the next case starts without a value under the pointer.
        leave(button);
    }

    // While the tax field is edited an amount sets the tax, at a listed rate.
    withoutPdf->setGross(decimal("119.00"));
    // The first case left the gross at 42.50, so it is back at 119.00 and saved before the tax is
    // derived from it.
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    TestPanel* tax = panel(QStringLiteral("ZRInfoTaxValues"));
    ASSERT_TRUE(tax && tax->field);
    tax->field->setFocus();
    // The mode follows the focused field, so the click has to wait until the controller reports
    // the tax as the active key path. Clicked too early, the amount would go to the gross.
    ASSERT_TRUE(waitUntil([&] { return detail->currentActiveKeyPath() == QStringLiteral("tax"); }));
    EXPECT_TRUE(detail->isTaxMode());
    OverlayButton* button = enter(foundAmount("19.00"));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(withoutPdf->gross(), decimal("119.00"));
    // The rate is worked out from the gross: 119.00 less 19.00 leaves 100.00 net, and 19.00 on
    // 100.00 is the listed rate of 19 percent.
    EXPECT_EQ(qvTaxDetailsList(*withoutPdf), (QList<TaxDetail> { { 19, decimal("19.00") } }));
    EXPECT_FALSE(moc()->hasChanges());
    // Moving the focus to the gross field ends the tax mode without a further call.
    panel(QStringLiteral("ZRInfoGross"))->field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return detail->currentActiveKeyPath() == QStringLiteral("gross"); }));
    EXPECT_FALSE(detail->isTaxMode());
}

TEST_F(DetailViewTest, AClickOnAValueOfNoKindOrWithoutDocumentWritesNothing)
{
    show(withoutPdf);
    OverlayButton* button = enter(std::make_shared<ZRFoundElement>(QStringLiteral("just words")));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(withoutPdf->iban().isEmpty());
    // An empty variant also means no document. didClick() is called directly because a click can
    // arrive after the document has gone; it must then leave the record shown before untouched.
    detail->setRepresentedObject(QVariant());
    detail->didClick(foundAmount("5.00"));
    EXPECT_FALSE(withoutPdf->gross().has_value());
}

// The outcome depends on the number of files and on the shown document: several files become new
// documents, a single one goes to the shown document, with a question first if that has a PDF, and
// without a document the drop is refused.
TEST_F(DetailViewTest, DropsReplaceThePdfOfTheDocumentOrImportNewOnes)
{
    QTemporaryDir folder;
    const QString one = folder.filePath(QStringLiteral("one.pdf"));
    const QString two = folder.filePath(QStringLiteral("two.pdf"));
    writeFile(one, invoicePdf());
    writeFile(two, invoicePdf());
    // The caller holds the data in a temporary that dies at the end of the statement with the
    // call. Whatever the controller does after performDragOperation() returns has to work without
    // it.
    auto drop = [](QStringList paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return data;
    };
    using Imports = QList<QPair<QString, std::optional<ObjectId>>>;

    // Several files: new documents, nothing asked.
    show(withPdf);
    EXPECT_TRUE(detail->performDragOperation(drop({ one, two }).get()));
    Imports batch = queuedImports();
    // Sorted by name so that the comparison does not depend on the order in which the two files
    // were queued.
    std::sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(batch, (Imports { { "one.pdf", std::nullopt }, { "two.pdf", std::nullopt } }));
    // Emptied after each part, so that the next comparison sees just the operations of its own
    // drop.
    library.module().importQueue()->cancelAllOperations();
    ImportLibrary::drainMainQueue();

    // One file on a document without a PDF: it becomes its PDF at once.
    show(withoutPdf);
    EXPECT_TRUE(detail->performDragOperation(drop({ one }).get()));
    EXPECT_EQ(queuedImports(), (Imports { { "one.pdf", withoutPdf->objectId() } }));
    library.module().importQueue()->cancelAllOperations();
    ImportLibrary::drainMainQueue();

    // One file on a document with a PDF: asked first; Cancel keeps it.
    show(withPdf);
    QString question;
    {
        // The button is picked by its position here and by its text below. The block ends the life
        // of `answer` before the next question gets its own.
        auto answer = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
            question = box->text();
            return box->buttons().value(1);
        });
        // True although the question is then cancelled: the result says that the drop was taken,
        // not that an import was queued.
        EXPECT_TRUE(detail->performDragOperation(drop({ two }).get()));
        ASSERT_TRUE(waitUntil([&] { return !question.isEmpty(); }));
        // Work that the answer left for the main queue runs before the check, so an import queued
        // by mistake would show up in it.
        ImportLibrary::drainMainQueue();
    }
    EXPECT_EQ(question, QStringLiteral("Replace the PDF of this document?"));
    EXPECT_TRUE(queuedImports().isEmpty());
    {
        auto answer = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("Replace"))
                    return b;
            return nullptr;
        });
        EXPECT_TRUE(detail->performDragOperation(drop({ two }).get()));
        EXPECT_TRUE(waitUntil([&] { return !queuedImports().isEmpty(); }));
    }
    // The import carries the id of the shown document, so it replaces the PDF there. With nullopt
    // it would create a new document.
    EXPECT_EQ(queuedImports(), (Imports { { "two.pdf", withPdf->objectId() } }));
    library.module().importQueue()->cancelAllOperations();
    ImportLibrary::drainMainQueue();

    // No document: nothing is taken.
    show(nullptr);
    EXPECT_FALSE(detail->performDragOperation(drop({ one }).get()));
}

// Sends real drag events to the drop widget instead of calling the controller, to check both the
// choice of data and the way from the widget to the import queue.
TEST_F(DetailViewTest, TheDropTargetTakesWhatTheLibraryImportsAndHandsTheDropOn)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("scan.pdf"));
    writeFile(file, invoicePdf());
    show(withoutPdf);
    QWidget* target = detail->dropTarget();
    ASSERT_TRUE(target && target->acceptDrops());
    EXPECT_FALSE(pane->acceptDrops()) << "the pane leaves drops to the target";

    QMimeData text;
    text.setText(QStringLiteral("words"));
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(file) });
    const struct {
        const char* label;
        const QMimeData* data;
        bool accepted;
    } cases[] = { { "plain text", &text, false }, { "a file", &files, true } };
    for (const auto& c : cases) {
        // Copy and link are both offered. The target has to settle on link for a file and must not
        // accept plain text at all.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::LinkAction, c.data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.label;
        if (c.accepted) {
            EXPECT_EQ(enter.dropAction(), Qt::LinkAction) << c.label;
        }
    }
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction | Qt::LinkAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    using Imports = QList<QPair<QString, std::optional<ObjectId>>>;
    // The shown document has no PDF, so the drop queues the import for it at once and no question
    // needs an answer.
    EXPECT_EQ(queuedImports(), (Imports { { "scan.pdf", withoutPdf->objectId() } }));
    library.module().importQueue()->cancelAllOperations();
    ImportLibrary::drainMainQueue();
}

TEST_F(DetailViewTest, RemovingThePdfAsksFirstAndUndoBringsItBack)
{
    show(withPdf);
    // The page is painted by the render worker: wait for it before asking what the pane shows.
    ASSERT_TRUE(waitUntil([&] { return !pane->page->pixmap().isNull(); })) << "the PDF shows";
    // Both keys are kept from before the removal, to compare them after the cancel and after the
    // undo.
    const QString asset = qvAsset(*withPdf);
    const QString original = qvAssetOriginal(*withPdf);
    {
        // The answer is set up before the call, because doPDFRemove() asks while it runs: the
        // record is checked right after it with no wait.
        auto answer = answerNextMessageBoxPressing(QStringLiteral("Cancel"));
        detail->doPDFRemove();
    }
    EXPECT_EQ(qvAsset(*withPdf), asset);
    EXPECT_FALSE(pane->page->pixmap().isNull()) << "a cancelled removal keeps the page";
    {
        auto answer = answerNextMessageBoxPressing(QStringLiteral("Remove"));
        detail->doPDFRemove();
    }
    EXPECT_TRUE(qvAsset(*withPdf).isEmpty());
    EXPECT_TRUE(qvAssetOriginal(*withPdf).isEmpty());
    EXPECT_TRUE(waitUntil([&] { return pane->page->pixmap().isNull(); })) << "the PDF is gone from the pane";
    // The files stay in the package for the undo.
    EXPECT_TRUE(QFileInfo::exists(*library.open.library.environment().documentLibrary()->fileUrlForAssetUrl(asset)));

    ZRUndoManager* undo = library.open.library.undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Remove PDF document"));
    // A single undo has to restore both entries, so the removal of asset and original must be
    // registered as one step.
    undo->undo();
    EXPECT_EQ(qvAsset(*withPdf), asset);
    EXPECT_EQ(qvAssetOriginal(*withPdf), original);
    EXPECT_TRUE(waitUntil([&] { return !pane->page->pixmap().isNull(); })) << "the PDF shows again";
}

/// The detail view over the real PDF pane, on a receipt whose date, tax and total the analysis finds.
class DetailRealPaneTest : public ::testing::Test {
protected:
    // Sets up the same tax rates as the other fixture and a receipt that agrees with itself:
    // 100,00 plus 19,00 VAT gives the total of 119,00, which is also the stored gross.
    void SetUp() override
    {
        ASSERT_TRUE(zrLoadStringTable());
        SettingsSchema* shared = SettingsSchema::qvSingletonWithMoc(moc());
        shared->setSShowTax(true);
        shared->setSShowTitle(true);
        shared->setSShowPayment(true);
        TaxRateMap rates;
        for (double rate : { 7.0, 19.0 })
            rates.insert(qvKeyForTaxRate(rate), TaxRate { rate });
        shared->setQvTaxRates(rates);
        receipt = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("receipt"), QStringLiteral("Receipt"));
        setQvIsCredit(*receipt, false);
        receipt->setGross(decimal("119.00"));
        const QStringList rows { QStringLiteral("ACME Paper Goods"), QStringLiteral("Invoice date|12.03.2024"),
            QStringLiteral("Chairs|100,00 EUR"), QStringLiteral("VAT 19 %|19,00 EUR"),
            QStringLiteral("Total|119,00 EUR") };
        qvAssetSetObjCWithData(
            *receipt, receiptPdf(rows), QStringLiteral("receipt.pdf"), QStringLiteral("application/pdf"));
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        // Without a pane argument the controller makes its own. The cast below checks that it is
        // the real one and fails the setup otherwise.
        detail = new ZRPDFDetailViewController(&library.open.library, testPanels());
        pane = dynamic_cast<ZRPDFControllerPane*>(detail->pdfPane());
        ASSERT_TRUE(pane);
        detail->view()->resize(1000, 720);
    }
    void TearDown() override { delete detail; }

    ObjectContext* moc() { return library.open.library.moc(); }
    ZRPDFController* controller() const { return pane->controller(); }
    /// Shows the receipt in the shown detail view and waits for the overlay buttons.
    void showReceipt()
    {
        // The buttons appear once the page has been analysed, hence the long limit of 30 seconds.
        // A failed ASSERT leaves just this helper and the calling test goes on, so tests still
        // check the button they ask for.
        detail->setRepresentedObject(zrDocumentVariant(receipt));
        ASSERT_TRUE(waitUntil([&] { return !controller()->overlayButtons().isEmpty(); }, 30000));
    }
    /// The button of the amount of `cents`, once the buttons show it.
    ZRPDFButton* amountButton(qint64 cents) const
    {
        // Amounts are compared in cents, so 19.00 is looked up as 1900 and 119.00 as 11900. Values
        // that are not numbers fail the cast and are skipped, the last match wins if an amount
        // occurs twice, and null comes back when the wait runs out.
        ZRPDFButton* found = nullptr;
        waitUntil([&] {
            for (ZRPDFButton* button : controller()->overlayButtons())
                if (const auto* n = dynamic_cast<const ZRFoundNumber*>(button->representedObject().get());
                    n && n->valueInteger == cents)
                    found = button;
            return found != nullptr;
        });
        return found;
    }
    TestPanel* panel(const QString& name) const
    {
        return findTestPanel(detail->infoController()->listViewController()->viewControllers(), name);
    }

    ImportLibrary library;
    DocumentSchema* receipt = nullptr;
    ZRPDFDetailViewController* detail = nullptr;
    ZRPDFControllerPane* pane = nullptr;
};

TEST_F(DetailRealPaneTest, AnActiveTaxFieldKeepsTheFocusThroughAClickOnAnOverlay)
{
    // The window must be active and not just visible, because the test goes by
    // QApplication::focusWidget() and the focused field.
    ASSERT_TRUE(showActive(detail->view()));
    showReceipt();
    EXPECT_EQ(controller()->delegate(), detail);
    TestPanel* tax = panel(QStringLiteral("ZRInfoTaxValues"));
    ASSERT_TRUE(tax && tax->field);
    tax->field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return detail->currentActiveKeyPath() == QStringLiteral("tax"); }));
    ZRPDFButton* button = amountButton(1900);
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    // If the button took the focus, the tax mode would end with the click, and the amount could
    // land in the gross instead of the tax.
    EXPECT_EQ(QApplication::focusWidget(), tax->field);
    EXPECT_EQ(detail->currentActiveKeyPath(), QStringLiteral("tax"));
    EXPECT_EQ(receipt->gross(), decimal("119.00"));
    EXPECT_EQ(qvTaxDetailsList(*receipt), (QList<TaxDetail> { { 19, decimal("19.00") } }));
    EXPECT_FALSE(moc()->hasChanges()) << "saved";
    // A press on the page itself takes the focus, for the keys of the view (copy, zoom).
    QTest::mouseClick(controller()->pdfView()->overlayContainer(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(controller()->pdfView()->hasFocus());
}

TEST_F(DetailRealPaneTest, ThePageMenusRemovalAsksFirstAndCanBeUndone)
{
    detail->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(detail->view()));
    showReceipt();
    const QString asset = qvAsset(*receipt);
    // The menu is handed to the caller, so the unique_ptr deletes it at the end of the test.
    std::unique_ptr<QMenu> menu(controller()->pdfView()->menuForPoint(QPoint(20, 20), nullptr));
    QAction* remove = nullptr;
    // The entry sits one level down, so only the actions inside submenus are compared. It is found
    // by its localized text, which keeps the test free of menu positions.
    for (QAction* item : menu->actions())
        if (item->menu())
            for (QAction* sub : item->menu()->actions())
                if (sub->text() == localizedText(QStringLiteral("Remove PDF document")))
                    remove = sub;
    ASSERT_TRUE(remove && remove->isEnabled());
    // Cancelled, nothing changes; confirmed, the PDF is gone from the document and the pane.
    {
        auto answer = answerNextMessageBoxPressing(QStringLiteral("Cancel"));
        remove->trigger();
    }
    EXPECT_EQ(qvAsset(*receipt), asset);
    {
        auto answer = answerNextMessageBoxPressing(QStringLiteral("Remove"));
        remove->trigger();
    }
    EXPECT_TRUE(qvAsset(*receipt).isNull());
    // The record changes at once, but the pane lets its file go later, so this check waits while
    // the one before does not.
    EXPECT_TRUE(waitUntil([&] { return controller()->pdfFileUrl().isEmpty(); }));
    ZRUndoManager* undo = library.open.library.undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Remove PDF document"));
    undo->undo();
    EXPECT_EQ(qvAsset(*receipt), asset);
    EXPECT_TRUE(waitUntil([&] { return !controller()->pdfFileUrl().isEmpty(); })) << "the PDF shows again";
}

// The pointer comes from the inspector straight onto a value: the view's entry must not lay the buttons
// out anew, or each new button under the pointer is entered and the view entered again, without end.
TEST_F(DetailRealPaneTest, ThePointerMovingOntoAValueKeepsTheButtonsAndTintsThem)
{
    detail->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(detail->view()));
    showReceipt();
    ZRPDFButton* tax = amountButton(1900);
    ASSERT_TRUE(tax);
    ASSERT_FALSE(tax->isHighlighted());
    // The list holds pointers, so comparing it later shows whether the very same buttons are still
    // there and not just equal ones.
    const QList<ZRPDFButton*> before = controller()->overlayButtons();
    QWidget* window = detail->view()->window();
    // Mouse moves go to the native window, which exists once the view has been shown. Qt then
    // works out the enter and leave events of the widgets itself, including the entry of the view
    // that this test is about.
    QWindow* handle = window->windowHandle();
    ASSERT_TRUE(handle);
    QWidget* inspector = detail->infoController()->view();
    const QPoint outside = inspector->mapTo(window, inspector->rect().center());
    // Starts the pointer at a known place over the inspector, so the next move really crosses into
    // the PDF view.
    QTest::mouseMove(handle, outside);
    EXPECT_FALSE(detail->isPointerInsideOfPDFView());
    EXPECT_EQ(tax->background(), QColor(Qt::transparent));

    QTest::mouseMove(handle, tax->mapTo(window, tax->rect().center()));
    QApplication::processEvents();
    EXPECT_TRUE(detail->isPointerInsideOfPDFView());
    // Entering the view may recolour the buttons but not replace them. The tint and the current
    // element are then checked on the button found before the move.
    EXPECT_EQ(controller()->overlayButtons(), before) << "no button made anew";
    EXPECT_EQ(detail->currentElement(), tax->representedObject());
    EXPECT_GT(tax->background().alpha(), 0) << "tinted while the pointer is over the PDF";

    QTest::mouseMove(handle, outside);
    QApplication::processEvents();
    EXPECT_FALSE(detail->isPointerInsideOfPDFView());
    EXPECT_EQ(controller()->overlayButtons(), before);
    EXPECT_EQ(detail->currentElement(), nullptr);
    EXPECT_EQ(tax->background(), QColor(Qt::transparent));
}

TEST_F(DetailRealPaneTest, ScreenshotOfADocumentWithItsValues)
{
    // Shown, not activated: a virtual display may have no window manager to activate it.
    detail->view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(detail->view()));
    showReceipt();
    // The pointer is over the PDF and rests on the total.
    detail->setPointerInsideOfPDFView(true);
    ZRPDFButton* total = amountButton(11900);
    ASSERT_TRUE(total);
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(total, &event);
    EXPECT_EQ(detail->currentElement(), total->representedObject());
    // The first page as rendered for the screen, not its white stand-in.
    ZRPDFView* view = controller()->pdfView();
    // The cache is asked for an exact pixel size: the laid out page times the pixel ratio of the
    // screen, rounded. A page of 600 by 800 at a ratio of 1.5 gives 900 by 1200. A different
    // rounding would miss the entry and let the wait run out.
    const QSizeF size = view->pageLayout().pageRect(0).size() * view->devicePixelRatioF();
    const QSize pixels(int(std::lround(size.width())), int(std::lround(size.height())));
    EXPECT_TRUE(waitUntil([&] { return view->renderCache().contains(0, pixels); }));
    // Lets pending repaints run, so that the picture shows the rendered page and the lit button.
    QApplication::processEvents();

    // The macro passes a fatal failure inside the helper on to this test, since an ASSERT in a
    // called function ends just that function.
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(detail->view()->grab().toImage(), QStringLiteral("detail.png")));
}

} // namespace
