/*
 * Turns the path of a request's URL into a file below one folder and answers the task within the
 * same call, with the whole file read into memory or with a failure. The folder is resolved first,
 * the path is then checked as text and again with links followed, and only after that is the file
 * opened. A null task is ignored; otherwise exactly one of `respond` and `fail` is called.
 */
#include "import/url_scheme_handler_http.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace {

WebSchemeError missing()
{
    return { QString::fromLatin1(WKURLSchemeHandlerHTTP::errorDomain), 404, QString(), WebSchemeError::Kind::NotFound };
}

// The added slash keeps a sibling out: for "/srv/web", "/srv/web/a.js" is inside and
// "/srv/webold/a.js" is not. The folder itself counts as inside.
bool isInside(const QString& path, const QString& folder) { return path == folder || path.startsWith(folder + u'/'); }

} // namespace

WKURLSchemeHandlerHTTP::WKURLSchemeHandlerHTTP(QString webContentFolder)
    : m_folder(std::move(webContentFolder))
{
}

void WKURLSchemeHandlerHTTP::start(const std::shared_ptr<WebSchemeTask>& task)
{
    if (!task)
        return;
    const QUrl url = task->url();
    // A folder that does not exist resolves to an empty path, which the next test catches.
    // Resolving here also lets the link-free path of the file be compared with it later.
    const QString folder = m_folder.isEmpty() ? QString() : QFileInfo(m_folder).canonicalFilePath();
    if (url.isEmpty() || folder.isEmpty() || !QFileInfo(folder).isDir()) {
        task->fail(missing());
        return;
    }
    // Decoding comes before the split, so an encoded slash or ".." is treated like a plain one and
    // is settled by `cleanPath` before the check. "/../b.txt" under "/srv/web" becomes
    // "/srv/b.txt" and is refused.
    const QStringList components = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    const QString path = QDir::cleanPath(folder + u'/' + components.join(u'/'));
    // Resolved, the path must still lie in the folder, also after following symbolic links.
    const QFileInfo file(path);
    if (!isInside(path, folder) || !file.exists() || !isInside(file.canonicalFilePath(), folder)) {
        task->fail(missing());
        return;
    }
    const QByteArray contentType = mimeType(path);
    QFile reader(path);
    // A folder passes the checks above, for instance when the URL's path is "/". It is never
    // opened, so `reader` has no error to report and a fixed text and code stand in.
    if (file.isDir() || !reader.open(QIODevice::ReadOnly)) {
        const QString description
            = file.isDir() ? QStringLiteral("The file is a folder and cannot be read.") : reader.errorString();
        task->fail({ QStringLiteral("QFileDevice"), int(file.isDir() ? QFileDevice::ReadError : reader.error()),
            description, WebSchemeError::Kind::ReadFailed });
        return;
    }
    const QByteArray bytes = reader.readAll();
    // `readAll` returns what it got even when reading broke off; without this test a shortened
    // body would go out with a matching length.
    if (reader.error() != QFileDevice::NoError) {
        task->fail({ QStringLiteral("QFileDevice"), int(reader.error()), reader.errorString(),
            WebSchemeError::Kind::ReadFailed });
        return;
    }
    WebSchemeResponse response;
    response.headerFields = { { QByteArrayLiteral("Content-Type"), contentType },
        { QByteArrayLiteral("Content-Length"), QByteArray::number(bytes.size()) } };
    response.body = bytes;
    task->respond(response);
}

QByteArray WKURLSchemeHandlerHTTP::mimeType(const QString& fileName)
{
    // Only the name is looked at, not the content. The table serves names the system's database
    // does not know, and "LOGO.PNG" finds "png" there because the suffix is lowered.
    const QMimeType known = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (known.isValid() && !known.isDefault())
        return known.name().toLatin1();
    static const QHash<QString, QByteArray> table = {
        { QStringLiteral("html"), "text/html" },
        { QStringLiteral("htm"), "text/html" },
        { QStringLiteral("xml"), "text/xml" },
        { QStringLiteral("js"), "application/javascript" },
        { QStringLiteral("css"), "text/css" },
        { QStringLiteral("png"), "image/png" },
        { QStringLiteral("jpg"), "image/jpeg" },
        { QStringLiteral("jpeg"), "image/jpeg" },
        { QStringLiteral("gif"), "image/gif" },
        { QStringLiteral("svg"), "image/svg+xml" },
        { QStringLiteral("json"), "application/json" },
    };
    return table.value(QFileInfo(fileName).suffix().toLower(), QByteArrayLiteral("application/octet-stream"));
}

QString installedWebContentFolder()
{
    const QString beside
        = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quorvel/WebContent"));
    if (QFileInfo(beside).isDir())
        return beside;
    return QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("quorvel/WebContent"), QStandardPaths::LocateDirectory);
}
