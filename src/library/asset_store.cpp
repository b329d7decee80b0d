/*
 * Stores assets as files in numbered folders per client and hands out URLs from which the file's
 * path can be worked out again. A store first prepares (index, path, folders, URL) and then passes
 * the bytes to the engine; the entry points differ in the thread that prepares and in whether the
 * write's outcome is reported. Reading goes from the URL's client id and index back to the path.
 * Copies for other programs are planned, made in the temporary folder and then opened. Without an
 * engine, storing and looking up give none.
 */
#include "library/asset_store.h"

#include "foundation/index_path.h"
#include "foundation/log.h"
#include "foundation/no_replace_write.h"
#include "library/library_data_folder.h"
#include "library/library_package.h"
#include "library/nested_index_scan.h"
#include "zimkit/file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QThread>

#include <atomic>
#include <utility>

namespace {

/// Calls a completion exactly once: with the result given, or with none when the last holder lets
/// go without giving one (the store or the engine went away first). On the main thread, or on the
/// thread that delivers for a caller that waits on a thread of its own.
class CompletionOnce {
public:
    // `mainThread` queues the completion to the application object; `deliveringThread` calls it
    // directly inside `deliver`.
    enum class Where { mainThread, deliveringThread };
    CompletionOnce(std::function<void(std::optional<QString>)> completion, Where where)
        : m_completion(std::move(completion))
        , m_where(where)
    {
    }
    ~CompletionOnce() { deliver(std::nullopt); }

    void deliver(std::optional<QString> result)
    {
        // The exchange tests and sets the flag in one step, so of two threads delivering at once
        // only the first gets through. It also makes the destructor's call harmless after a real
        // result.
        if (m_delivered.exchange(true) || !m_completion)
            return;
        if (m_where == Where::deliveringThread) {
            // The completion is moved out before the call, so whatever it captured is released
            // right afterwards and not when the last holder goes.
            std::exchange(m_completion, {})(result);
            return;
        }
        // Queued even when already on the main thread, so the completion never runs inside the
        // caller's own call. The lambda owns both values, as this object may be gone when it runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [completion = std::move(m_completion), result = std::move(result)] { completion(result); },
            Qt::QueuedConnection);
    }

private:
    std::function<void(std::optional<QString>)> m_completion;
    Where m_where;
    std::atomic_bool m_delivered { false };
};

