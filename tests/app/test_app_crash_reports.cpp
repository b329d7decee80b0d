// The crash reporter's log bridge and its events: breadcrumbs by level, one question per problem,
// nothing sent before "Send", and a crash of a child process offered at its next start.
#include "app/manager.h"

#include "log_capture.h"
#include "loopback_http_server.h"
#include "zimkit/build_facts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Supplies a private report folder, a local server that accepts each event, and a record of the
// questions asked. Tests compare the questions with the server's requests to see what was sent
// with consent.
class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings().clear();
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override { QSettings().clear(); }

    /// A manager sending to the loopback server that answers every question with `answer`.
    std::unique_ptr<ZimManager> reportingManager(ZimManager::Consent answer)
    {
        // The question is installed before the reporter is configured, because a report left by an
        // earlier run may be offered as soon as reporting starts. The callback writes into the
        // fixture, so the manager must not outlive it; the tests hold it in a local variable.
        auto manager = std::make_unique<ZimManager>(folder.path());
        manager->setConsentQuestion([this, answer](const QString& problem, bool) {
            questions.append(problem);
            return answer;
        });
        // The address carries the key as its user name. It must arrive as the x-reporter-key
        // header of a POST to /events.
        QUrl dsn = server.url(QStringLiteral("/events"));
        dsn.setUserName(QStringLiteral("0123abcd"));
        manager->configureWithCrashReporterDSN(dsn.toString());
        return manager;
    }

    QTemporaryDir folder;
    LoopbackHttpServer server { [](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::response("200 OK", "application/json", "{}");
    } };
    QStringList questions;
};

} // namespace

// An empty address keeps reporting off, yet breadcrumbs are still collected. Errors, warnings and
// info leave one each; debug and trace leave none.
TEST_F(CrashReportTest, TheLogBridgeLeavesBreadcrumbsForErrorsWarningsAndInfoOnly)
{
    ZimManager manager(folder.path());
    manager.configureWithCrashReporterDSN(QString());
    EXPECT_FALSE(manager.isReporting());
    struct Case {
        int level;
        const char* crumb; // nullptr: none
    };
    for (const Case& c :
        { Case { ZimLogLevelError, "error" }, Case { ZimLogLevelWarning, "warning" }, Case { ZimLogLevelInfo, "info" },
            Case { ZimLogLevelDebug, nullptr }, Case { ZimLogLevelTrace, nullptr } }) {
        // The level in the text makes each message different. When debug leaves no breadcrumb, the
        // last one is still that of the info line, and its text differs from the debug message.
        const QString message = QStringLiteral("bridge line %1").arg(c.level);
        ZimLog::sharedObject().logLevel(c.level, "/src/app/somewhere.cpp", "f()", 12, std::nullopt, message);
        const QList<QVariantMap> crumbs = manager.breadcrumbs();
        const QVariantMap data = crumbs.isEmpty() ? QVariantMap() : crumbs.last().value(QStringLiteral("data")).toMap();
        if (!c.crumb) {
            EXPECT_NE(data.value(QStringLiteral("message")).toString(), message) << c.level;
            continue;
        }
        EXPECT_EQ(crumbs.last().value(QStringLiteral("level")).toString(), QLatin1String(c.crumb));
        EXPECT_EQ(crumbs.last().value(QStringLiteral("category")).toString(), QStringLiteral("log"));
        EXPECT_EQ(data.value(QStringLiteral("message")).toString(), message);
        EXPECT_EQ(data.value(QStringLiteral("file")).toString(), QStringLiteral("<somewhere.cpp:12>"));
    }
    // Gives a send that was queued by mistake the chance to run before the requests are counted.
    QTest::qWait(0);
    EXPECT_EQ(server.requests().size(), 0) << "nothing is sent while the reporter is off";
}

