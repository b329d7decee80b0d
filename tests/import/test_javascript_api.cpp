// The script bridge over tiny scripts compiled into the test executable as gzip resources.
#include "import/javascript_api.h"

#include "log_capture.h"
#include "worker_thread.h"

#include <QFile>
#include <QJSValue>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

// The resource bundle of "test_cached", registered by Qt at start-up; the cache test takes it away.
int qInitResources_import_test_cached();
// Declared at global scope because the definitions generated by Qt's resource compiler live there;
// inside the unnamed namespace these would be different functions and would not link.
int qCleanupResources_import_test_cached();

namespace {

// Makes a bridge on a named script resource, by default the one most tests share. The second
// constructor argument comes back as the function field of the lines a script logs.
class TestScript : public JavascriptApi {
public:
    explicit TestScript(const QString& name = QStringLiteral("test_bridge"))
        : JavascriptApi(name, QStringLiteral("js-test"))
    {
    }
};

struct PlainCase {
    const char* function;
    bool answers;
    const char* logged; // start of a level-2 line, or empty
};

// A call answers nullopt in two ways: silently when the function returns something other than a
// plain object, and with a warning when the function is missing or throws.
TEST(JavascriptApi, PlainCallsAnswerOnlyPlainObjects)
{
    const PlainCase cases[] = {
        { "nothing", false, "" },
        { "number", false, "" },
        { "nullish", false, "" },
        { "list", false, "" },
        { "missing", false, "#js Method with name missing not found" },
        { "fail", false, "JS Error: TypeError: bad input" },
        { "log", true, "" },
    };
    // One bridge runs the whole table, so the last case also shows that a missing function and an
    // exception leave it usable.
    TestScript script;
    ASSERT_TRUE(script.hasScript());
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.function);
        LogCapture capture;
        EXPECT_EQ(script.call(QString::fromLatin1(c.function), { 4 }).has_value(), c.answers);
        const QStringList warnings = capture.messages(ZimLogLevelWarning);
        // An empty text means that no warning at all may appear. Otherwise the list comparison
        // asks for exactly one warning, so an extra line fails the case too.
        if (*c.logged)
            EXPECT_EQ(warnings, QStringList { QString::fromLatin1(c.logged) });
        else
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    }
}

TEST(JavascriptApi, ArgumentsAndAnswersCrossAsPlainData)
{
    TestScript script;
    const QVariantMap argument { { QStringLiteral("rates"), QVariantList { 19.0, 7.0 } },
        { QStringLiteral("name"), QStringLiteral("Ä") } };
    const std::optional<QVariantMap> echo = script.call(QStringLiteral("echo"), { argument, true });
    ASSERT_TRUE(echo);
    // QVariant compares numbers by value across types, so the 19.0 sent in equals the 19 expected
    // here whichever numeric type the bridge hands back.
    EXPECT_EQ(echo->value(QStringLiteral("first")).toMap(),
        (QVariantMap {
            { QStringLiteral("rates"), QVariantList { 19, 7 } }, { QStringLiteral("name"), QStringLiteral("Ä") } }));
    EXPECT_EQ(echo->value(QStringLiteral("second")), QVariant(true));
    EXPECT_EQ(echo->value(QStringLiteral("count")), QVariant(qint64(2)));

    // QVariantMap keeps its keys sorted, so the key comparison below does not depend on the order
    // in which the script sets its members.
    const std::optional<QVariantMap> nested = script.call(QStringLiteral("nested"), {});
    ASSERT_TRUE(nested);
    // The function member is left out; null stays null.
    EXPECT_EQ(nested->keys(), (QStringList { QStringLiteral("items"), QStringLiteral("name") }));
    const QVariantList items = nested->value(QStringLiteral("items")).toList();
    // The null element keeps its place in the list instead of being dropped, hence two items.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).toMap().value(QStringLiteral("amount")), QVariant(3.8));
    EXPECT_TRUE(items.at(1).isNull());
}

