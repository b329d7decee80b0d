/*
 * Turns files, folders, addresses, bytes and JSON records into operations of one background queue
 * and reports on them. A batch shares a session: its operations become dependencies of the
 * session's completion operation, which then notifies, shows the summary and saves on the main
 * thread. The queue starts suspended, so configure() has to add the set-up before kickOffImports()
 * resumes it. Queue callbacks reach the module through onMainLater() with a guarded pointer,
 * because the module may be gone by then.
 */
#include "import/import_module.h"

#include "foundation/concurrency.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "import/import_json_record.h"
#include "import/import_operation.h"
#include "import/import_session.h"
#include "import/sources.h"
#include "library/quorvel_library.h"
#include "model/schema.h"
#include "store/undo_manager.h"
#include "zimkit/defaults.h"
#include "zimkit/file.h"
#include "zimkit/string.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <exception>

namespace {

const QString kReminderOffKey = QStringLiteral("ObservedFolderReminderOff");
// Package types that are opened like folders rather than taken whole.
const QStringList kImportPackageTypes = { QStringLiteral("com.forvane.quorvel.import"),
    QStringLiteral("de.vantrel.quorvel.import-package"), QStringLiteral("de.vantrel.quorvel.import-json") };

/// Runs `block` on the main thread after the current event.
void onMainLater(std::function<void()> block)
{
    // The call is queued even from the main thread, so the block does not run before the caller
    // returns. Without an application object the block is dropped.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

/// A path text as a file URL: a leading "~" is the home folder, the path is cleaned.
QUrl fileURLFromPath(const QString& path)
{
    const QString standardized = zrStandardizedPath(path);
    return standardized.isEmpty() ? QUrl() : QUrl::fromLocalFile(standardized);
}

/// The URL an item stands for: a URL unchanged, a path text made a file URL, else none.
QUrl itemURL(const QVariant& item)
{
    // The stored type decides, not the look of the text: a web address has to arrive as a QUrl,
    // since a text is read as a file path whatever it contains.
    if (item.metaType() == QMetaType::fromType<QUrl>())
        return item.toUrl();
    if (item.metaType() == QMetaType::fromType<QString>())
        return fileURLFromPath(item.toString());
    return {};
}

bool isPathText(const QVariant& item) { return item.metaType() == QMetaType::fromType<QString>(); }

/// Why a file whose name is not UTF-8 is left out, and what to do.
QString undecodableNameText()
{
    return lc(QStringLiteral("Its name is not valid UTF-8, so the file cannot be opened: rename it, then import it."));
}

} // namespace

// The queue is held by a shared pointer because stopAllWithCompletionBlock() hands it to a
// background thread that may outlast the module.
ZRImportModule::ZRImportModule(ZimUserNotificationCenter* notifications, ZRImportPrompts prompts)
    : m_notifications(notifications)
    , m_prompts(std::move(prompts))
    , m_queue(std::make_shared<QVOperationQueue>(QStringLiteral("import")))
{
    // Imports run for minutes and the user is not waiting on any one of them: the window comes first.
    m_queue->setPriority(QVQueuePriority::background);
}

// The count handler is removed before the cancel, so the operations ending now no longer report to
// a module being destroyed. Running imports are not waited for here; cancelAllImports() does that.
ZRImportModule::~ZRImportModule()
{
    setLibrary(nullptr);
    m_queue->setOperationCountHandler({});
    m_queue->cancelAllOperations();
}

// Blocks the calling thread until the queue is empty, but goes on handling events meanwhile. A
// plain wait could lock up, since a running import may itself be waiting for this thread. User
// input is held back so that no new action starts in between.
void ZRImportModule::cancelAllImports()
{
    m_queue->cancelAllOperations();
    // Each step of an import has its own time limit, so running ones end; they poll the
    // cancellation and may need this thread (saves into the main context, page rendering).
    QElapsedTimer waited;
    waited.start();
    bool logged = false;
    while (m_queue->operationCount() > 0) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        // After ten seconds the wait is noted in the log once; it then goes on without a limit.
        if (!logged && waited.elapsed() > 10000) {
            log().info(QStringLiteral("Waiting for %1 running imports to end").arg(m_queue->operationCount()));
            logged = true;
        }
    }
}

