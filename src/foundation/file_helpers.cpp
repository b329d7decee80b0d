/*
 * Turns file references of three kinds, URL, path text and bookmark bytes, into one another,
 * choosing the branch by the type held in the QVariant. qvFileURL is the hub: both bookmark
 * functions send the object through it and hand the URL to makeBookmark, which requires that the
 * file exists. resolveBookmark goes the other way and checks only the form of the path. These two
 * helpers give their reason through the error argument, and the public functions turn it into a
 * log line and an empty result.
 */
#include "foundation/file_helpers.h"

#include "foundation/log.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

bool isUrl(const QVariant& object) { return object.metaType() == QMetaType::fromType<QUrl>(); }
bool isText(const QVariant& object) { return object.metaType() == QMetaType::fromType<QString>(); }
bool isData(const QVariant& object) { return object.metaType() == QMetaType::fromType<QByteArray>(); }

// How an object appears in a log line: data as hex (it may be anything), URLs and paths as text.
QString describe(const QVariant& object)
{
    if (isData(object))
        return QStringLiteral("<%1>").arg(QString::fromLatin1(object.toByteArray().toHex()));
    if (isUrl(object))
        return object.toUrl().toString();
    if (isText(object))
        return object.toString();
    return object.isValid() ? QStringLiteral("(%1)").arg(QString::fromLatin1(object.metaType().name()))
                            : QStringLiteral("(null)");
}

// Resolves bookmark data into an absolute path, or gives the reason why not.
QString resolveBookmark(const QByteArray& data, QString* error)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString path = decoder.decode(data);
    // hasError means something only after decode has run. A NUL is refused because system calls
    // end a path there, a relative path because its meaning would change with the current folder.
    if (data.isEmpty() || decoder.hasError() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) {
        *error = QStringLiteral("The bookmark data does not name an absolute file path.");
        return {};
    }
    return path;
}

// Bookmark data for a file URL, or the reason why there is none.
QByteArray makeBookmark(const QUrl& url, QString* error)
{
    if (!url.isLocalFile()) {
        *error = QStringLiteral("The object does not name a file.");
        return {};
    }
    const QString path = QFileInfo(url.toLocalFile()).absoluteFilePath();
    if (!QFileInfo::exists(path)) {
        *error = QStringLiteral("The file \"%1\" does not exist.").arg(path);
        return {};
    }
    return path.toUtf8();
}

} // namespace

QUrl qvFileURL(const QVariant& object)
{
    if (isUrl(object)) {
        const QUrl url = object.toUrl();
        return url.isLocalFile() ? url : QUrl();
    }
    if (isData(object)) {
        QString error;
        const QString path = resolveBookmark(object.toByteArray(), &error);
        if (path.isEmpty()) {
            log().warn(QStringLiteral("qvFileURL bookmark extraction for %1 failed: %2").arg(describe(object), error));
            return {};
        }
        return QUrl::fromLocalFile(path);
    }
    if (isText(object)) {
        const QString path = object.toString();
        return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    }
    return {};
}

QString qvFilePath(const QVariant& object)
{
    if (isUrl(object)) {
        const QUrl url = object.toUrl();
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    if (isText(object))
        return object.toString();
    return {};
}

QByteArray qvFileSecureBookmark(const QVariant& object)
{
    if (!isUrl(object))
        return {};
    QString error;
    const QByteArray data = makeBookmark(qvFileURL(object), &error);
    if (data.isEmpty())
        log().warn(QStringLiteral("qvFileSecureBookmark creation for %1 failed: %2").arg(describe(object), error));
    return data;
}

QByteArray qvFileBookmark(const QVariant& object)
{
    QString error;
    // Bookmark bytes are accepted here too. When they are bad, qvFileURL logs first and its empty
    // URL then makes makeBookmark fail, so two warnings appear.
    const QByteArray data = makeBookmark(qvFileURL(object), &error);
    if (data.isEmpty())
        log().warn(QStringLiteral("qvFileBookmark creation for %1 failed: %2").arg(describe(object), error));
    return data;
}
