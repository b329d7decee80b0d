/*
 * Checks the dashboard twice over: painted alone from values made by hand, and inside a real
 * library window with its sidebar and list. The window tests create receipts, save, update the
 * document count, open the window and then wait with showsCount(), because the figures arrive
 * later through the event loop. Most checks read the JSON the view was given or the text of a PDF
 * painted from it, not pixels. Export, report, links and the opening of tax files are replaced by
 * recorders. Settings and the disclaimer state outlive a test, so they are reset before each
 * window test.
 */
#include "decimal_text.h"
#include "event_wait.h"
#include "import/import_module_fixture.h"
#include "pdf_info.h"
#include "pdf_tools.h"
#include "test_pictures.h"
#include "widget_test_helpers.h"

#include "browse/dashboard_values.h"
#include "foundation/constants.h"
#include "library/library_modules.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/settings_schema.h"
#include "pdf/document_manager.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/dashboard/dashboard_view_controller.h"
#include "ui/list/document_list_view_controller.h"
#include "ui/list/placeholder_view_controller.h"
#include "ui/sidebar/tree_controller.h"
#include "ui/sidebar/tree_destination.h"
#include "ui/toolkit/localize.h"
#include "ui/window/library_window.h"
#include "ui/window/main_view_controller.h"
#include "zimkit/file.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

namespace {

// Takes the links the desktop would open.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // Called by name through QDesktopServices::setUrlHandler, so it must remain a slot called
    // "open" that takes one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

// Export and report modules that keep what they were handed.
QStringList uidsOf(const QList<DocumentSchema*>& documents)
{
    // Keeps the order of the documents; the test of the whole-list export compares it with the
    // order of the rows.
    QStringList uids;
    for (const DocumentSchema* d : documents)
        uids.append(d->uid());
    return uids;
}
// Writes into lists owned by the test, because the library takes over the module itself. The test
// can then read the results without reaching into the library.
struct KeptExport : ZRExport {
    QList<qsizetype>* calls;
    // May be null, for tests that only count documents.
    QStringList* uids;
    explicit KeptExport(QList<qsizetype>* c, QStringList* u = nullptr)
        : calls(c)
        , uids(u)
    {
    }
    void exportForPositions(const QList<DocumentSchema*>& documents, QObject*) override
    {
        // The sizes gather over all calls, while `uids` holds the last call alone.
        calls->append(documents.size());
        if (uids)
            *uids = uidsOf(documents);
    }
};
// The same recorder for reports, so that both buttons can be checked in one test without mixing up
// their calls.
struct CountedReport : ZRReport {
    QList<qsizetype>* calls;
    QStringList* uids;
    explicit CountedReport(QList<qsizetype>* c, QStringList* u = nullptr)
        : calls(c)
        , uids(u)
    {
    }
    void reportForPositions(const QList<DocumentSchema*>& documents, QObject*) override
    {
        calls->append(documents.size());
        if (uids)
            *uids = uidsOf(documents);
    }
};

// Light text on dark grounds for the roles of windows, input areas and buttons. The window tests
// set it on the dashboard's view to bring about its dark mode.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    return dark;
}

// Paints the dashboard as laid out for `width` pixels into a PDF, from which the tests read its
// text.
QByteArray paintToPdf(ZRDashboardView& view, int width)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    // Fits the layout to the page: if the writable width were 400 and `width` 800, everything
    // would be drawn at half size, and nothing would run off the right edge.
    const double scale = writer.width() / double(width);
    painter.scale(scale, scale);
    view.paintDashboard(&painter, width);
    // The PDF is complete only once the painter has ended, so this comes before the bytes are
    // returned.
    painter.end();
    return bytes;
}

