// The PDF pane with a real library: the overlay buttons over a receipt's found date and total, clicks and
// the context menu through a delegate like the detail view's, the page commands ending in new assets,
// and the display settings. With QUORVEL_TEST_OUTPUT set (the virtual-display run) a picture is kept.
#include "event_wait.h"
#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "import/import_fixture.h"
#include "import/receipt_pdf.h"
#include "model/document_assets.h"
#include "model/settings_schema.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "pdfview/pdf_kind_colors.h"
#include "pdfview/pdf_overlay_analysis.h"
#include "pdfview/pdf_render_cache.h"
#include "pdfview/pdf_value_actions.h"
#include "test_pictures.h"
#include "ui/detail/pdf_button.h"
#include "ui/detail/pdf_controller.h"
#include "ui/detail/pdf_pane.h"
#include "ui/detail/pdf_view.h"
#include "ui/toolkit/localize.h"
#include "ui/window/library_window.h"
#include "widget_test_helpers.h"
#include "zimkit/date.h"

#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A "|" splits a row into cells and each cell is one entry of `drawn`, counted across the rows: 0
// is the company line, 1 and 2 the date row, 3 and 4 the chairs, 5 and 6 the VAT, 7 and 8 the
// total. Adding a row or cell shifts the indices the tests use, and another "EUR" changes the
// search test's count.
const QStringList receiptRows { QStringLiteral("ACME Paper Goods"), QStringLiteral("Invoice date|12.03.2024"),
    QStringLiteral("Chairs|100,00 EUR"), QStringLiteral("VAT 19 %|19,00 EUR"), QStringLiteral("Total|119,00 EUR") };

/// Does what the detail view does with the buttons' events, through the same decisions.
class TestDelegate : public ZRPDFOverlayDelegate {
public:
    explicit TestDelegate(ZRPDFController& controller)
        : m_controller(controller)
    {
    }
    void didMouseEnter(const std::shared_ptr<const ZRFoundElement>& value) override
    {
        // `modes` goes in along with the value, so the hover state sees the same modes that a
        // click on the button would use.
        hover.enter(value, modes, Qt::white);
    }
    void didMouseExit(const std::shared_ptr<const ZRFoundElement>& value) override
    {
        hover.exit(value.get(), Qt::white);
    }
    void didClick(const std::shared_ptr<const ZRFoundElement>& value) override
    {
        // A click without a document is dropped, because the write needs a document to go to. The
        // value, the modes and the library's tax rates together decide which field is written.
        if (m_controller.document())
            pdfApplyClick(*m_controller.document(), *value, modes, m_controller.taxRates());
    }
    bool isTaxMode() const override { return modes.taxMode(); }
    bool isPointerInsideOfPDFView() const override { return inside; }
    void setPointerInsideOfPDFView(bool value) override { inside = value; }
    // Counts buttons under the pointer rather than keeping a flag; the menu test expects 0 again
    // after one enter and one exit.
    int isPointerInsideOfButton() const override { return hover.insideCount(); }
    std::shared_ptr<const ZRFoundElement> currentElement() const override { return hover.current(); }
    void render() override
    {
        ++renders;
        // The old buttons go before the new ones are laid out, otherwise each pass would leave a
        // second set over the page. Pointers to buttons taken before this call must not be used
        // after it.
        m_controller.removeAllOverlays();
        m_controller.render();
    }
    void doPDFRemove() override { ++removals; }

    // Holds the value under the pointer, which `currentElement` hands out; the menu test fills it
    // by calling `didMouseEnter` itself.
    PDFHoverState hover;
    PDFValueModes modes;
    bool inside = false;
    int renders = 0;
    int removals = 0;

private:
    // Not owned. The fixture deletes the controller in TearDown while this delegate still exists,
    // so nothing may call the delegate after that.
    ZRPDFController& m_controller;
};

class PDFPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare menu titles and messages as finished texts, so the string table has to
        // be there before any of them is built.
        ASSERT_TRUE(zrLoadStringTable());
        SettingsSchema* shared = SettingsSchema::qvSingletonWithMoc(open.library.moc());
        // The rates are given with 19 before 7, yet the menu test expects 7 % first: the order of
        // the tax items does not follow the order written here.
        shared->setQvTaxRates({ { qvKeyForTaxRate(19), TaxRate(19) }, { qvKeyForTaxRate(7), TaxRate(7) } });
        document = DocumentSchema::qvCreateRecordWithMoc(open.library.moc());
        setQvIsCredit(*document, false);
        // 119 equals the receipt's total of 119,00 EUR, which is why that button starts out
        // highlighted while the 19,00 one does not.
        document->setGross(Decimal::fromInt(119));
        // Besides making the PDF, `receiptPdf` fills `drawn` with the text and position of each
        // cell, against which the button positions are checked later.
        qvAssetSetObjCWithData(*document, receiptPdf(receiptRows, {}, &drawn), QStringLiteral("receipt.pdf"),
            QStringLiteral("application/pdf"));
        ASSERT_TRUE(qvSaveAndHandleError(open.library.moc()));
        controller = new ZRPDFController(&open.library);
        delegate = std::make_unique<TestDelegate>(*controller);
        // The delegate needs the controller to be built and the controller needs the delegate for
        // its events, so the two are joined in a second step, before any document is shown.
        controller->setDelegate(delegate.get());
        window.resize(640, 860);
        // The view is placed in a real, shown window because the mouse events, the geometry checks
        // and the grabbed pictures need one.
        controller->pdfView()->setParent(&window);
        controller->pdfView()->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        // The order matters: the document is let go first, then the delegate is detached so that
        // the controller's destruction cannot call into it, and the controller is deleted last,
        // while the library is still open.
        controller->setDocument(nullptr);
        controller->setDelegate(nullptr);
        delete controller;
    }

    /// Shows the document and waits for its buttons.
    void showDocument()
    {
        controller->setDocument(document);
        // The buttons may appear only after `setDocument` has returned, since the PDF is analysed
        // first; hence a wait with a generous limit instead of a direct check.
        ASSERT_TRUE(waitUntil([&] { return !controller->overlayButtons().isEmpty(); }, 30000));
    }
    // Returns the first button whose value satisfies `match`, or null if there is none. Buttons
    // without a value are skipped, as `match` takes a reference.
    ZRPDFButton* buttonOf(const std::function<bool(const ZRFoundElement&)>& match) const
    {
        for (ZRPDFButton* button : controller->overlayButtons())
            if (button->representedObject() && match(*button->representedObject()))
                return button;
        return nullptr;
    }
    // Amounts are compared in whole cents: 119,00 EUR is 11900. The cast rules out dates, and with
    // two equal amounts the first in button order is returned.
    ZRPDFButton* amountButton(qint64 cents) const
    {
        return buttonOf([cents](const ZRFoundElement& e) {
            const auto* n = dynamic_cast<const ZRFoundNumber*>(&e);
            return n && n->valueInteger == cents;
        });
    }
    // The receipt holds a single date, so the first date found is the invoice date.
    ZRPDFButton* dateButton() const
    {
        return buttonOf([](const ZRFoundElement& e) { return dynamic_cast<const ZRFoundDate*>(&e) != nullptr; });
    }
    /// The overlay container's point of a point drawn on the page (points from its top-left corner).
    QPointF drawnPoint(double x, double fromTop) const
    {
        // `fromTop` counts downwards, while page coordinates count upwards from the bottom edge.
        // A4 is 842 points high, so a point 100 from the top has y = 742. The rectangle has no
        // size, which makes its top left corner the converted point itself.
        const double height = QPageSize(QPageSize::A4).size(QPageSize::Point).height();
        return controller->pdfView()->overlayRect(0, QRectF(x, height - fromTop, 0, 0)).topLeft();
    }
    /// Keeps a picture of the pane in the test output folder (a scratch folder without one).
    void keepPicture(const QString& name)
    {
        // The first page as rendered for the screen, not its white stand-in.
        ZRPDFView* view = controller->pdfView();
        // The cache is asked by size in device pixels, so the laid-out size is multiplied by the
        // screen's ratio: a page 600 wide at ratio 2 is looked up as 1200. The rounding must agree
        // with the renderer's, or the wait below never ends well.
        const QSizeF size = view->pageLayout().pageRect(0).size() * view->devicePixelRatioF();
        const QSize pixels(int(std::lround(size.width())), int(std::lround(size.height())));
        // A non-fatal check, so that a picture is still kept when the rendering does not arrive in
        // time.
        EXPECT_TRUE(waitUntil([&] { return view->renderCache().contains(0, pixels); }));
        keepTestPicture(window.grab().toImage(), name);
    }
    // Lists visible entries, with "-" for a separator. Hidden actions are left out, so an index
    // into this list can be smaller than the index of the same entry in `actions()`.
    QStringList titles(QMenu* menu) const
    {
        QStringList result;
        for (QAction* action : menu->actions())
            if (action->isVisible())
                result.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return result;
    }

    // Declared first and therefore destroyed last: the library outlives the delegate and the
    // window, which are destroyed before it.
    OpenLibrary open;
    QList<DrawnCell> drawn;
    DocumentSchema* document = nullptr;
    ZRPDFController* controller = nullptr;
    std::unique_ptr<TestDelegate> delegate;
    QWidget window;
};

} // namespace

