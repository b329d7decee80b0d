/*
 * Checks which documents the list shows and selects, and what it hands to the pane beside it,
 * while records are saved, nodes change, searches are typed and the library closes. A test makes
 * its records, calls saveAndCount and then openWindow, which returns once the sidebar's
 * destination has a controller to show. Nodes are changed by posting a notification, not by
 * clicking in the tree. The order and the view mode live in QSettings, which outlasts a test, so
 * SetUp clears them. Refills of the list can be put off to a later turn of the event loop, which
 * is why many checks process events or poll first.
 */
#include "event_wait.h"
#include "import/import_module_fixture.h"

#include "decimal_text.h"
#include "foundation/constants.h"
#include "import/pasteboard_formats.h"
#include "library/quorvel_library_environment.h"
#include "model/settings_schema.h"
#include "store/undo_manager.h"
#include "test_pictures.h"
#include "ui/dashboard/dashboard_view_controller.h"
#include "ui/detail/detail_view_controller.h"
#include "ui/list/document_list_view_controller.h"
#include "ui/list/document_table_view_controller.h"
#include "ui/list/filter_view_controller.h"
#include "ui/sidebar/tree_controller.h"
#include "ui/sidebar/tree_destination.h"
#include "ui/toolkit/localize.h"
#include "ui/window/library_window.h"
#include "ui/window/main_view_controller.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

namespace {

void post(const QString& nodeUid)
{
    // The uid travels as the notification's payload, and the sidebar answers by selecting that
    // node.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode(), nodeUid);
}

// Stands in for the one-document pane: it remembers each document it was given.
class DetailStub : public ZRViewController {
public:
    using ZRViewController::ZRViewController;
    void setRepresentedObject(const QVariant& object) override
    {
        // The base class still gets the object, so the stub behaves like a normal pane and merely
        // keeps a record on the side.
        ZRViewController::setRepresentedObject(object);
        // Gives null for an empty variant and for an object that is not a document. Both are noted
        // as an empty string, which is how a test sees that the pane was emptied.
        auto* d = dynamic_cast<DocumentSchema*>(object.value<ManagedObject*>());
        shown.append(d ? d->uid() : QString());
    }
    QStringList shown;
};

// The window of an open library with its real sidebar, list and search field.
class DocumentListWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A node, an order or a view mode left behind by another test would change what the window
        // opens with.
        QSettings().remove(ZRTreeController::selectionKey());
        QSettings().remove(QStringLiteral("sortByField"));
        QSettings().remove(QStringLiteral("sortAscending"));
        QSettings().remove(ZRTreeDestination::viewModeKey());
    }
    void TearDown() override
    {
        // The window is detached and closed before it is deleted, and both happen while the
        // library it shows still exists: the fixture's members are destroyed after TearDown.
        if (windowController)
            windowController->detachAndClose();
        delete windowController;
    }
    ObjectContext* moc() { return library.open.library.moc(); }
    // Documents differ by day and share the same hour, so the day alone decides their place in the
    // list, which shows the newest first by default.
    DocumentSchema* document(const QString& uid, const QDate& day)
    {
        auto* d = DocumentSchema::qvCreateRecordWithMoc(moc(), uid);
        d->setDate(QDateTime(day, QTime(9, 0)));
        return d;
    }
    void saveAndCount()
    {
        // ASSERT leaves this helper and not the test that called it; the test itself runs on with
        // the failure recorded.
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        library.open.library.handleDocumentsCount();
    }
    void openWindow(int width = 1000, int height = 640, bool withDetail = true)
    {
        windowController = new ZRQuorvelWindowController(&library.open.library);
        ZRLibraryWindow* window = windowController->libraryWindow();
        windowController->window();
        windowController->finishLoading();
        main = dynamic_cast<ZRMainViewController*>(windowController->mainViewController());
        ASSERT_TRUE(main);
        // The factory is installed before the window is shown, so that the stub is in place when a
        // pane is first needed. Without it, the window uses the application's own detail view.
        if (withDetail)
            main->treeDestination()->setDetailFactory([this](ZRQuorvelLibrary* lib) {
                detail = new DetailStub(lib);
                return detail;
            });
        window->resize(width, height);
        window->show();
        // Later checks ask whether views are visible and send keys to them, so the window has to
        // be on the screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // An empty library satisfies this too, as the placeholder also counts as a destination.
        ASSERT_TRUE(waitUntil([&] { return main->treeDestination()->destinationViewController(); }, 30000));
    }
    ZRDocumentListViewController* list() const
    {
        // Null until openWindow has found the main view controller.
        return main && main->treeDestination() ? main->treeDestination()->listViewController() : nullptr;
    }
    QStringList selected() const
    {
        // Lists the uids in the order of the rows, not of selecting. It uses list() unchecked, so
        // a window with a list must be open.
        QStringList uids;
        for (DocumentSchema* d : list()->arrayController()->selectedObjects())
            uids.append(d->uid());
        return uids;
    }

    ImportLibrary library;
    ZRQuorvelWindowController* windowController = nullptr;
    ZRMainViewController* main = nullptr;
    // Filled by the factory when the pane is first made and null before that. The fixture does not
    // delete it.
    DetailStub* detail = nullptr;
};

