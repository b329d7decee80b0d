/*
 * Drives a library window through its menus, toolbar, sidebar and dialogs, and checks what reaches
 * the documents, the settings and the recording import, export and report modules. A test that
 * needs the window first creates its documents and saves them, then calls openWindow(), and after
 * that asks for actions, rows or the list. Message boxes and file dialogs are handled while events
 * run, so the tests poll with waitUntil() until no modal widget is left. QSettings values outlive
 * a test, so the tests that write a key remove it again.
 */
#include "document_actions_fixture.h"
#include "widget_test_helpers.h"

#include "ui/dashboard/dashboard_view_controller.h"
#include "ui/list/document_table_view_controller.h"
#include "ui/list/placeholder_view_controller.h"
#include "ui/sidebar/tree_model.h"
#include "ui/toolkit/open_url.h"
#include "ui/window/library_actions.h"
#include "ui/window/library_window.h"

#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class LibraryWindowActionsTest : public DocumentActionsTest {
protected:
    // Looks the object up by its object name among the window controller's children, so it gives
    // null when there is none of that name. It needs the controller, hence openWindow() comes
    // before it in the tests.
    ZRLibraryActions* actions()
    {
        return windowController->findChild<ZRLibraryActions*>(QStringLiteral("libraryActions"));
    }
};

TEST_F(LibraryWindowActionsTest, EmptyTrashDeletesTheTrashedDocumentsOnlyAfterOK)
{
    document(QStringLiteral("live"));
    document(QStringLiteral("trashed"))->setArchived(true);
    save();
    openWindow();
    ASSERT_TRUE(actions());
    // Cancel has to come first: both passes use the same trashed document, and after OK there
    // would be nothing left to show that Cancel spares it.
    for (const char* answer : { "Cancel", "OK" }) {
        // The answer is prepared before the action runs, so it is already waiting when the box
        // appears. The wait below needs both conditions: the answer was given and the box has
        // closed.
        auto answering = answerNextMessageBoxPressing(QString::fromLatin1(answer));
        actions()->doTrashDeletePermanentlyAll();
        ASSERT_TRUE(waitUntil([&] { return !answering->isActive() && !QApplication::activeModalWidget(); }));
        EXPECT_EQ(get(QStringLiteral("trashed"))->deleted_(), QLatin1String(answer) == QLatin1String("OK")) << answer;
        EXPECT_FALSE(get(QStringLiteral("live"))->deleted_());
    }
}

TEST_F(LibraryWindowActionsTest, ImportTakesTheChosenFilesAndFoldersInTheirOrder)
{
    QTemporaryDir dir;
    for (const char* name : { "b.pdf", "a.pdf" }) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The names are chosen so that the expected order b.pdf, scans, a.pdf is neither alphabetical
    // nor folders first; sorting anywhere on the way would fail the comparison.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("scans")));
    document(QStringLiteral("listed"));
    save();
    openWindow();
    const struct {
        bool accept;
        QStringList expected;
    } cases[] = {
        { false, {} },
        { true,
            { dir.filePath(QStringLiteral("b.pdf")), dir.filePath(QStringLiteral("scans")),
                dir.filePath(QStringLiteral("a.pdf")) } },
    };
    for (const auto& c : cases) {
        // The module keeps its paths between passes, so they are cleared to let each pass see its
        // own import alone.
        importModule().paths.clear();
        actions()->doImport();
        // doImport() returns while the dialog is open, so the dialog is picked up as the active
        // modal widget once it is visible.
        ZRImportFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            dialog = qobject_cast<ZRImportFileDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        }));
        // The directory is set before the text because the typed names are relative to it.
        dialog->setDirectory(dir.path());
        // This line edit belongs to Qt's own file dialog; a native dialog would have no such
        // child. Several names are entered there in quotes, separated by spaces.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_TRUE(name);
        name->setText(QStringLiteral("\"b.pdf\" \"scans\" \"a.pdf\""));
        // The names are typed in both passes, so the rejected one proves that a filled-in dialog
        // imports nothing until it is accepted.
        if (c.accept)
            dialog->accept();
        else
            dialog->reject();
        ASSERT_TRUE(waitUntil([&] { return !QApplication::activeModalWidget(); }));
        EXPECT_EQ(importModule().paths, c.expected) << c.accept;
    }
}

TEST_F(LibraryWindowActionsTest, TheHelpPagesNeedAHostAndCarryNoFurtherParameters)
{
    // A host left in the settings would make the first expectation fail, so the key is removed
    // before it is tested.
    QSettings().remove(QStringLiteral("HelpHost"));
    EXPECT_FALSE(zrHelpPageUrl(QStringLiteral("search")));
    QSettings().setValue(QStringLiteral("HelpHost"), QStringLiteral("help.example.com"));
    // The topic becomes the fragment and the query stays the same: "search" ends in #search and
    // "import" in #import, with nothing else added.
    EXPECT_EQ(zrHelpPageUrl(QStringLiteral("search"))->toString(),
        QStringLiteral("https://help.example.com/help?ref=quorvel-space#search"));
    EXPECT_EQ(zrHelpPageUrl(QStringLiteral("import"))->toString(),
        QStringLiteral("https://help.example.com/help?ref=quorvel-space#import"));
    QSettings().remove(QStringLiteral("HelpHost"));
}

