// Every button and menu item a user can press in the library window, the inspector's panels, the
// library settings page, the settings window and the export and report dialogs does something: it
// is connected to a receiver, opens a menu, or stands for an action that is. A control that is
// rightly passive is listed below with the reason.
#include "document_actions_fixture.h"
#include "widget_test_helpers.h"

#include "ui/detail/detail_view_controller.h"
#include "ui/export/export_controller.h"
#include "ui/export/export_module.h"
#include "ui/export/report_controller.h"
#include "ui/export/report_module.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/settings/preference_panes.h"
#include "ui/settings/settings_window.h"
#include "ui/toolkit/buttons.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QWidgetAction>

namespace {

/// Whether a signal of `object` has a receiver.
struct SignalPeek : QObject {
    static bool connected(const QObject* object, const char* signature)
    {
        if (!object)
            return false;
        const int index = object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signature).constData());
        if (index < 0)
            return false;
        // A pointer to the protected member, named through this class, may be used on any object.
        const auto peek = &SignalPeek::isSignalConnected;
        return (object->*peek)(object->metaObject()->method(index));
    }
    static bool anyConnected(const QObject* object, std::initializer_list<const char*> signatures)
    {
        for (const char* signature : signatures)
            if (connected(object, signature))
                return true;
        return false;
    }
};

/// The controls that are rightly shown, enabled and unconnected, by object name, with the reason.
const QMap<QString, QString>& passiveControls()
{
    static const QMap<QString, QString> passive {};
    return passive;
}

QString describe(const QObject* object)
{
    QStringList path;
    for (const QObject* o = object; o; o = o->parent()) {
        QString name = o->objectName();
        if (const auto* action = qobject_cast<const QAction*>(o); action && name.isEmpty())
            name = QLatin1Char('"') + action->text() + QLatin1Char('"');
        else if (const auto* button = qobject_cast<const QAbstractButton*>(o); button && name.isEmpty())
            name = QLatin1Char('"') + button->text() + QLatin1Char('"');
        path.prepend(QString::fromLatin1(o->metaObject()->className()) + (name.isEmpty() ? QString() : u' ' + name));
        if (o->isWidgetType() && static_cast<const QWidget*>(o)->isWindow())
            break;
    }
    return path.join(QStringLiteral(" > "));
}

bool actionActs(const QAction* action)
{
    if (SignalPeek::anyConnected(action, { "triggered(bool)", "toggled(bool)" }))
        return true;
    if (const QActionGroup* group = action->actionGroup();
        group && SignalPeek::anyConnected(group, { "triggered(QAction*)" }))
        return true;
    // A menu's own handler takes its items.
    for (const QObject* owner : action->associatedObjects())
        if (const auto* menu = qobject_cast<const QMenu*>(owner);
            menu && SignalPeek::connected(menu, "triggered(QAction*)"))
            return true;
    return false;
}

bool buttonActs(const QAbstractButton* button)
{
    if (SignalPeek::anyConnected(
            button, { "clicked(bool)", "pressed()", "released()", "toggled(bool)", "stateChanged(int)" }))
        return true;
    if (const auto* tool = qobject_cast<const QToolButton*>(button))
        if (tool->menu() || (tool->defaultAction() && actionActs(tool->defaultAction())))
            return true;
    if (const auto* push = qobject_cast<const QPushButton*>(button); push && push->menu())
        return true;
    // It pops its own menu up on a press.
    if (const auto* menuButton = qobject_cast<const ZRMenuBaseButton*>(button); menuButton && menuButton->popupMenu())
        return true;
    if (const QButtonGroup* group = button->group())
        return SignalPeek::anyConnected(group,
            { "buttonClicked(QAbstractButton*)", "idClicked(int)", "buttonToggled(QAbstractButton*,bool)",
                "idToggled(int,bool)", "buttonPressed(QAbstractButton*)", "idPressed(int)" });
    return false;
}

void walkActions(const QList<QAction*>& actions, QSet<const QAction*>& seen, QStringList& dead)
{
    for (QAction* action : actions) {
        if (!action || seen.contains(action))
            continue;
        seen.insert(action);
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled()
            || qobject_cast<QWidgetAction*>(action))
            continue;
        if (QMenu* menu = action->menu()) {
            // Menus fill some items when they open.
            Q_EMIT menu->aboutToShow();
            walkActions(menu->actions(), seen, dead);
            continue;
        }
        if (!actionActs(action) && !passiveControls().contains(action->objectName()))
            dead.append(QStringLiteral("action ") + describe(action));
    }
}

/// The enabled controls under `root` that are visible there and act on nothing.
QStringList deadControls(QWidget* root)
{
    QStringList dead;
    QSet<const QAction*> seen;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        if (widget != root && !widget->isVisibleTo(root))
            continue;
        walkActions(widget->actions(), seen, dead);
        if (auto* bar = qobject_cast<QMenuBar*>(widget))
            walkActions(bar->actions(), seen, dead);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (!button || !button->isEnabled())
            continue;
        // The items of a button's menu must act too.
        if (auto* menuButton = qobject_cast<ZRMenuBaseButton*>(button); menuButton && menuButton->popupMenu())
            walkActions({ menuButton->popupMenu()->menuAction() }, seen, dead);
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->menu())
            walkActions({ push->menu()->menuAction() }, seen, dead);
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu())
            walkActions({ tool->menu()->menuAction() }, seen, dead);
        if (!buttonActs(button) && !passiveControls().contains(button->objectName()))
            dead.append(QStringLiteral("button ") + describe(button));
    }
    dead.removeDuplicates();
    return dead;
}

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
    document(QStringLiteral("other"), QDate(2024, 1, 2));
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
