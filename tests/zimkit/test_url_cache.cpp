/*
 * These tests check that answers are kept on disk and served again without asking the server. A
 * local HTTP server marks each answer as storable or not, two network managers work over one
 * temporary folder, and both the reply's cache flag and the server's request count tell where an
 * answer came from. A second test checks the default folder and its size limit.
 */
#include "zimkit/url_cache.h"

#include "event_wait.h"
#include "loopback_http_server.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Fetched {
    QByteArray body;
    bool fromCache = false;
};

// Waits until the reply has finished, then reads the body and the cache flag while the reply is
// still owned here. A timeout is recorded as a failure, but the function goes on and returns what
// has arrived.
Fetched fetch(QNetworkAccessManager& manager, const QUrl& url)
{
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    EXPECT_TRUE(waitUntil([&] { return reply->isFinished(); })) << url.path().toStdString();
    return { reply->readAll(), reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool() };
}

} // namespace

TEST(URLCache, AFreshAnswerIsServedAgainFromTheCacheEveryManagerShares)
{
    // One folder serves all cases, so each case needs its own path; a repeated one would already
    // be cached on its first request.
    QTemporaryDir folder;
    // "/kept…" may be kept for ten minutes; anything else must never be stored.
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) -> std::optional<QByteArray> {
        const QByteArray control
            = request.target.path().startsWith(QLatin1String("/kept")) ? "max-age=600" : "no-store";
        // The path is part of the body, so an answer stored for another address would be noticed.
        const QByteArray body = "1.0842 " + request.target.path().toUtf8();
        return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCache-Control: " + control
            + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    });
    const struct {
        const char* path;
        bool secondManager; ///< the second request goes through another manager over the same folder
        bool secondFromCache;
    } cases[] = {
        { "/kept", false, true },
        { "/kept-elsewhere", true, true },
        { "/never", false, false },
    };
    for (const auto& c : cases) {
        // Fresh managers per case mean that a hit in the second one can only come from the shared
        // folder.
        QNetworkAccessManager first;
        QNetworkAccessManager second;
        zrUseURLCache(first, folder.path());
        zrUseURLCache(second, folder.path());
        const QUrl url = server.url(QString::fromLatin1(c.path));
        // The server's list grows over the cases, so only the difference counts: one request when
        // the second answer is cached, two otherwise.
        const qsizetype before = server.requests().size();
        const Fetched fetched = fetch(first, url);
        EXPECT_FALSE(fetched.fromCache) << c.path;
        const Fetched again = fetch(c.secondManager ? second : first, url);
        EXPECT_EQ(again.body, fetched.body) << c.path;
        EXPECT_EQ(again.body, "1.0842 " + QByteArray(c.path)) << c.path;
        EXPECT_EQ(again.fromCache, c.secondFromCache) << c.path;
        EXPECT_EQ(server.requests().size() - before, c.secondFromCache ? 1 : 2) << c.path;
    }
}

TEST(URLCache, KeepsAtMostTwentyMebibytesInTheApplicationsCacheFolder)
{
    QNetworkAccessManager manager;
    zrUseURLCache(manager);
    const auto* cache = qobject_cast<QNetworkDiskCache*>(manager.cache());
    // The cast yields null if another kind of cache is installed, and the lines below dereference
    // it.
    ASSERT_NE(cache, nullptr);
    // 20 * 1024 * 1024 bytes.
    EXPECT_EQ(cache->maximumCacheSize(), 20'971'520);
    // Comparing as QDir ignores differences in spelling such as a trailing slash.
    EXPECT_EQ(QDir(cache->cacheDirectory()), QDir(zrURLCacheFolder()));
    EXPECT_TRUE(zrURLCacheFolder().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
}