void ZRImportModule::configure()
{
    // The queue is still suspended: the set-up is the first thing it runs.
    QPointer<ZRImportModule> self(this);
    // The block needs its own operation to ask whether it was cancelled. It gets a weak pointer,
    // because a strong one would make the operation hold itself and stay in memory.
    auto holder = std::make_shared<std::weak_ptr<QVOperation>>();
    auto setUp = std::make_shared<QVBlockOperation>([self, holder] {
        // Held by the main-thread step: the queue lets go of the operation once it has run.
        std::shared_ptr<QVOperation> operation = holder->lock();
        // The set-up touches the library's context and sources, so the queued block only passes it
        // on to the main thread. By the time it runs, the module may be gone or the set-up
        // cancelled; both are checked again.
        onMainLater([self, operation] {
            if (self && operation && !operation->isCancelled())
                self->runSetUp(operation);
        });
    });
    *holder = setUp;
    // Remembered so that importOperationCount() can leave the set-up out of its number.
    m_setUp = setUp;
    m_queue->addOperation(setUp);
}

// With three imports and the set-up in the queue the answer is 3. Once the set-up has been
// released, the lock gives null, which equals no queued operation, and the plain count remains.
int ZRImportModule::importOperationCount() const
{
    const std::shared_ptr<QVOperation> setUp = m_setUp.lock();
    const auto operations = m_queue->operations();
    return int(
        std::count_if(operations.begin(), operations.end(), [&](const auto& operation) { return operation != setUp; }));
}

// Runs on the main thread as the step queued by configure(): clears the undo history, widens the
// queue and starts the sources.
void ZRImportModule::runSetUp(const std::shared_ptr<QVOperation>& setUp)
{
    Q_UNUSED(setUp)
    log().info(QStringLiteral("Start Source Tracking Setup"));
    if (m_library && m_library->moc() && m_library->moc()->undoManager())
        m_library->moc()->undoManager()->removeAllActions();
    // At least eight imports may run at once, even on a machine with four cores; with sixteen
    // cores it is sixteen. Imports spend much of their time waiting, so the number may exceed the
    // cores.
    m_queue->setMaxConcurrentOperationCount(std::max(8, QThread::idealThreadCount()));
    if (m_library && m_library->sources()) {
        // A source that fails to start must not end the set-up: the exception is logged and other
        // imports can still run.
        try {
            m_library->sources()->startAll();
        } catch (const std::exception& exception) {
            log().warn(QStringLiteral("Exception on sources.startAll %1").arg(QString::fromUtf8(exception.what())));
        }
    }
    log().info(QStringLiteral("Finished Source Tracking Setup"));
}

// Resuming is put off to the event loop, so no import starts while the caller is still at work. A
// queue that already runs is left alone.
void ZRImportModule::kickOffImports()
{
    if (!m_queue->isSuspended())
        return;
    QPointer<ZRImportModule> self(this);
    onMainLater([self] {
        if (self)
            self->m_queue->resume();
    });
}

// The queue may report from any thread, so the count is carried to the main thread by value. It is
// the count at the time of the report, not at the time the progress is updated. Reports arriving
// after the library is gone are ignored.
void ZRImportModule::addObservers()
{
    QPointer<ZRImportModule> self(this);
    m_queue->setOperationCountHandler([self](int count) {
        onMainLater([self, count] {
            if (self && self->m_library)
                self->updateOperationCount(count);
        });
    });
}

// Also cancels the queue, and does so while the handler is still set, so changes of the count
// during the cancel can still be passed on to the progress.
void ZRImportModule::removeObservers()
{
    m_queue->cancelAllOperations();
    m_queue->setOperationCountHandler({});
}

