// Routes the requests of an embedded web page by HTTP method and path ("GET_/items") to handlers
// that answer them on worker threads, REST-like; a request without a fitting route, or whose route
// fails, is failed here.
//
// Threads: `start` and `stop` come on the web view's thread and return at once; the routes run
// on the handler's queue, several at a time, and answer their tasks from there. Routes are added
// before the first request. Destroying the handler cancels what has not started; a route already
// running finishes on its thread.
#pragma once

#include "foundation/operation.h"
#include "foundation/operation_queue.h"
#include "import/web_scheme_task.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

/// The query items of a request address, in address order; a name without "=" has no value.
class QueryParameters {
public:
    struct Item {
        QString name;
        std::optional<QString> value;
        bool operator==(const Item&) const = default;
    };

    /// Empty for no address, an address that does not parse, or one without a query.
    explicit QueryParameters(const std::optional<QUrl>& url);

    const QList<Item>& queryItems() const { return m_queryItems; }

private:
    QList<Item> m_queryItems;
};

/// The work of one request: its task, query and body, and a cancelled flag a route may test.
class AppRESTOperation : public QVOperation {
public:
    using Work = std::function<void(AppRESTOperation&)>;

    AppRESTOperation(std::shared_ptr<WebSchemeTask> task, Work work);

    const std::shared_ptr<WebSchemeTask>& task() const { return m_task; }
    const QueryParameters& query() const { return m_query; }
    const std::optional<QByteArray>& body() const { return m_body; }

    void main() override;

private:
    std::shared_ptr<WebSchemeTask> m_task;
    QueryParameters m_query;
    std::optional<QByteArray> m_body;
    Work m_work;
};

class AppRESTHandler : public WebSchemeHandler {
public:
    /// A route answers the operation's task itself; a failure's description fails the task
    /// instead (none: the route succeeded).
    using Route = std::function<std::optional<QString>(AppRESTOperation&)>;

    static constexpr auto errorDomain = "de.vantrel.error";

    AppRESTHandler();
    ~AppRESTHandler() override;
    AppRESTHandler(const AppRESTHandler&) = delete;
    AppRESTHandler& operator=(const AppRESTHandler&) = delete;

    /// Adds or replaces the route for `key`, the method, "_" and the path (GET_/items).
    void setRoute(const QString& key, Route route);

    void start(const std::shared_ptr<WebSchemeTask>& task) override;
    /// Cancels the task's operation, unless it has none (any more).
    void stop(const std::shared_ptr<WebSchemeTask>& task) override;

    /// Logs the status and message and fails the task with them (no response carries the status).
    static void taskFail(WebSchemeTask& task, const QString& message, int status);

private:
    struct Routes;
    static void work(AppRESTOperation& operation, Routes& routes);

    std::shared_ptr<Routes> m_routes;
    QVOperationQueue m_queue;
};