// Runs a declining manager and then a consenting one against the same server, so the final request
// count covers both.
TEST_F(CrashReportTest, EventsGoOutOnlyAfterSendAndARepeatedErrorAsksOnce)
{
    std::unique_ptr<ZimManager> declining = reportingManager(ZimManager::Consent::cancel);
    LogCapture capture;
    log().error(QStringLiteral("Declined problem"));
    // Checked before events are processed: a dialog opened from within a logging call could run at
    // an arbitrary point in the caller's code.
    EXPECT_TRUE(questions.isEmpty()) << "never asked inside the logging call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.contains(QStringLiteral("Will NOT send bug report")); }, 10000));
    EXPECT_EQ(questions, QStringList { QStringLiteral("Declined problem") });
    // The first manager is gone before the second one exists, so the next errors are not also put
    // to the declining one.
    declining.reset();

    std::unique_ptr<ZimManager> sending = reportingManager(ZimManager::Consent::send);
    int sent = 0;
    QObject::connect(sending.get(), &ZimManager::eventSent, [&sent] { ++sent; });
    log().error(QStringLiteral("Repeated problem"));
    log().error(QStringLiteral("Repeated problem"));
    // Waits for both results: the first error is sent, and the second, with the same text, is
    // logged as already seen. Waiting for the send alone could end before the repeat was handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent == 1 && capture.contains(QStringLiteral("already seen")); }, 20000));
    // Counts this text rather than the whole list, which still holds the question about the
    // declined problem.
    EXPECT_EQ(questions.count(QStringLiteral("Repeated problem")), 1);
    ASSERT_EQ(server.requests().size(), 1) << "the declined event never left";
    const LoopbackHttpServer::Request request = server.requests().first();
    EXPECT_TRUE(request.line.startsWith("POST /events "));
    EXPECT_TRUE(request.header.toLower().contains("x-reporter-key: 0123abcd"));
    const QJsonObject event = QJsonDocument::fromJson(request.body).object();
    EXPECT_EQ(event.value(QStringLiteral("message")).toString(), QStringLiteral("Repeated problem"));
    EXPECT_EQ(event.value(QStringLiteral("environment")).toString(), QStringLiteral("linux"));
    // The expected id is read from the settings, where the reporter keeps it, since the test does
    // not choose one itself.
    EXPECT_EQ(event.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString(),
        QSettings().value(QStringLiteral("AppUserID")).toString());
    EXPECT_FALSE(event.value(QStringLiteral("breadcrumbs")).toArray().isEmpty());
}

// Run as a child by the next test: crashes with the handler installed.
TEST(CrashChild, CrashesWithTheHandlerInstalled)
{
    // The parent test passes its temporary folder in this variable. In an ordinary run it is unset
    // and the test is skipped, so the crash does not end the whole test process.
    const QString folder = qEnvironmentVariable("QUORVEL_CRASH_CHILD_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "only run as the child of ACrashOfAChildIsOfferedAtItsNextStart";
    ZimManager manager(folder);
    // The empty address leaves sending off in the child. The crash handler still works and leaves
    // its report in the folder for the parent to find.
    manager.configureWithCrashReporterDSN(QString());
    ZimManager::crash();
}

TEST_F(CrashReportTest, ACrashOfAChildIsOfferedAtItsNextStart)
{
    QProcess child;
    // Starts from the full system environment, so the child keeps what the test program needs to
    // run and gains just the folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_CRASH_CHILD_FOLDER"), folder.path());
    child.setProcessEnvironment(environment);
    // Runs this same test program again, with a filter that selects the crashing test by its full
    // name. Renaming that test means changing the filter too, or the child would finish without a
    // crash.
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=CrashChild.CrashesWithTheHandlerInstalled") });
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // The report is looked for before the next manager is made, because that manager offers the
    // report and removes it.
    const QString report = QDir(folder.path()).filePath(QStringLiteral("crash-report.txt"));
    ASSERT_TRUE(QFile::exists(report));

    // Uses the same folder as the child did, which makes this manager the next start after the
    // crash.
    std::unique_ptr<ZimManager> next = reportingManager(ZimManager::Consent::send);
    EXPECT_TRUE(next->didCrashLastTime());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 20000));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains(QStringLiteral("crashed in the previous run")));
    const QJsonObject event = QJsonDocument::fromJson(server.requests().first().body).object();
    const QString backtrace = event.value(QStringLiteral("crash_report")).toString();
    // The first line names the signal, "Signal 6" on Linux, since the deliberate crash ends in an
    // abort.
    EXPECT_TRUE(backtrace.startsWith(QStringLiteral("Signal %1\n").arg(SIGABRT))) << backtrace.left(200).toStdString();
    // The signal line accounts for one line break, so more than three means at least three further
    // lines.
    EXPECT_GT(backtrace.count(QLatin1Char('\n')), 3) << "the call stack follows";
    EXPECT_FALSE(QFile::exists(report)) << "a report is offered once";
}

