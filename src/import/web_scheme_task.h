// One request of an embedded web page for a URL of the application's own scheme, as the request
// handlers see it. The web view's adapter implements it over the engine's request job; tests
// implement it over plain values, so the handlers run without a web engine.
//
// Threads: `url`, `method` and `body` are fixed at creation and may be read on any thread;
// `respond` and `fail` may be called on any thread, at most one of them once. A task whose page
// has stopped it drops the answer.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

/// A complete answer: status line, header fields and the bytes.
struct WebSchemeResponse {
    int statusCode = 200;
    QByteArray httpVersion = QByteArrayLiteral("HTTP/1.1");
    QList<QPair<QByteArray, QByteArray>> headerFields;
    QByteArray body;

    /// The value of a header field; empty when the response has none.
    QByteArray headerField(const QByteArray& name) const
    {
        for (const auto& [key, value] : headerFields)
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        return {};
    }
};

/// Why a task failed: the error's domain, code and description, and whether the resource was
/// missing or could not be read (the engine only tells the page one of those two).
struct WebSchemeError {
    enum class Kind { NotFound, ReadFailed };
    QString domain;
    int code = 0;
    QString description;
    Kind kind = Kind::NotFound;
};

class WebSchemeTask {
public:
    virtual ~WebSchemeTask() = default;

    virtual QUrl url() const = 0;
    /// The HTTP method; empty when the request has none.
    virtual QByteArray method() const = 0;
    /// The request's body; none when it has none (or the engine does not hand it over).
    virtual std::optional<QByteArray> body() const = 0;

    virtual void respond(const WebSchemeResponse& response) = 0;
    virtual void fail(const WebSchemeError& error) = 0;
};

/// Answers tasks of one scheme. `start` and `stop` come on the thread that owns the web view.
class WebSchemeHandler {
public:
    virtual ~WebSchemeHandler() = default;
    virtual void start(const std::shared_ptr<WebSchemeTask>& task) = 0;
    /// The page no longer wants the task's answer.
    virtual void stop(const std::shared_ptr<WebSchemeTask>& task) = 0;
};
