// A private D-Bus for a test (its own dbus-daemon in a temporary folder, nothing activatable on it)
// and a desktop notification server on it that records the notices it is sent and sends the
// signals a user's clicks make.
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>

// Must outlive whatever uses its connections, since its destructor closes them and stops the
// daemon. The constructor waits for the daemon, so the address is final once the object exists.
class PrivateBus {
public:
    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(); }

    /// Starts the daemon; address() is empty when that failed.
    PrivateBus()
    {
        if (!m_folder.isValid())
            return;
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                       .arg(m_folder.filePath(QStringLiteral("bus")))
                       .toUtf8());
        // Closing writes out what is still buffered, so the daemon started next reads a complete
        // configuration.
        file.close();
        // Without --nofork the daemon could move to another process, and the QProcess here could
        // no longer stop it. The address is printed to standard output, where the loop below reads
        // it.
        m_daemon.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                QStringLiteral("--print-address") });
        // The address may arrive in pieces, so output is gathered until a line is complete. If the
        // daemon ends or stays silent for 30 seconds, the loop stops and the address remains
        // empty.
        while (m_daemon.waitForReadyRead(30000)) {
            m_output += m_daemon.readAllStandardOutput();
            if (m_output.contains('\n')) {
                m_address = QString::fromUtf8(m_output.left(m_output.indexOf('\n'))).trimmed();
                break;
            }
        }
    }
    ~PrivateBus()
    {
        // Qt keeps a named connection until it is told to drop it, so each one is closed by name,
        // and before the daemon goes away.
        for (const QString& name : m_connections)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000))
            m_daemon.kill();
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address() const { return m_address; }

    /// A new connection of this process to the bus; closed with the bus.
    QDBusConnection connect()
    {
        // Shared by all buses because Qt's connection names count for the whole process:
        // connecting under a name in use would return the old connection, perhaps to another bus.
        static std::atomic<int> counter = 0;
        const QString name = QStringLiteral("private-bus-%1").arg(++counter);
        m_connections.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // The first member and so the last destroyed: it holds the daemon's configuration and socket,
    // and must stay until the daemon has been stopped.
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QByteArray m_output;
    QString m_address;
    QStringList m_connections;
};

/// One Notify call as the server received it.
struct ReceivedNotice {
    QString appName;
    // Recorded for the test to check. The server gives such a notice a new id too, and keeps the
    // earlier one in its list.
    uint replacesId = 0;
    QString summary;
    QString body;
    // Keys and labels in turn, as they were sent. A key from here is what invokeAction() takes.
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    uint id = 0;
    // The "image-data" hint, unpacked (width 0: none).
    int imageWidth = 0;
    int imageHeight = 0;
    int imageRowStride = 0;
    bool imageHasAlpha = false;
    int imageBitsPerSample = 0;
    int imageChannels = 0;
    QByteArray imagePixels;
};

/// org.freedesktop.Notifications at its usual path, on its own connection to the bus.
class NotificationServer : public QDBusVirtualObject {
public:
    NotificationServer(QDBusConnection connection, QStringList capabilities)
        : m_connection(std::move(connection))
        , m_capabilities(std::move(capabilities))
    {
        // The object comes before the name, so that a client that sees the service can already
        // call it. If either step fails, for instance because the name is taken, isRegistered() is
        // false.
        m_registered = m_connection.registerVirtualObject(path(), this)
            && m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~NotificationServer() override
    {
        // The reverse of the registration: the name goes first, so no client is led to an object
        // that is gone. The connection itself stays open.
        m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_connection.unregisterObject(path());
    }

    bool isRegistered() const { return m_registered; }
    const QList<ReceivedNotice>& notices() const { return m_notices; }

    /// What a click on the notice (or one of its buttons) sends.
    void invokeAction(uint id, const QString& key) { emitSignal(QStringLiteral("ActionInvoked"), { id, key }); }
    // Reason 2 means dismissed by the user. The cast matters, since a plain 2 would be sent as a
    // signed number and the signal would have the wrong signature.
    void close(uint id) { emitSignal(QStringLiteral("NotificationClosed"), { id, uint(2) }); }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("GetCapabilities")) {
            // The QVariant keeps the list together as one argument of the reply.
            connection.send(message.createReply(QVariant(m_capabilities)));
            return true;
        }
        // Checking for eight arguments protects the fixed positions read below. Returning false
        // leaves the message unhandled.
        if (message.member() != QLatin1String("Notify") || message.arguments().size() != 8)
            return false;
        const QVariantList args = message.arguments();
        ReceivedNotice notice;
        notice.appName = args[0].toString();
        notice.replacesId = args[1].toUInt();
        notice.summary = args[3].toString();
        notice.body = args[4].toString();
        notice.actions = args[5].toStringList();
        // The map arrives still packed in a QDBusArgument, which needs qdbus_cast to become a
        // QVariantMap.
        notice.hints = qdbus_cast<QVariantMap>(args[6]);
        notice.expireTimeout = args[7].toInt();
        // Counts from 1, because an id of 0 in a Notify call means that nothing is replaced.
        notice.id = ++m_lastId;
        const QVariant image = notice.hints.value(QStringLiteral("image-data"));
        // Without the hint the value is invalid and cannot be converted, so the image fields keep
        // their zeros. The values are read one after another, so their order has to match the
        // structure that was sent.
        if (image.canConvert<QDBusArgument>()) {
            const QDBusArgument argument = image.value<QDBusArgument>();
            argument.beginStructure();
            argument >> notice.imageWidth >> notice.imageHeight >> notice.imageRowStride >> notice.imageHasAlpha
                >> notice.imageBitsPerSample >> notice.imageChannels >> notice.imagePixels;
            argument.endStructure();
        }
        // Stored before the reply goes out, so a client that has its id can rely on the notice
        // being in the list.
        m_notices.append(notice);
        connection.send(message.createReply(QVariant(notice.id)));
        return true;
    }

private:
    static QString path() { return QStringLiteral("/org/freedesktop/Notifications"); }

    void emitSignal(const QString& name, const QVariantList& arguments)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(arguments);
        // Sent from the connection that owns the service name, so clients listening for signals of
        // that service receive it.
        m_connection.send(signal);
    }

    QDBusConnection m_connection;
    QStringList m_capabilities;
    bool m_registered = false;
    uint m_lastId = 0;
    QList<ReceivedNotice> m_notices;
};
