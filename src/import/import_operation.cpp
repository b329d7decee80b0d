/*
 * Carries out the steps around the document an import makes: testing for duplicates, storing the
 * files and sending the source to the Trash. isDuplicate reserves new content in the library's
 * cache, and that reservation ends by being committed to the finished document or released, at the
 * latest in the destructor. setAssetsAndWait blocks the worker until the asset store has answered
 * or time runs out, and records success in a flag that scheduleSourceMoveToTrash reads, so it has
 * to run first. Views are told through notifications handed to the main thread.
 */
#include "import/import_operation.h"

#include "foundation/concurrency.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "import/import_trash.h"
#include "library/quorvel_library.h"
#include "model/schema.h"
#include "zimkit/file.h"
#include "zimkit/queue.h"
#include "zimkit/zim.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

constexpr qint64 kDuplicateStatusCode = 333;

/// What the asset store answered for the PDF and the original, handed from the main thread to the
/// waiting operation. A late answer after the wait gave up changes nothing but this record.
struct AssetResults {
    std::mutex mutex;
    std::condition_variable changed;
    // Answers still due, one or two at the start; the waiting operation goes on at zero. Once the
    // store has been asked, it is read and changed under the mutex.
    int pending = 0;
    std::optional<QString> pdf;
    std::optional<QString> original;
};

std::optional<QString> localFilePath(const std::optional<QUrl>& url)
{
    if (!url || !url->isLocalFile())
        return std::nullopt;
    return url->toLocalFile();
}

// An empty comment counts as none, which lets finderCommentFor go on to the folder.
std::optional<QString> nonEmptyComment(const QString& path)
{
    std::optional<QString> comment = zrFileComment(path);
    if (comment && comment->isEmpty())
        return std::nullopt;
    return comment;
}

void postShouldUpdateViewOnMain()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [] { QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView()); }, Qt::QueuedConnection);
}

} // namespace

ZRImportOperation::~ZRImportOperation() { releaseDuplicateReservation(); }

bool ZRImportOperation::conformsToUTITypes(const QStringList& types) const
{
    if (!uti || uti->isEmpty())
        return false;
    return std::any_of(types.begin(), types.end(),
        [this](const QString& type) { return !type.isEmpty() && Zim::conformsTo(*uti, type); });
}

std::optional<QString> ZRImportOperation::finderCommentFor(const std::optional<QUrl>& other) const
{
    if (const std::optional<QString> own = localFilePath(url)) {
        if (std::optional<QString> comment = nonEmptyComment(*own))
            return comment;
    }
    const std::optional<QString> path = localFilePath(other);
    if (!path)
        return std::nullopt;
    // The folder's own comment is read, for /a/b/c.pdf that of /a/b, and unlike the file's it is
    // passed on even when empty.
    return zrFileComment(QFileInfo(*path).absolutePath());
}

bool ZRImportOperation::isDuplicate()
{
    ZRQuorvelLibrary* lib = library.data();
    if (!lib)
        return false;
    DuplicateLookup lookup;
    if (assetOriginal)
        lookup = lib->duplicatesCache().findAndSet(*assetOriginal);
    else if (originalData)
        lookup = lib->duplicatesCache().findAndSet(*originalData);
    else
        return false;
    // No holder means the content is new, and a non-empty key is kept as this operation's
    // reservation; an empty one leaves nothing to release later.
    if (!lookup.holder) {
        if (!lookup.key.isEmpty())
            m_reservedKey = lookup.key;
        return false;
    }
    // A watched folder's batch stops here, before the earlier document is touched.
    if (importSession && importSession->sourceID)
        return true;
    auto* earlier = privateMOC ? dynamic_cast<DocumentSchema*>(privateMOC->existingObject(*lookup.holder)) : nullptr;
    if (!earlier)
        return true; // another import of this content is still running
    if (earlier->archived() && importSession && importSession->isManualMode)
        earlier->setArchived(false);
    earlier->setImportGroupDate(importSession ? importSession->date() : QDateTime());
    earlier->setStatusCode(kDuplicateStatusCode);
    privateMOC->qvSaveToParent();
    postShouldUpdateViewOnMain();
    // The user asked for this file: the batch's summary says it was there, and the list shows it.
    if (importSession) {
        importSession->addDuplicateMessage(earlier->title().isEmpty() ? QStringLiteral("Unknown") : earlier->title());
        // The lambda takes a copy of the uid, as the document lives in privateMOC and may be gone
        // when the main thread gets to it.
        if (const QString uid = earlier->uid(); !uid.isEmpty())
            ZimQueue::main(
                [uid] { QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectDocumentByUID(), uid); },
                true);
    }
    return true;
}