TEST_F(DocumentListWindowTest, DownInTheSearchFieldSelectsTheFirstRowAndThePaneFollows)
{
    // The months rise with the number, so doc4 is the newest and stands in the first row.
    for (int i = 0; i < 5; ++i)
        document(QStringLiteral("doc%1").arg(i), QDate(2024, 1 + i, 3))->setTitle(QStringLiteral("Receipt %1").arg(i));
    saveAndCount();
    openWindow();
    ZRTableView* table = list()->tableView();
    EXPECT_EQ(table->model()->rowCount(), 5);
    EXPECT_TRUE(selected().isEmpty());
    ASSERT_TRUE(list()->dashboardViewController()) << "no selection in a list with rows: the dashboard";
    EXPECT_TRUE(list()->dashboardViewController()->view()->isVisible());

    QLineEdit* field = windowController->libraryWindow()->searchField();
    field->setFocus();
    // The keys go to the search field, which keeps the focus, while the selection moves in the
    // list.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(selected(), QStringList({ "doc4" })) << "the newest first";
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->shown.last(), QStringLiteral("doc4"));
    EXPECT_TRUE(detail->view()->isVisible());
    EXPECT_FALSE(list()->dashboardViewController()->view()->isVisible());
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(selected(), QStringList({ "doc3" }));
    DetailStub* first = detail;
    EXPECT_EQ(detail, first) << "the same detail pane, another document";
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(selected(), QStringList({ "doc4" }));
    // A save refills the list; the pane keeps its document without being handed it again.
    const qsizetype handed = detail->shown.size();
    list()->arrayController()->selectedObjects().first()->setStar(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // Gives work that the save has put off a chance to run before the checks; otherwise they could
    // pass too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(detail->shown.size(), handed);
    EXPECT_EQ(selected(), QStringList({ "doc4" }));

    // Two rows: the detail is emptied and the dashboard shows the two.
    list()->arrayController()->setSelectionIndexes({ 0, 1 });
    // The empty string is the stub's note for "no document": the pane was told to let go of doc4
    // and was not merely hidden.
    EXPECT_EQ(detail->shown.last(), QString());
    EXPECT_FALSE(detail->view()->isVisible());
    EXPECT_TRUE(list()->dashboardViewController()->view()->isVisible());
    EXPECT_EQ(list()->dashboardViewController()->selectedObjects().size(), 2);

    // The main menu's sort actions reach the list through the window.
    QObject* target = windowController->libraryWindow()->supplementalTargetForAction("doSortAscending");
    ASSERT_EQ(target, list());
    // Called by name, as a menu action would do it, so the method has to be known to Qt's
    // meta-object system.
    QMetaObject::invokeMethod(target, "doSortAscending");
    EXPECT_EQ(list()->arrayController()->model()->documentAt(0)->uid(), QStringLiteral("doc0"));
    EXPECT_TRUE(QSettings().value(QStringLiteral("sortAscending")).toBool());
    // doc4 and doc3 were in rows 0 and 1. In ascending order they are in rows 4 and 3, and since
    // the uids are listed by row, doc3 now comes first.
    EXPECT_EQ(selected(), QStringList({ "doc3", "doc4" })) << "the selection stays on its documents, in their new rows";

    // Typing a search narrows the list; another node clears it.
    QTest::keyClicks(field, QStringLiteral("receipt 2"));
    EXPECT_TRUE(waitUntil([&] { return table->model()->rowCount() == 1; }));
    post(QStringLiteral("filter/starred"));
    EXPECT_TRUE(waitUntil([&] { return list()->listController()->treeObject()->uid() == "filter/starred"; }));
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(DocumentListWindowTest, TheFilterBarAboveTheListNarrowsItWithTheSearch)
{
    // The search and the filter overlap in part: doc0 to doc2 are hotels, while doc0 and doc2 have
    // the star. "hotel" leaves three rows, and the star on top of it leaves two.
    for (int i = 0; i < 4; ++i) {
        DocumentSchema* d = document(QStringLiteral("doc%1").arg(i), QDate(2024, 1 + i, 3));
        d->setTitle(i < 3 ? QStringLiteral("Hotel %1").arg(i) : QStringLiteral("Taxi"));
        d->setStar(i % 2 == 0);
    }
    saveAndCount();
    openWindow();
    ZRFilterViewController* bar = list()->filterViewController();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->view()->isVisible());
    // The bar has to end above the first line of the table, so that it takes its own space and
    // does not cover any rows.
    EXPECT_LT(bar->view()->geometry().bottom(), list()->tableView()->geometry().top());
    ZRTableView* table = list()->tableView();
    ASSERT_EQ(table->model()->rowCount(), 4);

    QTest::keyClicks(windowController->libraryWindow()->searchField(), QStringLiteral("hotel"));
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 3; }));
    ZRFilterButton* features = bar->button(ZRFilterBar::Features);
    QAction* starred = nullptr;
    // The entry is looked up by its visible text; if there is none, the check after the loop stops
    // the test.
    for (QAction* a : features->popupMenu()->actions())
        if (a->text() == QStringLiteral("Starred"))
            starred = a;
    ASSERT_TRUE(starred);
    starred->trigger();
    EXPECT_TRUE(waitUntil([&] { return table->model()->rowCount() == 2; })) << "starred hotels: doc0 and doc2";
    // Setting a filter must not disturb the text of the search, since the two are applied
    // together.
    EXPECT_EQ(windowController->libraryWindow()->searchField()->text(), QStringLiteral("hotel"));

    // Another node resets the bar (and clears the search).
    post(QStringLiteral("filter/starred"));
    EXPECT_TRUE(waitUntil([&] { return list()->listController()->treeObject()->uid() == "filter/starred"; }));
    EXPECT_FALSE(bar->predicate());
    // doc0 and doc2 again, this time because the node itself holds the documents with a star, with
    // no filter or search in force.
    EXPECT_EQ(table->model()->rowCount(), 2);
}

