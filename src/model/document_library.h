// What the document operations need of a record's library: its asset store, its asset-URL reader and
// its export template. The library layer sits above the model, so it implements this interface and
// hands its instance to the model in its environment (ZRLibraryEnvironment); the model reads it from
// the record's context on every call and does nothing, or answers none, without one.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

/// The parts of an asset URL ("asset:///<client>/<index>/<name>?t=<type>&s=<size>&d=<checksum>").
struct ZRAssetUrlInfo {
    QString clientId;
    qint64 index = 0;
    QString name; ///< the last path part, percent-decoded
    QString type; ///< the media type; "application/octet-stream" when the URL has none
    qint64 size = 0;
    QString checksum; ///< the `d` value as written
};

/// The open library as the document operations see it. Every method may be called from any thread
/// (the thread of a document's context: the GUI thread or an import's worker).
class ZRDocumentLibrary {
public:
    virtual ~ZRDocumentLibrary();

    /// Absolute path of the package's "assets" folder.
    virtual QString assetsFolderPath() const = 0;
    /// The parts of an asset URL; none, after a level-2 log line naming the reason, when it is not one.
    virtual std::optional<ZRAssetUrlInfo> assetInfoFromAssetUrl(const QString& assetUrl) const = 0;
    /// The path of the asset's file inside the package, for reading: it may not exist yet, and no folder
    /// is made (the store makes the folders of the assets it writes). None when the URL is invalid or does
    /// not resolve inside the assets folder.
    virtual std::optional<QString> fileUrlForAssetUrl(const QString& assetUrl) const = 0;
    /// Stores the data as a new asset of this machine and answers its asset URL; none after a logged
    /// failure ("Error storing asset …").
    virtual std::optional<QString> assetStoreLocally(
        const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type)
        = 0;
    /// The same store done off the calling thread; `completion` runs exactly once on the GUI thread with
    /// the asset URL, or with none after a logged failure.
    virtual void assetStoreLocallyAsync(const QByteArray& data, const std::optional<QString>& name,
        const std::optional<QString>& type, std::function<void(std::optional<QString>)> completion)
        = 0;
    /// The stored export template of the shared settings (`sTemplateExport`); none without a settings
    /// record or template.
    virtual std::optional<QString> exportTemplateText() const = 0;
};
