/*
 * Opens links through the desktop after adding query items for the app version and the user id;
 * when no tracked address can be built, it logs a warning and opens nothing.
 */
#include "ui/zr_open_url.h"

#include "foundation/zim_log.h"
#include "zimkit/zim_string.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSettings>

std::optional<QString> qvTrackedUrl(const QString& url, const QString& version, const QString& userId)
{
    // The fragment comes off first because a query must stand before it: "page#top" splits into
    // "page" and "top", and "#top" goes back on at the end.
    const QStringList parts = url.split(QLatin1Char('#'));
    const std::optional<QString> fragment = parts.size() > 1 ? std::optional<QString>(parts.at(1)) : std::nullopt;
    std::optional<QString> tracked
        = addQuery(parts.first(), { { QStringLiteral("ref"), QStringLiteral("quorvel-%1").arg(version) } });
    if (!tracked)
        return std::nullopt;
    if (tracked->contains(QLatin1String("quorvel-")))
        tracked = addQuery(*tracked, { { QStringLiteral("appid"), userId } });
    if (!tracked)
        return std::nullopt;
    if (fragment)
        *tracked += QLatin1Char('#') + *fragment;
    return tracked;
}

bool qvOpenUrl(const QUrl& url)
{
    // Fully encoded, a '#' inside the path reads %23 and is not mistaken for the start of the
    // fragment.
    const auto tracked = qvTrackedUrl(url.toString(QUrl::FullyEncoded), QCoreApplication::applicationVersion(),
        QSettings().value(QStringLiteral("AppUserID")).toString());
    if (!tracked) {
        log().warn(QStringLiteral("Cannot open the link: it is no URL"));
        return false;
    }
    return QDesktopServices::openUrl(QUrl(*tracked, QUrl::TolerantMode));
}