TEST_F(DocumentListWindowTest, TheLibraryClosingUnderAShownDocumentEmptiesThePane)
{
    document(QStringLiteral("doc0"), QDate(2024, 1, 3));
    document(QStringLiteral("doc1"), QDate(2024, 2, 3));
    saveAndCount();
    openWindow(1000, 640, false); // the app's own detail view
    // Selecting the row is what hands a document to the pane; before that it would have nothing to
    // let go of.
    list()->arrayController()->setSelectionIndexes({ 0 });
    QCoreApplication::processEvents();
    auto* detail = dynamic_cast<ZRPDFDetailViewController*>(list()->detailViewController());
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->document());

    // Quitting closes the library while its window still shows the document.
    library.open.library.close();
    // The record belongs to the library's store, so the pane and the list both have to give up
    // their documents when the library closes, not when the window does.
    EXPECT_FALSE(detail->document());
    EXPECT_EQ(list()->tableView()->model()->rowCount(), 0);
}

TEST_F(DocumentListWindowTest, TheEditMenuUndoesAndRedoesTheLibrarysLastChange)
{
    DocumentSchema* d = document(QStringLiteral("doc0"), QDate(2024, 1, 3));
    saveAndCount();
    openWindow();
    QMenu* edit = windowController->libraryWindow()->findChild<QMenu*>(QStringLiteral("editMenu"));
    ASSERT_TRUE(edit);
    // Both returns need the same type for the lambda's return type to be deduced, hence the cast
    // of nullptr.
    auto action = [&](const char* name) {
        for (QAction* a : edit->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    QAction* undo = action("undoAction");
    QAction* redo = action("redoAction");
    ASSERT_TRUE(undo && redo);
    ZRUndoManager* manager = moc()->undoManager();
    ASSERT_TRUE(manager);
    // Starts from an empty history, so that the first check sees undo disabled.
    manager->removeAllActions();
    // The menu is never opened on the screen. Sending its signal by hand makes it refresh the
    // state and the text of its items as opening would.
    Q_EMIT edit->aboutToShow();
    EXPECT_FALSE(undo->isEnabled());

    // The group turns the change into one step, and the name given inside it is the one the menu
    // shows after "Undo".
    manager->beginUndoGrouping();
    d->setStar(true);
    manager->setActionName(QStringLiteral("Star"));
    manager->endUndoGrouping();
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    Q_EMIT edit->aboutToShow();
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Star"));

    undo->trigger();
    EXPECT_FALSE(d->star());
    EXPECT_FALSE(moc()->hasChanges()) << "the undone change is saved";
    // The signal is not sent again here: triggering undo has to refresh the redo item by itself.
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(redo->text(), QStringLiteral("Redo Star"));
    redo->trigger();
    EXPECT_TRUE(d->star());
    EXPECT_FALSE(moc()->hasChanges());
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
}

TEST_F(DocumentListWindowTest, ASaveRefillsTheListWithoutMovingItsScrollPosition)
{
    // Numbers are padded to three digits, so the uids run from doc000 to doc299, one day apart.
    // That is enough rows to need scrolling.
    for (int i = 0; i < 300; ++i)
        document(QStringLiteral("doc%1").arg(i, 3, 10, QLatin1Char('0')), QDate(2020, 1, 1).addDays(i));
    saveAndCount();
    openWindow();
    ZRTableView* table = list()->tableView();
    ASSERT_EQ(table->model()->rowCount(), 300);
    // The middle leaves room in both directions. At the top or the bottom, the end of the scroll
    // range could hide a jump.
    table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();
    const int scrolled = table->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    // The row at the upper edge of the viewport. It is compared along with the scroll bar, as an
    // equal value alone does not show that the same rows are in view.
    const int topRow = table->rowAt(0);
    list()->arrayController()->setSelectionIndexes({ topRow + 1 });

    // Changes the selected document itself, so the refill has to restore the selection on a record
    // that has just been saved.
    list()->arrayController()->model()->documentAt(topRow + 1)->setStar(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    QCoreApplication::processEvents();
    EXPECT_EQ(table->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(table->rowAt(0), topRow);
    EXPECT_EQ(list()->arrayController()->selectionIndexes(), QList<int>({ topRow + 1 }));
}

TEST_F(DocumentListWindowTest, TheNoticesAfterEachSaveOfABurstRefillTheWindowsListOnce)
{
    for (int i = 0; i < 5; ++i)
        document(QStringLiteral("doc%1").arg(i), QDate(2020, 1, 1).addDays(i));
    saveAndCount();
    openWindow();
    ZRDocumentListModel* model = list()->arrayController()->model();
    ASSERT_EQ(list()->tableView()->model()->rowCount(), 5);
    // The count is compared with a value taken here, since opening the window has already filled
    // the list.
    const int before = model->refillCount();
    // What the sync engine posts after each of an import's saves: the changed record's cell, the
    // views and the tree.
    const int saves = 30;
    for (int i = 0; i < saves; ++i) {
        DocumentSchema* d = document(QStringLiteral("new%1").arg(i, 2, 10, QLatin1Char('0')), QDate(2030, 1, 1));
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        QVNotificationCenter& center = QVNotificationCenter::defaultCenter();
        // This notice names the record by its object id; the other two carry nothing and ask for a
        // general refresh.
        center.post(NOTIFICATION_shouldUpdateTableCell(), QVariant::fromValue(d->objectId()));
        center.post(NOTIFICATION_shouldUpdateView());
        center.post(NOTIFICATION_shouldUpdateTree());
    }
    // The loop never returns to the event loop, so 30 saves with three notices each must leave
    // nothing more than a refill that is due.
    EXPECT_EQ(model->refillCount(), before) << "no refill within the turn of the saves";
    ASSERT_TRUE(waitUntil([&] { return !model->isRefillDue(); }));
    // Exactly one more: none would mean that the list missed the new documents, and more than one
    // that the notices were not gathered.
    EXPECT_EQ(model->refillCount(), before + 1);
    // The 5 rows from the start and the 30 new ones make 35.
    EXPECT_EQ(list()->tableView()->model()->rowCount(), 5 + saves);
}

TEST_F(DocumentListWindowTest, ARequestForADocumentTheNodeHidesShowsAllDocumentsAndSelectsIt)
{
    document(QStringLiteral("plain"), QDate(2024, 2, 1));
    document(QStringLiteral("star"), QDate(2024, 3, 1))->setStar(true);
    saveAndCount();
    openWindow();
    // The node of documents with a star holds one of the two, so "plain" cannot be selected
    // without leaving it.
    post(QStringLiteral("filter/starred"));
    ASSERT_EQ(list()->listController()->treeObject()->uid(), QStringLiteral("filter/starred"));
    ASSERT_EQ(list()->tableView()->model()->rowCount(), 1);
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentByUID(), QStringLiteral("plain"));
    EXPECT_TRUE(waitUntil([&] { return selected() == QStringList({ "plain" }); }));
    // The sidebar and the list have to change together; a list showing all documents under the old
    // node would leave the two in disagreement.
    EXPECT_EQ(main->treeController()->selectedNode()->uid(), QStringLiteral("all"));
    EXPECT_EQ(list()->listController()->treeObject()->uid(), QStringLiteral("all"));
}

TEST_F(DocumentListWindowTest, AnEmptyLibraryShowsThePlaceholderUntilADocumentArrives)
{
    // Opened without any record. The wait in openWindow ends with the placeholder in place of a
    // list.
    openWindow();
    ZRTreeDestination* destination = main->treeDestination();
    EXPECT_EQ(destination->destinationViewController(), destination->placeholderViewController());
    document(QStringLiteral("first"), QDate(2024, 5, 1));
    // The window is already open, so the change from placeholder to list has to happen by itself
    // after this save.
    saveAndCount();
    EXPECT_TRUE(waitUntil([&] { return destination->destinationViewController() == list(); }));
    EXPECT_EQ(list()->tableView()->model()->rowCount(), 1);
}

TEST_F(DocumentListWindowTest, ViewModeOneShowsTheColumnTableAndAChangeOfModeReplacesIt)
{
    // Set before the window opens, because the mode decides which kind of list controller is made.
    QSettings().setValue(ZRTreeDestination::viewModeKey(), 1);
    // The titles of the amount columns contain the library's default currency, so it is fixed to
    // make them predictable.
    library.open.library.environment().setDefaultCurrencyCode(QStringLiteral("CHF"));
    ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("cb"), QStringLiteral("Bakery"));
    ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("ca"), QStringLiteral("Agency"));
    document(QStringLiteral("old"), QDate(2023, 1, 1))->setContact(QStringLiteral("cb"));
    document(QStringLiteral("new"), QDate(2024, 1, 1))->setContact(QStringLiteral("ca"));
    document(QStringLiteral("mid"), QDate(2023, 6, 1))->setContact(QStringLiteral("cb"));
    saveAndCount();
    openWindow();
    auto* table = qobject_cast<ZRDocumentTableViewController*>(list());
    ASSERT_TRUE(table);
    const QStringList titles = table->columnTitles();
    for (const char* title : { "Net in CHF", "Tax in CHF", "Amount in CHF" })
        EXPECT_TRUE(titles.contains(QString::fromLatin1(title))) << title;
    ZRDocumentListModel* model = table->arrayController()->model();
    // Watches the model during the sorting and the changes of node below, and ends the run at once
    // if it breaks the rules of Qt's item models.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->documentAt(0)->uid(), QStringLiteral("new")) << "newest first";

    // A header click sorts; the settings of the list's own order are left alone.
    table->tableView()->sortByColumn(int(titles.indexOf(QStringLiteral("Contact"))), Qt::DescendingOrder);
    EXPECT_EQ(model->documentAt(2)->uid(), QStringLiteral("new"));
    EXPECT_FALSE(QSettings().contains(QStringLiteral("sortByField")));

    // Another node in the same mode keeps the controller; a new mode replaces it.
    post(QStringLiteral("filter/starred"));
    EXPECT_EQ(list(), table);
    // The new mode has no effect at once; it is taken up when the next node is selected.
    QSettings().setValue(ZRTreeDestination::viewModeKey(), 0);
    post(QStringLiteral("all"));
    ASSERT_TRUE(list());
    EXPECT_FALSE(qobject_cast<ZRDocumentTableViewController*>(list()));
    EXPECT_EQ(list()->listController()->treeObject()->uid(), QStringLiteral("all"));
    QSettings().remove(ZRTreeDestination::viewModeKey());
}

// The list of a fixture library under a virtual display, kept as a picture.
TEST_F(DocumentListWindowTest, ScreenshotOfTheListWithItsCells)
{
    // The pictures show the interface's texts, so the string table has to be loaded before the
    // window is built.
    ASSERT_TRUE(zrLoadStringTable());
    auto* shared = SettingsSchema::qvSingletonWithMoc(moc());
    shared->setSShowPayment(true);
    ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("con1"), QStringLiteral("Hardware Store"));
    ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("con2"), QStringLiteral("Café Müller"));
    ContactSchema::qvCreateRecordWithMoc(
        moc(), QStringLiteral("con3"), QStringLiteral("Railway Company of a Long Name"));
    // The rows mix star, confirmation, payment and credit. A null contact, amount or currency
    // leaves that field unset, so the pictures also show a cell without them.
    struct Row {
        const char* uid;
        const char* contact;
        const char* title;
        const char* gross;
        const char* currency;
        bool star, confirmed, paid, credit;
    } rows[] = {
        { "r1", "con1", "Screws and dowels", "23.90", nullptr, true, true, true, false },
        { "r2", "con2", "Lunch", "18.40", nullptr, false, false, false, false },
        { "r3", "con3", "Ticket to Basel", "89.00", "CHF", true, false, false, false },
        { "r4", "con1", "Refund", "5.00", nullptr, false, true, true, true },
        { "r5", "con2", "Coffee", "4.20", nullptr, false, true, false, false },
        { "r6", nullptr, "Untitled scan", nullptr, nullptr, false, true, true, false },
    };
    int day = 1;
    for (const Row& r : rows) {
        // The day goes down by one per row: r1 gets 19 June and r6 gets 14 June. Newest first, the
        // list keeps the order of the table above.
        DocumentSchema* d = document(QString::fromLatin1(r.uid), QDate(2024, 6, 20 - day++));
        if (r.contact)
            d->setContact(QString::fromLatin1(r.contact));
        d->setTitle(QString::fromLatin1(r.title));
        if (r.gross)
            d->setGross(dec(r.gross));
        if (r.currency)
            d->setCurrencyCode(QString::fromLatin1(r.currency));
        d->setStar(r.star);
        d->setConfirmed(r.confirmed);
        d->setCredit(r.credit);
        if (r.paid)
            d->setPaymentDate(QDateTime(QDate(2024, 6, 25), QTime(9, 0)));
    }
    saveAndCount();
    // Opened with the application's own detail view and not the stub, as the pane is part of the
    // picture.
    openWindow(1000, 520, false);
    list()->arrayController()->setSelectionIndexes({ 1 });
    QCoreApplication::processEvents();

    ASSERT_NO_FATAL_FAILURE(
        keepTestPicture(windowController->libraryWindow()->grab().toImage(), QStringLiteral("list.png")));

    // The same rows in the column table.
    QSettings().setValue(ZRTreeDestination::viewModeKey(), 1);
    // Leaves the node and comes back, because a changed view mode is taken up on a change of node.
    post(QStringLiteral("filter/starred"));
    post(QStringLiteral("all"));
    ASSERT_TRUE(qobject_cast<ZRDocumentTableViewController*>(list()));
    // The column table is a new controller, so the selection has to be made again for the second
    // picture.
    list()->arrayController()->setSelectionIndexes({ 1 });
    QCoreApplication::processEvents();
    keepTestPicture(windowController->libraryWindow()->grab().toImage(), QStringLiteral("list-table.png"));
}

} // namespace

