/*
 * Puts the export and import commands on the bus and hands each call to the script functions. The
 * library is looked up anew for each command, so a call acts on whichever one is current then, or
 * on none. A failure becomes a D-Bus error only when the call came over the bus; a direct caller
 * gets just the answer's text. Connections that registered fully are remembered, and the
 * destructor withdraws from exactly those.
 */
#include "app/script_dbus_service.h"

#include "foundation/log.h"
#include "import/script_commands.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>

ZRScriptService::ZRScriptService(std::function<ZRQuorvelLibrary*()> currentLibrary, QObject* parent)
    : QObject(parent)
    , m_currentLibrary(std::move(currentLibrary))
{
}

ZRScriptService::~ZRScriptService()
{
    for (QDBusConnection& connection : m_connections) {
        connection.unregisterObject(objectPath());
        connection.unregisterService(serviceName());
    }
}

bool ZRScriptService::registerOn(const QDBusConnection& connection)
{
    if (!connection.isConnected())
        return false;
    QDBusConnection own = connection;
    // The object comes before the name, so a client that sees the name finds the object in place.
    if (!own.registerObject(
            objectPath(), this, QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllSlots))
        return false;
    // On failure the object is taken back and the connection is not remembered, so the destructor
    // never gives up a name this object did not get.
    if (!own.registerService(serviceName())) {
        own.unregisterObject(objectPath());
        log().warn(QStringLiteral("#script The scripting service name is taken"));
        return false;
    }
    m_connections.append(own);
    return true;
}

QString ZRScriptService::sender() const
{
    // The message and connection of a call exist only while a bus call is being handled.
    if (!calledFromDBus() || !connection().interface())
        return {};
    // A failed lookup gives 0, which is no sender's process and leads to an empty answer.
    const uint pid = connection().interface()->servicePid(message().service()).value();
    if (pid == 0)
        return {};
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

QString ZRScriptService::Export(const QString& entity, const QVariantMap& options)
{
    log().debug(QStringLiteral("Export Command called from ") + sender());
    const ZRScriptAnswer answer = zrScriptExport(m_currentLibrary ? m_currentLibrary() : nullptr, entity, options);
    // Once the error reply is sent, Qt does not send the returned text as a second reply.
    if (!answer.ok() && calledFromDBus())
        sendErrorReply(errorName(), answer.error);
    return answer.text;
}

QString ZRScriptService::Import(const QDBusVariant& value, const QString& type)
{
    log().debug(QStringLiteral("Import Command called from ") + sender());
    const ZRScriptAnswer answer
        = zrScriptImport(m_currentLibrary ? m_currentLibrary() : nullptr, value.variant(), type);
    if (!answer.ok() && calledFromDBus())
        sendErrorReply(errorName(), answer.error);
    return answer.text;
}
