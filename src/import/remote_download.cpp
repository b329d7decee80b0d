/*
 * Fetches a web address synchronously by running a local event loop on the calling thread until
 * the reply finishes. Size and time limits are watched while data arrives; whichever is broken
 * first records its reason and aborts the reply, which also ends the loop. After the loop, the
 * recorded reason, the network error, the status and the body are checked in that order, and only
 * a body that passes them all is returned.
 */
#include "import/remote_download.h"

#include "foundation/concurrency.h"
#include "foundation/log.h"
#include "zimkit/url_cache.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

bool isDownloadableAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

std::optional<QByteArray> downloadRemoteBytes(const QUrl& url, int timeoutMs, qint64 maxBytes)
{
    if (!isDownloadableAddress(url)) {
        log().warn(QStringLiteral("#import Not downloaded: only http and https addresses are fetched"));
        return std::nullopt;
    }
    // The nested event loop would let other events of the interface run in the middle of this
    // call, and the caller would still be held up until the download ended.
    if (qvIsMainThread()) {
        log().error(QStringLiteral("#import Downloads do not run on the main thread"));
        return std::nullopt;
    }
    const QString host = url.host();
    QNetworkAccessManager network;
    zrUseURLCache(network);
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(url);
    // This limit concerns a transfer that stalls; a server that keeps sending a few bytes would
    // not trip it. The deadline timer below bounds the whole download.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network.get(request);

    QEventLoop loop;
    QByteArray body;
    QString failure;
    const auto fail = [&](const QString& reason) {
        // The reason is stored before abort(), because aborting makes the reply finish with a
        // cancellation error that would otherwise be reported instead. The first reason wins.
        if (failure.isEmpty())
            failure = reason;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses an oversized body before it is read. The announced length may be absent, so the
        // bytes received are counted as well.
        if (length.isValid() && length.toLongLong() > maxBytes)
            fail(QStringLiteral("announced %1 bytes").arg(length.toLongLong()));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > maxBytes)
            fail(QStringLiteral("more than %1 bytes").arg(maxBytes));
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { fail(QStringLiteral("time limit")); });
    deadline.start(timeoutMs);
    // A reply that has already finished has sent its signal, and the loop would then have nothing
    // left to end it but the deadline.
    if (!reply->isFinished())
        loop.exec();
    body += reply->readAll();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    delete reply;
    if (failure.isEmpty() && error != QNetworkReply::NoError)
        failure = QStringLiteral("network error %1").arg(int(error));
    else if (failure.isEmpty() && (status < 200 || status > 299))
        failure = QStringLiteral("status %1").arg(status);
    else if (failure.isEmpty() && body.size() > maxBytes)
        failure = QStringLiteral("more than %1 bytes").arg(maxBytes);
    else if (failure.isEmpty() && body.isEmpty())
        failure = QStringLiteral("no content");
    if (!failure.isEmpty()) {
        log().warn(QStringLiteral("#import Download from %1 failed: %2").arg(host, failure));
        return std::nullopt;
    }
    log().info(QStringLiteral("#import Downloaded %1 bytes from %2").arg(body.size()).arg(host));
    return body;
}