TEST_F(PDFPaneTest, OverlayButtonsStandOverTheFoundDateAndTotal)
{
    showDocument();
    ZRPDFButton* total = amountButton(11900);
    ZRPDFButton* tax = amountButton(1900);
    ZRPDFButton* date = dateButton();
    ASSERT_TRUE(total && tax && date);
    // Highlighted: the total is the gross; the tax is no tax amount of the document yet.
    EXPECT_TRUE(total->isHighlighted());
    // The border is compared as well as the flag, so the highlight is checked in what is painted
    // and not just in the button's state.
    EXPECT_EQ(total->border(), withAlpha(quorvelAmountColor(), 0.75));
    EXPECT_FALSE(tax->isHighlighted());
    EXPECT_FALSE(date->isHighlighted());
    // Each button covers where its text was drawn: the cell's left edge, just above its baseline.
    const DrawnCell totalCell = drawn.at(8);
    const DrawnCell dateCell = drawn.at(2);
    // The cells are picked by index, so their texts are checked first; a changed receipt then
    // fails here and not with a puzzling position further down.
    ASSERT_EQ(totalCell.text, "119,00 EUR");
    ASSERT_EQ(dateCell.text, "12.03.2024");
    for (const auto& [button, cell] : { std::pair(total, totalCell), std::pair(date, dateCell) }) {
        // Two points right of the cell's left edge and two above the baseline lies inside the
        // first character, so a button that is slightly off at its edges still passes.
        const QPointF p = drawnPoint(cell.x + 2, cell.baseline - 2);
        EXPECT_TRUE(QRectF(button->geometry()).contains(p))
            << cell.text.toStdString() << " at " << p.x() << "," << p.y();
    }
    // The quoted part is cut out of the tooltip itself and put into the expected text, so this
    // compares the wording around the value.
    EXPECT_EQ(total->toolTip(), localizedFormat("Click to set value '%@'", { total->toolTip().section('\'', 1, 1) }));
    // The count taken here is the base for the same check further down: two more renderings must
    // leave it at 1.
    EXPECT_EQ(controller->overlayCache().runs(), 1);

    // Rendering again only lays the buttons out, tinted while the pointer is over the PDF; the analysis is
    // not repeated.
    for (const bool inside : { false, true }) {
        // The flag has to be set before rendering, because the tint is chosen while the buttons
        // are laid out. The date button is then looked up anew, as rendering removed the earlier
        // one.
        delegate->setPointerInsideOfPDFView(inside);
        delegate->render();
        EXPECT_EQ(dateButton()->background(), inside ? withAlpha(quorvelDateColor(), 0.1) : QColor(Qt::transparent));
    }
    EXPECT_EQ(controller->overlayCache().runs(), 1);

    // The same file again neither reloads nor removes the buttons.
    const QList<ZRPDFButton*> before = controller->overlayButtons();
    controller->setPdfFileUrl(controller->pdfFileUrl());
    // The lists hold pointers, so equality means the very same button objects and not merely an
    // equal new set.
    EXPECT_EQ(controller->overlayButtons(), before);

    keepPicture(QStringLiteral("pdf_overlays.png"));
}