TEST(DashboardViewTest, TitlesStayPlainTextTaxLinesSplitAndOthersOpensItsEntries)
{
    ZRDashboardInput in;
    in.context.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    in.context.currencyCode = QStringLiteral("EUR");
    // Twelve categories with falling amounts, 100 down to 89. The nine largest are listed, i from
    // 0 to 8, so Group8 with 92 is the last one named, and the remaining three are folded
    // together.
    for (int i = 0; i < 12; ++i) {
        ZRDashboardDocument d;
        d.money.gross = Decimal::fromInt(100 - i);
        d.money.currencyCode = d.money.defaultCurrencyCode = QStringLiteral("EUR");
        d.money.credit = true;
        d.date = d.significantDate = QDateTime(QDate(2024, 3, 1 + i), QTime(9, 0));
        d.categoryUid = QStringLiteral("c%1").arg(i);
        // The largest group carries markup in its title, so it is certain to be listed and must
        // come out letter by letter.
        d.categoryTitle
            = i == 0 ? QStringLiteral("<b>Bold</b><script>alert(1)</script>") : QStringLiteral("Group%1").arg(i);
        in.documents.append(d);
    }
    // A second currency, and not marked as credit: its tax of 0.70 is therefore expected with a
    // minus sign and its own currency code.
    ZRDashboardDocument usd;
    usd.money.gross = dec("10.70");
    usd.money.tax = dec("0.70");
    usd.money.currencyCode = QStringLiteral("USD");
    usd.money.defaultCurrencyCode = QStringLiteral("EUR");
    usd.date = usd.significantDate = QDateTime(QDate(2024, 3, 20), QTime(9, 0));
    in.documents.append(usd);
    // The only tax among the EUR documents, so the EUR tax line must read exactly 15.20.
    in.documents[1].money.tax = dec("15.20");

    ZRDashboardView view;
    view.resize(800, 600);
    // The same way the data takes in the application: the values are computed, turned into JSON
    // text, and read back by the view.
    view.setRepresentedObject(ZRDashboardRenderer::jsonText(*ZRDashboardValues(in).calculateValuesWithTitle()));
    const QString text = pdftotextOf(paintToPdf(view, 800));
    EXPECT_TRUE(text.contains(QStringLiteral("<b>Bold</b><script>alert(1)</script>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("15.20"))) << "the EUR tax line";
    EXPECT_TRUE(text.contains(QStringLiteral("-0.70 USD"))) << "the USD tax line";
    EXPECT_FALSE(text.contains(QStringLiteral("<br>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Group8"))) << "among the first nine";
    EXPECT_FALSE(text.contains(QStringLiteral("Group10"))) << "folded into Others";

    // A click on "Others" opens its entries; another closes them.
    (void)view.grab();
    // The view has just been painted by grab(), so the place of the line is known for the present
    // size. An empty rectangle would mean that nothing was folded.
    const QRect others = view.othersRect(QStringLiteral("credit.category"));
    ASSERT_FALSE(others.isEmpty());
    QTest::mouseClick(&view, Qt::LeftButton, {}, others.center());
    EXPECT_TRUE(view.isExpanded(QStringLiteral("credit.category")));
    EXPECT_TRUE(pdftotextOf(paintToPdf(view, 800)).contains(QStringLiteral("Group10")));
    (void)view.grab();
    // Asked for again after another painting, since opening the group has changed the layout and
    // may have moved the line.
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.othersRect(QStringLiteral("credit.category")).center());
    EXPECT_FALSE(view.isExpanded(QStringLiteral("credit.category")));

    // Text that cannot be read clears the earlier data instead of leaving old figures on view.
    view.setRepresentedObject(QStringLiteral("not json"));
    EXPECT_TRUE(view.representedObject().isEmpty());
}

// The window of an open library with documents, its real sidebar, list and right pane.
class DashboardWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored selection and view mode would otherwise carry over and decide which node and
        // view the window opens with.
        QSettings().remove(ZRTreeController::selectionKey());
        QSettings().remove(ZRTreeDestination::viewModeKey());
        for (const char* key : { "SteuerAppDisclaimerAccepted", "SteuerAppDisclaimerAcceptedDate",
                 "SteuerAppDisclaimerAcceptedTerm", "SteuerAppProductPage" })
            QSettings().remove(QString::fromLatin1(key));
        // Acceptance is also remembered within the process, so removing the stored keys alone
        // would let one test's consent reach the next.
        ZRDashboardTax::resetDisclaimerForNewRun();
    }
    void TearDown() override
    {
        // Null when a test opened no window or has already closed it. The library is a member, so
        // it is still there while the window shuts down.
        if (windowController)
            windowController->detachAndClose();
        delete windowController;
    }
    ObjectContext* moc() { return library.open.library.moc(); }
    // Creates a receipt with its uid as title and leaves it unsaved. Amounts are passed as text so
    // that they become exact decimals.
    DocumentSchema* receipt(
        const QString& uid, const QDate& day, const char* gross, bool credit, const char* tax = nullptr)
    {
        auto* d = DocumentSchema::qvCreateRecordWithMoc(moc(), uid);
        d->setDate(QDateTime(day, QTime(9, 0)));
        setQvIsCredit(*d, credit);
        setQvGross(*d, dec(gross));
        // Without a tax text no rate is entered at all, which differs from a tax of zero.
        // Otherwise the amount is filed under 19 percent, whatever its size.
        if (tax)
            setTaxForRate(*d, dec(tax), 19);
        d->setTitle(uid);
        return d;
    }
    // One sale and two expenses, all in February 2024. Credit is 119.00, debit 59.50 + 11.90 =
    // 71.40, and the balance 47.60. Net of tax the sale is 119.00 - 19.00 = 100.00. Later tests
    // rely on these sums.
    void fill()
    {
        receipt(QStringLiteral("sale"), QDate(2024, 2, 3), "119.00", true, "19.00");
        receipt(QStringLiteral("fuel"), QDate(2024, 2, 10), "59.50", false, "9.50");
        receipt(QStringLiteral("paper"), QDate(2024, 2, 20), "11.90", false, "1.90");
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        library.open.library.handleDocumentsCount();
    }
    // Can be called again once the earlier controller has been deleted. The main view controller
    // is taken only after finishLoading(), and the method returns when the sidebar has produced a
    // destination.
    void openWindow(int width = 1100, int height = 760)
    {
        windowController = new ZRQuorvelWindowController(&library.open.library);
        ZRLibraryWindow* window = windowController->libraryWindow();
        windowController->window();
        windowController->finishLoading();
        main = dynamic_cast<ZRMainViewController*>(windowController->mainViewController());
        ASSERT_TRUE(main);
        window->resize(width, height);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(waitUntil([&] { return main->treeDestination()->destinationViewController(); }, 30000));
    }
    // Fetches the three receipts of fill() by uid, in that order, so fill() must have been saved
    // first.
    QList<DocumentSchema*> list_of_documents()
    {
        QList<DocumentSchema*> documents;
        for (const char* uid : { "sale", "fuel", "paper" })
            documents.append(dynamic_cast<DocumentSchema*>(qvFetch(moc(), QStringLiteral("DocumentSchema"),
                Predicate::equal(QStringLiteral("uid"), QString::fromLatin1(uid)))
                                                               ->value(0)));
        return documents;
    }
    ZRDocumentListViewController* list() const
    {
        return main && main->treeDestination() ? main->treeDestination()->listViewController() : nullptr;
    }
    // Null as long as there is no list, so it can be asked inside a wait while the window is still
    // filling.
    ZRDashboardViewController* dashboard() const { return list() ? list()->dashboardViewController() : nullptr; }
    /// Waits for the dashboard to show `count` documents (fed on the sidebar's next tick).
    bool showsCount(int count)
    {
        // Reads the count out of the data the view shows. A true result therefore means that
        // reading, computing and handing over are finished, and the figures beside it can be
        // compared.
        return waitUntil(
            [&] {
                ZRDashboardViewController* d = dashboard();
                return d
                    && d->dashboardView()->representedObject().value(QStringLiteral("count")).toDecimal()
                    == Decimal::fromInt(count);
            },
            20000);
    }
    /// Drops `data` where a user would, over the middle of `target`, through the window system's
    /// way in; answers whether someone took it.
    static bool dropOn(QWidget* target, const QMimeData* data)
    {
        // The events go to the top-level window, which looks for the widget under the point. If
        // the target itself refuses drops, one of its parents can still take them, as with a real
        // drag.
        QWidget* top = target->window();
        const QPoint pos = target->mapTo(top, target->rect().center());
        // Qt settles on the receiving widget when the drag enters and hands the drop to that one,
        // so a drop without this event would reach nobody.
        QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(top->windowHandle(), &enter);
        QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(top->windowHandle(), &drop);
        return drop.isAccepted();
    }

    // Declared first and destroyed after TearDown() has deleted the window, which works on this
    // library.
    ImportLibrary library;
    ZRQuorvelWindowController* windowController = nullptr;
    ZRMainViewController* main = nullptr;
};

