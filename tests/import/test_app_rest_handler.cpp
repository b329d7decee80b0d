/*
 * Drives AppRESTHandler with recording tasks and checks which tasks get a response, an error or
 * nothing. Routes are registered under a key of method, underscore and path; start() hands a task
 * over and the route runs apart from the caller, so a test waits for the answer instead of reading
 * it straight away. A route either responds through its operation and returns nullopt, or returns
 * a text that becomes the description of a 404 error. Promises and counters shared with the route
 * lambdas fix the order in which a route runs and its task is stopped.
 */
#include "import/app_rest_handler.h"

#include "event_wait.h"
#include "log_capture.h"
#include "web_scheme_test_task.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using Item = QueryParameters::Item;

// Answers 200 with the route's key, so a test sees which route took the request.
AppRESTHandler::Route answering(const QString& key, std::atomic<int>* calls = nullptr)
{
    // The lambda keeps only a bare pointer to the counter, so the counter has to exist for as long
    // as the route can be called.
    return [key, calls](AppRESTOperation& operation) -> std::optional<QString> {
        // Counted before the response goes out, so a test that has waited for the answer reads a
        // number that already includes this call.
        if (calls)
            ++*calls;
        WebSchemeResponse response;
        response.body = key.toUtf8();
        operation.task()->respond(response);
        return std::nullopt;
    };
}

// Responses and errors both count as answers, so callers must still check which of the two
// arrived.
bool answered(const std::shared_ptr<RecordingTask>& task)
{
    return waitUntil([&] { return task->answers() > 0; });
}

} // namespace

TEST(AppRESTHandler, RoutesByMethodAndPathAndFailsWhatNoRouteTakes)
{
    struct Case {
        const char* url;
        QByteArray method;
        QByteArray answeredBy; ///< empty: failed
    };
    // The query plays no part in the lookup, but the path has to match exactly: "/items/" is
    // looked up as "GET_/items/" and finds nothing, although "GET_/items" is registered.
    const Case cases[] = {
        { "app-http://localhost/items?x=1&y", "GET", "GET_/items" },
        { "app-http://localhost/items", "", "GET_/items" }, // no method is GET
        { "app-http://localhost/items", "POST", "POST_/items" },
        { "app-http://localhost/items/", "GET", "" },
        { "app-http://localhost/nothing", "GET", "" },
    };
    AppRESTHandler handler;
    handler.setRoute(QStringLiteral("GET_/items"), answering(QStringLiteral("GET_/items")));
    handler.setRoute(QStringLiteral("POST_/items"), answering(QStringLiteral("POST_/items")));
    for (const Case& c : cases) {
        SCOPED_TRACE((c.url + QByteArray(" ") + c.method).constData());
        // A new capture for each case keeps the messages of earlier cases out of the checks below.
        LogCapture logs;
        auto task = std::make_shared<RecordingTask>(QString::fromLatin1(c.url), c.method);
        handler.start(task);
        ASSERT_TRUE(answered(task));
        if (!c.answeredBy.isEmpty()) {
            ASSERT_TRUE(task->response());
            EXPECT_EQ(task->response()->body, c.answeredBy);
            EXPECT_FALSE(logs.contains(QStringLiteral("?x=1"))) << "the query stays out of the log";
            continue;
        }
        ASSERT_TRUE(task->error());
        EXPECT_EQ(task->error()->domain, QStringLiteral("de.vantrel.error"));
        EXPECT_EQ(task->error()->code, 404);
        EXPECT_EQ(task->error()->description, QStringLiteral("Fail"));
        // The prefix is fixed because the failing cases in the table are GET requests; a failing
        // case with another method would need its own prefix here.
        const QString key = QStringLiteral("GET_") + QUrl(QString::fromLatin1(c.url)).path();
        // Comparing the whole list also proves that the warning was logged once, not just that it
        // was logged.
        EXPECT_EQ(logs.startingWith(QStringLiteral("#web Unknown handler: "), ZimLogLevelWarning),
            QStringList { QStringLiteral("#web Unknown handler: ") + key });
        EXPECT_TRUE(logs.contains(QStringLiteral("#web 404: Fail"), ZimLogLevelWarning));
    }
}

TEST(AppRESTHandler, TheOperationCarriesTheQueryAndTheBody)
{
    AppRESTHandler handler;
    // The route hands its findings to the test thread through this promise, which can be set once,
    // so the test sends a single request.
    std::promise<std::pair<QList<Item>, std::optional<QByteArray>>> seen;
    handler.setRoute(QStringLiteral("POST_/items"), [&](AppRESTOperation& operation) -> std::optional<QString> {
        seen.set_value({ operation.query().queryItems(), operation.body() });
        operation.task()->respond({});
        return std::nullopt;
    });
    auto task = std::make_shared<RecordingTask>(
        QStringLiteral("app-http://localhost/items?x=1&y&name=a%20b"), "POST", QByteArray("{}"));
    handler.start(task);
    ASSERT_TRUE(answered(task));
    const auto [items, body] = seen.get_future().get();
    // A name without "=" has no value at all, which differs from an empty one; "a%20b" arrives
    // decoded, and the items keep their order in the URL.
    EXPECT_EQ(items,
        (QList<Item> { { QStringLiteral("x"), QStringLiteral("1") }, { QStringLiteral("y"), std::nullopt },
            { QStringLiteral("name"), QStringLiteral("a b") } }));
    EXPECT_EQ(body, QByteArray("{}"));

    // No URL, a URL without a query and a URL ending in a bare "?" give an empty list alike, not
    // one item with an empty name.
    EXPECT_TRUE(QueryParameters(std::nullopt).queryItems().isEmpty());
    EXPECT_TRUE(QueryParameters(QUrl(QStringLiteral("app-http://localhost/items"))).queryItems().isEmpty());
    EXPECT_TRUE(QueryParameters(QUrl(QStringLiteral("app-http://localhost/items?"))).queryItems().isEmpty());
}

