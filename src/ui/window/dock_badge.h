// The count on the application's launcher icon: the launcher-entry Update signal on the session
// bus, which the KDE and GNOME docks read for the desktop file named in it.
#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

class ZRDockBadge {
public:
    /// The launcher entry of the desktop file `desktopId` (for example "quorvel.desktop").
    explicit ZRDockBadge(QDBusConnection connection = QDBusConnection::sessionBus(),
        QString desktopId = QStringLiteral("quorvel.desktop"));

    /// Shows the count when it is 1 or more and hides it otherwise; sends only changes. GUI thread.
    void setCount(qint64 count);
    /// The label shown: the count as plain decimal text, none without one.
    std::optional<QString> label() const;

    static QString path() { return QStringLiteral("/com/canonical/unity/launcherentry/quorvel"); }
    static QString interface() { return QStringLiteral("com.canonical.Unity.LauncherEntry"); }

private:
    QDBusConnection m_connection;
    QString m_desktopId;
    std::optional<qint64> m_sent;
};