// Each amount gets a font it fits in: none is cut, however narrow the pane or large the sum.
TEST_F(DashboardWindowTest, AmountsAreNeverCutInANarrowPane)
{
    // Amounts of very different length, with signs on both sides, so that a font chosen for one
    // figure would not do for another.
    receipt(QStringLiteral("rent"), QDate(2024, 3, 1), "-3597.89", false, "-574.45");
    receipt(QStringLiteral("sale"), QDate(2024, 3, 2), "1234567.89", true, "197110.20");
    receipt(QStringLiteral("machine"), QDate(2024, 3, 3), "-987654.32", false, "-157690.78");
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    library.open.library.handleDocumentsCount();
    openWindow(1000, 760);
    ASSERT_TRUE(showsCount(3));
    for (const int width : { 1000, 1280 }) {
        windowController->libraryWindow()->resize(width, 760);
        // Lets the new size reach the view before it is painted.
        QCoreApplication::processEvents();
        ZRDashboardView* view = dashboard()->dashboardView();
        // Painting is what works out the figures with their fonts and rooms, so the picture is
        // taken before they are read.
        ASSERT_FALSE(view->grab().isNull());
        // Guards the loop below, which would pass without checking anything if no figures were
        // there.
        ASSERT_GT(view->figures().size(), 6) << width;
        for (const ZRDashboardView::Figure& figure : view->figures())
            EXPECT_LE(QFontMetrics(figure.font).horizontalAdvance(figure.text), figure.room.width())
                << width << ": " << figure.text.toStdString();
    }
}

