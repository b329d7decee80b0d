/*
 * Turns folder records into batches of files for an import callback. Paths reported by the
 * directory observer pass through filesReported, which drops hidden ones and notes size and time,
 * then handOver, which repeats on one-second timers until a file is closed or stable and sorts the
 * finished ones by source. A sync takes a shorter way and hands over the folder itself. The
 * library pointer and m_stopped are shared by these paths: delayed steps test them again, since
 * both may change while a timer waits or a question is open.
 */
#include "import/sources.h"

#include "foundation/concurrency.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "import/import_module.h"
#include "import/import_session.h"
#include "library/library_data_folder.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "zimkit/directory_observer.h"
#include "zimkit/file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A file still open for writing after this many one-second rounds is given up (and logged).
constexpr int kMaxCompletionRounds = 3600;

QString standardized(const QString& folder) { return zrStandardizedPath(folder); }

// The real path when it exists, so that links and ".." cannot hide what a folder holds.
QString canonical(const QString& path)
{
    // canonicalFilePath is empty for a path that does not exist; cleaning the text then still
    // gives something to compare, with links unresolved.
    const QString real = QFileInfo(path).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(path) : real;
}

} // namespace

ZRImportSources::ZRImportSources(BatchHandler importFiles, MissingFolderHandler missingFolder)
    : m_importFiles(std::move(importFiles))
    , m_missingFolder(std::move(missingFolder))
{
}

ZRImportSources::~ZRImportSources() { setLibrary(nullptr); }

// Walks from the last component upwards, over at most ten of them. For /a/.b/c it looks at c, cuts
// the path to /a/.b, finds .b and answers true. Three characters are the least that can hold a
// slash, a dot and a name.
bool ZRImportSources::isHiddenPath(const QString& path)
{
    if (path.size() < 3)
        return false;
    QString rest = path;
    for (int i = 0; i < 10 && rest.size() >= 3; ++i) {
        const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
        const QString component = rest.mid(slash + 1);
        if (component.isEmpty())
            return false;
        if (component.startsWith(QLatin1Char('.')))
            return true;
        if (slash < 0)
            return false;
        rest.truncate(slash);
    }
    return false;
}

