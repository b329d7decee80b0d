// The library window's panes as a user meets them: the PDF gets a readable share beside the list
// and the inspector, the window and its dividers come back as they were left, and an inspector
// of long texts stays within its pane. With QUORVEL_TEST_OUTPUT set (the virtual-display runs)
// pictures of the window are kept.
#include "document_actions_fixture.h"
#include "test_pictures.h"

#include "pdfview/pdf_render_cache.h"
#include "ui/dashboard/dashboard_view_controller.h"
#include "ui/detail/detail_view_controller.h"
#include "ui/detail/pdf_view.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/inspector/listed_view.h"
#include "ui/list/filter_view_controller.h"
#include "ui/toolkit/split_view.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QSplitterHandle>

namespace {

// A test opens the window with openAt, fills it with showDocument and reads the sizes the
// splitters really have; closeWindow followed by openAt stands for leaving the app and starting it
// again on the same library. The helpers contain fatal assertions, which return from the helper
// only, so a caller that must not go on with a half-ready window wraps the call in
// ASSERT_NO_FATAL_FAILURE.
class LibraryWindowLayoutTest : public DocumentActionsTest {
protected:
    void SetUp() override
    {
        DocumentActionsTest::SetUp();
        shared()->setSShowPayment(true);
    }
    /// Opens the library's window as the app does: at the size it gets, unless one is given.
    void openAt(QSize size = {})
    {
        windowController = new ZRQuorvelWindowController(&lib());
        ZRLibraryWindow* window = windowController->libraryWindow();
        windowController->finishLoading();
        main = dynamic_cast<ZRMainViewController*>(windowController->mainViewController());
        ASSERT_TRUE(main);
        // A default QSize is -1 by -1 and not valid: the resize is then skipped and the window
        // keeps the size it chose itself, which the tests of the first and of the restored size
        // depend on.
        if (size.isValid())
            window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(waitUntil([&] { return list() != nullptr; }, 30000));
    }
    void closeWindow()
    {
        windowController->detachAndClose();
        delete windowController;
        windowController = nullptr;
        main = nullptr;
    }
    ZRLibraryWindow* window() const { return windowController->libraryWindow(); }
    // Finds a splitter by its object name. An unknown name gives null and the callers use the
    // result directly, so a splitter renamed in the window needs its new name here too.
    QSplitter* splitter(const char* name) const { return window()->findChild<QSplitter*>(QString::fromLatin1(name)); }
    // Null while the pane shows something else, such as the dashboard, because the cast fails
    // then; showDocument waits on exactly that. list() must exist, which openAt has waited for.
    ZRPDFDetailViewController* detail() const
    {
        return qobject_cast<ZRPDFDetailViewController*>(list()->detailViewController());
    }
    /// Selects the document and waits until its detail is shown and laid out.
    void showDocument(const QString& uid)
    {
        select({ uid });
        ASSERT_TRUE(waitUntil([&] { return detail() && detail()->view()->isVisible(); }));
        // A visible view may still have layout requests queued; they are handled here, so that
        // sizes are read after the layout.
        QCoreApplication::processEvents();
    }
    // Makes a document whose title, contact, category, reference and notes are all long. The
    // caller saves. The contact "long" stays available for other records to link to.
    DocumentSchema* longTextDocument()
    {
        const QString longName = QStringLiteral("Regional Water, Gas and Electricity Supply Company of the Upper "
                                                "Valley and its Associated Municipal Utilities");
        ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("long"), longName)
            ->setIban(QStringLiteral("DE89370400440532013000"));
        CategorySchema::qvCreateRecordWithMoc(
            moc(), QStringLiteral("cat"), QStringLiteral("Household Energy, Water and Waste Disposal Services"));
        DocumentSchema* d = document(QStringLiteral("longText"), QDate(2024, 5, 2));
        d->setTitle(QStringLiteral("Annual statement of account for electricity, gas, water and waste water "
                                   "with the advance payments for the coming year"));
        d->setContact(QStringLiteral("long"));
        d->setCategory(QStringLiteral("cat"));
        d->setReference(QStringLiteral("Customer 4711-0815-2024-ELECTRICITY-GAS-WATER-WASTEWATER-REF"));
        // 56 characters six times over: 336 characters of notes.
        d->setNotes(QString(QStringLiteral("Meter change in March; the final reading was estimated. ")).repeated(6));
        d->setGross(*Decimal::fromString(QStringLiteral("-3597.89")));
        d->setIban(QStringLiteral("DE89370400440532013000"));
        return d;
    }
};