TEST_F(DashboardWindowTest, TheDashboardSumsTheSelectionOrTheWholeListAndTheNetSwitchIsKept)
{
    fill();
    openWindow();
    ASSERT_TRUE(dashboard());
    EXPECT_TRUE(dashboard()->view()->isVisible());
    ASSERT_TRUE(showsCount(3)) << "no selection: every listed document";
    // A copy from before the selection changes; the two totals below are taken from it.
    const JsonObject all = dashboard()->dashboardView()->representedObject();
    EXPECT_EQ(
        all.value(QStringLiteral("credit")).toObject().value(QStringLiteral("grossValue")).toDecimal(), dec("119.00"));
    EXPECT_EQ(
        all.value(QStringLiteral("debit")).toObject().value(QStringLiteral("grossValue")).toDecimal(), dec("71.40"));

    // Two of the three rows; the dashboard must stay visible and count just these.
    list()->arrayController()->setSelectionIndexes({ 0, 1 });
    EXPECT_TRUE(dashboard()->view()->isVisible());
    EXPECT_TRUE(showsCount(2));

    // The net switch is the device's setting and changes the side totals.
    QCheckBox* net = dashboard()->netSwitch();
    ASSERT_TRUE(net && !net->isChecked());
    // Clicked, not set, so that the setting is written the way a user's action writes it.
    net->click();
    EXPECT_TRUE(library.open.library.settingsLocal()->lDashboardAmountsNet());
    EXPECT_TRUE(dashboard()->dashboardAmountsNet());
    // Back to the whole list, so the chart covers the sale again whichever rows were selected.
    list()->arrayController()->setSelectionIndexes({});
    ASSERT_TRUE(waitUntil(
        [&] {
            const JsonArray items = dashboard()
                                        ->dashboardView()
                                        ->representedObject()
                                        .value(QStringLiteral("barChart"))
                                        .toObject()
                                        .value(QStringLiteral("items"))
                                        .toArray();
            // The receipts all lie in February, and the credit there is 119.00 less 19.00 tax. The
            // empty list is ruled out first because the data may not have arrived yet.
            return !items.empty()
                && items[0].toObject().value(QStringLiteral("creditValue")).toDecimal() == dec("100.00");
        },
        20000))
        << "the chart sums net amounts";

    // A node without documents: the placeholder, and the dashboard lets go of the list.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode(), QStringLiteral("filter/starred"));
    // No document is starred. The placeholder is created first and becomes visible later, hence
    // the two waits.
    ASSERT_TRUE(waitUntil([&] { return list()->placeholderViewController() != nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return list()->placeholderViewController()->view()->isVisible(); }));
    EXPECT_FALSE(dashboard()->view()->isVisible());
    // A dashboard that kept the array controller would go on following a list that is no longer
    // shown.
    EXPECT_FALSE(dashboard()->arrayController());
}

// The dashboard reads the listed documents in a job of its own: with nothing selected the GUI
// thread never fetches the whole list for it, and the figures are those the documents gave when
// the GUI thread read them, for a selection and for lists in either kind of order too.
TEST_F(DashboardWindowTest, TheDashboardReadsTheListOffTheGUIThreadWithTheSameFigures)
{
    constexpr int kDocuments = 300; // more than a page of the list
    for (int i = 0; i < 4; ++i) {
        const QString n = QString::number(i);
        // Titles run against the uids: c0 is "Contact 3" and c3 "Contact 0". Sorting by uid by
        // mistake would therefore give a different order from sorting by title.
        ContactSchema::qvCreateRecordWithMoc(
            moc(), QStringLiteral("c") + n, QStringLiteral("Contact ") + QString::number(3 - i));
        CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("k") + n, QStringLiteral("Category ") + n);
        TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("t") + n, QStringLiteral("Tag ") + n);
    }
    for (int i = 0; i < kDocuments; ++i) {
        // Two digits after the point in each case, since the cents run from 10 to 98: i = 0 gives
        // 10.10 and i = 88 gives 24.98.
        const QByteArray gross = QByteArray::number(10 + i % 37) + '.' + QByteArray::number(10 + i % 89);
        // The date moves on two days with each receipt, so no two share one and the order by date
        // is definite. The uids are padded, d007 for instance, so text order equals number order.
        DocumentSchema* d = receipt(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')),
            QDate(2023, 1, 1).addDays(i * 2), gross.constData(), i % 5 == 0, i % 3 == 0 ? "1.90" : nullptr);
        // Every fourth receipt has no contact, so the sort by contact title also meets empty
        // titles.
        if (i % 4 != 3)
            d->setContact(QStringLiteral("c") + QString::number(i % 4));
        // Every seventh receipt has no category, which brings in amounts that belong to no group.
        if (i % 7 != 0)
            d->setCategory(QStringLiteral("k") + QString::number(i % 3));
        if (i % 2 == 0)
            qvSetTag(*d, QStringLiteral("t") + QString::number(i % 4), true);
        // It stays in the list but not in the sums: 300 rows, of which the dashboard counts 299.
        if (i == 17)
            setQvIsDocument(*d, true); // typed: never counted
    }
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    library.open.library.handleDocumentsCount();

    openWindow();
    ASSERT_TRUE(showsCount(kDocuments - 1));
    // Checked before readHere() is first called, because that asks the array controller for all
    // its documents on this very thread and could raise the count.
    EXPECT_EQ(list()->arrayController()->model()->wholeListFetchCount(), 0)
        << "the listed documents were read on the GUI thread";

    // What the dashboard showed when it took the documents on the GUI thread.
    const auto readHere = [&] {
        SettingsSchema* shared = library.open.library.settingsShare();
        // Uses the same context, date setting and net switch as the dashboard has at that moment,
        // so a difference in the text can only come from how the documents were read.
        const ZRDashboardInput in = zrDashboardInput(moc(), QString(), list()->arrayController()->currentDocuments(),
            zrValueContext(moc()), shared && shared->sPaymentDateSignificant(), dashboard()->dashboardAmountsNet());
        return ZRDashboardRenderer::jsonText(*ZRDashboardValues(in).calculateValuesWithTitle());
    };
    // The renderer may still be at work when the count is right; its last JSON is compared only
    // once it is done.
    dashboard()->renderer()->waitUntilIdle();
    EXPECT_EQ(dashboard()->renderer()->previousJSON(), readHere());

    struct Case {
        const char* name;
        QList<int> rows;
        QList<SortDescriptor> sorts;
    };
    // Contact and category titles are sorted in memory, the date by the store, and each kind is
    // tried with the job. An empty sort list keeps the order of the case before. Row 299 is valid
    // because the uncounted document still has a row.
    const Case cases[] = {
        { "a selection", { 0, 3, 150, 299 }, {} },
        { "ordered in memory by contact", {}, { { QStringLiteral("qvContactTitle"), true } } },
        { "ordered by the store, newest first", {}, { { QStringLiteral("date"), false } } },
        { "a selection ordered in memory", { 1, 2, 200 }, { { QStringLiteral("qvCategoryTitle"), false } } },
    };
    for (const Case& c : cases) {
        if (!c.sorts.isEmpty())
            list()->arrayController()->setSortDescriptors(c.sorts);
        // Comes after the sorting, since row numbers refer to the order then in force.
        list()->arrayController()->setSelectionIndexes(c.rows);
        // Worked out once, after both changes, so that the wait compares against a fixed text.
        const QString expected = readHere();
        EXPECT_TRUE(waitUntil([&] { return dashboard()->renderer()->previousJSON() == expected; }, 20000)) << c.name;
    }
}