TEST_F(PDFPaneTest, ButtonsFollowTheDisplayModeAndTheFirstThreePages)
{
    QStringList rows;
    // "\f" starts a new page and is put before each page but the first. The totals run from 10,00
    // to 13,00 EUR, so every page is recognised by its amount: 1000, 1100, 1200 and 1300 cents.
    for (int page = 0; page < 4; ++page)
        rows << (page ? QStringList { "\f" } : QStringList()) << QStringLiteral("Total|%1,00 EUR").arg(page + 10);
    // Replaces the one-page receipt stored by SetUp; no document has been shown yet, so the
    // controller meets just this file.
    qvAssetSetObjCWithData(*document, receiptPdf(rows), QStringLiteral("four.pdf"), QStringLiteral("application/pdf"));
    ASSERT_TRUE(qvSaveAndHandleError(open.library.moc()));
    const auto pagesWithButtons = [&] {
        QList<qint64> cents;
        for (ZRPDFButton* button : controller->overlayButtons())
            if (const auto* n = dynamic_cast<const ZRFoundNumber*>(button->representedObject().get()))
                cents.append(n->valueInteger);
        // Sorted because the order of the buttons is not part of what is checked; a button laid
        // out twice would still show up as a repeated amount.
        std::sort(cents.begin(), cents.end());
        return cents;
    };
    struct Case {
        PDFDisplayMode mode;
        int page;
        QList<qint64> cents;
    };
    // Two-up modes pair pages 0 and 1, then 2 and 3. Page 3 in `twoUp` therefore still shows page
    // 2's 1200, while alone in `singlePage` it shows nothing. The continuous modes show the
    // buttons of all three analysed pages whatever the current page is.
    const QList<Case> cases {
        { PDFDisplayMode::singlePageContinuous, 0, { 1000, 1100, 1200 } }, // the fourth page is not analysed
        { PDFDisplayMode::singlePage, 0, { 1000 } },
        { PDFDisplayMode::singlePage, 2, { 1200 } },
        { PDFDisplayMode::singlePage, 3, {} },
        { PDFDisplayMode::twoUp, 0, { 1000, 1100 } },
        { PDFDisplayMode::twoUp, 3, { 1200 } },
        { PDFDisplayMode::twoUpContinuous, 3, { 1000, 1100, 1200 } },
    };
    controller->setDocument(document);
    // Waiting for all three amounts relies on starting in a continuous mode, which is what the
    // view uses when no mode is stored.
    ASSERT_TRUE(waitUntil([&] { return pagesWithButtons().size() == 3; }, 30000));
    for (const Case& c : cases) {
        controller->pdfView()->setDisplayMode(c.mode);
        controller->pdfView()->goToPage(c.page);
        // Checked without a wait: the buttons must follow the mode and page within the two calls
        // above.
        EXPECT_EQ(pagesWithButtons(), c.cents) << int(c.mode) << " page " << c.page;
    }
    EXPECT_EQ(controller->overlayCache().runs(), 1) << "turning pages lays the buttons out again, nothing more";
    // Changing the mode stores it in the settings, so the key is removed or later tests would
    // begin in the last mode used here.
    QSettings().remove(QLatin1String(ZRPDFDisplayModeKey));
}

TEST_F(PDFPaneTest, APdfFileThatArrivesLaterIsShownOnceItIsThere)
{
    // The asset's file is not there yet (another machine's file still syncing).
    const QString path = *qvAssetFileUrl(*document);
    // The asset's file may be written after the save has returned; renaming it earlier would fail.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(path); }));
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".later")));
    controller->setDocument(document);
    // A missing file leaves the controller without a PDF but with the document set, so it can pick
    // the file up later without another `setDocument`.
    EXPECT_EQ(controller->pdfDoc(), nullptr);
    EXPECT_TRUE(controller->overlayButtons().isEmpty());
    // Renaming makes the complete file appear in one step, so a half-written PDF is never there to
    // be read.
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".later"), path));
    ASSERT_TRUE(waitUntil([&] { return !controller->overlayButtons().isEmpty(); }, 30000));
    EXPECT_EQ(controller->pdfDoc()->pageCount(), 1);
}