// The maximum is the highest count seen since the queue was last empty, and the value is how far
// the count has fallen below it. Counts of 3, 5, 4, 1 show as 0 of 3, 0 of 5, 1 of 5, 4 of 5; a
// count of 0 resets both. Imports added midway raise the maximum and do not start a new progress.
void ZRImportModule::updateOperationCount(int count)
{
    // The queue can report its empty state more than once: the progress ends once.
    if (count <= 0 && m_progressMax == 0)
        return;
    ObjectContext* moc = m_library ? m_library->moc() : nullptr;
    // Pending changes are processed before the undo group is opened or closed below, so they are
    // dealt with on the right side of that border.
    if (moc)
        moc->processPendingChanges();
    ZRUndoManager* undo = moc ? moc->undoManager() : nullptr;
    if (count > 0) {
        m_progressMax = std::max<qint64>(m_progressMax, count);
        m_progressValue = m_progressMax - count;
        // Called for each report above zero, whereas endLongGroup() is called once at the end.
        // beginLongGroup() must therefore accept being called again while its group is open.
        if (undo)
            undo->beginLongGroup();
        log().info(QStringLiteral("Progress: %1 of %2").arg(m_progressValue).arg(m_progressMax));
    } else {
        m_progressMax = 0;
        m_progressValue = 0;
        if (undo)
            undo->endLongGroup();
        log().info(QStringLiteral("Progress: Finished progress"));
    }
    QVNotificationCenter::defaultCenter().post(QStringLiteral("NOTIFICATION_shouldUpdateProgressUI"),
        QVariantMap { { QStringLiteral("max"), m_progressMax }, { QStringLiteral("value"), m_progressValue } });
}

// The paths go in as texts, not URLs, so PDFs among them are put first in the queue. Without a
// session the batch counts as started by the user.
void ZRImportModule::importFiles(const QStringList& paths)
{
    QVariantList items;
    for (const QString& path : paths)
        items.append(path);
    importFiles(items, nullptr, {});
}

// Lists the visible files below a folder, up to fixed limits of depth and number. Reaching a limit
// is only logged, and the files found so far are taken. A folder that cannot be listed gives an
// empty list.
QList<QUrl> ZRImportModule::filesInFolder(const QString& folder, QStringList* unreadableNames)
{
    bool truncated = false;
    const QStringList listed = zrListAllVisibleFilesInSubFolders(
        folder, { kMaxFolderDepth, kMaxFilesPerFolder }, &truncated, unreadableNames)
                                   .value_or(QStringList());
    if (truncated)
        log().warn(QStringLiteral("#import Folder expansion stopped at %1 files or %2 levels; %3 files taken")
                       .arg(kMaxFilesPerFolder)
                       .arg(kMaxFolderDepth)
                       .arg(listed.size()));
    QList<QUrl> files;
    int unfinished = 0;
    for (const QString& path : listed) {
        bool known = false;
        // A file still being written is imported when it is complete (a watched folder reports it).
        if (!ZRImportSources::isClosed(path, &known) && known) {
            ++unfinished;
            continue;
        }
        files.append(QUrl::fromLocalFile(path));
    }
    if (unfinished > 0)
        log().info(QStringLiteral("#import %1 files still being written left out").arg(unfinished));
    return files;
}

