#include "app/single_instance.h"

#include "foundation/log.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

namespace {

// One frame: a QDataStream of (QStringList arguments, QString working folder); the answer is "ok".
constexpr int kConnectTimeoutMs = 1000;

QByteArray encodeFrame(const QStringList& arguments, const QString& workingDirectory)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << arguments << workingDirectory;
    QByteArray frame;
    QDataStream framed(&frame, QIODevice::WriteOnly);
    framed.setVersion(QDataStream::Qt_6_4);
    framed << payload;
    return frame;
}

} // namespace

ZRSingleInstance::ZRSingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_path(socketPath.isEmpty() ? defaultSocketPath() : std::move(socketPath))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &ZRSingleInstance::acceptConnections);
}

ZRSingleInstance::~ZRSingleInstance() { m_server.close(); }

QString ZRSingleInstance::defaultSocketPath()
{
    const QString name = QStringLiteral("quorvel-%1.socket").arg(getuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return QDir(runtime).filePath(name);
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("quorvel-%1").arg(getuid()));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QDir(folder).filePath(name);
}

bool ZRSingleInstance::forwardToRunningInstance(
    const QStringList& arguments, const QString& workingDirectory, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(encodeFrame(arguments, workingDirectory));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 2) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readAll().startsWith("ok");
}

bool ZRSingleInstance::listen()
{
    // Qt replaces an existing socket file, so a live instance is asked first; a file nobody
    // answers on is what a crashed instance leaves behind.
    if (QFileInfo::exists(m_path)) {
        QLocalSocket probe;
        probe.connectToServer(m_path);
        if (probe.waitForConnected(kConnectTimeoutMs))
            return false;
        QLocalServer::removeServer(m_path);
    }
    if (m_server.listen(m_path))
        return true;
    log().error(QStringLiteral("#app Cannot listen on ") + m_path + QStringLiteral(": ") + m_server.errorString());
    return false;
}

void ZRSingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            in.setVersion(QDataStream::Qt_6_4);
            in.startTransaction();
            QByteArray payload;
            in >> payload;
            if (!in.commitTransaction())
                return; // the rest of the frame is still on its way
            QDataStream fields(payload);
            fields.setVersion(QDataStream::Qt_6_4);
            QStringList arguments;
            QString workingDirectory;
            fields >> arguments >> workingDirectory;
            if (fields.status() != QDataStream::Ok) {
                log().warn(QStringLiteral("#app Unreadable message from another start"));
                socket->disconnectFromServer();
                return;
            }
            socket->write("ok");
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT argumentsReceived(arguments, workingDirectory);
        });
    }
}