// The prefix ends in a slash, so /a/In holds /a/In/x.pdf but not /a/Inbox/x.pdf. The root folder
// keeps its single slash, since "//" would match no ordinary path. Only text is compared: callers
// clean or resolve the paths first.
bool ZRImportSources::isInFolder(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString root = folder.endsWith(QLatin1Char('/')) && folder.size() > 1 ? folder.chopped(1) : folder;
    if (path == root)
        return true;
    const QString prefix = root == QLatin1String("/") ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

bool ZRImportSources::canWatchFolder(const QString& folder) const
{
    const QString path = canonical(standardized(folder));
    if (path.isEmpty())
        return false;
    // Without a library this list stays empty and a folder with a path is accepted; without an
    // info file only the package itself is protected.
    QStringList own;
    if (m_library) {
        if (const QString package = m_library->fileUrl(); !package.isEmpty())
            own.append(canonical(package));
        if (const auto& info = m_library->infoFile())
            if (const auto data = libraryDataFolderUrl(info->workspaceId, m_library->libraryUrl()))
                own.append(canonical(*data));
    }
    // Both directions are refused: with the package at /d/L, neither /d nor /d/L/x may be watched,
    // while /d/M may. Both sides are canonical, so a link to /d is refused too.
    for (const QString& item : std::as_const(own))
        if (isInFolder(item, path) || isInFolder(path, item))
            return false;
    return true;
}

QList<SourceSchema*> ZRImportSources::activeSources() const
{
    QList<SourceSchema*> sources;
    if (!m_library || !m_library->moc())
        return sources;
    ObjectContext* moc = m_library->moc();
    const QString device = qvDeviceId(moc);
    // A failed fetch reads as no sources. Records carrying another device's id are skipped,
    // because their folder paths belong to that machine.
    for (ManagedObject* object : qvFetch(moc, SourceSchema::schemaEntityName()).value_or(QList<ManagedObject*> {}))
        if (auto* source = dynamic_cast<SourceSchema*>(object);
            source && !source->deleted_() && source->did() == device)
            sources.append(source);
    return sources;
}

std::shared_ptr<ZRImportSession> ZRImportSources::sessionFor(const SourceSchema& source) const
{
    auto session = std::make_shared<ZRImportSession>();
    session->sourceID = source.objectId();
    session->deleteAfterImport = source.deleteAfterImport();
    session->isManualMode = false;
    return session;
}

// The record is filled in and saved before the sync. The observed list is renewed last, because
// the sync may ask about a missing folder and mark the record deleted, and activeSources then
// leaves it out.
SourceSchema* ZRImportSources::addTrackedFolder(const QString& folder)
{
    Q_ASSERT(qvIsMainThread());
    if (!m_library || !m_library->moc())
        return nullptr;
    const QString path = standardized(folder);
    if (!canWatchFolder(path)) {
        log().warn(QStringLiteral("#import A folder holding the library or its data cannot be watched"));
        return nullptr;
    }
    const QString name = QFileInfo(path).fileName();
    auto* source = SourceSchema::qvCreateRecordWithMoc(
        m_library->moc(), QString(), name.isEmpty() ? QCoreApplication::translate("Sources", "New Source") : name);
    if (!source)
        return nullptr;
    source->setFolderPath(path);
    source->setArchived(false);
    source->setDeleteAfterImport(false);
    source->setActive(true);
    qvSaveAndHandleError(m_library->moc());
    syncSource(*source);
    updateFileObservers();
    return source;
}

bool ZRImportSources::syncSource(SourceSchema& source)
{
    Q_ASSERT(qvIsMainThread());
    const QString path = source.folderPath();
    // An empty path and a path naming a regular file both count as a missing folder and lead to
    // the question below.
    if (!path.isEmpty() && QFileInfo(path).isDir()) {
        if (!canWatchFolder(path)) {
            log().warn(
                QStringLiteral("#import Source %1 names a folder holding the library; not synced").arg(source.uid()));
            return false;
        }
        if (m_importFiles)
            m_importFiles(sessionFor(source), { QDir::cleanPath(path) });
        return true;
    }
    log().info(QStringLiteral("#import Tracked folder of source %1 not found").arg(source.uid()));
    // The order of the tests matters: m_library is looked at after the handler has answered, as it
    // may have become null meanwhile. Without a handler the record is kept.
    if (m_missingFolder && m_missingFolder(path) && m_library) {
        source.setDeleted_(true);
        m_library->saveDocument();
    }
    return false;
}

bool ZRImportSources::startAll()
{
    Q_ASSERT(qvIsMainThread());
    m_stopped = false;
    // Observation is set up before the syncs, so that a file arriving while they run can still be
    // reported.
    updateFileObservers();
    // Kept by uid: a missing-folder answer saves the library between two syncs.
    QStringList uids;
    for (const SourceSchema* source : activeSources())
        uids.append(source->uid());
    for (const QString& uid : std::as_const(uids))
        if (m_library)
            if (auto* source = SourceSchema::qvGetRecordWithMoc(m_library->moc(), uid))
                syncSource(*source);
    return true;
}

// Timers already started are not cancelled; folderStateChanged and handOver find m_stopped set and
// return without doing anything.
bool ZRImportSources::stopAll()
{
    m_stopped = true;
    if (m_folderObserver)
        m_folderObserver->stopObservingDirectories();
    return true;
}

void ZRImportSources::updateFileObservers()
{
    Q_ASSERT(qvIsMainThread());
    if (!m_folderObserver) {
        // Watched folders follow the rules of dropped ones.
        m_folderObserver
            = std::make_unique<ZimDirectoryObserver>([this](const QStringList& paths) { filesReported(paths); },
                ZrListingLimits { ZRImportModule::kMaxFolderDepth, ZRImportModule::kMaxFilesPerFolder });
        // Queued: the answer may renew the observed list, which the observer is busy with now.
        m_folderObserver->setFolderStateHandler([this](const QString& folder, bool present) {
            // Binding the timer to this object keeps the call from running once the object is
            // destroyed.
            QTimer::singleShot(0, this, [this, folder, present] { folderStateChanged(folder, present); });
        });
    }
    // Without a library the function ends here, before m_stopped is cleared, so a stopped module
    // stays stopped.
    if (!m_library || !m_library->moc())
        return;
    m_stopped = false;
    qvSaveAndHandleError(m_library->moc());
    QStringList folders;
    for (const SourceSchema* source : activeSources())
        if (const QString path = source->folderPath(); !path.isEmpty() && canWatchFolder(path))
            folders.append(path);
    m_folderObserver->observeDirectories(folders);
}

// A path that has vanished gives size 0 and an invalid time rather than an error; handOver drops
// such paths with its own isFile test.
ZRImportSources::FileState ZRImportSources::stateOf(const QString& path)
{
    const QFileInfo info(path);
    return { info.size(), info.lastModified() };
}

// Two values carry three answers: a granted lease means known and closed, EAGAIN means known and
// still being written, and another failure leaves known false, so that handOver compares size and
// time instead.
bool ZRImportSources::isClosed(const QString& path, bool* known)
{
    *known = false;
    // A read lease needs a descriptor opened read-only. O_NONBLOCK keeps the open from hanging on
    // a pipe without a writer. A file that cannot be opened is reported as unknown.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A read lease is refused while anyone has the file open for writing; where leases are not
    // available (other owner, some file systems) the caller falls back to a stable size and time.
    bool closed = false;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        *known = true;
        closed = true;
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN) {
        *known = true;
    }
    ::close(fd);
    return closed;
}

