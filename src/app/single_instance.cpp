#include "app/single_instance.h"

#include "app/app_opened_items.h"
#include "foundation/log.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <memory>

#include <unistd.h>

namespace {

// One frame: a QDataStream of (QStringList arguments, QString working folder); the answer is "ok".
constexpr int kConnectTimeoutMs = 1000;

// The largest message taken: a link carrying the largest importable PDF in base 64, as UTF-16,
// with an eighth more for percent escapes, and room for the other arguments. A longer announced
// length is refused before its bytes are read.
constexpr qint64 kMaxMessageBytes = 2 * ((kURLImportMaximumBytes + 2) / 3 * 4) * 9 / 8 + 1024 * 1024;
static_assert(kMaxMessageBytes < 0xfffffffe, "lengths of the frame's 32-bit form");

// One message on its way in: its announced length, then its bytes, parsed once they are all there.
struct IncomingMessage {
    qint64 announced = -1;
    QByteArray payload;
    bool done = false;
};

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

// A QStringList as QDataStream writes it; a count that the bytes cannot hold is refused before
// anything is allocated for it (each text takes at least its four-byte length).
bool readArguments(QDataStream& in, qint64 payloadBytes, QStringList& arguments)
{
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || qint64(count) > payloadBytes / 4)
        return false;
    arguments.reserve(count);
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString argument;
        in >> argument;
        arguments.append(std::move(argument));
    }
    return in.status() == QDataStream::Ok;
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
        auto message = std::make_shared<IncomingMessage>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, message] {
            if (message->done)
                return;
            if (message->announced < 0) {
                if (socket->bytesAvailable() < qint64(sizeof(quint32)))
                    return;
                uchar length[sizeof(quint32)];
                socket->read(reinterpret_cast<char*>(length), sizeof length);
                // Above the cap are also the frame's marks for a null array and for a 64-bit length.
                const quint32 announced = qFromBigEndian<quint32>(length);
                if (announced > kMaxMessageBytes) {
                    log().warn(QStringLiteral("#app Refused a message of %1 bytes from another start").arg(announced));
                    message->done = true;
                    socket->abort();
                    return;
                }
                message->announced = announced;
            }
            message->payload += socket->read(message->announced - message->payload.size());
            if (message->payload.size() < message->announced)
                return; // the rest of the message is still on its way
            message->done = true;
            QDataStream fields(message->payload);
            fields.setVersion(QDataStream::Qt_6_4);
            QStringList arguments;
            QString workingDirectory;
            const bool read = readArguments(fields, message->payload.size(), arguments);
            if (read)
                fields >> workingDirectory;
            message->payload = QByteArray();
            if (!read || fields.status() != QDataStream::Ok) {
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