TEST_F(LibraryWindowLayoutTest, ThePdfGetsMoreRoomThanTheListAtEachSize)
{
    document(QStringLiteral("a"));
    save();
    openAt();
    // The first size, before any is stored: most of the screen, at least the size of a laptop's.
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The wanted size is capped by the screen: with 1024 × 768 available the test asks for 1024
    // and 768, not 1240 and 780.
    EXPECT_GE(window()->width(), std::min(1240, room.width()));
    EXPECT_GE(window()->height(), std::min(780, room.height()));
    for (const QSize size : { QSize(1280, 800), QSize(1920, 1080) }) {
        window()->resize(size);
        ASSERT_NO_FATAL_FAILURE(showDocument(QStringLiteral("a")));
        const int listWidth = splitter("documentPanes")->sizes().value(0);
        const int pdfWidth = detail()->splitView()->sizes().value(0);
        const int inspectorWidth = detail()->splitView()->sizes().value(1);
        EXPECT_GT(pdfWidth, inspectorWidth) << size.width();
        // Whole-number arithmetic, multiplied first: 1280 × 27 / 100 is 345 and 1920 × 27 / 100 is
        // 518.
        EXPECT_GE(pdfWidth, size.width() * 27 / 100) << size.width();
        EXPECT_GT(pdfWidth, listWidth) << size.width();
        EXPECT_GE(inspectorWidth, 260) << size.width();
        EXPECT_LE(inspectorWidth, 420) << size.width();
        // The filter bar above the narrow list puts its buttons in rows: none is cut off and the
        // list's rows start below the last.
        auto* filters = window()->findChild<ZRFilterView*>();
        ASSERT_TRUE(filters);
        QWidget* column = filters->parentWidget();
        EXPECT_LE(filters->width(), listWidth) << size.width();
        int shown = 0;
        // Hidden buttons have no place in the rows and are skipped; the count makes sure that the
        // loop has not passed by finding nothing to check.
        for (const auto* button : filters->findChildren<ZRFilterButton*>()) {
            if (button->isHidden())
                continue;
            ++shown;
            EXPECT_TRUE(filters->rect().contains(button->geometry()))
                << size.width() << " " << button->text().toStdString();
        }
        EXPECT_GT(shown, 0);
        const auto* table = column->findChild<QWidget*>(QStringLiteral("documentTable"));
        ASSERT_TRUE(table);
        // QRect::bottom() is the last pixel row inside the bar: a bar at 0 that is 60 high ends at
        // 59, and a table right below it starts at 60.
        EXPECT_GE(table->geometry().top(), filters->geometry().bottom()) << size.width();
    }
}