TEST_F(LibraryWindowActionsTest, ExportWithNothingListedExportsEveryActiveDocument)
{
    document(QStringLiteral("live"));
    document(QStringLiteral("busy"))->setBusy(true);
    document(QStringLiteral("trashed"))->setArchived(true);
    save();
    openWindow();
    // None of the three documents is starred, so this filter gives the empty list that the
    // fallback needs.
    show(QStringLiteral("filter/starred"));
    ASSERT_EQ(rows()->model()->rowCount(), 0);
    target()->doExport();
    target()->doReport();
    show(QStringLiteral("all"));
    // With a row selected the export takes the selection. Both exports hand over the same single
    // uid, so they are told apart by their position in the handed list: 0 is the fallback, 1 the
    // selection.
    select({ QStringLiteral("live") });
    target()->doExport();
    ASSERT_EQ(exportModule().handed.size(), 2);
    EXPECT_EQ(exportModule().handed.at(0), QStringList({ "live" })) << "busy and trashed are left out";
    EXPECT_EQ(exportModule().handed.at(1), QStringList({ "live" }));
    EXPECT_EQ(reportModule().handed, QList<QStringList>({ { "live" } }));
}

// The sidebar's Trash row offers emptying it, with the same question as the Library menu.
TEST_F(LibraryWindowActionsTest, TheTrashRowsContextMenuEmptiesTheTrashAfterAsking)
{
    document(QStringLiteral("live"));
    document(QStringLiteral("trashed"))->setArchived(true);
    save();
    openWindow();
    // The test deletes this menu itself at the end, after the triggered action has finished with
    // its question.
    QMenu* menu = main->menuForIndex(main->treeController()->model()->indexForUid(QStringLiteral("journal/trash")));
    QAction* empty = item(menu, QStringLiteral("doEmptyTrash"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEnabled());
    auto answering = answerNextMessageBoxPressing(QStringLiteral("OK"));
    empty->trigger();
    ASSERT_TRUE(waitUntil([&] { return !answering->isActive() && !QApplication::activeModalWidget(); }));
    EXPECT_TRUE(get(QStringLiteral("trashed"))->deleted_());
    EXPECT_FALSE(get(QStringLiteral("live"))->deleted_());
    delete menu;
}

// A help site is needed for the help pages; without one their items and buttons are not offered.
TEST_F(LibraryWindowActionsTest, HelpItemsAndTheImportHelpButtonAreHiddenWithoutAHelpSite)
{
    QSettings().remove(QStringLiteral("HelpHost"));
    // An ASSERT leaves the test at once, so the guard removes the host on that path too.
    const auto forgetHost = qScopeGuard([] { QSettings().remove(QStringLiteral("HelpHost")); });
    document(QStringLiteral("live"));
    save();
    openWindow();
    auto* help = windowController->libraryWindow()->menuBar()->findChild<QMenu*>(QStringLiteral("helpMenu"));
    ASSERT_TRUE(help);
    for (const bool site : { false, true }) {
        if (site)
            QSettings().setValue(QStringLiteral("HelpHost"), QStringLiteral("help.example.com"));
        // Emitting the signal by hand refreshes the items without opening the menu, so the second
        // pass sees the host that was just set.
        Q_EMIT help->aboutToShow();
        for (const char* name : { "doSearchHelp", "doOpenImportHelpPage" }) {
            QAction* action = help->findChild<QAction*>(QString::fromLatin1(name));
            ASSERT_TRUE(action) << name;
            EXPECT_EQ(action->isVisible(), site) << name;
        }
    }
    // The last pass left a host behind; it has to go before the placeholder appears, as its button
    // is expected to be hidden.
    QSettings().remove(QStringLiteral("HelpHost"));
    show(QStringLiteral("filter/starred"));
    ASSERT_TRUE(waitUntil([&] {
        return list()->placeholderViewController() && list()->placeholderViewController()->view()->isVisible();
    }));
    // isHidden() asks about the button itself, while isVisible() would also be false when a parent
    // is not shown.
    EXPECT_TRUE(list()->placeholderViewController()->helpButton()->isHidden());
}

// View ▸ Sort By orders the list; View ▸ as Table and as List switch its form at once.
TEST_F(LibraryWindowActionsTest, TheViewMenuSortsTheListAndSwitchesItsForm)
{
    const auto forget = [] {
        for (const char* key : { "sortByField", "sortAscending", "ViewMode" })
            QSettings().remove(QString::fromLatin1(key));
    };
    // Removed before the window opens as well as afterwards, because a stored order or form would
    // change the first expected list.
    forget();
    const auto forgetOrder = qScopeGuard(forget);
    // The amounts give an order unlike that of the dates: by gross, descending is a (30), c (20),
    // b (10), while by date it is c, b, a.
    document(QStringLiteral("a"), QDate(2024, 1, 1))->setGross(*Decimal::fromString(QStringLiteral("30")));
    document(QStringLiteral("b"), QDate(2024, 2, 1))->setGross(*Decimal::fromString(QStringLiteral("10")));
    document(QStringLiteral("c"), QDate(2024, 3, 1))->setGross(*Decimal::fromString(QStringLiteral("20")));
    save();
    openWindow();
    ZRLibraryWindow* window = windowController->libraryWindow();
    // The view mode actions share one object name and differ in their data, 1 for the table and 0
    // for the list. A tag of -1 accepts whatever data an action has.
    auto menuItem = [window](const char* action, int tag = -1) -> QAction* {
        for (QAction* a : window->targetActions())
            if (a->objectName() == QLatin1String(action) && (tag < 0 || a->data().toInt() == tag))
                return a;
        return nullptr;
    };
    auto order = [this] {
        QStringList uids;
        for (int row = 0; row < rows()->model()->rowCount(); ++row)
            uids.append(rows()->model()->documentAt(row)->uid());
        return uids;
    };
    EXPECT_EQ(order(), QStringList({ "c", "b", "a" })) << "newest first";
    for (const char* action : { "doSortByDate", "doSortByPaymentDate", "doSortByGross", "doSortByCurrency",
             "doSortByProvider", "doSortByCategory", "doSortByUpdated", "doSortAscending", "doSortDescending" })
        ASSERT_TRUE(menuItem(action)) << action;
    // Choosing a field keeps the direction, which is still descending here.
    menuItem("doSortByGross")->trigger();
    EXPECT_EQ(order(), QStringList({ "a", "c", "b" }));
    menuItem("doSortAscending")->trigger();
    EXPECT_EQ(order(), QStringList({ "b", "c", "a" }));
    EXPECT_EQ(QSettings().value(QStringLiteral("sortByField")).toString(), QStringLiteral("gross"));
    // Enabled and checked states are refreshed by this call, so it comes before they are read.
    window->validateTargetActions();
    EXPECT_TRUE(menuItem("doSortByGross")->isEnabled());
    EXPECT_TRUE(menuItem("doSortByGross")->isChecked());
    EXPECT_FALSE(menuItem("doSortByDate")->isChecked());
    EXPECT_TRUE(menuItem("doSortAscending")->isChecked());

    ASSERT_TRUE(menuItem("doUpdateViewMode", 1));
    ASSERT_TRUE(menuItem("doUpdateViewMode", 0));
    menuItem("doUpdateViewMode", 1)->trigger();
    // list() is asked again after each switch, since the table and the list are different
    // controllers.
    EXPECT_TRUE(qobject_cast<ZRDocumentTableViewController*>(list()));
    EXPECT_EQ(QSettings().value(QStringLiteral("ViewMode")).toInt(), 1);
    window->validateTargetActions();
    EXPECT_TRUE(menuItem("doUpdateViewMode", 1)->isChecked());
    EXPECT_FALSE(menuItem("doUpdateViewMode", 0)->isChecked());
    EXPECT_FALSE(menuItem("doSortByGross")->isEnabled()) << "the table sorts by its headers";

    menuItem("doUpdateViewMode", 0)->trigger();
    ASSERT_TRUE(list());
    EXPECT_FALSE(qobject_cast<ZRDocumentTableViewController*>(list()));
    EXPECT_EQ(order(), QStringList({ "b", "c", "a" })) << "the list keeps its order";
}

// The toolbar's Dashboard button shows the totals of everything listed, whatever was selected.
TEST_F(LibraryWindowActionsTest, TheDashboardButtonShowsTheTotalsOfEveryListedDocument)
{
    document(QStringLiteral("a"));
    document(QStringLiteral("b"));
    save();
    openWindow();
    auto* button = windowController->libraryWindow()->findChild<QToolButton*>(QStringLiteral("dashboardButton"));
    ASSERT_TRUE(button);
    // One row is selected first, so the empty selection after the click is the button's doing.
    select({ QStringLiteral("a") });
    ASSERT_EQ(selected(), QStringList({ "a" }));
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_TRUE(selected().isEmpty());
    ASSERT_TRUE(list()->dashboardViewController());
    EXPECT_TRUE(waitUntil([&] { return list()->dashboardViewController()->view()->isVisible(); }));
}

} // namespace
