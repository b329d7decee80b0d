// A loopback web server for import tests: each path answers with its body and type (404 without
// one), and a hook runs on the main thread before each answer goes out (while the importer waits).
#pragma once

#include "loopback_http_server.h"

#include <QHash>

#include <functional>
#include <utility>

class PageServer {
public:
    PageServer()
        : m_server([this](const LoopbackHttpServer::Request& request) -> std::optional<QByteArray> {
            if (onRequest)
                onRequest();
            const auto page = m_pages.value(request.target.path());
            return LoopbackHttpServer::response(
                page.second.isEmpty() ? "404 Not Found" : "200 OK", page.first, page.second);
        })
    {
    }
    QUrl url(const QString& path) const { return m_server.url(path); }
    void serve(const QString& path, const QByteArray& type, const QByteArray& body) { m_pages[path] = { type, body }; }
    std::function<void()> onRequest;

private:
    QHash<QString, std::pair<QByteArray, QByteArray>> m_pages;
    LoopbackHttpServer m_server;
};
