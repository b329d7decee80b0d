// Notification observers of a controller that act on the main thread: posts may come from any
// thread, and a controller gone before the queued call runs is left alone.
#pragma once

#include "foundation/log.h"
#include "foundation/notification_center.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <type_traits>

/// An observer calling `act` with the controller and the notification on the main thread, at once
/// when posted there, else queued; never after the controller is destroyed.
template <class Controller>
QVNotificationObserver zrOnMain(
    Controller* controller, std::type_identity_t<std::function<void(Controller*, const QVNotification&)>> act)
{
    return [self = QPointer<Controller>(controller), act = std::move(act)](const QVNotification& notification) {
        auto run = [self, act, notification] {
            if (self)
                act(self.data(), notification);
        };
        if (zimQueueIsMain())
            run();
        else if (self)
            QMetaObject::invokeMethod(self.data(), run, Qt::QueuedConnection);
    };
}