// Works in three passes: distinct items, then candidates with folders expanded, then the queue
// order. The completion runs on the main thread after the whole batch. It is tied to the
// completion operation, so it is not called when there is no library or nothing to import or
// report.
void ZRImportModule::importFiles(
    const QVariantList& items, std::shared_ptr<ZRImportSession> givenSession, std::function<void()> completion)
{
    if (!m_library) {
        log().warn(QStringLiteral("Invalid import files %1 item(s)").arg(items.size()));
        return;
    }
    ZIM_ASSERT(m_library->moc() != nullptr);
    std::shared_ptr<ZRImportSession> session = givenSession;
    if (!session) {
        session = std::make_shared<ZRImportSession>();
        session->isManualMode = true;
    }
    // A session with a source comes from a watched folder. Such a batch works in the background:
    // no change of the selected list, no question about tracking and no records from JSON files.
    const bool watched = session->sourceID.has_value();
    if (!watched)
        onMainLater([] {
            QVNotificationCenter::defaultCenter().post(
                QStringLiteral("NOTIFICATION_shouldSelectTreeNode"), QStringLiteral("filter/recent"));
        });

    // Distinct items, in the order given (the order of the rest decides the queue's order).
    QVariantList distinct;
    for (const QVariant& item : items)
        if (!distinct.contains(item))
            distinct.append(item);

    QVariantList candidates;
    QStringList unreadable;
    const bool reminderOff = zrDefaultsBool(kReminderOffKey);
    for (const QVariant& item : std::as_const(distinct)) {
        const QUrl url = itemURL(item);
        // Anything that is not a local file, such as a web address, is passed on unexamined. Items
        // that stand for no URL at all are dropped later, when the queue is filled.
        if (!url.isValid() || url.isEmpty() || !url.isLocalFile()) {
            candidates.append(item);
            continue;
        }
        const QString path = url.toLocalFile();
        if (zrIsDir(path) && !zrIsFilePackage(path, kImportPackageTypes)) {
            if (!watched && !reminderOff)
                offerToTrackFolderLater(path);
            // Files found in a folder are added as URLs. In the ordering below they therefore
            // count among the other candidates, even when they are PDFs.
            for (const QUrl& file : filesInFolder(path, &unreadable))
                candidates.append(file);
        } else if (zrIsFile(path) || zrIsFilePackage(path)) {
            candidates.append(item);
        } else if (zrIsUndecodableName(path)) {
            // A path that is neither a folder nor a file is named in the summary only if its name
            // cannot be decoded. Otherwise it is dropped without a message, for instance when the
            // file has gone.
            unreadable.append(QFileInfo(path).fileName());
        }
    }
    if (!unreadable.isEmpty()) {
        // Named in the batch's summary: the user can rename them, the importer cannot open them.
        log().warn(QStringLiteral("#import %1 files with names that are not UTF-8 left out").arg(unreadable.size()));
        const QString reason = undecodableNameText();
        for (const QString& name : std::as_const(unreadable))
            session->addErrorMessage(name + QStringLiteral(": ") + reason);
    }

    // PDFs given as paths first, in candidate order; then every other candidate, last first.
    QVariantList ordered;
    qsizetype pdfs = 0;
    // Walks backwards, putting PDF paths in front and the others at the end. The paths a.pdf,
    // b.png, c.pdf, d.png become a.pdf, c.pdf, d.png, b.png.
    for (qsizetype i = candidates.size() - 1; i >= 0; --i) {
        const QVariant& candidate = candidates.at(i);
        if (isPathText(candidate) && zrFileUTI(itemURL(candidate).toLocalFile()) == QLatin1String("com.adobe.pdf")) {
            ordered.insert(0, candidate);
            ++pdfs;
        } else {
            ordered.append(candidate);
        }
    }
    // With no candidates but some unreadable names the batch still goes on, so that its completion
    // can show those names to the user.
    if (ordered.isEmpty() && unreadable.isEmpty())
        return;
    log().trace(QStringLiteral("Candidates for import: %1 (%2 PDF paths first)").arg(ordered.size()).arg(pdfs));

    // Must be set before the loop: addOperation() makes each import a dependency of it, and that
    // is what makes it wait for the batch.
    session->completionOperation = makeFilesCompletion(session, std::move(completion));
    for (const QVariant& candidate : std::as_const(ordered)) {
        const QUrl url = itemURL(candidate);
        if (url.isEmpty())
            continue;
        if (url.isLocalFile() && zrIsFile(url.toLocalFile(), { QStringLiteral("public.json") })) {
            // Records come only from files the user chose; a watched folder's JSON files stay.
            if (watched)
                continue;
            QFile file(url.toLocalFile());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            // The file is read here, and only the records become operations. Text that does not
            // parse arrives as an empty value and is logged by addImportWithJSON().
            addImportWithJSON(JsonValue::parse(file.readAll()), session);
            continue;
        }
        addImportFromURL(url, session);
    }
    // Queued last, when its dependencies are complete; queued earlier it could run before the
    // remaining imports were added. The session then lets go of it, because the operation's block
    // holds the session and the two would keep each other alive.
    m_queue->addOperation(session->completionOperation);
    session->completionOperation.reset();
}

