/*
 * Answers web page requests by looking up a route under method and path and running it as an
 * operation on a concurrent queue. start() wraps the task in an operation, and work() later runs
 * on a queue thread, builds the key, finds the route and turns a returned message into a failed
 * task. The route table sits behind a mutex and is shared with the queued work, so it can outlive
 * the handler.
 */
#include "import/app_rest_handler.h"

#include "foundation/log.h"

#include <QThread>

#include <algorithm>
#include <map>
#include <mutex>

QueryParameters::QueryParameters(const std::optional<QUrl>& url)
{
    if (!url || !url->isValid() || !url->hasQuery())
        return;
    // Split by hand: QUrlQuery cannot tell a name without "=" from one with an empty value.
    const QString query = url->query(QUrl::FullyEncoded);
    // An address ending in a bare "?" has a query that is empty. Splitting it would give one piece
    // and so an item without a name.
    if (query.isEmpty())
        return;
    for (const QString& piece : query.split(u'&')) {
        // The first "=" divides the piece, so "a=b=c" gives the name "a" and the value "b=c".
        // Decoding follows the split, so an encoded "%3D" or "%26" stays part of its name or
        // value.
        const qsizetype equals = piece.indexOf(u'=');
        Item item;
        item.name = QUrl::fromPercentEncoding(piece.left(equals < 0 ? piece.size() : equals).toUtf8());
        if (equals >= 0)
            item.value = QUrl::fromPercentEncoding(piece.mid(equals + 1).toUtf8());
        m_queryItems.append(std::move(item));
    }
}

AppRESTOperation::AppRESTOperation(std::shared_ptr<WebSchemeTask> task, Work work)
    : m_task(std::move(task))
    , m_query(m_task->url())
    , m_body(m_task->body())
    , m_work(std::move(work))
{
}

void AppRESTOperation::main()
{
    if (m_work)
        m_work(*this);
}

struct AppRESTHandler::Routes {
    std::mutex mutex;
    std::map<QString, Route> table;

    std::optional<Route> find(const QString& key)
    {
        std::lock_guard lock(mutex);
        const auto found = table.find(key);
        if (found == table.end())
            return std::nullopt;
        // Returns a copy, so the route runs without the lock, and replacing or clearing the entry
        // cannot destroy a callable in use.
        return found->second;
    }
};

namespace {

QString describeBody(const std::optional<QByteArray>& body)
{
    return body ? QStringLiteral("%1 bytes").arg(body->size()) : QStringLiteral("no body");
}

} // namespace

AppRESTHandler::AppRESTHandler()
    : m_routes(std::make_shared<Routes>())
    , m_queue(QStringLiteral("app-rest"))
{
    // idealThreadCount() may return less than 1 when the processor count is unknown, hence the
    // lower bound.
    m_queue.setMaxConcurrentOperationCount(std::max(1, QThread::idealThreadCount()));
    m_queue.resume();
}

AppRESTHandler::~AppRESTHandler()
{
    m_queue.cancelAllOperations();
    // A worker may be inside find() at this moment, so clearing needs the lock.
    std::lock_guard lock(m_routes->mutex);
    m_routes->table.clear();
}

void AppRESTHandler::setRoute(const QString& key, Route route)
{
    std::lock_guard lock(m_routes->mutex);
    m_routes->table[key] = std::move(route);
}

void AppRESTHandler::start(const std::shared_ptr<WebSchemeTask>& task)
{
    if (!task)
        return;
    // The work keeps the table alive, so a route that runs while the handler goes finishes.
    m_queue.addOperation(std::make_shared<AppRESTOperation>(
        task, [routes = m_routes](AppRESTOperation& operation) { work(operation, *routes); }));
}

void AppRESTHandler::stop(const std::shared_ptr<WebSchemeTask>& task)
{
    for (const auto& operation : m_queue.operations()) {
        auto* rest = dynamic_cast<AppRESTOperation*>(operation.get());
        if (rest && rest->task() == task) {
            rest->cancel();
            return;
        }
    }
}

void AppRESTHandler::taskFail(WebSchemeTask& task, const QString& message, int status)
{
    log().warn(QStringLiteral("#web %1: %2").arg(status).arg(message));
    task.fail({ QString::fromLatin1(errorDomain), status, message, WebSchemeError::Kind::NotFound });
}

void AppRESTHandler::work(AppRESTOperation& operation, Routes& routes)
{
    // An operation cancelled before it began leaves its task untouched.
    if (operation.isCancelled())
        return;
    WebSchemeTask& task = *operation.task();
    const QUrl url = task.url();
    if (url.isEmpty() || !url.isValid()) {
        taskFail(task, QStringLiteral("Fail"), 404);
        return;
    }
    const QByteArray method = task.method().isEmpty() ? QByteArrayLiteral("GET") : task.method();
    // The path is decoded and the query left out: "/a%20b?x=1" with no method set looks up "GET_/a
    // b".
    const QString key = QString::fromLatin1(method) + u'_' + url.path(QUrl::FullyDecoded);
    // The query may carry what the page sends; only its size is logged.
    log().info(QStringLiteral("#web %1 %2 (%3 query items) %4")
                   .arg(QString::fromLatin1(method),
                       url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded))
                   .arg(operation.query().queryItems().size())
                   .arg(describeBody(operation.body())));
    const std::optional<Route> route = routes.find(key);
    if (!route) {
        log().warn(QStringLiteral("#web Unknown handler: ") + key);
        taskFail(task, QStringLiteral("Fail"), 404);
        return;
    }
    // The route runs on this thread. No value means it has answered the task itself, so the task
    // must not be touched again.
    const std::optional<QString> failure = (*route)(operation);
    if (!failure)
        return;
    log().warn(QStringLiteral("#web Failed while executing work for ") + key);
    // A stopped task takes no answer any more.
    if (!operation.isCancelled())
        taskFail(task, *failure, 404);
}