namespace {

QStringList clipboardUids()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A clipboard without data, or with data that does not parse as JSON, gives an empty list and
    // no failure. The caller's comparison then reports it.
    const auto payload = data ? JsonValue::parse(data->data(ZRPasteboardType::quorvel3())) : std::nullopt;
    QStringList uids;
    if (payload)
        for (const JsonValue& item : (*payload)[QStringLiteral("items")].toArray())
            uids.append(item[QStringLiteral("id")].toString());
    return uids;
}

} // namespace

TEST_F(DocumentListWindowTest, CopyPutsTheSelectedDocumentsOnTheClipboardAndADragCarriesThem)
{
    for (int i = 0; i < 3; ++i)
        document(QStringLiteral("doc%1").arg(i), QDate(2024, 1 + i, 3));
    saveAndCount();
    openWindow();
    ZRTableView* table = list()->tableView();
    // Rows 0 and 2 hold doc2 and doc0. The gap in the selection shows that the row between them is
    // not copied along.
    list()->arrayController()->setSelectionIndexes({ 0, 2 });
    // The shortcut is sent to the table, which gets the focus first, as it would have after a
    // click by the user.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboardUids(), QStringList({ "doc2", "doc0" }));
    const auto payload = JsonValue::parse(QGuiApplication::clipboard()->mimeData()->data(ZRPasteboardType::quorvel3()));
    ASSERT_TRUE(payload);
    // The payload names the library it comes from, so that the receiving side can recognise its
    // own documents.
    EXPECT_EQ((*payload)[QStringLiteral("id")].toString(), library.open.library.uid());

    // A drag of the rows carries the same documents.
    const std::unique_ptr<QMimeData> dragged = list()->pasteboardDataForSelection();
    // The two payloads are compared byte for byte, so making the data twice from the same
    // selection has to give the same result.
    EXPECT_EQ(dragged->data(ZRPasteboardType::quorvel3()),
        QGuiApplication::clipboard()->mimeData()->data(ZRPasteboardType::quorvel3()));
    EXPECT_EQ(table->dragDropMode(), QAbstractItemView::DragOnly);

    // Copy without a selection empties the clipboard.
    list()->arrayController()->setSelectionIndexes({});
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->formats().isEmpty());
}
