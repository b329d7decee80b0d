// The sidebar of an open library (its real store and import module), shown in a window of its
// own, with contacts, categories and tags switched on; for the tests of its actions and popover.
#pragma once

#include "event_wait.h"
#include "import/import_module_fixture.h"
#include "widget_test_helpers.h"

#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "model/settings_schema.h"
#include "ui/sidebar/tree_cell_delegate.h"
#include "ui/sidebar/tree_controller.h"
#include "ui/sidebar/tree_model.h"
#include "ui/window/dock_badge.h"
#include "ui/window/main_view_controller.h"

#include <QDBusConnection>
#include <QSettings>
#include <QTreeView>

class SidebarActionsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().remove(ZRTreeController::selectionKey());
        QSettings().remove(ZRTreeController::expansionKey());
        shared = SettingsSchema::qvSingletonWithMoc(moc());
        shared->setSShowContact(true);
        shared->setSShowCategory(true);
        shared->setSShowTag(true);
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        controller = ZRViewController::create<ZRMainViewController>(&library.open.library);
        // No launcher is listening in these tests.
        controller->setDockBadge(std::make_unique<ZRDockBadge>(QDBusConnection(QStringLiteral("none"))));
    }
    void TearDown() override { delete controller; }

    void show()
    {
        QWidget* view = controller->view();
        view->resize(900, 700);
        view->show();
        QApplication::setActiveWindow(view);
        ASSERT_TRUE(waitUntil([&] { return controller->hasAppeared(); }));
    }
    ObjectContext* moc() { return library.open.library.moc(); }
    ZRTreeController* tree() { return controller->treeController(); }
    QModelIndex row(const QString& uid) { return tree()->model()->indexForUid(uid); }
    bool shows(const QString& uid) { return row(uid).isValid(); }
    /// What the sync engine posts after a save that changed sidebar records; waits until the
    /// rebuilt tree satisfies `condition`.
    bool rebuildUntil(const std::function<bool()>& condition)
    {
        QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView());
        return waitUntil(condition, 30000);
    }

    ImportLibrary library;
    SettingsSchema* shared = nullptr;
    ZRMainViewController* controller = nullptr;
};