// The operation itself only hands over to the main thread. A notification needs at least one
// imported document and either a watched folder or a session that asks for it; the summary is for
// batches without a source. The library is saved once per batch. The caller's completion runs even
// if the module or library has gone meanwhile.
std::shared_ptr<QVOperation> ZRImportModule::makeFilesCompletion(
    std::shared_ptr<ZRImportSession> session, std::function<void()> completion)
{
    QPointer<ZRImportModule> self(this);
    return std::make_shared<QVBlockOperation>([self, session, completion] {
        onMainLater([self, session, completion] {
            if (self && self->m_library) {
                ZRQuorvelLibrary* library = self->m_library;
                if (library->moc() && session->importCount() >= 1 && (session->sourceID || session->userNotify))
                    self->postBatchNotification(*session);
                if (!session->sourceID && self->m_prompts.alert)
                    self->showBatchSummary(*session);
                library->saveDocument();
            }
            if (completion)
                completion();
        });
    });
}

// A smaller variant without summary, save or callback. Here a session with userNotify is reported
// even when nothing was imported, while a watched source still needs at least one document.
std::shared_ptr<QVOperation> ZRImportModule::defaultCompletionOperation(std::shared_ptr<ZRImportSession> session)
{
    QPointer<ZRImportModule> self(this);
    return std::make_shared<QVBlockOperation>([self, session] {
        onMainLater([self, session] {
            if (!self || !self->m_library || !self->m_library->moc() || !session)
                return;
            if (session->userNotify || (session->importCount() >= 1 && session->sourceID))
                self->postBatchNotification(*session);
        });
    });
}

// The dependency is added before the operation is queued, so the completion cannot miss an import
// that ends quickly. A session whose completion was already queued holds none any more, and the
// operation is then simply added.
void ZRImportModule::addOperation(std::shared_ptr<QVOperation> operation, std::shared_ptr<ZRImportSession> session)
{
    if (!operation)
        return;
    if (session && session->completionOperation)
        session->completionOperation->addDependency(operation);
    m_queue->addOperation(std::move(operation));
}

// Can put the content into an existing document; without an id a new one is made. The operation
// goes straight to the queue and does not hold back the session's completion operation.
void ZRImportModule::addImportFromURL(
    const QUrl& url, std::shared_ptr<ZRImportSession> session, std::optional<ObjectId> existing)
{
    if (!m_library) {
        log().warn(QStringLiteral("Invalid import from URL (scheme %1)").arg(url.scheme()));
        return;
    }
    auto operation = std::make_shared<ZRImportOperation>();
    operation->library = m_library;
    operation->importSession = std::move(session);
    operation->objectID = std::move(existing);
    operation->url = url;
    m_queue->addOperation(operation);
}

// The form used for batches: it goes through addOperation(), so the session's completion waits for
// this import.
void ZRImportModule::addImportFromURL(const QUrl& url, std::shared_ptr<ZRImportSession> session)
{
    if (!m_library) {
        log().warn(QStringLiteral("Invalid import from URL (scheme %1)").arg(url.scheme()));
        return;
    }
    auto operation = std::make_shared<ZRImportOperation>();
    operation->library = m_library;
    operation->importSession = session;
    operation->url = url;
    addOperation(operation, session);
}

