/*
 * Runs a real web view through its controller and bridge and checks what passes between page and
 * application. The fixture loads the test page first; tests then read the page's state by
 * evaluating scripts, send messages from page JavaScript to commands registered on the bridge, and
 * push scripts the other way. Page answers, loads and messages arrive asynchronously, so the tests
 * wait for a visible effect, often a log line, before they check a result. The bridge holds
 * scripts back until the page has sent its first message, which makes the order of steps matter.
 */
#include "web/web_view_bridge.h"
#include "web/web_view_controller.h"

#include "event_wait.h"
#include "log_capture.h"

#include <QAction>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The page's answer to a script, run the way a test would type it in the page's console.
QVariant evaluate(QWebEngineView* view, const QString& script)
{
    // Shared with the callback by value, so an answer that arrives after the wait has timed out
    // still has somewhere to go. The optional tells "no answer yet" from an answer that is itself
    // an invalid QVariant, such as undefined.
    auto result = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, [result](const QVariant& value) { *result = value; });
    EXPECT_TRUE(waitUntil([&] { return result->has_value(); }, 30000)) << qPrintable(script);
    return result->value_or(QVariant());
}

void post(QWebEngineView* view, const QString& body)
{
    // The body is pasted in as JavaScript source: {name: 'save'} becomes an object, 'plain' a
    // string. The closing 1 gives the script a simple value to return in place of postMessage's
    // own. The command's effect is not awaited here; callers wait for it themselves.
    evaluate(view, QStringLiteral("window.webkit.messageHandlers.qvAppInterface.postMessage(%1); 1").arg(body));
}

class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller = std::make_unique<WebViewController>(nullptr, QStringLiteral(QUORVEL_TEST_WEB_CONTENT));
        view = controller->webView();
        bridge = controller->bridge();
        // In place before the view is shown, so the end of the load is not missed. The first
        // argument of loadFinished is the success flag: a load that ended in failure stops the
        // test here.
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        controller->view()->resize(640, 480);
        controller->view()->show();
        ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 60000));
        ASSERT_TRUE(loaded.first().first().toBool());
    }

    // The two raw pointers below are obtained from the controller and never deleted here; they are
    // of use only while it lives.
    std::unique_ptr<WebViewController> controller;
    QWebEngineView* view = nullptr;
    WebViewBridge* bridge = nullptr;
};

} // namespace

TEST_F(WebViewTest, ShowsTheStartPageOfWebContentAndStaysOnTheAppScheme)
{
    EXPECT_EQ(view->page()->url().scheme(), QStringLiteral("app-http"));
    EXPECT_EQ(view->page()->url().path(), QStringLiteral("/index.html"));
    EXPECT_EQ(view->title(), QStringLiteral("Bridge test"));
    EXPECT_EQ(
        evaluate(view, QStringLiteral("getComputedStyle(document.body).marginTop")).toString(), QStringLiteral("7px"))
        << "the page's style sheet comes from the folder too";
    EXPECT_FALSE(view->page()->action(QWebEnginePage::InspectElement)->isVisible()) << "no inspector without Debug";

    LogCapture logs;
    // A missing file fails the page's request.
    evaluate(view,
        QStringLiteral("var image = new Image(); image.onerror = function () { window.fetched = 'failed'; }; "
                       "image.onload = function () { window.fetched = 'loaded'; }; image.src = 'missing.png'; 1"));
    // Until one of the image handlers has run, window.fetched is undefined, and the fallback ''
    // keeps the comparison on texts. An image that did load would set 'loaded', and the wait would
    // run out.
    ASSERT_TRUE(waitUntil(
        [&] { return evaluate(view, QStringLiteral("window.fetched || ''")).toString() == QStringLiteral("failed"); }));
    EXPECT_TRUE(logs.contains(QStringLiteral("#web Request failed: WebContentError 404"), ZimLogLevelDebug));

    evaluate(view, QStringLiteral("location.href = 'https://example.invalid/'; 1"));
    // The refusal is awaited before the address is read; otherwise the scheme check could pass
    // merely because the navigation had not started yet.
    ASSERT_TRUE(waitUntil([&] { return logs.contains(QStringLiteral("#web Refused a navigation to a https")); }));
    EXPECT_EQ(view->page()->url().scheme(), QStringLiteral("app-http"));
}