TEST(JavascriptApi, NativeLogInfoWritesOneLineAtTheScriptsLevel)
{
    TestScript script;
    LogCapture capture;
    ASSERT_TRUE(script.call(QStringLiteral("log"), { 16.7 }));
    ASSERT_EQ(capture.lines().size(), 1);
    const ZimLogLine line = capture.lines().first();
    EXPECT_EQ(line.level, ZimLogLevelDebug);
    EXPECT_EQ(line.message, QStringLiteral("hello from the script"));
    // File and context both carry the script's name, the function field carries the name given to
    // the bridge, and -1 stands in for a line number.
    EXPECT_EQ(line.file, QStringLiteral("bridge.js"));
    EXPECT_EQ(line.context, QStringLiteral("bridge.js"));
    EXPECT_EQ(line.function, QStringLiteral("js-test"));
    EXPECT_EQ(line.line, -1);

    // Without the clear the line from the first call would still be counted. The second call must
    // answer and yet write nothing.
    capture.clear();
    ASSERT_TRUE(script.call(QStringLiteral("logUnusable"), {}));
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(JavascriptApi, CompletionGetsTheFirstAnswerOnly)
{
    struct Case {
        const char* function;
        QVariantList arguments;
        bool success;
        const char* description; // of the error
    };
    // The description tells the two kinds of failure apart: reject(...) wraps what the script
    // passed to reject, while error(...) covers exceptions and a function that does not exist.
    const Case cases[] = {
        { "asyncResolve", { QStringLiteral("one") }, true, "" },
        { "asyncReject", { QStringLiteral("no invoice") }, false, "reject(no invoice)" },
        { "asyncThrow", {}, false, "error(Error: thrown)" },
        { "missing", {}, false, "error(not found)" },
    };
    TestScript script;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // The list is read straight after the call, with no event loop in between, so the
        // completion has to run before the call returns.
        QList<JavascriptResult> results;
        script.callAsyncWithCompletionHandler(QString::fromLatin1(c.function), c.arguments,
            [&results](const JavascriptResult& result) { results.append(result); });
        ASSERT_EQ(results.size(), 1);
        EXPECT_EQ(results.first().isSuccess(), c.success);
        if (c.success)
            EXPECT_EQ(javascriptPlainValue(*results.first().value).toMap().value(QStringLiteral("value")),
                c.arguments.first());
        else
            EXPECT_EQ(results.first().error->description(), QString::fromLatin1(c.description));
    }
}

