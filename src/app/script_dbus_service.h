// The scripting interface of the running application on the session bus: service
// "de.vantrel.Quorvel", object "/Scripting", interface "de.vantrel.Quorvel.Scripting" with
// Export(s entity, a{sv} options) -> s and Import(v value, s type) -> s. A failed command answers a
// D-Bus error (de.vantrel.Quorvel.Error.Failed) instead of a text. GUI thread.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

#include <functional>

class ZRQuorvelLibrary;

class ZRScriptService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.vantrel.Quorvel.Scripting")
public:
    /// `currentLibrary` answers the library the commands act on (none: no library open).
    explicit ZRScriptService(std::function<ZRQuorvelLibrary*()> currentLibrary, QObject* parent = nullptr);
    ~ZRScriptService() override;

    /// Registers the object and claims the service name on `connection`; false when either failed
    /// (another instance holds the name).
    bool registerOn(const QDBusConnection& connection);

    static QString serviceName() { return QStringLiteral("de.vantrel.Quorvel"); }
    static QString objectPath() { return QStringLiteral("/Scripting"); }
    static QString interfaceName() { return QStringLiteral("de.vantrel.Quorvel.Scripting"); }
    static QString errorName() { return QStringLiteral("de.vantrel.Quorvel.Error.Failed"); }

public Q_SLOTS:
    QString Export(const QString& entity, const QVariantMap& options);
    QString Import(const QDBusVariant& value, const QString& type);

private:
    /// The calling program ("/proc/<pid>/exe" of the sender), or empty.
    QString sender() const;

    std::function<ZRQuorvelLibrary*()> m_currentLibrary;
    QList<QDBusConnection> m_connections;
};