// Needs both bytes and a type. ZRImportOperation ignores bytes that are empty, and with no address
// set it would then have no source.
void ZRImportModule::addImportWithData(
    const QByteArray& data, const QString& uti, std::shared_ptr<ZRImportSession> session)
{
    if (!m_library) {
        log().warn(QStringLiteral("Invalid import with data for uti %1").arg(uti));
        return;
    }
    auto operation = std::make_shared<ZRImportOperation>();
    operation->library = m_library;
    operation->importSession = session;
    operation->importData = data;
    operation->importUTI = uti;
    addOperation(operation, session);
}

// A folder is expanded and each file in it becomes a new document, so the existing id applies only
// to a single item. A folder that lies inside a file package is skipped, since it is part of that
// package and not a folder of the user's.
void ZRImportModule::addImport(
    const QUrl& url, std::shared_ptr<ZRImportSession> session, std::optional<ObjectId> existing)
{
    if (!m_library) {
        log().warn(QStringLiteral("Invalid import from URL (scheme %1)").arg(url.scheme()));
        return;
    }
    if (url.isLocalFile() && zrIsDir(url.toLocalFile())) {
        if (zrIsInsideFilePackage(url.toLocalFile()))
            return;
        // A folder the user dropped or pasted may be worth watching, as with opened folders.
        if (session && session->isManualMode && !session->sourceID && !zrDefaultsBool(kReminderOffKey))
            offerToTrackFolderLater(url.toLocalFile());
        for (const QUrl& file : filesInFolder(url.toLocalFile()))
            addImport(file, session, std::nullopt);
        return;
    }
    addImportFromURL(url, std::move(session), std::move(existing));
}

// Arrays are unfolded to any depth and each record becomes its own operation, so [A, [B, C]] gives
// three. A value that is no record is logged and skipped while its neighbours are still imported.
void ZRImportModule::addImportWithJSON(const std::optional<JsonValue>& json, std::shared_ptr<ZRImportSession> session)
{
    if (json && json->isArray()) {
        for (const JsonValue& element : json->toArray())
            addImportWithJSON(element, session);
        return;
    }
    if (!json || !json->isObject()) {
        log().warn(QStringLiteral("Unexpected JSON object to import (%1)")
                       .arg(json ? QStringLiteral("not a record") : QStringLiteral("unreadable")));
        return;
    }
    if (!m_library) {
        log().warn(QStringLiteral("Invalid import of a JSON record"));
        return;
    }
    // The library may be closed before the record's turn comes. The guarded pointer is then null,
    // and importJSONRecord() answers with a failure.
    QPointer<ZRQuorvelLibrary> library(m_library.data());
    auto holder = std::make_shared<std::weak_ptr<QVOperation>>();
    const JsonObject record = json->toObject();
    auto operation = std::make_shared<QVBlockOperation>([library, record, session, holder] {
        const std::shared_ptr<QVOperation> self = holder->lock();
        // Asked once, before the work starts. A record already being imported is carried through
        // to its save.
        if (!self || self->isCancelled())
            return;
        importJSONRecord(library, record, session);
    });
    *holder = operation;
    addOperation(operation, session);
}

// Queues a new run for an existing document, without a session, so errors go only to the log. A
// true result means the run is queued, not that it has ended.
bool ZRImportModule::analyzePosition(const ObjectId& document)
{
    if (!m_library) {
        log().warn(QStringLiteral("Invalid analyze doc "));
        return false;
    }
    auto operation = std::make_shared<ZRImportOperation>();
    operation->library = m_library;
    operation->objectID = document;
    m_queue->addOperation(operation);
    return true;
}

