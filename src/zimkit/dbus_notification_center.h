// The desktop's notification service (org.freedesktop.Notifications) as the user-notification centre.
#pragma once

#include "zimkit/user_notification.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

/// Delivers notices to the notification server on a bus and hands back the user info of a notice
/// the user activates. Calls are asynchronous, so a slow or hung server never blocks the caller;
/// a bus or server that is missing is logged once and the notices are dropped (showing a notice is
/// never worth an error dialog). Lives on, and is called from, the main thread.
class ZimDBusNotificationCenter : public QObject, public ZimUserNotificationCenter {
    Q_OBJECT
public:
    using ActivationHandler = std::function<void(const QVariantMap& userInfo)>;

    /// `openLabel` is the (localised) title of the button that opens the notice's document.
    explicit ZimDBusNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
        QString openLabel = QStringLiteral("Open"), QObject* parent = nullptr);

    /// Called with the notice's user info when the user activates one; empty: activations are ignored.
    void setActivationHandler(ActivationHandler handler) { m_activate = std::move(handler); }

    void deliver(const ZimUserNotification& notification) override;

    /// Whether notices are still on their way to the server (their replies have not arrived).
    bool isDelivering() const { return m_askingCapabilities || !m_waiting.isEmpty() || m_inFlight > 0; }
    /// Notices the server has shown and not yet closed.
    int activatableCount() const { return int(m_userInfoById.size()); }

    /// The largest width or height of a notice's image; larger images are scaled down to it.
    static constexpr int maximumImageSide = 256;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    void sendWaiting();
    void send(const ZimUserNotification& notification);
    void serviceMissing(const QString& reason);

    QDBusConnection m_connection;
    QString m_openLabel;
    ActivationHandler m_activate;
    /// Whether the server renders markup in bodies; unknown until it answered once.
    std::optional<bool> m_bodyMarkup;
    bool m_askingCapabilities = false;
    bool m_missingLogged = false;
    int m_inFlight = 0;
    QList<ZimUserNotification> m_waiting;
    QHash<uint, QVariantMap> m_userInfoById;
};
