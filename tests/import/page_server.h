// A loopback web server for import tests: each path answers with its body and type, and a hook
// runs on the main thread before each answer goes out (while the importer waits for it).
#pragma once

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

/// A loopback web server answering each path with its body; `onRequest` runs on the main thread
/// before the answer goes out.
class PageServer {
public:
    PageServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    void serve(const QString& path, const QByteArray& type, const QByteArray& body) { m_pages[path] = { type, body }; }
    std::function<void()> onRequest;

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QString path = QUrl(QString::fromLatin1(buffer.split(' ').value(1))).path();
        m_buffers.remove(socket);
        if (onRequest)
            onRequest();
        const auto page = m_pages.value(path);
        socket->write("HTTP/1.1 " + QByteArray(page.second.isEmpty() ? "404 Not Found" : "200 OK")
            + "\r\nContent-Type: " + page.first + "\r\nContent-Length: " + QByteArray::number(page.second.size())
            + "\r\nConnection: close\r\n\r\n" + page.second);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QString, std::pair<QByteArray, QByteArray>> m_pages;
};
