// Fetching the bytes of a web address that the user asked to import: http and https only, with a
// time limit for the whole transfer and a cap on its size, so that an address that never ends or
// streams without end cannot hold an import worker or fill its memory.
//
// Threads: any thread but the GUI thread; the call blocks its thread in a local event loop.
#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

/// Longest time a download may take, start to end.
constexpr int kRemoteDownloadTimeoutMs = 60 * 1000;
/// Largest body taken.
constexpr qint64 kRemoteDownloadMaxBytes = 100 * 1024 * 1024;

/// Whether the importer fetches this address at all: an http or https URL with a host.
bool isDownloadableAddress(const QUrl& url);

/// The body of a successful (2xx) answer, redirects within http and https followed. None for an
/// address that is not downloadable, a network error, another status, an empty body, a body larger
/// than `maxBytes` (also when announced so), or when `timeoutMs` passed. Failures are logged with the
/// host and the reason, never the path or query.
std::optional<QByteArray> downloadRemoteBytes(
    const QUrl& url, int timeoutMs = kRemoteDownloadTimeoutMs, qint64 maxBytes = kRemoteDownloadMaxBytes);
