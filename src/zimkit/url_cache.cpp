/*
 * Names the folder for cached web answers and attaches a size-limited disk cache to a network
 * manager, which is also the cache's parent and deletes it.
 */
#include "zimkit/url_cache.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>

QString zrURLCacheFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("urls"));
}

void zrUseURLCache(QNetworkAccessManager& manager, const QString& folder)
{
    auto* cache = new QNetworkDiskCache(&manager);
    cache->setCacheDirectory(folder);
    cache->setMaximumCacheSize(kURLCacheDiskBytes);
    manager.setCache(cache);
}
