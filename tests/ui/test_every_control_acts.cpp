// Every button and menu item a user can press in the library window, its context menus, the
// inspector's panels, the library settings page, the settings window and the export and report
// dialogs does something: it is connected to a receiver, opens a menu, or stands for an action that
// is (the walk and the table of rightly passive controls are in control_walker.h).
#include "control_walker.h"
#include "document_actions_fixture.h"
#include "widget_test_helpers.h"

#include "ui/detail/detail_view_controller.h"
#include "ui/detail/pdf_view.h"
#include "ui/export/export_controller.h"
#include "ui/export/export_module.h"
#include "ui/export/report_controller.h"
#include "ui/export/report_module.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/settings/preference_panes.h"
#include "ui/settings/settings_window.h"
#include "ui/toolkit/table_view.h"

#include <QHeaderView>
#include <QTreeView>

namespace {

class EveryControlActsTest : public DocumentActionsTest { };

TEST_F(EveryControlActsTest, NoControlThatCanBePressedIsConnectedToNothing)
{
    QSettings().setValue(QStringLiteral("Debug"), true);
    SettingsSchema* settings = shared();
    settings->setSShowReference(true);
    settings->setSShowTitle(true);
    settings->setSShowTax(true);
    settings->setSShowNotes(true);
    settings->setSShowPayment(true);
    settings->setSShowBank(true);
    DocumentSchema* receipt = document(QStringLiteral("receipt"));
    ASSERT_NO_FATAL_FAILURE(attachPdf(receipt, { QPageSize(QPageSize::A5) }));
    // A row of each kind in the sidebar, for its context menu.
    receipt->setContact(
        ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("c"), QStringLiteral("Shop"))->uid());
    receipt->setCategory(
        CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("k"), QStringLiteral("Office"))->uid());
    TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("t"), QStringLiteral("Travel"));
    document(QStringLiteral("other"), QDate(2024, 1, 2));
    document(QStringLiteral("binned"), QDate(2024, 1, 3))->setArchived(true);
    save();
    openWindow();
    ZRLibraryWindow* window = windowController->libraryWindow();

    // The library window with a document in the detail pane and every inspector panel.
    select({ QStringLiteral("receipt") });
    auto* detail = qobject_cast<ZRPDFDetailViewController*>(list()->detailViewController());
    ASSERT_TRUE(detail && detail->infoController());
    ASSERT_TRUE(waitUntil([&] { return detail->infoController()->document() == receipt; }));
    ASSERT_TRUE(waitUntil([&] { return detail->infoController()->view()->isVisible(); }));
    window->validateTargetActions();
    EXPECT_EQ(deadControls(window), QStringList()) << "the library window with the inspector";

    // The context menus, opened by a right click: on every row of the sidebar, on a document's row
    // and below the rows of the list, on the PDF's page and on the column table's header.
    QTreeView* tree = main->treeView();
    tree->expandAll();
    QApplication::processEvents();
    int sidebarMenus = 0;
    for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = tree->indexBelow(index)) {
        tree->scrollTo(index);
        bool shown = false;
        EXPECT_EQ(deadItemsOfContextMenu(tree->viewport(), tree->visualRect(index).center(), shown), QStringList())
            << "the sidebar's row " << index.data().toString().toStdString();
        sidebarMenus += shown ? 1 : 0;
    }
    EXPECT_GE(sidebarMenus, 5) << "the library, Trash, a contact, a category and a tag have menus";

    const auto visibleTable = [&] {
        for (auto* table : window->findChildren<ZRTableView*>())
            if (table->isVisible())
                return table;
        return static_cast<ZRTableView*>(nullptr);
    };
    ZRTableView* table = visibleTable();
    ASSERT_TRUE(table);
    const QRect row = table->visualRect(table->model()->index(rowOf(QStringLiteral("receipt")), 0));
    for (const auto& [where, point] : { std::pair { "a document's row", row.center() },
             { "below the rows", QPoint(4, table->viewport()->height() - 4) } }) {
        bool shown = false;
        EXPECT_EQ(deadItemsOfContextMenu(table->viewport(), point, shown), QStringList()) << where;
        EXPECT_TRUE(shown) << where;
    }
    select({ QStringLiteral("receipt") });
    auto* pdf = window->findChild<ZRPDFView*>();
    ASSERT_TRUE(pdf);
    ASSERT_TRUE(waitUntil([&] { return pdf->isVisible() && pdf->pageLayout().isLaidOut(0); }));
    {
        bool shown = false;
        EXPECT_EQ(deadItemsOfContextMenu(pdf->widget(), pdf->pageLayout().pageRect(0).center().toPoint(), shown),
            QStringList())
            << "the PDF's page";
        EXPECT_TRUE(shown);
    }
    main->doUpdateViewMode(1);
    ASSERT_TRUE(waitUntil([&] { return visibleTable() && visibleTable()->horizontalHeader()->isVisible(); }));
    {
        QHeaderView* header = visibleTable()->horizontalHeader();
        bool shown = false;
        EXPECT_EQ(deadItemsOfContextMenu(header->viewport(), QPoint(10, header->height() / 2), shown), QStringList())
            << "the table's header";
        EXPECT_TRUE(shown);
    }
    main->doUpdateViewMode(0);
    QSettings().remove(ZRTreeDestination::viewModeKey());

    // The library settings page in the window.
    main->doShowLibrarySettings();
    ASSERT_TRUE(waitUntil([&] { return main->isLibrarySettingsActive(); }));
    QApplication::processEvents();
    EXPECT_EQ(deadControls(window), QStringList()) << "the library settings page";
    main->doShowLibrarySettings();

    // The settings window, pane by pane.
    ZRSettingsWindow preferences(zrApplicationPreferencePanes(true, [] {}));
    preferences.show();
    for (const QString& pane : preferences.paneIdentifiers()) {
        preferences.selectPane(pane);
        QApplication::processEvents();
        EXPECT_EQ(deadControls(&preferences), QStringList()) << "settings pane " << pane.toStdString();
    }
    preferences.hide();

    // The export and report dialogs over the library window.
    ZRExportModule exporting;
    exporting.setLibrary(&lib());
    exporting.exportForPositions({ receipt }, window);
    ASSERT_TRUE(exporting.exportController() && exporting.exportController()->window());
    ASSERT_TRUE(waitUntil([&] { return exporting.exportController()->window()->isVisible(); }));
    EXPECT_EQ(deadControls(exporting.exportController()->window()), QStringList()) << "the export dialog";
    exporting.exportController()->window()->hide();

    ZRReportModule reporting;
    reporting.setLibrary(&lib());
    reporting.reportForPositions({ receipt }, window);
    ASSERT_TRUE(reporting.reportController()->window());
    ASSERT_TRUE(waitUntil([&] { return reporting.reportController()->window()->isVisible(); }));
    EXPECT_EQ(deadControls(reporting.reportController()->window()), QStringList()) << "the report dialog";
    reporting.reportController()->window()->hide();
    exporting.setLibrary(nullptr);
    reporting.setLibrary(nullptr);
    QSettings().remove(QStringLiteral("Debug"));
}

} // namespace
