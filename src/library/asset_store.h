// The asset store of an open library: content goes in as numbered files of this machine's folder
// "assets/<client>" and comes back through asset URLs; copies for opening go to the library's
// temporary folder. Asset files are only ever created, never rewritten.
#pragma once

#include "library/asset_url.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>

/// What the asset store needs of the library's sync engine.
/// An asset's copy in the library's temporary folder: its file in the package and the copy's path.
/// Holds no reference to the store, so it outlives the library.
struct ZRTmpAssetCopy {
    QString source;
    QString target;
    qint64 size = 0;
    QString checksum;
};
/// Makes the copy unless a file of the asset's size and checksum is there already; false (logged)
/// when it cannot be made, also when the temporary folder went with its library.
bool zrMakeTmpAssetCopy(const ZRTmpAssetCopy& copy);

class AssetStoreEngine {
public:
    virtual ~AssetStoreEngine() = default;
    virtual QString localClientId() const = 0;
    /// The package's "assets" folder (a path).
    virtual QString filesFolderUrl() const = 0;
    /// ".dat", or empty for packages of apiVersion 2 and lower.
    virtual QString extForStorage() const = 0;
    virtual QString workspaceId() const = 0;
    /// Hands out the next asset index (never the same twice). Any thread.
    virtual qint64 nextLocalAssetIndex() = 0;
    /// Hands the write of a new asset file over and returns at once; failures are logged there.
    virtual void qvWriteData(const QByteArray& data, const QString& path) = 0;
    /// Writes a new asset file and then calls `done` (any thread) with whether the bytes are on disk.
    virtual void qvWriteDataAndWait(const QByteArray& data, const QString& path, std::function<void(bool)> done) = 0;
};

/// Creates the file at `path` with `data`, never replacing an existing file: the bytes go to a
/// temporary file beside it, are flushed to disk and then linked into place. Creates missing
/// folders. With a `root` (the package folder) the path must lie below it and no folder below it
/// may be a symbolic link. On failure the result is false and `error` says why. Any thread.
bool writeAssetFileNoReplace(
    const QByteArray& data, const QString& path, QString* error = nullptr, const QString& root = QString());

/// The highest asset index that has a file in a client's asset folder, or 0 when it has none;
/// the engine raises its counter to it so an index on disk is never handed out again.
qint64 highestAssetIndexOnDisk(const QString& clientFolder, const QString& extension);

/// What opening a copied asset does with it.
enum class AssetOpenAction {
    openWithDefaultApplication, ///< document types: pdf, images, html, eml, xml, txt
    revealInFileManager, ///< anything else: shown in its folder, never run
};

/// The action for a file, decided by its name's extension.
AssetOpenAction assetOpenActionForFile(const QString& path);

/// Receives every "open" request of a store: the desktop's launcher in the application (it lives in
/// the window layer), a recorder in tests. Main thread.
using AssetOpenHandler = std::function<void(const QString& path, AssetOpenAction action)>;

/// The store of one library. Main thread, except where a method says otherwise. The engine is not
/// owned and must outlive the store or be unset first.
class AssetStore : public QObject {
    Q_OBJECT
public:
    explicit AssetStore(QObject* parent = nullptr);

    /// The library's engine (none while the library has none).
    void setEngine(AssetStoreEngine* engine) { m_engine.store(engine); }
    AssetStoreEngine* engine() const { return m_engine.load(); }
    /// The library URL (see libraryUrlForPath); needed for the temporary folder.
    void setLibraryUrl(const QUrl& url) { m_libraryUrl = url; }
    QUrl libraryUrl() const { return m_libraryUrl; }
    /// What opens the copies; without one an open request is logged and does nothing.
    void setOpenHandler(AssetOpenHandler handler) { m_openHandler = std::move(handler); }

    /// Stores content under the next index; gives its asset URL at once, before the write has run
    /// (a failed write leaves the URL pointing at a missing file). None when nothing was stored.
    /// Any thread.
    std::optional<QString> assetStoreLocally(
        const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type);