TEST_F(CrashReportTest, SupportFactsAndIssueLinksNameTheReleaseAndTheUser)
{
    // The application version belongs to the whole process, so it is saved here and put back
    // before the other checks; the release named in the issue texts below is then built from the
    // restored value.
    const QString previous = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5"));
    EXPECT_EQ(ZimManager::releaseID(), QStringLiteral("de.vantrel.Quorvel@2.5+") + zimBuildVersion())
        << "the version, then the build";
    QCoreApplication::setApplicationVersion(previous);
    ZimManager manager(folder.path());
    QSettings().setValue(QStringLiteral("AppUserID"), QStringLiteral("user42"));
    QVariantMap info;
    manager.enrichTellwiseInfo(info);
    EXPECT_EQ(info.value(QStringLiteral("App User UID")).toString(), QStringLiteral("user42"));
    EXPECT_TRUE(info.value(QStringLiteral("Hardware Memory")).toString().endsWith(QStringLiteral(" GB")));
    EXPECT_TRUE(info.value(QStringLiteral("XX Running Apps"))
                    .toString()
                    .contains(QStringLiteral(" | %1@(), ").arg(QCoreApplication::applicationFilePath())));
    EXPECT_FALSE(info.contains(QStringLiteral("Crash Reporter User"))) << "no project link is set";
    // This link already has a query, so the user filter is added with "&". Its colons are
    // percent-encoded: "user:id:user42" becomes "user%3Aid%3Auser42".
    QSettings().setValue(
        QStringLiteral("CrashReporterIssuesURL"), QStringLiteral("https://crash.example/issues/?project=7"));
    manager.enrichTellwiseInfo(info);
    EXPECT_EQ(info.value(QStringLiteral("Crash Reporter User")).toString(),
        QStringLiteral("https://crash.example/issues/?project=7&query=user%3Aid%3Auser42"));

    EXPECT_TRUE(manager.urlBugReport().isEmpty()) << "no issue tracker is set";
    QSettings().setValue(QStringLiteral("IssueTrackerURL"), QStringLiteral("https://tracker.example/vantrel/"));
    struct Case {
        QUrl url;
        const char* label;
        const char* bodyStart;
    };
    // The name becomes a path segment of the issue address, so it is set before the two links are
    // built in the loop header. The tracker's trailing slash must not be doubled.
    manager.githubName = QStringLiteral("quorvel-api");
    for (const Case& c : { Case { manager.urlBugReport(), "bug_report", "Please describe" },
             Case { manager.urlFeatureRequest(), "feature_request", "Please explain" } }) {
        EXPECT_EQ(c.url.toString(QUrl::RemoveQuery),
            QStringLiteral("https://tracker.example/vantrel/quorvel-api/issues/new"));
        const QUrlQuery query(c.url);
        EXPECT_EQ(query.queryItemValue(QStringLiteral("labels")), QStringLiteral("linux,") + QLatin1String(c.label));
        // Decoded fully, so that the start and the end can be compared as plain text. The body
        // ends with the release and the user id, which tie an issue to a build and a user.
        const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
        EXPECT_TRUE(body.startsWith(QLatin1String(c.bodyStart))) << body.toStdString();
        EXPECT_TRUE(body.endsWith(ZimManager::releaseID() + QStringLiteral(" user42"))) << body.toStdString();
    }
}
