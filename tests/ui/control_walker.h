// Walks windows for controls a user can press that act on nothing: a button or menu item that is
// shown and enabled and has no receiver, does not open a menu, and stands for no action that has
// one. A control that is rightly passive is listed with the reason.
#pragma once

#include "event_wait.h"
#include "ui/toolkit/buttons.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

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
inline const QMap<QString, QString>& passiveControls()
{
    static const QMap<QString, QString> passive {};
    return passive;
}

inline QString describe(const QObject* object)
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

inline bool actionActs(const QAction* action)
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

inline bool buttonActs(const QAbstractButton* button)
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

inline void walkActions(const QList<QAction*>& actions, QSet<const QAction*>& seen, QStringList& dead)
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
inline QStringList deadControls(QWidget* root)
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

/// Opens the context menu of `widget` at `point` as a right click does, and answers the dead items
/// of the menu that shows; `shown` tells whether one did.
inline QStringList deadItemsOfContextMenu(QWidget* widget, const QPoint& point, bool& shown)
{
    struct Catcher : QObject {
        QStringList dead;
        bool caught = false;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* menu = qobject_cast<QMenu*>(watched);
            if (event->type() == QEvent::Show && menu && !caught) {
                caught = true;
                QSet<const QAction*> seen;
                walkActions(menu->actions(), seen, dead);
                // Closed from the event loop: a menu run by exec() returns, a popped-up one goes.
                QMetaObject::invokeMethod(menu, &QWidget::close, Qt::QueuedConnection);
            }
            return false;
        }
    } catcher;
    qApp->installEventFilter(&catcher);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &event);
    // A menu shows before the event returns; one run by exec() has closed again by then.
    if (catcher.caught) {
        EXPECT_TRUE(waitUntil([] { return !QApplication::activePopupWidget(); }));
    }
    qApp->removeEventFilter(&catcher);
    shown = catcher.caught;
    return catcher.dead;
}
