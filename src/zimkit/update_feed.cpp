/*
 * Gathers facts about the running application and the machine, turns them into feed parameters and
 * a user agent, and judges the feed's JSON answer against them. The facts travel in one struct:
 * current() fills it, and the user agent, the parameter list and the newer-update test read only
 * from it, so they can be run with made-up facts. Both the feed addresses and the address inside
 * an answer pass the same web-page check. Nothing is sent from here; the caller does the request
 * between building the parameters and parsing the bytes.
 */
#include "zimkit/update_feed.h"
#include "zimkit/build_facts.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QVersionNumber>

#include <sys/utsname.h>

namespace {

// The first VERSION_ID line found wins. A file that cannot be opened, or opens without such a
// line, passes the search on to the next path; when both fail the result is empty.
QString osReleaseVersion()
{
    for (const char* path : { "/etc/os-release", "/usr/lib/os-release" }) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.startsWith("VERSION_ID="))
                continue;
            QByteArray value = line.mid(int(sizeof("VERSION_ID=") - 1));
            // The value may be quoted, so "12" in quotes becomes 12. Only the opening quote is
            // tested and the last character goes with it; the size test keeps a lone quote
            // character from being cut.
            if (value.size() >= 2 && (value.startsWith('"') || value.startsWith('\'')))
                value = value.mid(1, value.size() - 2);
            return QString::fromUtf8(value);
        }
    }
    return {};
}

// An unreadable or blank product name falls through to the architecture that uname reports, such
// as x86_64.
QString machineModel()
{
    QFile product(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (product.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(product.readAll()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    utsname names {};
    if (uname(&names) == 0)
        return QString::fromUtf8(names.machine);
    return {};
}

// The host test matters because a URL can be valid and have an http scheme while naming no host.
bool isWebPage(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// Trailing slashes go first because the path brings its own leading one; a site of nothing but
// slashes therefore ends as an empty URL.
QUrl feedBelow(const QString& site, const QString& path)
{
    QString text = site.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    if (text.isEmpty())
        return {};
    const QUrl url(text + path);
    return isWebPage(url) ? url : QUrl();
}

// Segments compare as numbers, so 2.10 is above 2.9. Parsing stops at the first part that is not
// numeric: 2.5b1 counts as 2.5.
int compareDotted(const QString& left, const QString& right)
{
    return QVersionNumber::compare(QVersionNumber::fromString(left), QVersionNumber::fromString(right));
}

} // namespace

// The application version, and the organisation and application names that QSettings() relies on,
// must be set before this call.
ZimUpdateFeedFacts ZimUpdateFeedFacts::current()
{
    ZimUpdateFeedFacts facts;
    facts.identifier = QStringLiteral("de.vantrel.Quorvel");
    facts.shortVersion = QCoreApplication::applicationVersion();
    facts.buildVersion = zimBuildVersion();
    facts.osVersion = osReleaseVersion();
    facts.locale = QLocale::system();
    facts.preferredLanguages = facts.locale.uiLanguages();
    facts.model = machineModel();
    facts.cid = QSettings().value(QStringLiteral("cid")).toString();
    return facts;
}

QString zimUpdateUserAgent(const ZimUpdateFeedFacts& facts)
{
    return facts.identifier + QLatin1Char('@') + facts.shortVersion + QLatin1Char('+') + facts.buildVersion;
}

QList<QPair<QString, QString>> zimUpdateFeedParameters(const ZimUpdateFeedFacts& facts)
{
    const QString region = facts.locale.territory() == QLocale::AnyTerritory
        ? QString()
        : QLocale::territoryToCode(facts.locale.territory());
    QList<QPair<QString, QString>> parameters {
        { QStringLiteral("rn"), zimUpdateUserAgent(facts) },
        { QStringLiteral("os"), facts.osVersion },
        { QStringLiteral("lang"),
            facts.preferredLanguages.isEmpty() ? QStringLiteral("en") : facts.preferredLanguages.first() },
        { QStringLiteral("locale"), facts.locale.name() },
        { QStringLiteral("regio"), region.isEmpty() ? QStringLiteral("XX") : region },
        { QStringLiteral("model"), facts.model },
        { QStringLiteral("version"), facts.shortVersion.isEmpty() ? QStringLiteral("0.0") : facts.shortVersion },
        { QStringLiteral("build"), facts.buildVersion.isEmpty() ? QStringLiteral("0") : facts.buildVersion },
    };
    if (!facts.cid.isEmpty())
        parameters.append({ QStringLiteral("cid"), facts.cid });
    return parameters;
}

bool zimUpdateBetaMode(const QString& shortVersion)
{
    // A "b" in the version decides at once; the settings are read only without one.
    return shortVersion.contains(QLatin1Char('b')) || QSettings().value(QStringLiteral("Beta")).toBool();
}

QUrl zimUpdateReleaseFeed(const QString& site) { return feedBelow(site, QStringLiteral("/updater-macos2")); }

QUrl zimUpdateBetaFeed(const QString& site) { return feedBelow(site, QStringLiteral("/updater-macos2-beta")); }

std::optional<ZimUpdateFeedAnswer> zimParseUpdateFeedAnswer(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A build given as a JSON number, such as 512 without quotes, rejects the whole answer.
    for (const char* key : { "version", "build", "url" }) {
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    ZimUpdateFeedAnswer answer;
    answer.version = object.value(QLatin1String("version")).toString();
    answer.build = object.value(QLatin1String("build")).toString();
    // Strict mode makes a malformed address invalid instead of repairing it, and the check below
    // then refuses it.
    answer.url = QUrl(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!isWebPage(answer.url))
        return std::nullopt;
    return answer;
}

bool zimIsNewerUpdate(const ZimUpdateFeedAnswer& answer, const ZimUpdateFeedFacts& facts)
{
    // The build counts only between equal versions. Against a running 2.5 build 510, an answer of
    // 2.5 build 512 is newer, but 2.4 build 900 is not.
    const int byVersion = compareDotted(answer.version, facts.shortVersion);
    if (byVersion != 0)
        return byVersion > 0;
    return compareDotted(answer.build, facts.buildVersion) > 0;
}
