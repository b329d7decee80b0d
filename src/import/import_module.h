// The import module of one open library: its import queue, the batches of files, folders, data,
// URLs and JSON records queued on it with their completion, the queue's progress with the long
// undo group, the batch's user notification, the offer to watch a dropped folder, and stopping.
#pragma once

#include "foundation/operation_queue.h"
#include "import/sources.h"
#include "library/library_modules.h"

#include <QObject>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

class ZimUserNotificationCenter;
struct ZimUserNotification;

/// What the user answered when offered to watch a dropped folder.
struct ZRTrackedFolderAnswer {
    bool addTracker = false;
    bool neverAskAgain = false;
};

/// The questions the module asks; the application supplies them (this layer has no widgets). Both
/// run on the main thread and may be empty (then nothing is asked and nothing is added).
struct ZRImportPrompts {
    /// Offers to watch `folder` for new files.
    std::function<ZRTrackedFolderAnswer(const QString& folder)> askToTrackFolder;
    /// Shows a modal alert with a message and an informative text.
    std::function<void(const QString& message, const QString& info)> alert;
};

class ZRImportModule : public QObject, public ZRImport {
public:
    /// Largest folder depth and number of files one dropped folder is expanded to.
    static constexpr int kMaxFolderDepth = 32;
    static constexpr int kMaxFilesPerFolder = 10'000;

    /// A suspended queue running one operation at a time, at background priority. `notifications` delivers the batches'
    /// notices and may be null (none are shown); it must outlive the module.
    explicit ZRImportModule(ZimUserNotificationCenter* notifications = nullptr, ZRImportPrompts prompts = {});
    ~ZRImportModule() override;

    void configure() override;
    void kickOffImports() override;
    void addObservers() override;
    void removeObservers() override;

    void importFiles(const QStringList& paths) override;
    void importFiles(
        const QVariantList& items, std::shared_ptr<ZRImportSession> session, std::function<void()> completion) override;
    void addImportFromURL(
        const QUrl& url, std::shared_ptr<ZRImportSession> session, std::optional<ObjectId> existing) override;
    void addImportFromURL(const QUrl& url, std::shared_ptr<ZRImportSession> session) override;
    void addImportWithData(
        const QByteArray& data, const QString& uti, std::shared_ptr<ZRImportSession> session) override;
    void addImportWithJSON(const std::optional<JsonValue>& json, std::shared_ptr<ZRImportSession> session) override;
    void addOperation(std::shared_ptr<QVOperation> operation, std::shared_ptr<ZRImportSession> session) override;
    /// One operation per record in a session of its own (import_grand_total.cpp); the sidebar shows the
    /// recent imports. A cancelled operation stops the queueing of the rest.
    void importFromGrandTotal(const QVariantList& records) override;
    /// Queues a URL directly (not as an item of a batch); a folder is expanded into its files, one
    /// inside a package gives nothing.
    void addImport(const QUrl& url, std::shared_ptr<ZRImportSession> session, std::optional<ObjectId> existing);
    std::shared_ptr<QVOperation> defaultCompletionOperation(std::shared_ptr<ZRImportSession> session) override;
    QVOperationQueue* importQueue() const override { return m_queue.get(); }

    bool analyzePosition(const ObjectId& document) override;
    bool stopAnalyzeOperationForPosition(DocumentSchema& document) override;
    bool stopAllWithCompletionBlock(std::function<void()> completion) override;

    qint64 progressMax() const override { return m_progressMax; }
    qint64 progressValue() const override { return m_progressValue; }
    /// Queued or running operations other than the set-up, which imports nothing.
    int importOperationCount() const override;
    /// Main thread; keeps the main event loop running meanwhile, as running imports hand work to it.
    void cancelAllImports() override;

    /// Progress and the long undo group follow the queue's operation count. Main thread.
    void updateOperationCount(int count);
    /// The completion of a batch the user started: on the main thread it posts the batch's notice when
    /// asked for, shows one alert for the failed items, saves the library and then calls `completion`.
    std::shared_ptr<QVOperation> makeFilesCompletion(
        std::shared_ptr<ZRImportSession> session, std::function<void()> completion);
    /// The notice of a finished batch, built from the library's main context. Main thread.
    ZimUserNotification batchNotification(const ZRImportSession& session) const;

private:
    /// The files a dropped folder stands for: visible, complete, within the bounds, links not
    /// followed.
    static QList<QUrl> filesInFolder(const QString& folder, QStringList* unreadableNames = nullptr);
    void postBatchNotification(const ZRImportSession& session);
    /// One alert for a batch the user started that had failures or items already in the library.
    void showBatchSummary(const ZRImportSession& session);
    void offerToTrackFolder(const QString& folder);
    void offerToTrackFolderLater(const QString& folder);
    void runSetUp(const std::shared_ptr<QVOperation>& setUp);

    ZimUserNotificationCenter* m_notifications;
    ZRImportPrompts m_prompts;
    std::weak_ptr<QVOperation> m_setUp;
    std::shared_ptr<QVOperationQueue> m_queue; // shared with a background wait of stopAll
    qint64 m_progressMax = 0;
    qint64 m_progressValue = 0;
};

/// Watched folders whose batches go to the import module of the library they belong to.
std::unique_ptr<ZRImportSources> makeLibraryImportSources(ZRImportSources::MissingFolderHandler missingFolder = {});