    /// Stores content and calls `completion` on the main thread with the asset URL once the bytes
    /// are on disk, or with none when storing failed. Callable from any thread; `completion` is
    /// called exactly once, also when the store goes away first.
    void assetStoreLocallyAsync(const QByteArray& data, const std::optional<QString>& name,
        const std::optional<QString>& type, std::function<void(std::optional<QString>)> completion);

    /// The same for a caller that waits on a thread of its own and keeps the library open until
    /// the answer comes (an import: closing the library waits for its imports). The checksum, the
    /// index and the folders are made on the calling thread, the file on the engine's writers;
    /// `completion` runs exactly once on the writing thread (or the calling one when nothing could
    /// be stored), never through the main thread, with the URL once the bytes are on disk.
    void assetStoreLocallyFromWorker(const QByteArray& data, const std::optional<QString>& name,
        const std::optional<QString>& type, std::function<void(std::optional<QString>)> completion);

    /// The path of an asset URL's file in this machine's copy of the package (it may not have
    /// arrived yet). Creates nothing. None when the URL does not parse or there is no engine.
    /// Any thread.
    std::optional<QString> fileUrlForAssetUrl(const QString& assetUrl) const;

    /// The library's temporary folder, created if missing; none without engine or library URL.
    std::optional<QString> getTmpFolder() const;
    /// The temporary sub-folder of one asset ("<client>/<index>"), created if missing.
    std::optional<QString> createTmpFolder(const QString& clientId, qint64 index) const;
    /// Deletes the temporary folder and its contents.
    void removeTmpFolder() const;

    /// A copy of a document's PDF asset in the temporary folder, named by the last path component
    /// of `fileNameTorso` plus ".pdf". An existing copy is reused only when its size and checksum
    /// match the asset URL; none when the asset cannot be copied.
    std::optional<QString> copyAssetToTmpFolder(
        const std::optional<QString>& assetUrl, const QString& fileNameTorso) const;
    /// Where copyAssetToTmpFolder puts that copy, with its folder made but nothing copied: a
    /// clipboard or a drag copies the PDF only when another application asks for the file.
    std::optional<ZRTmpAssetCopy> plannedAssetCopyInTmpFolder(
        const std::optional<QString>& assetUrl, const QString& fileNameTorso) const;
    /// The same for the original, named with `originalExtension` (or "bin" when it has none).
    std::optional<QString> copyAssetOriginalToTmpFolder(
        const std::optional<QString>& assetUrl, const QString& fileNameTorso, const QString& originalExtension) const;

    /// Copies the asset as above and opens the copy (documents) or shows it in its folder.
    void qvAssetOpenInFinder(const std::optional<QString>& assetUrl, const QString& fileNameTorso) const;
    void qvAssetOriginalOpenInFinder(
        const std::optional<QString>& assetUrl, const QString& fileNameTorso, const QString& originalExtension) const;

private:
    struct PreparedAsset {
        AssetStoreEngine* engine = nullptr;
        QString path;
        QString url;
    };
    std::optional<PreparedAsset> prepareAsset(
        const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type);
    /// Prepares the asset here and writes it on the engine's writers; `deliver` gets its URL once
    /// the bytes are on disk, or nothing when it could not be prepared or written.
    void prepareAndWrite(const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type,
        std::function<void(std::optional<QString>)> deliver);
    std::optional<ZRTmpAssetCopy> planTmpCopy(const std::optional<QString>& assetUrl, const QString& copyName) const;
    std::optional<QString> copyToTmpFolder(const std::optional<QString>& assetUrl, const QString& copyName) const;
    void open(const QString& copy) const;

    std::atomic<AssetStoreEngine*> m_engine { nullptr };
    QUrl m_libraryUrl;
    AssetOpenHandler m_openHandler;
};