TEST_F(DashboardWindowTest, PrintsOnePageOfTheLightDashboardAndReturnsToDark)
{
    fill();
    openWindow();
    ASSERT_TRUE(showsCount(3));
    // The dashboard has to be dark first, or printing it light would prove nothing.
    dashboard()->view()->setPalette(darkPalette());
    ASSERT_TRUE(waitUntil([&] { return dashboard()->dashboardView()->darkMode(); }, 20000))
        << "the appearance change sends the data again, dark";

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dashboard.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // The light state is checked straight after this call, without running the event loop: the
    // return to dark happens later and is waited for.
    dashboard()->printOn(printer);
    EXPECT_FALSE(dashboard()->dashboardView()->darkMode()) << "printed light";
    EXPECT_TRUE(waitUntil([&] { return dashboard()->dashboardView()->darkMode(); })) << "and dark again";
    // In points: 56.7 is 20 mm on the left, for filing, and 28.35 is 10 mm on the other sides.
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Point), QMarginsF(56.7, 28.35, 28.35, 28.35));

    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    // An independent tool reads the finished file, so the page count and title are those another
    // program would see.
    const QString info = QString::fromUtf8(runOnPdf(QStringLiteral("pdfinfo"), {}, bytes).output);
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Quorvel Dashboard\\n"))))
        << info.toStdString();
    EXPECT_EQ(pdfInfoText(bytes, "/Producer"), smartPDFProducer());
    // The balance 47.60 is 119.00 less 71.40; (1) and (2) are the one sale and the two expenses.
    const QString text = pdftotextOf(bytes);
    // The totals, and the counts of each side beside its caption.
    for (const char* total : { "119.00", "71.40", "47.60", "(1)", "(2)" })
        EXPECT_TRUE(text.contains(QString::fromLatin1(total))) << total << "\n" << text.toStdString();
}

TEST_F(DashboardWindowTest, ExportAndReportAreOfferedWhereTheLibraryHasThemAndTakeTheDocuments)
{
    fill();
    openWindow();
    ASSERT_TRUE(dashboard());
    // The fixture's library has no working export or report at this point, so the two buttons are
    // hidden while printing stays on offer.
    EXPECT_FALSE(dashboard()->exportButton()->isVisible());
    EXPECT_FALSE(dashboard()->reportButton()->isVisible());
    EXPECT_TRUE(dashboard()->printButton()->isVisible());
    // The window is closed before the modules are exchanged, so no view still holds the old ones,
    // and the next window decides afresh which buttons to show. The pointer is cleared because
    // TearDown() would delete it a second time.
    windowController->detachAndClose();
    delete windowController;
    windowController = nullptr;

    QList<qsizetype> exported, reported;
    ZRQuorvelLibrary& own = library.open.library;
    // The old modules are detached from the library before setExporter() and setReport() replace
    // them; the new ones are attached afterwards.
    own.exporter()->setLibrary(nullptr);
    own.report()->setLibrary(nullptr);
    own.setExporter(std::make_unique<KeptExport>(&exported));
    own.setReport(std::make_unique<CountedReport>(&reported));
    own.exporter()->setLibrary(&own);
    own.report()->setLibrary(&own);
    openWindow();
    ASSERT_TRUE(dashboard());
    ASSERT_TRUE(dashboard()->exportButton()->isVisible());
    ASSERT_TRUE(dashboard()->reportButton()->isVisible());
    // Rows 0 and 2: the export must receive two documents, not the range between them.
    list()->arrayController()->setSelectionIndexes({ 0, 2 });
    dashboard()->exportButton()->click();
    // With nothing selected the report means all three. The whole list is read in the background,
    // so this result is waited for, while that of the selection is there at once.
    list()->arrayController()->setSelectionIndexes({});
    dashboard()->reportButton()->click();
    EXPECT_EQ(exported, QList<qsizetype>({ 2 }));
    EXPECT_TRUE(waitUntil([&] { return reported == QList<qsizetype>({ 3 }); })) << reported.size();
}