TEST_F(PDFPaneTest, ClicksWriteValuesAndTheMenuOffersThem)
{
    showDocument();
    ZRPDFButton* date = dateButton();
    ASSERT_TRUE(date);
    // The click travels from the button to the delegate's `didClick` and from there through
    // `pdfApplyClick` into the document.
    QTest::mouseClick(date, Qt::LeftButton);
    EXPECT_EQ(days(document->date()), days(QDateTime(QDate(2024, 3, 12), QTime())));

    // Away from every button: the selection items (payment hidden without a selection), the page submenu.
    const QStringList plain { "Set selection as contact", "Set selection as reference", "Set selection as title",
        "Add selection to note", "-", "PDF Document", "-" };
    // The caller owns the menu. Just the leading entries are compared below, so entries after them
    // may change without touching this test.
    std::unique_ptr<QMenu> away(controller->pdfView()->menuForPoint(QPoint(20, 20), nullptr));
    EXPECT_EQ(titles(away.get()).mid(0, plain.size()), plain);
    EXPECT_FALSE(away->actions().at(0)->isEnabled()) << "nothing selected";
    EXPECT_EQ(controller->pdfView()->currentPageIndex(), 0);
    // The submenu is entry 5 in `plain` but action 6 here, because the hidden payment action still
    // takes a place in `actions()`.
    QMenu* pages = away->actions().at(6)->menu();
    ASSERT_TRUE(pages);
    EXPECT_EQ(titles(pages),
        (QStringList { "Rotate page to the left", "Rotate page to the right", "Remove page", "-",
            QString::fromUtf8("Append PDF document\u2026"), "Remove PDF document" }));

    // Over the total: the amount items with one tax item per library rate, in list order.
    ZRPDFButton* total = amountButton(11900);
    ASSERT_TRUE(total);
    // The menu takes its amount items from the hovered value, so the hover is set by hand before
    // the menu is asked for; the point alone is not relied on.
    delegate->didMouseEnter(total->representedObject());
    std::unique_ptr<QMenu> over(controller->pdfView()->menuForPoint(total->geometry().center(), nullptr));
    EXPECT_EQ(titles(over.get()).mid(0, 4), (QStringList { "Set Amount", "Set Tax as 7%", "Set Tax as 19%", "-" }));
    // Action 2 is "Set Tax as 19%". It writes the value under the pointer as the tax amount, so
    // the tax becomes 119.00 and is not calculated as 19 % of it.
    over->actions().at(2)->trigger();
    EXPECT_EQ(qvTaxDetailsList(*document).size(), 1);
    EXPECT_EQ(document->tax()->toFixedString(2), "119.00");
    delegate->didMouseExit(total->representedObject());
    EXPECT_EQ(delegate->hover.insideCount(), 0);

    // A drag over the first line selects its words; the selection items act on its normalised text and
    // payment is offered.
    QWidget* container = controller->pdfView()->overlayContainer();
    const QPoint from = drawnPoint(drawn.at(0).x + 1, drawn.at(0).baseline - 3).toPoint();
    const QPoint to = drawnPoint(drawn.at(0).x + 200, drawn.at(0).baseline - 3).toPoint();
    // The events go to the overlay container, which lies over the page and receives the mouse
    // there. The drag starts inside the first word and ends 200 points further right on the same
    // line.
    QTest::mousePress(container, Qt::LeftButton, {}, from);
    QTest::mouseMove(container, to);
    QTest::mouseRelease(container, Qt::LeftButton, {}, to);
    EXPECT_EQ(controller->pdfView()->normalizedSelectionString(), "ACME Paper Goods");
    // Words 0 to 2, both included, are "ACME", "Paper" and "Goods": the same selection as the
    // drag, made without the mouse.
    controller->pdfView()->selectWords(0, 0, 2);
    EXPECT_EQ(controller->pdfView()->normalizedSelectionString(), "ACME Paper Goods");
    // A new menu is needed, since the visibility of the payment item is settled when a menu is
    // built.
    std::unique_ptr<QMenu> selected(controller->pdfView()->menuForPoint(QPoint(20, 20), nullptr));
    EXPECT_TRUE(titles(selected.get()).contains("Payment with purpose"));
    // Action 2 is "Set selection as title"; its index is the same whether or not the payment item
    // is visible.
    selected->actions().at(2)->trigger();
    EXPECT_EQ(document->title(), "ACME Paper Goods");
}

