// Helpers for widget tests: answering the next popup menu or message box, waiting for a shown
// window.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QMessageBox>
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

/// Watches for the next modal message box; when it shows, `answer` picks the button to press (none
/// closes it as Escape would). Gives up after ten seconds, or when the watch is dropped. Set it up
/// before the call that shows the box and keep it until that call has returned.
[[nodiscard]] inline std::unique_ptr<QTimer> answerNextMessageBox(std::function<QAbstractButton*(QMessageBox*)> answer)
{
    auto timer = std::make_unique<QTimer>();
    auto deadline = std::make_shared<QDeadlineTimer>(10000);
    QTimer* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, [raw, deadline, answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            raw->stop();
            if (QAbstractButton* button = answer ? answer(box) : nullptr)
                button->click();
            else
                box->reject();
        } else if (deadline->hasExpired()) {
            raw->stop();
        }
    });
    raw->start(10);
    return timer;
}

/// Watches for the next modal message box and presses its button titled `title` (closes it as
/// Escape would when it has none); as answerNextMessageBox.
[[nodiscard]] inline std::unique_ptr<QTimer> answerNextMessageBoxPressing(const QString& title)
{
    return answerNextMessageBox([title](QMessageBox* box) -> QAbstractButton* {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == title)
                return button;
        return nullptr;
    });
}

/// A double-click as a mouse makes it: a click, then the double-click event (QTest's own sends the
/// latter alone, which item views do not take as activation).
inline void doubleClick(QWidget* widget, QPoint position)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, position);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, position);
}

/// Shows `window`, activates it and waits until it is active.
inline bool showActive(QWidget* window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}