TEST(AppRESTHandler, AFailingRouteFailsTheTaskWithItsDescriptionUnlessTheTaskWasStopped)
{
    AppRESTHandler handler;
    std::promise<void> running;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    handler.setRoute(QStringLiteral("GET_/broken"),
        [](AppRESTOperation&) -> std::optional<QString> { return QStringLiteral("no such item"); });
    handler.setRoute(QStringLiteral("GET_/slow"), [&](AppRESTOperation&) -> std::optional<QString> {
        running.set_value();
        released.wait();
        return QStringLiteral("too late");
    });

    LogCapture logs;
    auto broken = std::make_shared<RecordingTask>(QStringLiteral("app-http://localhost/broken"));
    handler.start(broken);
    ASSERT_TRUE(answered(broken));
    ASSERT_TRUE(broken->error());
    EXPECT_EQ(broken->error()->description, QStringLiteral("no such item"));
    EXPECT_EQ(broken->error()->code, 404);
    // The exact list fixes the order too: first the route's key, then the error sent to the task.
    EXPECT_EQ(logs.messages(ZimLogLevelWarning),
        (QStringList { QStringLiteral("#web Failed while executing work for GET_/broken"),
            QStringLiteral("#web 404: no such item") }));

    // The page stopped the task while its route ran: the failure is logged, the task gets nothing.
    logs.clear();
    auto slow = std::make_shared<RecordingTask>(QStringLiteral("app-http://localhost/slow"));
    handler.start(slow);
    // Stopping before the route runs would test the queue instead, and the log message awaited
    // below might not come.
    running.get_future().wait();
    handler.stop(slow);
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return logs.contains(QStringLiteral("for GET_/slow")); }));
    // That no answer came cannot be waited for, so another request is taken through the handler
    // first to give a late answer time to show up.
    auto after = std::make_shared<RecordingTask>(QStringLiteral("app-http://localhost/broken"));
    handler.start(after);
    ASSERT_TRUE(answered(after));
    EXPECT_EQ(slow->answers(), 0);
    EXPECT_FALSE(logs.contains(QStringLiteral("too late")));
}

TEST(AppRESTHandler, AStoppedTaskThatHasNotStartedIsNeverAnswered)
{
    AppRESTHandler handler;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> busy = 0;
    handler.setRoute(QStringLiteral("GET_/busy"), [&](AppRESTOperation& operation) -> std::optional<QString> {
        ++busy;
        released.wait();
        operation.task()->respond({});
        return std::nullopt;
    });
    std::atomic<int> waitingCalls = 0;
    handler.setRoute(QStringLiteral("GET_/waiting"), answering(QStringLiteral("GET_/waiting"), &waitingCalls));

    // Every worker slot is held, so the next task waits in the queue when it is stopped.
    const int workerSlots = std::max(1, QThread::idealThreadCount());
    std::vector<std::shared_ptr<RecordingTask>> holders;
    for (int i = 0; i < workerSlots; ++i) {
        holders.push_back(std::make_shared<RecordingTask>(QStringLiteral("app-http://localhost/busy")));
        handler.start(holders.back());
    }
    // This relies on the handler running exactly as many routes at once as counted above. With
    // fewer slots the count would not be reached, and with more the next task could start before
    // it is stopped.
    ASSERT_TRUE(waitUntil([&] { return busy == workerSlots; }));
    auto waiting = std::make_shared<RecordingTask>(QStringLiteral("app-http://localhost/waiting"));
    handler.start(waiting);
    handler.stop(waiting);
    // A task the handler never saw, and one that is done: stopping them changes nothing.
    handler.stop(std::make_shared<RecordingTask>(QStringLiteral("app-http://localhost/waiting")));
    // One release lets go of all holders; a stopped task still in the queue would now get its
    // turn.
    release.set_value();
    for (const auto& holder : holders)
        ASSERT_TRUE(answered(holder));
    handler.stop(holders.front());
    EXPECT_EQ(holders.front()->answers(), 1);

    auto later = std::make_shared<RecordingTask>(QStringLiteral("app-http://localhost/waiting"));
    handler.start(later);
    ASSERT_TRUE(answered(later));
    // The single call belongs to the later task, so the route did not run for the stopped one,
    // which had the same URL.
    EXPECT_EQ(waitingCalls, 1);
    EXPECT_EQ(waiting->answers(), 0);
}