TEST_F(PDFPaneTest, PageCommandsShowTheEditAndStoreANewAsset)
{
    showDocument();
    const QString first = qvAsset(*document);
    // Set up before the edit, so that the signal is counted however early it comes.
    QSignalSpy stored(controller, &ZRPDFController::editedPDFStored);
    // With `false` the page turns clockwise, as the rotation of 90 read back from the stored file
    // shows.
    ASSERT_TRUE(controller->rotatePage(0, false));
    // Read before waiting for the store: an upright A4 page must already lie on its side while the
    // file is still being written.
    const QRectF turned = controller->pdfView()->pageLayout().pageRect(0);
    EXPECT_GT(turned.width(), turned.height()) << "the view shows the turned page at once";
    ASSERT_TRUE(waitUntil([&] { return stored.count() == 1; }));
    EXPECT_EQ(stored.first().first().toBool(), true);
    EXPECT_NE(qvAsset(*document), first);
    // The document's asset changes first and the controller moves on to the new file afterwards,
    // so the page is read once both agree.
    ASSERT_TRUE(waitUntil([&] { return controller->pdfFileUrl() == qvAssetFileUrl(*document); }));
    EXPECT_EQ(controller->pdfDoc()->smartPage(0)->rotation(), 90);
    ASSERT_TRUE(waitUntil([&] { return !controller->overlayButtons().isEmpty(); }, 30000));

    // One page cannot be removed; a file that adds nothing stores nothing.
    EXPECT_FALSE(controller->removePage(0));
    QTemporaryDir files;
    writeFileText(files.filePath("empty.pdf"), "not a PDF");
    EXPECT_FALSE(controller->appendFile(files.filePath("empty.pdf")));
    writeFileText(files.filePath("two.pdf"), receiptPdf({ "A", "\f", "B" }));
    ASSERT_TRUE(controller->appendFile(files.filePath("two.pdf")));
    // One signal for the rotation and one for "two.pdf". The refused file must not have added a
    // third, and the event loop is run once more to let a late one arrive.
    ASSERT_TRUE(waitUntil([&] { return stored.count() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(stored.count(), 2);
    // The receipt's one page plus the two appended ones, read from the stored file and not from
    // the view.
    EXPECT_EQ(SmartPDFDocument::fromFile(*qvAssetFileUrl(*document))->pageCount(), 3);

    // Removing the PDF is the detail view's (it asks first; see the detail view's tests with this pane).
    controller->doPDFRemove();
    // The controller just passes the request on; the asset must still be there afterwards.
    EXPECT_EQ(delegate->removals, 1);
    EXPECT_FALSE(qvAsset(*document).isEmpty());
}

TEST_F(PDFPaneTest, AFailedStoreOfTheEditIsShownToTheUser)
{
    showDocument();
    const QString before = qvAsset(*document);
    // A file stands where the package's asset folder belongs, so the edited PDF cannot be stored.
    const QString assets = QDir(open.package.path).filePath(QStringLiteral("assets"));
    ASSERT_TRUE(QDir().rename(assets, assets + QStringLiteral(".away")));
    // A plain file of the folder's name makes both creating the folder and writing into it fail.
    writeFileText(assets, "in the way");
    QSignalSpy stored(controller, &ZRPDFController::editedPDFStored);
    QString shownText;
    // Armed before the edit, because the message box waits for an answer and the test could not go
    // on to give one. The text is noted before the default button closes the box.
    auto answer = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
        shownText = box->text();
        return box->defaultButton();
    });
    ASSERT_TRUE(controller->rotatePage(0, true));
    ASSERT_TRUE(waitUntil([&] { return stored.count() == 1; }));
    // The folder is put back before the results are checked, so that a failed expectation does not
    // leave the package broken for the tear-down.
    ASSERT_TRUE(QFile::remove(assets));
    ASSERT_TRUE(QDir().rename(assets + QStringLiteral(".away"), assets));
    // The signal comes for a failed store too, with `false`, so whoever waits for it is not left
    // waiting.
    EXPECT_EQ(stored.first().first().toBool(), false);
    EXPECT_EQ(shownText, localizedText("The edited PDF could not be stored"));
    EXPECT_EQ(qvAsset(*document), before);
}

TEST_F(PDFPaneTest, TheLibrarySearchIsHighlightedInEachNewDocument)
{
    showDocument();
    const auto highlighted = [&] {
        int boxes = 0;
        // Adds up the boxes of all pages, since the highlights are kept as one list per page.
        for (const QList<QRectF>& page : controller->pdfView()->searchHighlights())
            boxes += int(page.size());
        return boxes;
    };
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeSearchString(), QStringLiteral("eur"));
    // The search is in small letters and the receipt has "EUR" in three amounts: 100,00, 19,00 and
    // 119,00.
    ASSERT_TRUE(waitUntil([&] { return highlighted() == 3; })) << "every EUR, in any case";
    keepPicture(QStringLiteral("pdf_search.png"));
    // A filter button's notice (its object no text) changes nothing.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeSearchString(), QVariant(7));
    QCoreApplication::processEvents();
    // The number 7 could be turned into the text "7", which the receipt does not contain, so
    // treating the notice as a search would bring the count from 3 to 0.
    EXPECT_EQ(highlighted(), 3);

    // A new PDF of the document: the old highlights go, the new document's matches are found.
    qvAssetSetObjCWithData(
        *document, receiptPdf({ "Amount|10,00 EUR" }), QStringLiteral("b.pdf"), QStringLiteral("application/pdf"));
    ASSERT_TRUE(qvSaveAndHandleError(open.library.moc()));
    // The search text is kept across the change of file. The new PDF has one "EUR", so a count of
    // 1 shows both that the three old boxes are gone and that the new file was searched.
    ASSERT_TRUE(waitUntil([&] { return controller->pdfDoc() && highlighted() == 1; }, 30000));
    // An empty search text is a real change, unlike the number above, and clears the highlights.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_didChangeSearchString(), QString());
    ASSERT_TRUE(waitUntil([&] { return highlighted() == 0; }));
}

