// Helpers for widget tests: answering the next popup menu, waiting for a shown window.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

/// Watches for the next popup menu; when it shows, runs `onShown` with it (may be empty) and
/// closes it. Gives up after five seconds. Set it up before the call that opens the menu.
inline void answerNextPopup(std::function<void(QMenu*)> onShown = {})
{
    auto* timer = new QTimer;
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, onShown] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (onShown)
                onShown(menu);
            menu->close();
            timer->deleteLater();
        } else if (deadline->hasExpired()) {
            timer->deleteLater();
        }
    });
    timer->start(10);
}

/// Shows `window`, activates it and waits until it is active.
inline bool showActive(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}
