// A web server on the loopback address for tests of code that fetches over HTTP: each request is
// read up to the end of its header (and of a body its Content-Length announces) and handed to `answer` on the main
// thread, which gives the whole response, or nothing to leave the request hanging. Requests are kept in order.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

class LoopbackHttpServer {
public:
    struct Request {
        QByteArray line; ///< "GET /path?query HTTP/1.1"
        QUrl target; ///< the path and query of the request line
        QByteArray header; ///< every header line, as sent
        QByteArray body; ///< the bytes that Content-Length announced
    };
    using Answer = std::function<std::optional<QByteArray>(const Request& request)>;

    explicit LoopbackHttpServer(Answer answer = {})
        : m_answer(std::move(answer))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void setAnswer(Answer answer) { m_answer = std::move(answer); }
    /// "http://127.0.0.1:<port>" followed by `pathAndQuery` (which starts with "/" when given).
    QUrl url(const QString& pathAndQuery = {}) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(pathAndQuery));
    }
    const QList<Request>& requests() const { return m_requests; }
    int connections() const { return m_connections; }

    /// A complete response that closes the connection.
    static QByteArray response(
        const QByteArray& status, const QByteArray& type, const QByteArray& body, bool announceLength = true)
    {
        QByteArray head = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nConnection: close\r\n";
        if (announceLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return head + "\r\n" + body;
    }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        request.header = buffer.left(headerEnd);
        qsizetype length = 0;
        for (const QByteArray& line : request.header.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        request.line = buffer.left(buffer.indexOf('\r'));
        request.target = QUrl(QString::fromLatin1(request.line.split(' ').value(1)));
        m_buffers.remove(socket);
        m_requests.append(request);
        const std::optional<QByteArray> reply = m_answer ? m_answer(request) : std::nullopt;
        if (!reply)
            return;
        socket->write(*reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Answer m_answer;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
    int m_connections = 0;
};