TEST(PDFViewWindow, IsTheLibraryWindowsActionTargetWhileShownInIt)
{
    ZRLibraryWindow window;
    auto* view = new ZRPDFView(&window);
    window.setCentralWidget(view);
    // Being the central widget is not enough: the view becomes the target once it is shown.
    EXPECT_EQ(window.supplementalTargetForAction("doPDFPageRotateLeft"), nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.supplementalTargetForAction("doPDFPageRotateLeft"), view);
    EXPECT_EQ(window.supplementalTargetForAction("doPDFRemove"), view);
    view->hide();
    EXPECT_EQ(window.supplementalTargetForAction("doPDFPageRotateLeft"), nullptr);
    view->show();
    EXPECT_EQ(window.supplementalTargetForAction("doPDFAppend"), view);
    // Deleting the view while it is the target checks that the window does not keep a pointer to
    // it.
    delete view;
    EXPECT_EQ(window.supplementalTargetForAction("doPDFAppend"), nullptr);
}

TEST(PDFViewSettings, DisplaySettingsAreReadOnceAndStoredOnChange)
{
    // Both keys are removed first, so the view meets unset settings and its own defaults can be
    // checked.
    QSettings().remove(QLatin1String(ZRPDFDisplayModeKey));
    QSettings().remove(QLatin1String(ZRPDFAutoScalesKey));
    ZRPDFView view;
    EXPECT_EQ(view.displayMode(), PDFDisplayMode::singlePageContinuous);
    EXPECT_TRUE(view.autoScales());
    EXPECT_FALSE(QSettings().contains(QLatin1String(ZRPDFDisplayModeKey))) << "reading stores nothing";
    view.setDisplayMode(PDFDisplayMode::twoUp);
    EXPECT_EQ(QSettings().value(QLatin1String(ZRPDFDisplayModeKey)).toInt(), 2);
    // Choosing a fixed scale also ends automatic scaling, and that change is stored too.
    view.setScaleFactor(2);
    EXPECT_FALSE(view.autoScales());
    EXPECT_EQ(QSettings().value(QLatin1String(ZRPDFAutoScalesKey)).toBool(), false);
    // A second view reads the stored values when it is built, while the first still exists.
    ZRPDFView later;
    EXPECT_EQ(later.displayMode(), PDFDisplayMode::twoUp);
    EXPECT_FALSE(later.autoScales());
    QSettings().remove(QLatin1String(ZRPDFDisplayModeKey));
    QSettings().remove(QLatin1String(ZRPDFAutoScalesKey));
}
