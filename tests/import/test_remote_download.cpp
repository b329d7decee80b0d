/*
 * Downloads from a loopback HTTP server and checks which answers give bytes and which give
 * nothing. The main thread's event loop serves the requests, so the helper runs the blocking
 * download on a worker thread and processes events until it ends. The limits, the accepted address
 * schemes and the reuse of a cached answer are all judged by the returned optional or the server's
 * request count.
 */
#include "import/remote_download.h"
#include "loopback_http_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

QByteArray answer(const QByteArray& status, const QByteArray& body, bool announceLength = true)
{
    return LoopbackHttpServer::response(status, "application/pdf", body, announceLength);
}

/// The download on a thread of its own while the main loop serves it.
std::optional<QByteArray> download(const QUrl& url, int timeoutMs, qint64 maxBytes)
{
    std::optional<QByteArray> result;
    // Set after the result is stored, so the loop below never stops on a half-written result; the
    // result itself is read only after the join.
    std::atomic_bool finished { false };
    std::thread worker([&] {
        result = downloadRemoteBytes(url, timeoutMs, maxBytes);
        finished = true;
    });
    // Twice the longest timeout the tests pass (30000 ms), so a download is expected to end by its
    // own limit first.
    QDeadlineTimer deadline(60000);
    while (!finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    return result;
}

} // namespace

TEST(RemoteDownload, OnlyACompleteAnswerWithinTheLimitsGivesBytes)
{
    const QByteArray body(64, 'x');
    struct Case {
        const char* what;
        QByteArray reply;
        int timeoutMs;
        qint64 maxBytes;
        std::optional<QByteArray> bytes;
    };
    // The body has 64 bytes, so a cap of 63 is exceeded by one. With the length announced the
    // header already tells; without it the excess shows only as the bytes arrive.
    const QList<Case> cases {
        { "a complete answer", answer("200 OK", body), 30000, 1024, body },
        { "an error status", answer("404 Not Found", body), 30000, 1024, std::nullopt },
        { "an empty body", answer("200 OK", {}), 30000, 1024, std::nullopt },
        { "a body announced larger than the cap", answer("200 OK", body), 30000, 63, std::nullopt },
        { "a body that grows past the cap", answer("200 OK", body, false), 30000, 63, std::nullopt },
        { "no answer within the time", {}, 300, 1024, std::nullopt },
    };
    for (const Case& c : cases) {
        // An empty reply leaves the request hanging.
        LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) {
            return c.reply.isEmpty() ? std::nullopt : std::optional<QByteArray>(c.reply);
        });
        EXPECT_EQ(download(server.url(QStringLiteral("/file.pdf")), c.timeoutMs, c.maxBytes), c.bytes) << c.what;
    }

    for (const char* address : { "ftp://127.0.0.1/file.pdf", "file:///etc/passwd", "data:application/pdf,x" }) {
        EXPECT_FALSE(isDownloadableAddress(QUrl(QString::fromLatin1(address)))) << address;
        EXPECT_EQ(download(QUrl(QString::fromLatin1(address)), 30000, 1024), std::nullopt) << address;
    }
    // Called without the helper, so it runs on the main thread, and with the default limits.
    EXPECT_EQ(downloadRemoteBytes(QUrl(QStringLiteral("http://127.0.0.1:9/x.pdf"))), std::nullopt)
        << "refused on the main thread";
}

TEST(RemoteDownload, AnAnswerStillFreshComesFromTheSharedURLCache)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) -> std::optional<QByteArray> {
        return QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nCache-Control: max-age=600\r\n"
                          "Connection: close\r\nContent-Length: 8\r\n\r\n%PDF-1.4");
    });
    // A path of its own: the cache folder outlives the test run, and ports come again.
    const QUrl url = server.url(QStringLiteral("/%1.pdf").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    EXPECT_EQ(download(url, 30000, 1024), QByteArray("%PDF-1.4"));
    EXPECT_EQ(download(url, 30000, 1024), QByteArray("%PDF-1.4"));
    // Both downloads gave the same bytes but the server saw one request: max-age=600 keeps the
    // first answer fresh for ten minutes, so the second needs no connection.
    EXPECT_EQ(server.requests().size(), 1);
}