// With nothing selected, the export takes every listed document in the list's order, read off the
// GUI thread while the spinner turns: the list itself reads nothing for it. The report takes the
// same documents in the same order.
TEST_F(DashboardWindowTest, TheExportOfTheWholeListReadsItOffTheGuiThreadInItsOrder)
{
    fill();
    // The dates repeat after 40 days, so seven or eight receipts share each day. The background
    // read must settle such ties just as the list does, or the orders compared below would differ.
    for (int i = 0; i < 300; ++i)
        receipt(
            QStringLiteral("r%1").arg(i, 3, 10, QLatin1Char('0')), QDate(2023, 1, 1).addDays(i % 40), "1.00", false);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    QList<qsizetype> exported, reported;
    QStringList exportedUids, reportedUids;
    ZRQuorvelLibrary& own = library.open.library;
    own.exporter()->setLibrary(nullptr);
    own.report()->setLibrary(nullptr);
    own.setExporter(std::make_unique<KeptExport>(&exported, &exportedUids));
    own.setReport(std::make_unique<CountedReport>(&reported, &reportedUids));
    own.exporter()->setLibrary(&own);
    own.report()->setLibrary(&own);
    openWindow();
    ASSERT_TRUE(dashboard());
    ZRDocumentListModel* model = list()->arrayController()->model();
    // The 300 receipts and the three of fill(); reading the rows earlier would compare against a
    // partial list.
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 303; }));
    QStringList listed;
    for (int row = 0; row < model->rowCount(); ++row)
        listed.append(model->documentAt(row)->uid());
    // Taken after the loop above, so that whatever reading the rows caused is not laid to the
    // export.
    const int wholeReads = model->wholeListFetchCount();

    dashboard()->exportButton()->click();
    // Checked before the event loop runs again: the click itself must switch to busy, and both
    // buttons are off so that no second job can start meanwhile.
    EXPECT_TRUE(dashboard()->busyIndicator()->isVisible()) << "no busy state while the list is read";
    EXPECT_FALSE(dashboard()->exportButton()->isEnabled());
    EXPECT_FALSE(dashboard()->reportButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return exported.size() == 1; }));
    EXPECT_EQ(exportedUids, listed);
    EXPECT_FALSE(dashboard()->busyIndicator()->isVisible());
    EXPECT_TRUE(dashboard()->exportButton()->isEnabled());
    EXPECT_TRUE(dashboard()->reportButton()->isEnabled());
    // Unchanged, so the list model was not made to load everything for the export.
    EXPECT_EQ(model->wholeListFetchCount(), wholeReads) << "the list was read on the GUI thread";

    dashboard()->reportButton()->click();
    ASSERT_TRUE(waitUntil([&] { return reported.size() == 1; }));
    EXPECT_EQ(reportedUids, listed);
}