TEST_F(WebViewTest, DispatchesThePagesMessagesToItsCommandsAndFlushesWaitingScriptsOnce)
{
    QStringList calls;
    // A command returns no value on success and an error text on failure; the text of "fail" has
    // to turn up in the warning of the last row below.
    bridge->setCommand(QStringLiteral("save"), [&](const std::optional<QString>& value) -> std::optional<QString> {
        calls.append(QStringLiteral("save:") + value.value_or(QStringLiteral("<none>")));
        return std::nullopt;
    });
    bridge->setCommand(QStringLiteral("fail"), [&](const std::optional<QString>&) -> std::optional<QString> {
        calls.append(QStringLiteral("fail"));
        return QStringLiteral("broken");
    });

    // Handed straight to the bridge, not through the page. The body names a registered command, so
    // the handler's name is the one thing that can keep it from running.
    bridge->userContentController(
        QStringLiteral("other"), QVariantMap { { QStringLiteral("name"), QStringLiteral("save") } });
    EXPECT_FALSE(bridge->bridgeReady()) << "another handler's message changes nothing";
    EXPECT_TRUE(calls.isEmpty());
    bridge->sendScript(QStringLiteral("qvReceive('a')"));
    bridge->sendScript(QStringLiteral("qvReceive('b')"));
    // The evaluation goes directly to the page and not through the bridge's queue, so it can look
    // at the page while both scripts are still waiting.
    EXPECT_EQ(evaluate(view, QStringLiteral("received.length")).toInt(), 0) << "held back until the page speaks";

    // One row is one message, its body written as JavaScript source. A value reaches the command
    // only as text: '5' arrives as "5", while the number 5 arrives as no value, just as a missing
    // one does.
    struct Case {
        const char* body;
        const char* call; ///< empty: no command runs
        const char* warning; ///< empty: nothing is logged at warning level
    };
    // The first message is malformed: the page has still announced itself, so what waits goes.
    const Case cases[] = {
        { "'plain'", "", "#js Did not receive correct data a text of 5 characters" },
        { "{name: 'save', value: 5}", "save:<none>", "" },
        { "{name: 'save', value: '5'}", "save:5", "" },
        { "{name: 'save'}", "save:<none>", "" },
        { "{name: 'x', value: '1'}", "", "#js Command not defined x" },
        { "{}", "", "#js Did not receive correct data " },
        { "{name: 3}", "", "#js Did not receive correct data " },
        { "{name: 'fail'}", "fail", "#js Some problem inside task 'fail': broken" },
    };
    // Two captures, because the loop empties the second after each message to see that row's
    // warnings alone, while the first keeps the whole run for the count at the end.
    LogCapture everything;
    LogCapture logs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const qsizetype callsBefore = calls.size();
        post(view, QString::fromLatin1(c.body));
        // A row yields a call, a warning or, for 'fail', both, so either one ends the wait.
        ASSERT_TRUE(
            waitUntil([&] { return calls.size() > callsBefore || !logs.messages(ZimLogLevelWarning).isEmpty(); }));
        const QStringList warnings = logs.takeMessages(ZimLogLevelWarning);
        // Taking the list from callsBefore on leaves this row's calls, so a command that ran twice
        // would fail the comparison as well.
        EXPECT_EQ(calls.mid(callsBefore), *c.call ? QStringList { QString::fromLatin1(c.call) } : QStringList());
        if (*c.warning) {
            ASSERT_EQ(warnings.size(), 1);
            EXPECT_TRUE(warnings.first().startsWith(QString::fromLatin1(c.warning))) << qPrintable(warnings.first());
        } else {
            EXPECT_TRUE(warnings.isEmpty());
        }
    }
    EXPECT_TRUE(bridge->bridgeReady());
    // Both waiting scripts have run, in the order they were sent.
    ASSERT_TRUE(waitUntil(
        [&] { return evaluate(view, QStringLiteral("received.join()")).toString() == QStringLiteral("a,b"); }));

    // With the bridge ready, a script goes out without a further message from the page.
    bridge->sendScript(QStringLiteral("qvReceive('c')"));
    ASSERT_TRUE(waitUntil(
        [&] { return evaluate(view, QStringLiteral("received.join()")).toString() == QStringLiteral("a,b,c"); }));
    EXPECT_EQ(everything.count(QStringLiteral("#js Dump before bridge queue")), 1)
        << "flushed with the first message only";
}

