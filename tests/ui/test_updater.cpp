/*
 * Runs an updater against a local HTTP server that plays the update feed, then checks the requests
 * it received and the message boxes that appeared. The server's recorded requests are the evidence
 * for which feed was asked, while the updater's finish signal tells a test when it may look at
 * them. Message boxes are answered by watchers, which have to be in place before the check that
 * raises the box starts.
 */
#include "event_wait.h"
#include "loopback_http_server.h"
#include "ui/support/updater.h"
#include "ui/toolkit/localize.h"
#include "widget_test_helpers.h"

#include <QSettings>
#include <QUrlQuery>

namespace {

// Only the version varies between tests. The build stays at 100, so a feed answer with build 200
// is newer and one with build 100 is up to date.
ZimUpdateFeedFacts fixedFacts(const QString& version)
{
    ZimUpdateFeedFacts facts;
    facts.identifier = QStringLiteral("de.vantrel.Quorvel");
    facts.shortVersion = version;
    facts.buildVersion = QStringLiteral("100");
    facts.osVersion = QStringLiteral("12");
    facts.preferredLanguages = { QStringLiteral("fr-CH") };
    facts.locale = QLocale(QLocale::French, QLocale::Switzerland);
    facts.model = QStringLiteral("Model X");
    facts.cid = QStringLiteral("c1");
    return facts;
}

// The handler captures this and reads answer at each request, so a test may change answer after
// construction, but the object must stay at its address while the server lives. Since answer is
// declared before server, it is also destroyed after it.
struct FeedServer {
    QByteArray answer = R"({"version":"2.6","build":"200","url":"https://example.org/download"})";
    LoopbackHttpServer server { [this](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::response("200 OK", "application/json", answer);
    } };
    QStringList paths() const
    {
        QStringList list;
        for (const LoopbackHttpServer::Request& request : server.requests())
            list.append(request.target.path());
        return list;
    }
};

Updater::Setup setupFor(const FeedServer& feed, const QString& version, bool startChecking = false)
{
    Updater::Setup setup;
    setup.site = feed.server.url().toString();
    // The version is captured by value, so the setup can outlive the string passed in.
    setup.facts = [version] { return fixedFacts(version); };
    setup.startChecking = startChecking;
    return setup;
}

/// Runs one check and waits for its end.
bool checked(Updater& updater, const std::function<void()>& start)
{
    bool done = false;
    // Connected before start(), so that a check ending inside start() is noticed too. The slot
    // writes to a local variable, so the connection has to be cut before returning; a later check
    // of the same updater would otherwise write to a dead stack frame.
    const QMetaObject::Connection connection
        = QObject::connect(&updater, &Updater::checkFinished, [&] { done = true; });
    start();
    const bool ended = waitUntil([&] { return done; }, 30000);
    QObject::disconnect(connection);
    return ended;
}

} // namespace

TEST(Updater, FeedRequestCarriesTheParametersInOrderAndTheUserAgent)
{
    zrLoadStringTable();
    FeedServer feed;
    Updater updater(setupFor(feed, QStringLiteral("2.5")));
    auto later = answerNextMessageBoxPressing(localizedText(QStringLiteral("Later")));
    ASSERT_TRUE(checked(updater, [&] { updater.qvCheckForUpdates(); }));
    ASSERT_EQ(feed.server.requests().size(), 1);
    const LoopbackHttpServer::Request& request = feed.server.requests().first();
    EXPECT_EQ(request.target.path(), QStringLiteral("/updater-macos2"));
    QStringList keys;
    // queryItems keeps the order of the URL, so the comparison below fails on a swapped parameter
    // as well as on a missing one.
    for (const auto& [key, value] : QUrlQuery(request.target).queryItems())
        keys.append(key);
    EXPECT_EQ(keys, QStringList({ "rn", "os", "lang", "locale", "regio", "model", "version", "build", "cid" }));
    EXPECT_EQ(QUrlQuery(request.target).queryItemValue(QStringLiteral("model"), QUrl::FullyDecoded),
        QStringLiteral("Model X"));
    EXPECT_EQ(QUrlQuery(request.target).queryItemValue(QStringLiteral("regio")), QStringLiteral("CH"));
    // Built from the facts as identifier@version+build.
    EXPECT_TRUE(request.header.contains("User-Agent: de.vantrel.Quorvel@2.5+100"));
}