TEST_F(DashboardWindowTest, TheVATFileNeedsTheApplicationAndTheDisclaimerOncePerRun)
{
    fill();
    // Euro documents count; the one in the library's other currency is left out, and said so.
    for (DocumentSchema* d : list_of_documents())
        setQvCurrencyCode(*d, QStringLiteral("EUR"));
    // Created after the loop above, so it keeps the library's own currency and is the one document
    // left out.
    receipt(QStringLiteral("dollars"), QDate(2024, 2, 11), "5.00", false);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    openWindow();
    ASSERT_TRUE(dashboard());
    QList<QUrl> opened;
    // Stands in for the desktop: the address is kept, and true reports that it was opened.
    dashboard()->setTaxFileOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // Answers every box while it is kept: `button` where the box has it, else its first button.
    QStringList shown, details;
    // doTax() waits inside its message boxes, so the answer has to come from a timer that fires in
    // their event loop. Answering ends when the returned timer is destroyed, which is why each use
    // sits in a block of its own.
    auto answer = [&](const QString& button) {
        auto timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [&shown, &details, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The timer also fires between boxes, or before one is on screen; it then waits for
            // the next turn.
            if (!box || !box->isVisible())
                return;
            shown.append(box->text());
            details.append(box->informativeText());
            // The fallback matters where one run brings two boxes: told to press "Accept", it
            // still closes the note, which has no such button.
            QAbstractButton* pressed = box->buttons().value(0);
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button)
                    pressed = b;
            pressed->click();
        });
        timer->start(10);
        return timer;
    };
    // Not installed: the question about the product page, nothing else.
    dashboard()->setTaxApplicationInstalled(false);
    {
        auto watch = answer(QStringLiteral("OK"));
        dashboard()->doTax();
    }
    EXPECT_EQ(shown, QStringList({ "VAT-Tax" }));
    EXPECT_TRUE(opened.isEmpty());

    dashboard()->setTaxApplicationInstalled(true);
    shown.clear();
    {
        auto watch = answer(QStringLiteral("Decline"));
        dashboard()->doTax();
    }
    EXPECT_EQ(shown, QStringList({ "Disclaimer of Liability" }));
    EXPECT_TRUE(opened.isEmpty()) << "declining writes and opens nothing";
    // The refusal is stored as an explicit false, which is not the same as a missing value.
    EXPECT_EQ(QSettings().value(QStringLiteral("SteuerAppDisclaimerAccepted")), QVariant(false));

    shown.clear();
    {
        auto watch = answer(QStringLiteral("Accept"));
        dashboard()->doTax();
    }
    // Built from the translated text, so the check holds with or without a loaded string table.
    // One document, in dollars, is left out.
    const QString leftOut
        = localizedText(QStringLiteral("%d document in another currency than EUR is not part of the VAT file."))
              .replace(QStringLiteral("%d"), QStringLiteral("1"));
    // The order counts: nothing is said about the file before the disclaimer has been accepted.
    EXPECT_EQ(shown, QStringList({ "Disclaimer of Liability", "VAT-Tax" }));
    EXPECT_EQ(details.last(), leftOut);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QLatin1String(".steuerimport")));
    EXPECT_TRUE(QFileInfo::exists(opened[0].toLocalFile()));
    QSettings settings;
    EXPECT_TRUE(settings.value(QStringLiteral("SteuerAppDisclaimerAccepted")).toBool());
    EXPECT_TRUE(settings.value(QStringLiteral("SteuerAppDisclaimerAcceptedDate")).toDateTime().isValid());
    // The wording is stored as well, which records what exactly was accepted.
    EXPECT_EQ(
        settings.value(QStringLiteral("SteuerAppDisclaimerAcceptedTerm")).toString(), ZRDashboardTax::disclaimerText());

    // The same run asks no more; a new run asks again.
    shown.clear();
    {
        auto watch = answer(QStringLiteral("Accept"));
        dashboard()->doTax();
    }
    EXPECT_EQ(shown, QStringList({ "VAT-Tax" })) << "only the note on the left-out document";
    EXPECT_EQ(opened.size(), 2);
    // The stored consent is still true at this point, and yet the question comes back: only
    // acceptance within the present run counts.
    ZRDashboardTax::resetDisclaimerForNewRun();
    shown.clear();
    {
        auto watch = answer(QStringLiteral("Accept"));
        dashboard()->doTax();
    }
    EXPECT_EQ(shown, QStringList({ "Disclaimer of Liability", "VAT-Tax" }));
    EXPECT_EQ(opened.size(), 3);

    // A file that cannot be written is shown, and nothing is opened.
    zrDestroyPrivateTempFolder();
    // qgetenv() gives a null array for a variable that is not set, and an empty one for a variable
    // set to nothing. The restoring below depends on this difference.
    const QByteArray saved = qgetenv("TMPDIR");
    // A file where the temporary folder should be: no folder can be made in it.
    QTemporaryFile notAFolder;
    // Opening creates the file on disk and gives it its name, both needed for the next line.
    ASSERT_TRUE(notAFolder.open());
    qputenv("TMPDIR", QFile::encodeName(notAFolder.fileName()));
    shown.clear();
    {
        auto watch = answer(QStringLiteral("OK"));
        dashboard()->doTax();
    }
    // Restored before the checks, so a failing expectation cannot leave later tests with a broken
    // temporary folder.
    if (saved.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", saved);
    // Forgets the private folder once more, so the next use makes one under the restored setting.
    zrDestroyPrivateTempFolder();
    // One box only: the disclaimer was accepted earlier in this run, and the failure takes the
    // place of the note on the left-out document.
    EXPECT_EQ(shown, QStringList({ "VAT-Tax" }));
    EXPECT_EQ(opened.size(), 3);
}