TEST_F(WebViewTest, APageOutsideTheAppSchemeReachesNoCommand)
{
    int calls = 0;
    bridge->setCommand(QStringLiteral("save"), [&](const std::optional<QString>&) -> std::optional<QString> {
        ++calls;
        return std::nullopt;
    });
    LogCapture logs;
    // A new spy for the second load; the start page's load was over before this test began.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    controller->loadFallback();
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, 60000));
    EXPECT_EQ(
        logs.messages(ZimLogLevelError), QStringList { QStringLiteral("#web Error: Could not create custom URL") });
    EXPECT_TRUE(evaluate(view, QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QStringLiteral("Could not create custom URL")));

    // The fallback page can post too, and the bridge gets as far as logging that it ignored the
    // message. Waiting for that line gives the zero below its meaning: the message did arrive. It
    // does not make the bridge ready either.
    post(view, QStringLiteral("{name: 'save'}"));
    ASSERT_TRUE(
        waitUntil([&] { return logs.contains(QStringLiteral("#js Ignored a message of a page outside app-http")); }));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(bridge->bridgeReady());
}

TEST_F(WebViewTest, EvaluatesScriptsAndLogsTheirOutcome)
{
    LogCapture logs;
    const QString call = QStringLiteral("qvReceive('')");
    // Pads the argument to a script of exactly 300 characters: 11 for "qvReceive('", 287 times x,
    // 2 for the end.
    const QString script = call.left(call.size() - 2) + QString(300 - call.size(), u'x') + QStringLiteral("')");
    ASSERT_EQ(script.size(), 300);
    // Runs although the page has sent no message yet: _js does not wait for readiness as
    // sendScript does.
    bridge->_js(view, script);
    ASSERT_TRUE(waitUntil([&] { return logs.contains(QStringLiteral("#js JavaScript executed successfully")); }));
    // The log quotes the first 256 characters, here the 11 of the call and 245 times x. The
    // bracket after them belongs to the log line, since the script's own end is cut off.
    EXPECT_EQ(logs.startingWith(QStringLiteral("#js JavaScript executed successfully")),
        QStringList {
            QStringLiteral("#js JavaScript executed successfully with result=1\n") + script.left(256) + u')' });

    bridge->_js(view, QStringLiteral("throw new Error('broken on purpose')"));
    ASSERT_TRUE(waitUntil([&] { return !logs.messages(ZimLogLevelWarning).isEmpty(); }));
    EXPECT_EQ(logs.messages(ZimLogLevelWarning),
        QStringList { QStringLiteral("#js Error executing JavaScript: Error: broken on purpose") });

    logs.clear();
    // Without a view the script is still announced, but no outcome follows. The log was cleared
    // just before, so the whole list can be compared at once.
    bridge->_js(QPointer<QWebEngineView>(), QStringLiteral("1"));
    EXPECT_EQ(logs.messages(), QStringList { QStringLiteral("#js Executing JavaScript: 1") });
}

TEST(WebViewLoad, AStartPageThatDoesNotLoadInTimeIsStopped)
{
    // No time at all: the page cannot have loaded when the time-out is checked.
    WebViewController controller(nullptr, QStringLiteral(QUORVEL_TEST_WEB_CONTENT));
    // Set before the view is shown, so that it applies to the load of the start page. The fixture
    // is not used here because its SetUp demands a load that succeeds.
    controller.setLoadTimeout(std::chrono::milliseconds(0));
    LogCapture logged;
    QSignalSpy loaded(controller.webView(), &QWebEngineView::loadFinished);
    controller.view()->resize(640, 480);
    controller.view()->show();
    ASSERT_TRUE(waitUntil(
        [&] { return logged.contains(QStringLiteral("#web The start page did not load within 0 ms; stopped")); },
        60000));
    // A script's answer comes back through the page's process: a load still under way would be
    // seen there. The stopped page is no start page, and no load reported success.
    EXPECT_NE(evaluate(controller.webView(), QStringLiteral("document.location.href")).toString(),
        WebViewController::startUrl().toString());
    // The list may be empty: a stopped load need not report an end, but one that does must report
    // failure.
    for (const QList<QVariant>& finished : loaded)
        EXPECT_FALSE(finished.first().toBool());
}
