/*
 * Turns asset URLs into values and back, and computes the checksums they carry. Reading goes
 * through queryDictionary() and a strict decimal parser, and a missing or malformed required part
 * ends the parse with none. Writing percent-encodes name, type and checksum so that the reader
 * splits the text at the same places and gets the same values. Checksums of bytes and of files
 * share one digest and one text form, so a file on disk can be compared directly with the checksum
 * in a URL.
 */
#include "library/asset_url.h"

#include "foundation/log.h"
#include "library/library_package.h"
#include "zimkit/zim.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

// The characters that stay unencoded in a URL path and in a query value, besides the unreserved
// ones. "&" separates query items, so in a value it is encoded, or a type or checksum holding one
// would read back as other items.
const QByteArray kPathAllowed = QByteArrayLiteral("!$&'()*+,/:;=@");
// "=" may stay because the reader splits an item at its first "=" only. "?" may stay here but not
// in a path, where it would start the query.
const QByteArray kQueryValueAllowed = QByteArrayLiteral("!$'()*+,/:;=?@");

constexpr qint64 kChecksumChunkSize = 1048576;

/// A decimal integer with an optional sign and nothing else.
std::optional<qint64> parseDecimal(QStringView text)
{
    // The digits are checked by hand because toLongLong() also accepts surrounding spaces. "+7"
    // gives 7, while "", "+" and " 7" give none.
    QStringView digits = text;
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Digits alone do not guarantee a value: 9223372036854775808 is one past the largest qint64
    // and gives none.
    if (!ok)
        return std::nullopt;
    return value;
}

// A SHA-256 digest of 32 bytes takes 44 base 64 characters, the last a "=" that is dropped. The
// URL-safe alphabet has "-" and "_" in place of "+" and "/".
QString checksumText(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

QString assetDefaultMediaType() { return QStringLiteral("application/octet-stream"); }

std::optional<QHash<QString, QString>> queryDictionary(const QString& urlText)
{
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    // The query stays encoded until it is split, so an encoded "&" inside a value does not
    // separate items: "t=a%26b&s=5" gives t "a&b" and s "5".
    const QString query = url.query(QUrl::FullyEncoded);
    if (query.isEmpty())
        return std::nullopt;
    QHash<QString, QString> items;
    for (const QString& item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        if (equals < 0) {
            items.remove(QUrl::fromPercentEncoding(item.toUtf8()));
            continue;
        }
        items.insert(QUrl::fromPercentEncoding(item.left(equals).toUtf8()),
            QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8()));
    }
    return items;
}

std::optional<AssetInfo> assetInfoFromAssetUrl(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.scheme() != QLatin1String("asset")) {
        log().warn(QStringLiteral("Expected protocol 'asset', found '") + url.scheme() + QLatin1Char('\''));
        return std::nullopt;
    }

    // The path is decoded exactly once, here: a name that itself holds "%" survives.
    const QString path = url.path(QUrl::FullyDecoded);
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A path with two leading slashes loses its first two parts: "//x/y/c1/7/n" is read as client
    // "c1", index 7, name "n".
    if (path.startsWith(QLatin1String("//")))
        parts = parts.mid(2);
    if (parts.size() < 2) {
        log().warn(QStringLiteral("only ") + QString::number(parts.size()) + QStringLiteral(" parts found"));
        return std::nullopt;
    }

    AssetInfo info;
    info.clientId = parts.at(0);
    if (!isIdentifierText(info.clientId)) {
        log().warn(QStringLiteral("client id is not an identifier"));
        return std::nullopt;
    }
    const std::optional<qint64> index = parseDecimal(parts.at(1));
    // The sign is tested here because parseDecimal() lets "-1" through.
    if (!index || *index < 0) {
        log().warn(QStringLiteral("index is missing or wrong type"));
        return std::nullopt;
    }
    info.index = *index;
    // A name may contain slashes: the parts after the index are joined again, so "/c1/7/a/b.pdf"
    // gives "a/b.pdf". Without such parts the name is empty.
    info.name = parts.mid(2).join(QLatin1Char('/'));

    const std::optional<QHash<QString, QString>> query = queryDictionary(*text);
    const std::optional<qint64> size = query && query->contains(QStringLiteral("s"))
        ? parseDecimal(query->value(QStringLiteral("s")))
        : std::nullopt;
    // An absent query, an absent "s" and a malformed number all become -1 and are refused together
    // with negative sizes. Past this check the query is known to exist, so the lines below use it
    // untested. Size 0 is valid.
    info.size = size.value_or(-1);
    if (info.size < 0) {
        log().warn(QStringLiteral("Size is missing!"));
        return std::nullopt;
    }
    // The default stands in only for an absent "t"; an empty "t=" gives an empty type.
    info.type = query->value(QStringLiteral("t"), assetDefaultMediaType());
    if (!query->contains(QStringLiteral("d"))) {
        log().warn(QStringLiteral("Checksum is missing!"));
        return std::nullopt;
    }
    info.checksum = query->value(QStringLiteral("d"));
    return info;
}

QString assetUrlFromAssetInfo(const AssetInfo& info)
{
    // The braces fill AssetContentInfo by position. Three of its fields are strings, so a changed
    // field order there would still compile and swap values silently.
    return assetUrlFromAssetInfo(info.clientId, info.index, { info.size, info.type, info.name, info.checksum });
}

QString assetUrlFromAssetInfo(const QString& clientId, qint64 index, const AssetContentInfo& content)
{
    return QStringLiteral("asset:///") + clientId + QLatin1Char('/') + QString::number(index) + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(content.name, kPathAllowed)) + QStringLiteral("?t=")
        + QString::fromLatin1(QUrl::toPercentEncoding(content.type, kQueryValueAllowed)) + QStringLiteral("&s=")
        + QString::number(content.size) + QStringLiteral("&d=")
        + QString::fromLatin1(QUrl::toPercentEncoding(content.checksum, kQueryValueAllowed));
}

QString assetChecksumOfData(const QByteArray& data)
{
    return checksumText(QCryptographicHash::hash(data, QCryptographicHash::Sha256));
}

AssetContentInfo assetInfoFromData(
    const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type)
{
    AssetContentInfo info;
    info.type = type.value_or(assetDefaultMediaType());
    info.name = name.value_or(QString());
    info.checksum = assetChecksumOfData(data);
    info.size = data.size();
    return info;
}

// An empty file still gets a full checksum, that of zero bytes, so "" means that opening or
// reading failed.
QString assetChecksumOfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(kChecksumChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        // An error partway drops the hash so far; a checksum of only the first chunks would pass
        // for that of the whole file.
        if (read < 0)
            return QString();
        if (read == 0)
            break;
        // Only the bytes just read are hashed, as the rest of the buffer is uninitialized or left
        // from the previous chunk. A 2.5 MiB file can arrive as 1048576, 1048576 and 524288 bytes.
        hash.addData(QByteArrayView(buffer.constData(), read));
    }
    return checksumText(hash.result());
}

AssetContentInfo assetInfoFromFileUrl(const QString& path)
{
    AssetContentInfo info;
    info.type = Zim::mimeForURL(path).value_or(assetDefaultMediaType());
    info.name = QFileInfo(path).fileName();
    info.checksum = assetChecksumOfFile(path);
    const QFileInfo file(path);
    // A folder or a missing path gets size 0.
    info.size = file.isFile() ? file.size() : 0;
    return info;
}