TEST(Updater, ABetaCheckKeepsTheBetaFeedUntilAReleaseCheck)
{
    zrLoadStringTable();
    // A stored choice from an earlier run would make the updater start on the beta feed and break
    // the first expectation.
    QSettings().remove(QStringLiteral("Beta"));
    FeedServer feed;
    feed.answer = R"({"version":"2.5","build":"100","url":"https://example.org/download"})";
    Updater updater(setupFor(feed, QStringLiteral("2.5")));
    EXPECT_EQ(updater.feedURL(), updater.updateURL());

    auto upToDate = answerNextMessageBoxPressing(QStringLiteral("OK"));
    ASSERT_TRUE(checked(updater, [&] { updater.qvCheckForBetaUpdates(); }));
    EXPECT_EQ(updater.feedURL(), updater.updateBetaURL());
    ASSERT_TRUE(checked(updater, [&] { updater.checkInBackground(); }));
    // The watcher above was for one box, that of the beta check, so the release check needs a new
    // one. The background checks get none.
    upToDate = answerNextMessageBoxPressing(QStringLiteral("OK"));
    ASSERT_TRUE(checked(updater, [&] { updater.qvCheckForUpdates(); }));
    ASSERT_TRUE(checked(updater, [&] { updater.checkInBackground(); }));
    EXPECT_EQ(feed.paths(),
        QStringList({ "/updater-macos2-beta", "/updater-macos2-beta", "/updater-macos2", "/updater-macos2" }))
        << "background checks follow the last feed the user chose";

    // This follows a release check, so the beta feed comes from the version text 2.5b1 alone, and
    // even qvCheckForUpdates keeps to it.
    Updater beta(setupFor(feed, QStringLiteral("2.5b1")));
    EXPECT_EQ(beta.feedURL(), beta.updateBetaURL()) << "a beta version asks the beta feed";
    upToDate = answerNextMessageBoxPressing(QStringLiteral("OK"));
    ASSERT_TRUE(checked(beta, [&] { beta.qvCheckForUpdates(); }));
    EXPECT_EQ(feed.paths().last(), QStringLiteral("/updater-macos2-beta"));
}

TEST(Updater, BackgroundChecksShowANewerBuildOnce)
{
    zrLoadStringTable();
    FeedServer feed;
    int shown = 0;
    std::unique_ptr<QTimer> watch = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
        ++shown;
        EXPECT_TRUE(box->text().contains(QStringLiteral("2.6")));
        return nullptr;
    });
    bool done = false;
    Updater::Setup setup = setupFor(feed, QStringLiteral("2.5"), true);
    // One day, 86,400,000 ms, so the interval cannot elapse during the test and the second request
    // comes from the explicit call below.
    setup.intervalMs = 24 * 60 * 60 * 1000;
    std::optional<ZimUpdateFeedAnswer> answer;
    {
        // The check at construction.
        auto updater = std::make_unique<Updater>(setup);
        Updater* made = updater.get();
        QObject::connect(made, &Updater::checkFinished, [&](bool, std::optional<ZimUpdateFeedAnswer> given, bool) {
            answer = given;
            done = true;
        });
        // Waits for both the signal and the box, so the test does not depend on which comes first.
        ASSERT_TRUE(waitUntil([&] { return done && shown == 1; }, 30000));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->url, QUrl(QStringLiteral("https://example.org/download")));

        // The first box has to be gone before the second check, or the later test for no modal
        // widget would find the old one.
        ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() == nullptr; }));
        done = false;
        made->checkInBackground();
        ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the same build is not shown again";
        EXPECT_EQ(feed.server.requests().size(), 2);
    }

    Updater::Setup off;
    off.startChecking = true;
    Updater none(off);
    EXPECT_TRUE(none.feedRequestURL().isEmpty()) << "no site: no checks";
}
