/*
 * Hands links, files and folders to the desktop and builds the web addresses for it. A link passes
 * through qvTrackedUrl before the browser gets it, while a help address is only built and returned
 * to the caller. Files take one of two routes: a detached xdg-open process, or a D-Bus call whose
 * answer arrives later through the event loop.
 */
#include "ui/toolkit/open_url.h"

#include "foundation/log.h"
#include "zimkit/string.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

std::optional<QString> qvTrackedUrl(const QString& url, const QString& version, const QString& userId)
{
    // The fragment comes off first, since a query added behind "#" would count as part of the
    // fragment. "page#a#b" splits into "page", "a" and "b", and "page#" into "page" and an empty
    // fragment that still puts its "#" back.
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
    const auto tracked = qvTrackedUrl(url.toString(QUrl::FullyEncoded), QCoreApplication::applicationVersion(),
        QSettings().value(QStringLiteral("AppUserID")).toString());
    if (!tracked) {
        log().warn(QStringLiteral("Cannot open the link: it is no URL"));
        return false;
    }
    return QDesktopServices::openUrl(QUrl(*tracked, QUrl::TolerantMode));
}

void zrOpenAssetWithDesktop(const QString& path, AssetOpenAction action)
{
    const QString xdgOpen = QStringLiteral("xdg-open");
    if (action == AssetOpenAction::openWithDefaultApplication) {
        // Success only means that xdg-open started, not that it found an application for the file.
        if (!QProcess::startDetached(xdgOpen, { path }))
            log().warn(QStringLiteral("Cannot open a copied asset: xdg-open did not start"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) } << QString();
    // The watcher has no parent, so the handler must free it; deleteLater is needed because the
    // handler runs inside the watcher's own signal.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path, xdgOpen](QDBusPendingCallWatcher* self) {
        // Without a file manager service the folder itself is opened.
        if (self->isError())
            QProcess::startDetached(xdgOpen, { QFileInfo(path).absolutePath() });
        self->deleteLater();
    });
}

std::optional<QUrl> zrHelpPageUrl(const QString& fragment)
{
    const QString host = QSettings().value(QStringLiteral("HelpHost")).toString().trimmed();
    if (host.isEmpty())
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    // A bare host name is expected: a setting with a scheme or a path in it is rejected by
    // setHost, and the validity check below then answers none.
    url.setHost(host);
    url.setPath(QStringLiteral("/help"));
    url.setQuery(QStringLiteral("ref=quorvel-space"));
    url.setFragment(fragment);
    if (!url.isValid())
        return std::nullopt;
    return url;
}
