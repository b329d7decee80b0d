/*
 * These tests follow an update check from the facts about the running program to the decision
 * whether an answer is newer. Facts become an ordered parameter list and a user agent, a site
 * address becomes a release or beta feed, and the JSON answer is parsed before its version is
 * compared with the facts. Most cases share one sample set of facts; the beta setting and the
 * application version are process-wide, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include "zimkit/build_facts.h"
#include "zimkit/update_feed.h"

#include <QCoreApplication>

#include <QSettings>

namespace {

// Version 2.5 with build 250 is the baseline for the comparisons below. The language is de-DE but
// the locale is Austrian, so a mix-up of language and region would show.
ZimUpdateFeedFacts facts()
{
    ZimUpdateFeedFacts made;
    made.identifier = QStringLiteral("de.vantrel.Quorvel");
    made.shortVersion = QStringLiteral("2.5");
    made.buildVersion = QStringLiteral("250");
    made.osVersion = QStringLiteral("12");
    made.preferredLanguages = { QStringLiteral("de-DE"), QStringLiteral("en-US") };
    made.locale = QLocale(QLocale::German, QLocale::Austria);
    made.model = QStringLiteral("ThinkPad X1");
    return made;
}

QStringList keys(const QList<QPair<QString, QString>>& parameters)
{
    QStringList list;
    for (const auto& pair : parameters)
        list.append(pair.first);
    return list;
}

} // namespace

TEST(ZimUpdateFeed, ParametersInOrderWithAndWithoutClient)
{
    // Without a cid the parameter is left out entirely rather than sent empty, and the order of
    // the others is part of the expectation.
    ZimUpdateFeedFacts plain = facts();
    const auto eight = zimUpdateFeedParameters(plain);
    EXPECT_EQ(keys(eight), QStringList({ "rn", "os", "lang", "locale", "regio", "model", "version", "build" }));
    EXPECT_EQ(eight[0].second, QStringLiteral("de.vantrel.Quorvel@2.5+250"));
    EXPECT_EQ(eight[2].second, QStringLiteral("de-DE"));
    EXPECT_EQ(eight[3].second, QStringLiteral("de_AT"));
    EXPECT_EQ(eight[4].second, QStringLiteral("AT"));
    EXPECT_EQ(eight[5].second, QStringLiteral("ThinkPad X1"));

    plain.cid = QStringLiteral("client-1");
    const auto nine = zimUpdateFeedParameters(plain);
    // The size is asserted because the next line reads the last element.
    ASSERT_EQ(nine.size(), 9);
    EXPECT_EQ(nine.last(), qMakePair(QStringLiteral("cid"), QStringLiteral("client-1")));
}

TEST(ZimUpdateFeed, FallbacksForMissingFacts)
{
    // The fallbacks belong to the single parameters: version becomes "0.0" and build "0", while rn
    // joins the raw empty values and leaves just "@+".
    ZimUpdateFeedFacts bare;
    bare.locale = QLocale::c();
    const auto parameters = zimUpdateFeedParameters(bare);
    EXPECT_EQ(parameters[0].second, QStringLiteral("@+"));
    EXPECT_EQ(parameters[2].second, QStringLiteral("en")) << "no preferred language";
    EXPECT_EQ(parameters[4].second, QStringLiteral("XX")) << "a locale without region";
    EXPECT_EQ(parameters[6].second, QStringLiteral("0.0"));
    EXPECT_EQ(parameters[7].second, QStringLiteral("0"));
}

TEST(ZimUpdateFeed, BetaModeFromVersionOrDefault)
{
    // A version with a beta mark such as 2.5b1 wins over a stored false; for a plain version the
    // stored setting decides.
    struct Case {
        const char* version;
        bool betaDefault;
        bool beta;
    } cases[] = { { "2.5b1", false, true }, { "2.5", true, true }, { "2.5", false, false } };
    for (const Case& c : cases) {
        QSettings().setValue(QStringLiteral("Beta"), c.betaDefault);
        EXPECT_EQ(zimUpdateBetaMode(QString::fromLatin1(c.version)), c.beta) << c.version << " " << c.betaDefault;
    }
    // The setting would otherwise persist and sway later calls of zimUpdateBetaMode.
    QSettings().remove(QStringLiteral("Beta"));
}

TEST(ZimUpdateFeed, FeedsBelowTheSite)
{
    // A trailing slash on the site makes no difference, so no double slash appears in the feed
    // address.
    EXPECT_EQ(zimUpdateReleaseFeed(QStringLiteral("https://example.org/")),
        QUrl(QStringLiteral("https://example.org/updater-macos2")));
    EXPECT_EQ(zimUpdateBetaFeed(QStringLiteral("https://example.org")),
        QUrl(QStringLiteral("https://example.org/updater-macos2-beta")));
    EXPECT_TRUE(zimUpdateReleaseFeed(QString()).isEmpty()) << "no site: checks are off";
    // A site that is a local file counts like no site at all and yields an empty address.
    EXPECT_TRUE(zimUpdateReleaseFeed(QStringLiteral("file:///etc")).isEmpty());
}

TEST(ZimUpdateFeed, AnswersAndNewerBuilds)
{
    const auto answer = zimParseUpdateFeedAnswer(R"({"version":"2.6","build":"260","url":"https://example.org/get"})");
    // The answer is optional, so this assertion must precede the dereferences below.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->url, QUrl(QStringLiteral("https://example.org/get")));
    EXPECT_TRUE(zimIsNewerUpdate(*answer, facts()));

    // Refused are a JSON array, an object without a url, a url with the file scheme, and text that
    // is no JSON.
    for (const char* refused : { "[]", "{\"version\":\"2.6\",\"build\":\"1\"}",
             R"({"version":"2.6","build":"1","url":"file:///bin/sh"})", "not json" })
        EXPECT_FALSE(zimParseUpdateFeedAnswer(refused)) << refused;

    // The version is compared first and the build only on a tie: 2.4.9 stays older despite build
    // 999. Parts compare as numbers, so 2.10 is newer than 2.5 even with build 1.
    struct Case {
        const char* version;
        const char* build;
        bool newer;
    } cases[] = { { "2.5", "251", true }, { "2.5", "250", false }, { "2.4.9", "999", false }, { "2.10", "1", true } };
    for (const Case& c : cases) {
        const ZimUpdateFeedAnswer other { QString::fromLatin1(c.version), QString::fromLatin1(c.build), {} };
        EXPECT_EQ(zimIsNewerUpdate(other, facts()), c.newer) << c.version << "+" << c.build;
    }
}

TEST(ZimUpdateFeed, ThisBuildsFactsNameItsVersionAndItsBuildNumber)
{
    // current() picks up the application version at the moment of the call, so it is set just
    // before and restored before any expectation runs.
    const QString previous = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5"));
    const ZimUpdateFeedFacts current = ZimUpdateFeedFacts::current();
    QCoreApplication::setApplicationVersion(previous);
    EXPECT_EQ(current.shortVersion, QStringLiteral("2.5"));
    EXPECT_EQ(current.buildVersion, zimBuildVersion());
    EXPECT_EQ(zimUpdateUserAgent(current), QStringLiteral("de.vantrel.Quorvel@2.5+") + zimBuildVersion());
}