TEST(DashboardTaxTest, InstalledMeansADesktopApplicationIsTheDefaultForTheType)
{
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    const QString config = home.filePath(QStringLiteral("config"));
    // Starts from the real environment, so programs are still found; only the places that decide
    // about applications are changed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // The system-wide directories point to a folder that does not exist, so applications installed
    // on the test machine cannot influence the result.
    environment.insert(QStringLiteral("XDG_DATA_DIRS"), home.filePath(QStringLiteral("none")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("none")));
    // With a desktop named, its own list of defaults would be consulted before the general one.
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    environment.remove(QStringLiteral("DESKTOP_SESSION"));
    // The same environment is asked before and after the files are written, so the change in the
    // answer comes from them.
    EXPECT_FALSE(ZRDashboardTax::isSteuererklaerungInstalled(environment));

    writeFile(data + QStringLiteral("/applications/taxapp.desktop"),
        "[Desktop Entry]\nType=Application\nName=Tax\nExec=true %f\nMimeType=application/x-steuerimport;\n");
    // The entry above says that the application can open the type; this line makes it the default,
    // which is what the check asks about.
    writeFile(config + QStringLiteral("/mimeapps.list"),
        "[Default Applications]\napplication/x-steuerimport=taxapp.desktop\n");
    EXPECT_TRUE(ZRDashboardTax::isSteuererklaerungInstalled(environment));
}

TEST_F(DashboardWindowTest, FilesDroppedOnTheDashboardOrThePlaceholderImportAsOnTheWindow)
{
    // Help buttons work once a help site is configured.
    QSettings().setValue(QStringLiteral("HelpHost"), QStringLiteral("help.example.com"));
    // Runs on every way out of the test, including an early return from a failed ASSERT, so the
    // host does not stay in the settings.
    const auto forgetHost = qScopeGuard([] { QSettings().remove(QStringLiteral("HelpHost")); });
    fill();
    openWindow();
    ASSERT_TRUE(showsCount(3));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("scan.pdf"));
    // A PDF with a page: the importer refuses one without any at once, before it could be seen queued.
    QByteArray onePage;
    {
        QBuffer buffer(&onePage);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("scan"));
    }
    writeFile(file, onePage);
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(file) });

    EXPECT_TRUE(dropOn(dashboard()->dashboardView(), &files));
    EXPECT_TRUE(waitUntil([&] { return library.queued().contains(QStringLiteral("scan.pdf")); }));
    // The import is not what is being tested. It is stopped so that the second drop of the same
    // file starts from an idle queue.
    library.module().importQueue()->cancelAllOperations();
    // Until the cancelled import has ended, the same file dropped again is the one being imported.
    EXPECT_TRUE(waitUntil([&] { return library.module().importOperationCount() == 0; }));
    ImportLibrary::drainMainQueue();

    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode(), QStringLiteral("filter/starred"));
    ASSERT_TRUE(waitUntil([&] {
        return list()->placeholderViewController() && list()->placeholderViewController()->view()->isVisible();
    }));
    // The first drop may still be on record, so the second is recognised by a growing count, not
    // by the name being present.
    const int before = int(library.queued().count(QStringLiteral("scan.pdf")));
    // Aimed at the text inside the placeholder: the drop has to be taken there or passed on to a
    // parent that takes it.
    EXPECT_TRUE(dropOn(list()->placeholderViewController()->textField(), &files));
    EXPECT_TRUE(waitUntil([&] { return library.queued().count(QStringLiteral("scan.pdf")) > before; }));
    library.module().importQueue()->cancelAllOperations();
    ImportLibrary::drainMainQueue();

    // Its help button opens the help on importing.
    LinkCatcher catcher;
    // From here on https links go to the catcher instead of a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    list()->placeholderViewController()->helpButton()->click();
    // Removed right after the click and before any ASSERT can return, because the handler refers
    // to a local object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].fragment(), QStringLiteral("import"));
    // The fragment must come last: had parameters been put behind it, they would have become part
    // of it and the help page would miss its place.
    EXPECT_TRUE(catcher.opened[0].toString().endsWith(QLatin1String("#import")));
}

TEST_F(DashboardWindowTest, ScreenshotsOfTheDashboardLightAndDark)
{
    // The labels as the user reads them: the app loads its string table at start, this process
    // only when asked.
    ASSERT_TRUE(zrLoadStringTable());
    fill();
    openWindow(1280, 860);
    ASSERT_TRUE(showsCount(3));
    // Read from the renderer, since the labels are already part of the data there.
    const QString json = dashboard()->renderer()->previousJSON();
    // The receipts are all from February, so this label must occur, and in its translated form.
    EXPECT_TRUE(json.contains(QStringLiteral("\"Feb\""))) << json.toStdString();
    EXPECT_FALSE(json.contains(QStringLiteral("short-"))) << "a month label shows its key";
    // A fatal failure inside the helper would end only the helper; this makes it end the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(
        keepTestPicture(windowController->libraryWindow()->grab().toImage(), QStringLiteral("dashboard-light.png")));
    dashboard()->view()->setPalette(darkPalette());
    ASSERT_TRUE(waitUntil([&] { return dashboard()->dashboardView()->darkMode(); }, 20000));
    // The dark data has arrived, but the repainting it causes is still queued; without this the
    // picture could show the light state.
    QCoreApplication::processEvents();
    keepTestPicture(windowController->libraryWindow()->grab().toImage(), QStringLiteral("dashboard-dark.png"));
}

} // namespace

#include "test_dashboard_view.moc"