// The first call's exception goes to its completion. That route must end with the call: the next
// exception has to reach the log, and the old completion must not run a second time.
TEST(JavascriptApi, AfterACompletionCallExceptionsGoToTheBridgesOwnHandler)
{
    TestScript script;
    int completions = 0;
    script.callAsyncWithCompletionHandler(
        QStringLiteral("asyncThrow"), {}, [&completions](const JavascriptResult&) { ++completions; });
    // Capturing starts only after the completion call, so the single warning expected below can
    // only come from the plain call.
    LogCapture capture;
    EXPECT_FALSE(script.call(QStringLiteral("fail"), {}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(capture.messages(ZimLogLevelWarning), QStringList { QStringLiteral("JS Error: TypeError: bad input") });
}

TEST(JavascriptApi, BlockingCallsAnswerTheResolvedObjectOrNothing)
{
    struct Case {
        const char* function;
        bool answers;
        const char* logged; // a level-2 line that must be there, or empty
    };
    const Case cases[] = {
        { "asyncResolve", true, "" },
        { "asyncLater", true, "" },
        { "asyncReject", false, "#js Error: reject(text)" },
        { "asyncThrow", false, "#js Error: error(Error: thrown)" },
        { "asyncNever", false, "#js Method with name asyncNever gave no answer within 0.2 s" },
        { "asyncLoop", false, "#js Error: error(did not finish within the time limit)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        LogCapture capture;
        std::optional<QVariantMap> answer;
        // Blocking calls are refused on the main thread, so each case runs on a worker. The bridge
        // is created there as well, because a script engine belongs to the thread that made it.
        onWorker([&] {
            TestScript script;
            // The limit must be set before the call. It bounds both a script that returns without
            // ever answering and one that keeps running, and the two end with different messages:
            // "gave no answer within 0.2 s" and "did not finish within the time limit".
            script.setTimeLimit(0.2);
            answer = script.callBlockingReturningObject(QString::fromLatin1(c.function), { QStringLiteral("text") });
        });
        EXPECT_EQ(answer.has_value(), c.answers);
        // Only the presence of the line is checked here, so other warnings beside it are allowed.
        if (*c.logged) {
            EXPECT_TRUE(capture.messages(ZimLogLevelWarning).contains(QString::fromLatin1(c.logged)))
                << capture.messages(ZimLogLevelWarning).join(u'\n').toStdString();
        }
    }
}

TEST(JavascriptApi, AKeptResolveCannotAnswerAFinishedCall)
{
    onWorker([] {
        TestScript script;
        script.setTimeLimit(0.2);
        // The script holds on to its resolve instead of calling it, so this call ends without an
        // answer once the 0.2 s are over.
        EXPECT_FALSE(script.callBlockingReturningObject(QStringLiteral("asyncKeep"), {}));
        // The script calls the resolve it kept; the finished call takes no notice.
        EXPECT_TRUE(script.call(QStringLiteral("callKept"), {}));
    });
}

// The same function answers a blocking call made from a worker, so the missing answer here is due
// to the thread alone.
TEST(JavascriptApi, BlockingCallRefusesTheMainThread)
{
    TestScript script;
    LogCapture capture;
    EXPECT_FALSE(script.callBlockingReturningObject(QStringLiteral("asyncResolve"), { 1 }));
    EXPECT_EQ(capture.messages(ZimLogLevelWarning),
        QStringList { QStringLiteral("#js callBlockingReturningString should not be called on the main thread!") });
}

TEST(JavascriptApi, APlainCallPastTheTimeLimitAnswersNothing)
{
    TestScript script;
    script.setTimeLimit(0.2);
    LogCapture capture;
    // An interrupted call is reported as one without a result and not as a script exception: the
    // list below must hold this one line and no "JS Error".
    EXPECT_FALSE(script.call(QStringLiteral("loop"), {}));
    EXPECT_EQ(capture.messages(ZimLogLevelWarning),
        QStringList { QStringLiteral("#js Method with name loop did not return a result") });
    // The engine is usable again afterwards.
    EXPECT_TRUE(script.call(QStringLiteral("echo"), {}));
}

// A script that cannot be loaded still gives a bridge object: hasScript() is false, the cause is
// logged once, and calls answer nullopt. The last name is refused for its form, although it ends
// in the name of a script that exists.
TEST(JavascriptApi, BridgesWithoutAScript)
{
    struct Case {
        const char* resource;
        const char* logged;
    };
    const Case cases[] = {
        { "test_absent", "Error: script resource test_absent cannot be read" },
        { "test_raw", "Error: script resource test_raw: inflate failed" },
        { "test_throws", "JS Error: Error: at load" },
        { "../test_bridge", "Error: invalid script resource name" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resource);
        // The script is loaded in the constructor, so the capture has to be in place before the
        // bridge is made.
        LogCapture capture;
        TestScript script(QString::fromLatin1(c.resource));
        EXPECT_FALSE(script.hasScript());
        EXPECT_EQ(capture.count(QString::fromLatin1(c.logged), ZimLogLevelWarning), 1)
            << capture.messages().join(u'\n').toStdString();
        EXPECT_FALSE(script.call(QStringLiteral("plain"), {}));
    }
}

TEST(JavascriptApi, ASecondBridgeTakesTheScriptFromTheCache)
{
    {
        // The inner block destroys this bridge before the second one is made, so the script can
        // only come from the cache and not from a bridge still alive.
        TestScript first(QStringLiteral("test_cached"));
        ASSERT_TRUE(first.call(QStringLiteral("hello"), {}));
    }
    qCleanupResources_import_test_cached();
    // Proves that the resource is really gone; otherwise the second bridge might simply read it
    // again and the test would show nothing.
    ASSERT_FALSE(QFile::exists(QStringLiteral(":/scripts/test_cached.bin")));
    TestScript second(QStringLiteral("test_cached"));
    // Registered again as soon as the constructor has its script, ahead of the assertions below,
    // so that a failure there does not leave the resource missing for other tests.
    qInitResources_import_test_cached();
    const std::optional<QVariantMap> answer = second.call(QStringLiteral("hello"), {});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(QStringLiteral("hello")), QStringLiteral("cached"));
}

TEST(JavascriptApi, BridgesOfAWorkerShareItsEngineEachWithACleanGlobal)
{
    // One bridge per imported document: the thread's engine serves them all, and nothing one use
    // leaves behind (new globals, changed built-ins and prototypes, script variables) reaches the next.
    onWorker([] {
        // The counter is static and may already include engines made by other tests, so only the
        // difference counts.
        const int before = JavascriptEngineLease::enginesMade();
        for (int document = 0; document < 5; ++document) {
            TestScript script;
            // Looking comes before leaving in each round: the first round sees a fresh engine, and
            // the later four prove that what the round before left behind is gone.
            const std::optional<QVariantMap> seen = script.call(QStringLiteral("look"), {});
            ASSERT_TRUE(seen) << document;
            EXPECT_EQ(*seen,
                QVariantMap({ { "leftBehind", "undefined" }, { "alsoLeft", "undefined" }, { "kept", "undefined" },
                    { "json", "function" }, { "leaked", "undefined" }, { "max", "function" } }))
                << document;
            ASSERT_TRUE(script.call(QStringLiteral("leave"), {}));
        }
        EXPECT_EQ(JavascriptEngineLease::enginesMade() - before, 1);

        // Bridges alive at once have engines of their own.
        TestScript first;
        // While the first bridge lives it holds the thread's engine, so this one has to get
        // another. The traces left through the first must not show up here.
        TestScript second;
        ASSERT_TRUE(first.call(QStringLiteral("leave"), {}));
        const std::optional<QVariantMap> seen = second.call(QStringLiteral("look"), {});
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->value(QStringLiteral("alsoLeft")), QStringLiteral("undefined"));
    });
}

TEST(JavascriptApi, AScriptWithTopLevelBindingsRunsInAnEngineNoOtherUseSees)
{
    onWorker([] {
        for (int use = 0; use < 3; ++use) {
            TestScript script(QStringLiteral("test_lexical"));
            ASSERT_TRUE(script.hasScript()) << use;
            // Top-level let and const bindings are not properties of the global object, so they
            // cannot be deleted from it afterwards. An engine used twice would show here as a
            // counter of 2 in the second round.
            EXPECT_EQ(script.call(QStringLiteral("bump"), {}), QVariantMap({ { "counter", 1 } })) << use;
        }
        // The next bridge does not find the binding either.
        TestScript script;
        EXPECT_FALSE(script.call(QStringLiteral("bump"), {}));
    });
}

TEST(JavascriptApi, InflatesGzipAndZlibStreams)
{
    const QByteArray text = "function f() { return {}; }";
    // qCompress writes a four-byte length before a zlib stream.
    EXPECT_EQ(inflateScriptResource(qCompress(text).mid(4)), text);
    QString error;
    EXPECT_FALSE(inflateScriptResource(text, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("inflate failed")));
    // A zlib stream ends in a four-byte checksum. Cutting three bytes leaves the compressed text
    // whole but the checksum incomplete, and such a truncated stream must be refused rather than
    // accepted for its text.
    EXPECT_FALSE(inflateScriptResource(qCompress(text).mid(4).chopped(3), &error));
}

} // namespace
