// Asset URLs ("asset:///<client>/<index>/<name>?t=<type>&s=<size>&d=<checksum>") and the content
// checksums they carry. A document keeps only this text; the asset store resolves it to a file.
// Every function here keeps no state and may be called on any thread.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

/// The values of a parsed asset URL.
struct AssetInfo {
    QString clientId;
    qint64 index = 0;
    qint64 size = 0;
    QString type;
    QString checksum;
    QString name;

    bool operator==(const AssetInfo&) const = default;
};

/// What is known of content before it is stored.
struct AssetContentInfo {
    qint64 size = 0;
    QString type;
    QString name;
    QString checksum;

    bool operator==(const AssetContentInfo&) const = default;
};

/// Media type used when none is known.
QString assetDefaultMediaType();

/// Parses an asset URL; none (after a level-2 line naming the reason) when it is not one. The client
/// identifier must be an identifier and the index a number of 0 or more, so a parsed URL always
/// names a file inside the client's asset folder.
std::optional<AssetInfo> assetInfoFromAssetUrl(const std::optional<QString>& text);

/// The asset URL text of a parsed or carried-over asset.
QString assetUrlFromAssetInfo(const AssetInfo& info);
/// The asset URL text of content stored by `clientId` under `index`.
QString assetUrlFromAssetInfo(const QString& clientId, qint64 index, const AssetContentInfo& content);

/// The content checksum: SHA-256 in URL-safe base 64 without "=" (43 characters).
QString assetChecksumOfData(const QByteArray& data);

/// Size, type (default "application/octet-stream"), name (default empty) and checksum of bytes.
AssetContentInfo assetInfoFromData(
    const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type);

/// The same for a file: type from its extension (default "application/octet-stream"), name from
/// its last path component. A file that cannot be read gives the empty checksum and size 0,
/// without a log line.
AssetContentInfo assetInfoFromFileUrl(const QString& path);

/// Checksum of a file's content, read in 1 MiB chunks through one buffer; "" when it cannot be read.
QString assetChecksumOfFile(const QString& path);

/// Query items of a URL text by name (a later item replaces an earlier one, an item without "="
/// removes its name); none when the text has no query items.
std::optional<QHash<QString, QString>> queryDictionary(const QString& urlText);