// Stops the first queued or running import that was given this document's id. Imports creating new
// documents have no id and are not matched.
bool ZRImportModule::stopAnalyzeOperationForPosition(DocumentSchema& document)
{
    const ObjectId id = document.objectId();
    for (const auto& operation : m_queue->operations()) {
        auto* import = dynamic_cast<ZRImportOperation*>(operation.get());
        if (import && import->objectID && *import->objectID == id) {
            // Cleared here because an operation cancelled before its start returns from main() at
            // once, without touching the document.
            document.setBusy(false);
            operation->cancel();
            return true;
        }
    }
    return false;
}

// Returns right after the cancel. The completion is called later, once the queue is empty, and on
// a pool thread: a caller that needs the main thread has to go there itself.
bool ZRImportModule::stopAllWithCompletionBlock(std::function<void()> completion)
{
    log().trace(QStringLiteral("Stop all imports of queue %1 (%2 operations)")
                    .arg(m_queue->name())
                    .arg(m_queue->operationCount()));
    m_queue->cancelAllOperations();
    if (completion) {
        // The wait blocks a background thread, never the main one, which running imports may need.
        QThreadPool::globalInstance()->start([queue = m_queue, completion = std::move(completion)] {
            // The captured shared pointer keeps the queue alive for this wait, even if the module
            // is destroyed in the meantime.
            queue->waitUntilAllOperationsAreFinished();
            completion();
        });
    }
    return true;
}

void ZRImportModule::offerToTrackFolderLater(const QString& folder)
{
    // From the event loop: the question must not run inside the caller's import set-up.
    QPointer<ZRImportModule> self(this);
    onMainLater([self, folder] {
        if (self)
            self->offerToTrackFolder(folder);
    });
}

// Asks whether the folder should be watched from now on. It stays silent when a source for the
// same path is on record or no prompt was supplied, and a declined offer changes nothing unless
// the user also chose not to be asked again.
void ZRImportModule::offerToTrackFolder(const QString& folder)
{
    if (!m_library || !m_library->moc())
        return;
    // Brought to one form before the comparison, so a path with "~" or a trailing slash matches
    // the record of the same folder.
    const QString path = QDir::cleanPath(fileURLFromPath(folder).toLocalFile());
    // Every source record counts, deleted ones and other machines' included.
    if (qvCount(
            m_library->moc(), SourceSchema::schemaEntityName(), Predicate::equal(QStringLiteral("folderPath"), path))
        > 0)
        return;
    if (!m_prompts.askToTrackFolder)
        return;
    const ZRTrackedFolderAnswer answer = m_prompts.askToTrackFolder(path);
    if (answer.neverAskAgain) {
        QSettings defaults;
        // Stored independently of the other answer: the user can accept this folder and still
        // switch off later questions.
        defaults.setValue(kReminderOffKey, true);
        defaults.sync();
    }
    // The library is checked again because it may have been closed while the question was open.
    if (answer.addTracker && m_library && m_library->sources())
        m_library->sources()->addTrackedFolder(path);
}

// The import callback has to reach the library through the sources, which do not exist yet when
// the callback is made. A shared holder bridges this: the callback captures it empty and it is
// filled once the sources are built.
std::unique_ptr<ZRImportSources> makeLibraryImportSources(ZRImportSources::MissingFolderHandler missingFolder)
{
    // The library is known only once it has attached the sources.
    auto holder = std::make_shared<QPointer<ZRImportSources>>();
    auto sources = std::make_unique<ZRImportSources>(
        [holder](std::shared_ptr<ZRImportSession> session, const QStringList& paths) {
            // Looked up at each call. If the sources are gone, or have no library or import
            // module, the reported paths are dropped.
            ZRQuorvelLibrary* library = *holder ? (*holder)->library() : nullptr;
            ZRImport* import = library ? library->importModule() : nullptr;
            if (!import)
                return;
            QVariantList items;
            for (const QString& path : paths)
                items.append(path);
            import->importFiles(items, std::move(session), {});
        },
        std::move(missingFolder));
    *holder = sources.get();
    return sources;
}