TEST_F(LibraryWindowLayoutTest, TheWindowAndItsDividersComeBackAsTheyWereLeft)
{
    document(QStringLiteral("a"));
    save();
    openAt(QSize(1600, 900));
    ASSERT_NO_FATAL_FAILURE(showDocument(QStringLiteral("a")));
    // The user drags the sidebar's and the list's dividers and the inspector's.
    for (const auto& [name, by] : { std::pair { "libraryPlaceholder", 40 }, { "documentPanes", 70 } }) {
        // Handle 1 is the divider between the first two panes; QSplitter keeps handle 0 hidden.
        // Mouse events on the handle make the splitter report the move, which setSizes would not
        // do.
        QSplitterHandle* handle = splitter(name)->handle(1);
        const QPoint middle = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        QTest::mouseMove(handle, middle + QPoint(by, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(by, 0));
    }
    detail()->splitView()->dragDivider(detail()->splitView()->dividerPosition() - 50);
    // Read after the last drag, because moving an outer divider changes the room that the inner
    // panes share, and before closing, because the splitters go with the window.
    const QList<int> sidebar = splitter("libraryPlaceholder")->sizes();
    const QList<int> panes = splitter("documentPanes")->sizes();
    const QList<int> inspector = detail()->splitView()->sizes();
    const QSize size = window()->size();
    ASSERT_NO_FATAL_FAILURE(closeWindow());

    // No size is given: one would replace what was restored.
    openAt();
    EXPECT_EQ(window()->size(), size);
    EXPECT_EQ(splitter("libraryPlaceholder")->sizes(), sidebar);
    EXPECT_EQ(splitter("documentPanes")->sizes(), panes);
    // The inspector's split view can be reached only once a document's detail is shown, so it is
    // compared after the other two.
    ASSERT_NO_FATAL_FAILURE(showDocument(QStringLiteral("a")));
    EXPECT_EQ(detail()->splitView()->sizes(), inspector);

    // Maximised stays maximised.
    window()->showMaximized();
    // The window system may answer the request later; closing before that could store the old
    // state.
    ASSERT_TRUE(waitUntil([&] { return window()->isMaximized(); }));
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    openAt();
    EXPECT_TRUE(window()->isMaximized());
}

TEST_F(LibraryWindowLayoutTest, AnInspectorOfLongTextsStaysWithinItsPane)
{
    longTextDocument();
    save();
    openAt(QSize(1280, 800));
    ASSERT_NO_FATAL_FAILURE(showDocument(QStringLiteral("longText")));
    ZRViewControllersListedView* panels = detail()->infoController()->listViewController();
    ASSERT_TRUE(panels);
    QWidget* viewport = panels->scrollView()->viewport();
    int checked = 0;
    // Goes through the scrolled content at every depth. Hidden widgets have no settled geometry
    // and popups are windows of their own, so both are left out.
    for (QWidget* widget : panels->scrollView()->widget()->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->isWindow())
            continue;
        ++checked;
        // Mapped to the viewport, an ancestor of the scrolled content, so that nested positions
        // compare with the pane's width. Only left and right are checked: the content may be
        // taller than the pane.
        const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
        EXPECT_LE(shown.right(), viewport->width())
            << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        EXPECT_GE(shown.left(), 0) << widget->metaObject()->className();
    }
    EXPECT_GT(checked, 20);
}

// The window at the virtual display's size with a document, with the dashboard of all documents,
// and with the inspector of long texts.
TEST_F(LibraryWindowLayoutTest, ScreenshotsOfTheWindowAtTheScreensSize)
{
    longTextDocument();
    // Documents for the 10th of January to June, from -137.90 for i = 0 to -822.90 for i = 5. They
    // link to the contact that longTextDocument made above.
    for (int i = 0; i < 6; ++i) {
        DocumentSchema* d = document(QStringLiteral("r%1").arg(i), QDate(2024, 1 + i, 10));
        d->setGross(*Decimal::fromString(QStringLiteral("%1.90").arg(-(i + 1) * 137)));
        d->setContact(QStringLiteral("long"));
    }
    DocumentSchema* pdf = document(QStringLiteral("withPdf"), QDate(2024, 6, 30));
    ASSERT_NO_FATAL_FAILURE(attachPdf(pdf, { QPageSize(QPageSize::A4) }));
    save();
    const QScreen* screen = QGuiApplication::primaryScreen();
    openAt(screen->availableGeometry().size());
    const QString prefix = QStringLiteral("window-%1x%2@%3x-")
                               .arg(screen->size().width())
                               .arg(screen->size().height())
                               .arg(screen->devicePixelRatio());
    ASSERT_NO_FATAL_FAILURE(showDocument(QStringLiteral("withPdf")));
    // The first page as rendered for the screen, not its white stand-in.
    auto* view = window()->findChild<ZRPDFView*>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] {
        // The cache is asked for the page at its size in device pixels, rounded: 595.3 wide at
        // ratio 2 is 1190.6, so 1191. The size is worked out again on each try, as the layout may
        // still change.
        const QSizeF size = view->pageLayout().pageRect(0).size() * view->devicePixelRatioF();
        return view->renderCache().contains(0, QSize(int(std::lround(size.width())), int(std::lround(size.height()))));
    }));
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(window()->grab().toImage(), prefix + QStringLiteral("document.png")));
    ASSERT_NO_FATAL_FAILURE(showDocument(QStringLiteral("longText")));
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(window()->grab().toImage(), prefix + QStringLiteral("inspector.png")));
    rows()->setSelectionIndexes({});
    ASSERT_TRUE(waitUntil(
        [&] { return list()->dashboardViewController() && list()->dashboardViewController()->view()->isVisible(); }));
    // The totals arrive on the sidebar's next tick.
    ASSERT_TRUE(waitUntil(
        [&] { return !list()->dashboardViewController()->dashboardView()->representedObject().isEmpty(); }, 20000));
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(window()->grab().toImage(), prefix + QStringLiteral("dashboard.png")));
}

} // namespace
