// The URL cache the application's web requests share: answers that HTTP lets a client keep
// (exchange rates, update feeds, downloaded files) are kept on disk in the user's cache folder and
// served from there while they are fresh, as the response headers say.
//
// Qt gives every network access manager a cache object of its own; each one gets a disk cache over
// the same folder, whose files Qt writes whole and renames into place, so managers on different
// threads can share it. Qt's cache has no memory tier; recently read entries come from the file
// system's page cache.
#pragma once

#include <QString>

class QNetworkAccessManager;

/// The most the shared URL cache keeps on disk, in bytes (20 MiB).
inline constexpr qint64 kURLCacheDiskBytes = 20'971'520;

/// "urls" in the application's cache folder ($XDG_CACHE_HOME/<organisation>/<application>).
QString zrURLCacheFolder();

/// Gives `manager` a disk cache over `folder`, at most kURLCacheDiskBytes; the manager owns it.
/// Call on the manager's thread, before its first request.
void zrUseURLCache(QNetworkAccessManager& manager, const QString& folder = zrURLCacheFolder());
