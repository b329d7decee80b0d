// Handing things to the desktop: the product's help and product links in the browser (marked with
// the app's version and user id), and copied assets in their default application or file manager.
#pragma once

#include "library/asset_store.h"

#include <QString>
#include <QUrl>

/// `url` with the query parameters "ref" = "quorvel-<version>" and "appid" = `userId` added, any
/// fragment kept at the end (text after a second "#" is dropped); none when `url` is no URL.
std::optional<QString> qvTrackedUrl(const QString& url, const QString& version, const QString& userId);

/// The product's help page with `fragment` ("search", "import", "export", "banking") on the host
/// of the "HelpHost" setting; none while the setting is empty, so every help button is disabled
/// until a site is configured.
std::optional<QUrl> zrHelpPageUrl(const QString& fragment);

/// Opens the tracked form of `url` (the application version; the user default "AppUserID") in
/// the default browser; answers whether the desktop opened it. Shows nothing on failure.
bool qvOpenUrl(const QUrl& url);

/// The asset stores' opener in the application: documents go to the desktop's default application
/// (xdg-open), anything else is shown in the file manager over D-Bus (its folder is opened when no
/// file manager answers). Main thread.
void zrOpenAssetWithDesktop(const QString& path, AssetOpenAction action);