void ZRImportSources::folderStateChanged(const QString& folder, bool present)
{
    if (m_stopped || !m_library || !m_library->moc())
        return;
    // The observer's folder is compared with the record's path made absolute and cleaned; links
    // are not resolved.
    const auto sameFolder = [&](const SourceSchema* source) {
        return QDir::cleanPath(QFileInfo(source->folderPath()).absoluteFilePath()) == folder;
    };
    const QList<SourceSchema*> sources = activeSources();
    const auto it = std::find_if(sources.cbegin(), sources.cend(), sameFolder);
    // The source may have been removed between the observer's report and this queued call.
    if (it == sources.cend())
        return;
    SourceSchema* source = *it;
    if (present) {
        log().info(QStringLiteral("#import Tracked folder of source %1 is back; watched again").arg(source->uid()));
        return;
    }
    log().info(QStringLiteral("#import Tracked folder of source %1 is gone while watched").arg(source->uid()));
    const QString uid = source->uid();
    if (!m_missingFolder || !m_missingFolder(folder) || !m_library)
        return;
    // Looked up again: the question ran an event loop, in which the library may have changed.
    if (auto* asked = SourceSchema::qvGetRecordWithMoc(m_library->moc(), uid)) {
        asked->setDeleted_(true);
        m_library->saveDocument();
        updateFileObservers();
    }
}

// The states taken here are the first half of the comparison handOver makes one second later.
// Keyed by path, a file named twice in a report is kept once.
void ZRImportSources::filesReported(const QStringList& paths)
{
    log().debug(QStringLiteral("#import File observer presents %1 files.").arg(paths.size()));
    QHash<QString, FileState> passing;
    for (const QString& path : paths)
        if (!isHiddenPath(path))
            passing.insert(path, stateOf(path));
    if (passing.isEmpty())
        return;
    // Each report gets its own batch one second later.
    QTimer::singleShot(1000, this, [this, passing] { handOver(passing, 0); });
}

void ZRImportSources::handOver(const QHash<QString, FileState>& reported, int round)
{
    if (m_stopped || !m_library)
        return;
    QStringList complete;
    QHash<QString, FileState> waiting;
    for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
        const QString& path = it.key();
        // Files deleted or moved away meanwhile, and directories, leave the cycle here.
        if (!QFileInfo(path).isFile())
            continue;
        const FileState now = stateOf(path);
        bool known = false;
        const bool closed = isClosed(path, &known);
        // The lease's answer outranks size and time: a stalled writer keeps its file waiting even
        // if nothing changes. Without that answer, a file of 10 KB that has grown to 30 KB waits,
        // and is complete a second later if it is still 30 KB.
        if (known ? closed : now == it.value())
            complete.append(path);
        else
            waiting.insert(path, now);
    }
    // Only unfinished files go round again, with their newest state, so one slow copy does not
    // hold back the rest. Round 3600, about an hour after the report, is the last.
    if (!waiting.isEmpty()) {
        if (round < kMaxCompletionRounds)
            QTimer::singleShot(1000, this, [this, waiting, round] { handOver(waiting, round + 1); });
        else
            log().warn(QStringLiteral("#import %1 watched files never completed; left").arg(waiting.size()));
    }
    if (complete.isEmpty())
        return;
    // The hash yields paths in no fixed order; sorting gives the notice and the batches a stable
    // one.
    complete.sort();
    QVNotificationCenter::defaultCenter().post(
        QStringLiteral("NOTIFICATION_willUpdateWatchedFoldersList"), QVariant(complete));
    // Sources are fetched now, not at report time, so one removed meanwhile gets nothing. With
    // nested folders /in and /in/tax, the file /in/tax/a.pdf goes into the batch of both.
    for (const SourceSchema* source : activeSources()) {
        const QString folder = QDir::cleanPath(source->folderPath());
        QStringList batch;
        for (const QString& path : std::as_const(complete))
            if (isInFolder(path, folder))
                batch.append(path);
        if (!batch.isEmpty() && m_importFiles)
            m_importFiles(sessionFor(*source), batch);
    }
}