void ZRImportOperation::releaseDuplicateReservation()
{
    if (!m_reservedKey)
        return;
    if (ZRQuorvelLibrary* lib = library.data())
        lib->duplicatesCache().releaseReservation(*m_reservedKey);
    m_reservedKey.reset();
}

void ZRImportOperation::commitDuplicateReservation()
{
    ZRQuorvelLibrary* lib = library.data();
    // The key stays set when something is missing, so a later release can still free the content.
    if (!m_reservedKey || !lib || !doc || !privateMOC)
        return;
    // The cache keys documents by the permanent ids the change sets carry.
    lib->duplicatesCache().commitReservation(*m_reservedKey, privateMOC->store()->resolve(doc->objectId()));
    // Cleared so that the destructor does not release an entry that now belongs to the document.
    m_reservedKey.reset();
}

std::optional<QString> ZRImportOperation::setAssetsAndWait(double timeoutSeconds)
{
    // Cleared first, as a run that fails or stores nothing must not leave the source eligible for
    // the Trash.
    m_assetsStored = false;
    ZRQuorvelLibrary* lib = library.data();
    if (!doc || !data || !lib)
        return std::nullopt;
    if (qvIsMainThread()) {
        // Waiting here would hold the window for as long as the disk takes.
        log().error(QStringLiteral("Assets of an import cannot be stored from the main thread"));
        return QStringLiteral("The document could not be stored.");
    }
    const std::optional<QString> name
        = assetOriginal ? std::optional<QString>(QFileInfo(*assetOriginal).fileName()) : std::nullopt;
    // Stays empty when the original equals the PDF byte for byte; then one file is stored and
    // pending starts at 1 instead of 2.
    std::optional<QString> originalMime;
    if (originalUTI && originalData && *originalData != *data)
        originalMime = Zim::mimeForUTI(*originalUTI);

    auto results = std::make_shared<AssetResults>();
    // Set before the first request, since an answer may come at once; setting it afterwards would
    // overwrite the count and the wait would run out.
    results->pending = originalMime ? 2 : 1;
    auto deliver = [results](std::optional<QString> AssetResults::*slot) {
        return [results, slot](std::optional<QString> assetUrl) {
            std::lock_guard lock(results->mutex);
            (*results).*slot = std::move(assetUrl);
            --results->pending;
            results->changed.notify_all();
        };
    };
    // Closing the library waits for this operation, so the store outlives the wait below.
    lib->assetStore().assetStoreLocallyFromWorker(
        *data, name, QStringLiteral("application/pdf"), deliver(&AssetResults::pdf));
    if (originalMime)
        lib->assetStore().assetStoreLocallyFromWorker(
            *originalData, name, *originalMime, deliver(&AssetResults::original));

    std::unique_lock lock(results->mutex);
    // The count is tested before sleeping too, so answers that came earlier are not missed. The
    // default of 10.0 becomes 10000 ms; fractions of a millisecond are cut off.
    const bool answered = results->changed.wait_for(
        lock, std::chrono::milliseconds(qint64(timeoutSeconds * 1000)), [&results] { return results->pending == 0; });
    if (!answered) {
        log().warn(QStringLiteral("Storing the assets of an import took longer than %1 s").arg(timeoutSeconds));
        return QStringLiteral("The document could not be stored in time.");
    }
    // All or nothing: with the PDF written but the original failed, the document gets neither
    // path.
    if (!results->pdf || (originalMime && !results->original))
        return QStringLiteral("The document's files could not be written into the library (its disk may be full or "
                              "read-only; the log says why). Free some space there or make the library writable, "
                              "then import the file again.");
    doc->setAsset(*results->pdf);
    if (results->original)
        doc->setAssetOriginal(*results->original);
    m_assetsStored = true;
    return std::nullopt;
}

bool ZRImportOperation::scheduleSourceMoveToTrash() const
{
    // The source is kept unless its content was stored; an item that did not come from a local
    // file has no assetOriginal, and so nothing to move.
    if (!m_assetsStored || !importSession || !importSession->deleteAfterImport || !assetOriginal || isCancelled())
        return false;
    scheduleMoveImportedFileToTrash(*assetOriginal);
    return true;
}
