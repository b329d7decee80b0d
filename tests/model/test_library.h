// A small library of real asset files in a temporary folder, put into a test context's library
// environment for the document tests: "assets/<client>/<index>.dat", asset URLs in the library's
// form, an export template and an asynchronous store that answers on the GUI thread.
#pragma once

#include "event_wait.h"
#include "model/document_library.h"
#include "model/library_environment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Keeps no table of its assets: storing writes a file and returns a URL that carries the client,
// index, name, type, size and checksum, and the lookups parse that URL again. The text built by
// assetStoreLocally and the parser in assetInfoFromAssetUrl must therefore change together.
class TestDocumentLibrary : public ZRDocumentLibrary {
public:
    explicit TestDocumentLibrary(const QString& packageFolder)
        : m_assets(QDir(packageFolder).filePath(QStringLiteral("assets")))
    {
        // A relative folder would put asset files beside whatever the working folder is.
        if (QDir::isRelativePath(packageFolder))
            ADD_FAILURE() << "the test library needs an absolute package folder: " << packageFolder.toStdString();
        QDir().mkpath(m_assets);
    }

    QString assetsFolderPath() const override { return m_assets; }

    std::optional<ZRAssetUrlInfo> assetInfoFromAssetUrl(const QString& assetUrl) const override
    {
        const QUrl url(assetUrl, QUrl::StrictMode);
        // Decoding comes before splitting, so an encoded slash in a name also splits it; joining
        // the parts from the third on puts it back. For "/c/1/a%2Fb.pdf" the parts are c, 1, a and
        // b.pdf, and the name becomes "a/b.pdf". Skipping empty parts drops the one before the
        // leading slash, which makes the client the first part.
        const QStringList parts = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
        const QUrlQuery query(url);
        bool indexOk = false;
        bool sizeOk = false;
        ZRAssetUrlInfo info;
        // Has to return before parts[1] is read below. The name may be absent, since two parts are
        // enough.
        if (url.scheme() != QLatin1String("asset") || parts.size() < 2)
            return std::nullopt;
        info.clientId = parts[0];
        info.index = parts[1].toLongLong(&indexOk);
        info.name = parts.mid(2).join(u'/');
        info.type = query.hasQueryItem(QStringLiteral("t"))
            ? query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded)
            : QStringLiteral("application/octet-stream");
        info.size = query.queryItemValue(QStringLiteral("s")).toLongLong(&sizeOk);
        info.checksum = query.queryItemValue(QStringLiteral("d"));
        // An absent size fails here as well, because an empty string does not convert to a number.
        // Refusing a dot in the client id keeps ".." from becoming a folder name in
        // fileUrlForAssetUrl.
        if (!indexOk || !sizeOk || !query.hasQueryItem(QStringLiteral("d")) || info.clientId.contains(u'.'))
            return std::nullopt;
        return info;
    }

    // Returns a plain file path, not a URL. Even a mere lookup creates the client's folder, but
    // the file itself need not exist.
    std::optional<QString> fileUrlForAssetUrl(const QString& assetUrl) const override
    {
        const auto info = assetInfoFromAssetUrl(assetUrl);
        if (!info)
            return std::nullopt;
        const QString folder = QDir(m_assets).filePath(info->clientId);
        if (!QDir().mkpath(folder))
            return std::nullopt;
        // Only the client and the index choose the file, so URLs that differ just in name, type or
        // checksum lead to the same one.
        return QDir(folder).filePath(QString::number(info->index) + QStringLiteral(".dat"));
    }

    std::optional<QString> assetStoreLocally(
        const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type) override
    {
        // Counted before the refusal, so a test can see attempts that were turned down too.
        ++stores;
        if (refuseStores)
            return std::nullopt;
        // The URL-safe alphabet without padding lets the checksum stand in the query without
        // percent-encoding.
        const QString checksum
            = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        // The atomic increment gives concurrent stores different files, and a store that fails
        // later still uses up its number. Five bytes named "a b.txt" of type text/plain, stored
        // first, end in "/1/a%20b.txt?t=text%2Fplain&s=5&d=" and the checksum.
        const QString url = QStringLiteral("asset:///client0000000000000000000a/") + QString::number(++m_index) + u'/'
            + QString::fromUtf8(QUrl::toPercentEncoding(name.value_or(QString()))) + QStringLiteral("?t=")
            + QString::fromUtf8(QUrl::toPercentEncoding(type.value_or(QStringLiteral("application/octet-stream"))))
            + QStringLiteral("&s=") + QString::number(data.size()) + QStringLiteral("&d=") + checksum;
        const std::optional<QString> path = fileUrlForAssetUrl(url);
        if (!path)
            return std::nullopt;
        QFile file(*path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return std::nullopt;
        return url;
    }

    // The store runs on a thread of its own and the completion is queued to the application
    // object's thread, so it arrives only while that thread runs its event loop. Nothing joins the
    // detached thread, which uses this object, so the library must stay alive until the completion
    // has run.
    void assetStoreLocallyAsync(const QByteArray& data, const std::optional<QString>& name,
        const std::optional<QString>& type, std::function<void(std::optional<QString>)> completion) override
    {
        std::thread([this, data, name, type, completion = std::move(completion)] {
            const std::optional<QString> url = assetStoreLocally(data, name, type);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [completion, url] { completion(url); }, Qt::QueuedConnection);
        }).detach();
    }

    std::optional<QString> exportTemplateText() const override { return exportTemplate; }

    std::optional<QString> exportTemplate;
    // Atomic, like the counters, because assetStoreLocally may run on a worker thread while the
    // test sets or reads them.
    std::atomic<bool> refuseStores { false };
    std::atomic<int> stores { 0 };

private:
    QString m_assets;
    std::atomic<qint64> m_index { 0 };
};

/// Gives the environment a test library for the scope of one test.
class DocumentLibraryScope {
public:
    DocumentLibraryScope(ZRLibraryEnvironment& environment, const QString& packageFolder)
        : library(std::make_shared<TestDocumentLibrary>(packageFolder))
        , m_environment(environment)
    {
        m_environment.setDocumentLibrary(library);
    }
    // Leaves the environment with no library instead of the one it had before, so scopes on the
    // same environment must not be nested.
    ~DocumentLibraryScope() { m_environment.setDocumentLibrary(nullptr); }
    // A copy would clear the environment's library when it ended, while the other scope was still
    // in use.
    DocumentLibraryScope(const DocumentLibraryScope&) = delete;
    DocumentLibraryScope& operator=(const DocumentLibraryScope&) = delete;
    std::shared_ptr<TestDocumentLibrary> library;

private:
    // Held by reference: the environment has to outlive the scope, whose destructor still calls
    // it.
    ZRLibraryEnvironment& m_environment;
};