/// The one path component a copy may have: the last component of the given text.
std::optional<QString> copyFileName(const QString& torso, const QString& extension)
{
    // "a/b/Invoice" gives "Invoice", while "a/b/" gives an empty base and so no name. A slash in
    // the extension refuses the name, because it would add a component after this cut.
    const QString base = torso.section(QLatin1Char('/'), -1);
    if (extension.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString name = base + QLatin1Char('.') + extension;
    if (base.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return name;
}

} // namespace

bool writeAssetFileNoReplace(const QByteArray& data, const QString& path, QString* error, const QString& root)
{
    return writeFileInside(root, path, data, false, error) == ContainedWriteResult::written;
}

qint64 highestAssetIndexOnDisk(const QString& clientFolder, const QString& extension)
{
    // A scan that gives no number counts as 0, so a caller cannot tell it from a highest index of
    // 0.
    return highestNestedIndexOnDisk(clientFolder, extension).value_or(0);
}

AssetOpenAction assetOpenActionForFile(const QString& path)
{
    // The type comes from the extension alone. Apart from images and types derived from XML, the
    // names must match exactly: a ".csv" file is revealed although its type derives from plain
    // text.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QString name = type.name();
    const bool document = name == QLatin1String("application/pdf") || name.startsWith(QLatin1String("image/"))
        || name == QLatin1String("text/html") || name == QLatin1String("message/rfc822")
        || type.inherits(QStringLiteral("application/xml")) || name == QLatin1String("text/plain");
    return document ? AssetOpenAction::openWithDefaultApplication : AssetOpenAction::revealInFileManager;
}

AssetStore::AssetStore(QObject* parent)
    : QObject(parent)
{
}

// The steps shared by the storing methods, without writing the asset's bytes. A refusal is logged
// and gives none; an index has already been asked for when the path or the folders are what fails.
std::optional<AssetStore::PreparedAsset> AssetStore::prepareAsset(
    const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type)
{
    AssetStoreEngine* engine = m_engine;
    if (!engine) {
        log().warn(QStringLiteral("Error storing"));
        return std::nullopt;
    }
    // Folders are made only for a path that is one client's folder inside the package's assets.
    const QString clientId = engine->localClientId();
    if (!isIdentifierText(clientId)) {
        log().warn(QStringLiteral("Error storing asset with a client id that is not an identifier"));
        return std::nullopt;
    }
    const AssetContentInfo content = assetInfoFromData(data, name, type);
    const qint64 index = engine->nextLocalAssetIndex();
    const QString assets = engine->filesFolderUrl();
    QString error;
    const std::optional<QString> path
        = qvNestedDirectoryURL(quint64(index), QDir(assets).filePath(clientId), engine->extForStorage(), true, &error);
    // `error` is still empty when a path was found but lies in the wrong place, hence the fallback
    // text. The assets folder itself is excluded separately, as it cannot be the asset's file.
    if (!path || !pathLiesUnder(*path, assets) || QDir::cleanPath(*path) == QDir::cleanPath(assets)) {
        log().warn(QStringLiteral("Error storing asset ")
            + (error.isEmpty() ? QStringLiteral("outside the asset folder") : error));
        return std::nullopt;
    }
    // Made here, so that a folder that cannot be made refuses the store before a URL is handed out;
    // never through a link below the package, which could lead the file elsewhere.
    const QString folder = QFileInfo(*path).absolutePath();
    // `absolutePath` drops the last component: with assets at "/p/lib/files" the root passed is
    // "/p/lib", and `folder` is the asset's path without its file name.
    if (!makeFoldersInside(QFileInfo(assets).absolutePath(), folder, &error)) {
        log().warn(QStringLiteral("Error storing asset Could not create the folder ") + error);
        return std::nullopt;
    }
    return PreparedAsset { engine, *path, assetUrlFromAssetInfo(clientId, index, content) };
}

std::optional<QString> AssetStore::assetStoreLocally(
    const QByteArray& data, const std::optional<QString>& name, const std::optional<QString>& type)
{
    const std::optional<PreparedAsset> asset = prepareAsset(data, name, type);
    if (!asset)
        return std::nullopt;
    // No outcome comes back here, so the returned URL says that the path and folders are ready,
    // not that the bytes are on disk. The variants with a completion report the write.
    asset->engine->qvWriteData(data, asset->path);
    return asset->url;
}

void AssetStore::assetStoreLocallyAsync(const QByteArray& data, const std::optional<QString>& name,
    const std::optional<QString>& type, std::function<void(std::optional<QString>)> completion)
{
    // Shared between the queued call and the write's callback. If the store is destroyed before
    // the queued call runs, Qt discards that call, the last holder goes and the completion still
    // gets none.
    auto once = std::make_shared<CompletionOnce>(std::move(completion), CompletionOnce::Where::mainThread);
    // Runs the preparation on the store's own thread, whichever thread called; the arguments are
    // captured by value because the caller's may be gone by then.
    QMetaObject::invokeMethod(
        this,
        [this, data, name, type, once] {
            prepareAndWrite(data, name, type, [once](std::optional<QString> url) { once->deliver(std::move(url)); });
        },
        Qt::QueuedConnection);
}

void AssetStore::assetStoreLocallyFromWorker(const QByteArray& data, const std::optional<QString>& name,
    const std::optional<QString>& type, std::function<void(std::optional<QString>)> completion)
{
    // Checksum, index and folders here, the write on the engine's writers: the main thread, busy
    // with the window, takes no part, so a waiting worker never queues behind it.
    auto once = std::make_shared<CompletionOnce>(std::move(completion), CompletionOnce::Where::deliveringThread);
    // A refused preparation completes before this returns, on the calling thread; otherwise the
    // completion runs on the thread where the engine reports the write. It must therefore not rely
    // on being on the main thread.
    prepareAndWrite(data, name, type, [once](std::optional<QString> url) { once->deliver(std::move(url)); });
}

void AssetStore::prepareAndWrite(const QByteArray& data, const std::optional<QString>& name,
    const std::optional<QString>& type, std::function<void(std::optional<QString>)> deliver)
{
    const std::optional<PreparedAsset> asset = prepareAsset(data, name, type);
    if (!asset) {
        deliver(std::nullopt);
        return;
    }
    // The URL is captured by value since `asset` ends with this method. It is given out only when
    // the write succeeded, although it was built before.
    asset->engine->qvWriteDataAndWait(
        data, asset->path, [deliver = std::move(deliver), url = asset->url](bool written) {
            deliver(written ? std::optional<QString>(url) : std::nullopt);
        });
}

std::optional<QString> AssetStore::fileUrlForAssetUrl(const QString& assetUrl) const
{
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    AssetStoreEngine* engine = m_engine;
    if (!engine)
        return std::nullopt;
    const QString assets = engine->filesFolderUrl();
    QString error;
    // Must use the same nesting and extension as `prepareAsset`, or stored files are no longer
    // found. The client id is the URL's and not the engine's, so assets stored by other clients
    // resolve too.
    const std::optional<QString> path = qvNestedDirectoryURL(
        quint64(info->index), QDir(assets).filePath(info->clientId), engine->extForStorage(), true, &error);
    if (!path) {
        log().warn(QStringLiteral("Error getting asset url ") + error);
        return std::nullopt;
    }
    // The id and index come from text handed in, so the path is accepted only when it lies below
    // the assets folder and is not that folder.
    if (!resolvedPathLiesUnder(*path, assets) || QDir::cleanPath(*path) == QDir::cleanPath(assets)) {
        log().warn(QStringLiteral("Error getting asset url outside the asset folder"));
        return std::nullopt;
    }
    return path;
}

std::optional<QString> AssetStore::getTmpFolder() const
{
    AssetStoreEngine* engine = m_engine;
    if (!engine || m_libraryUrl.isEmpty())
        return std::nullopt;
    const std::optional<QString> folder = libraryTmpFolderUrl(engine->workspaceId(), m_libraryUrl);
    if (!folder) {
        log().warn(QStringLiteral("getTmpFolder: Error creating tmp folder for workspace ") + engine->workspaceId());
        return std::nullopt;
    }
    // `mkpath` also succeeds when the folder exists, so each call may make it anew; asking for the
    // path is not free of effects on disk.
    if (!QDir().mkpath(*folder)) {
        log().warn(QStringLiteral("getTmpFolder: Error creating tmp folder ") + *folder);
        return std::nullopt;
    }
    return folder;
}

std::optional<QString> AssetStore::createTmpFolder(const QString& clientId, qint64 index) const
{
    const std::optional<QString> tmp = getTmpFolder();
    if (!tmp || !isIdentifierText(clientId) || index < 0)
        return std::nullopt;
    // Client "ab1" and index 7 give "ab1/7" below the temporary folder, so two assets copied under
    // the same name do not overwrite each other.
    const QString folder = QDir(*tmp).filePath(clientId + QLatin1Char('/') + QString::number(index));
    if (!QDir().mkpath(folder)) {
        log().warn(QStringLiteral("createTmpFolder: Error creating tmp folder ") + folder);
        return std::nullopt;
    }
    return folder;
}

void AssetStore::removeTmpFolder() const
{
    // Needs the engine and the library's URL still set, otherwise nothing is removed. A folder
    // that was not there is made by `getTmpFolder` and then removed again.
    if (const std::optional<QString> tmp = getTmpFolder())
        zrRemoveFolder(*tmp);
}

// Makes the target's folder but copies no bytes. The result carries everything
// `zrMakeTmpAssetCopy` needs, so the slow part can run without the store.
std::optional<ZRTmpAssetCopy> AssetStore::planTmpCopy(
    const std::optional<QString>& assetUrl, const QString& copyName) const
{
    if (!assetUrl)
        return std::nullopt;
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(*assetUrl);
    if (!info)
        return std::nullopt;
    const std::optional<QString> source = fileUrlForAssetUrl(*assetUrl);
    const std::optional<QString> folder = createTmpFolder(info->clientId, info->index);
    if (!source || !folder)
        return std::nullopt;
    // Size and checksum are those recorded in the URL, not read from the source file; they decide
    // later whether an earlier copy can be reused.
    return ZRTmpAssetCopy { *source, QDir(*folder).filePath(copyName), info->size, info->checksum };
}

bool zrMakeTmpAssetCopy(const ZRTmpAssetCopy& copy)
{
    // An earlier copy is kept when it still matches. The size goes first because it is cheap: with
    // 1200 bytes recorded and 900 found, the file is replaced without computing its checksum.
    const QFileInfo existing(copy.target);
    if (existing.isFile() && existing.size() == copy.size && assetChecksumOfFile(copy.target) == copy.checksum)
        return true;
    // A closed library took its temporary folder along: nothing is made there any more.
    if (!existing.absoluteDir().exists()) {
        log().warn(QStringLiteral("copyFile The temporary folder is gone: ") + copy.target);
        return false;
    }
    // A temporary copy for the clipboard or a viewer needs no flush to disk, only that no half-written
    // file is ever seen under its name: copy under a hidden name, then rename.
    if (!zrForceCopy(copy.source, copy.target)) {
        log().warn(QStringLiteral("copyFile Error copying file (copyFile): ") + copy.source);
        return false;
    }
    return true;
}

std::optional<QString> AssetStore::copyToTmpFolder(
    const std::optional<QString>& assetUrl, const QString& copyName) const
{
    const std::optional<ZRTmpAssetCopy> copy = planTmpCopy(assetUrl, copyName);
    // The copying happens within this call, so a returned path names a finished copy.
    if (!copy || !zrMakeTmpAssetCopy(*copy))
        return std::nullopt;
    return copy->target;
}

std::optional<QString> AssetStore::copyAssetToTmpFolder(
    const std::optional<QString>& assetUrl, const QString& fileNameTorso) const
{
    // Any folders in the given text are dropped and "pdf" is appended: "2024/Invoice" becomes
    // "Invoice.pdf".
    const std::optional<QString> name = copyFileName(fileNameTorso, QStringLiteral("pdf"));
    return name ? copyToTmpFolder(assetUrl, *name) : std::nullopt;
}

std::optional<ZRTmpAssetCopy> AssetStore::plannedAssetCopyInTmpFolder(
    const std::optional<QString>& assetUrl, const QString& fileNameTorso) const
{
    // Same name and target as `copyAssetToTmpFolder`, but the caller must run `zrMakeTmpAssetCopy`
    // before using the target.
    const std::optional<QString> name = copyFileName(fileNameTorso, QStringLiteral("pdf"));
    return name ? planTmpCopy(assetUrl, *name) : std::nullopt;
}

std::optional<QString> AssetStore::copyAssetOriginalToTmpFolder(
    const std::optional<QString>& assetUrl, const QString& fileNameTorso, const QString& originalExtension) const
{
    // Without a known extension the name would end in a bare dot, so "bin" takes its place.
    const std::optional<QString> name
        = copyFileName(fileNameTorso, originalExtension.isEmpty() ? QStringLiteral("bin") : originalExtension);
    return name ? copyToTmpFolder(assetUrl, *name) : std::nullopt;
}

void AssetStore::open(const QString& copy) const
{
    // The opener is set from outside; without one the copy stays in the temporary folder and only
    // a log line tells of it.
    if (!m_openHandler) {
        log().warn(QStringLiteral("Cannot open a copied asset: no opener in this process"));
        return;
    }
    m_openHandler(copy, assetOpenActionForFile(copy));
}

void AssetStore::qvAssetOpenInFinder(const std::optional<QString>& assetUrl, const QString& fileNameTorso) const
{
    // The caller gets no result: when the copy fails, nothing is opened.
    if (const std::optional<QString> copy = copyAssetToTmpFolder(assetUrl, fileNameTorso))
        open(*copy);
}

void AssetStore::qvAssetOriginalOpenInFinder(
    const std::optional<QString>& assetUrl, const QString& fileNameTorso, const QString& originalExtension) const
{
    // The original's extension becomes the copy's and so picks the action: "txt" opens in the
    // default application, "zip" is shown in the file manager.
    if (const std::optional<QString> copy = copyAssetOriginalToTmpFolder(assetUrl, fileNameTorso, originalExtension))
        open(*copy);
}
