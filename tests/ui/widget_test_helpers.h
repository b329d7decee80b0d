// Helpers for widget tests: answering the next popup menu, waiting for a shown window.
#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

/// Watches for the next popup menu; when it shows, runs `onShown` with it (may be empty) and
/// closes it. Gives up after five seconds, or when the answer is dropped. Set it up before the
/// call that opens the menu and keep the answer until that call has returned.
[[nodiscard]] inline std::unique_ptr<QTimer> answerNextPopup(std::function<void(QMenu*)> onShown = {})
{
    auto timer = std::make_unique<QTimer>();
    auto deadline = std::make_shared<QDeadlineTimer>(5000);
    QTimer* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, [raw, deadline, onShown] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            raw->stop();
            if (onShown)
                onShown(menu);
            menu->close();
        } else if (deadline->hasExpired()) {
            raw->stop();
        }
    });
    raw->start(10);
    return timer;
}

/// Shows `window`, activates it and waits until it is active.
inline bool showActive(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}
