/*
 * Turns watcher signals and timer ticks into delayed batches of changed paths.
 * observeDirectories() records each root and scans it silently to fill m_files and m_folders; from
 * then on a signal or a poll compares the disk with these tables, and what differs goes to
 * m_pending. Each addition restarts the settle timer, whose end makes deliver() test the paths
 * once more and call the callback. A root that vanishes is marked missing and emptied until
 * lookForMissingRoots() finds it. Both handlers may call back into this object, so no Root pointer
 * is used after they run.
 */
#include "zimkit/directory_observer.h"

#include "foundation/log.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString prefixOf(const QString& folder)
{
    // The closing slash keeps siblings apart: "/data/in" gives "/data/in/", which
    // "/data/inbox/a.pdf" does not start with. The root "/" already ends in one and stays as it
    // is.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

ZimDirectoryObserver::ZimDirectoryObserver(Callback callback, ZrListingLimits limits, QObject* parent)
    : QObject(parent)
    , m_callback(std::move(callback))
    , m_limits(limits)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ZimDirectoryObserver::folderChanged);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &ZimDirectoryObserver::fileChanged);
    m_pollTimer.setInterval(2000);
    connect(&m_pollTimer, &QTimer::timeout, this, &ZimDirectoryObserver::pollAll);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(500);
    connect(&m_settleTimer, &QTimer::timeout, this, &ZimDirectoryObserver::deliver);
    m_missingTimer.setInterval(2000);
    connect(&m_missingTimer, &QTimer::timeout, this, &ZimDirectoryObserver::lookForMissingRoots);
}

ZimDirectoryObserver::~ZimDirectoryObserver() = default;

void ZimDirectoryObserver::observeDirectories(const QStringList& folders)
{
    stopObservingDirectories();
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        if (!QFileInfo(clean).isDir() || m_roots.contains(clean))
            continue;
        m_roots.append(clean);
        // The state has to be in m_rootStates before the scan, since scan() returns at once for a
        // folder that rootOf() cannot place.
        m_rootStates.append({ clean, QFileInfo(clean).canonicalFilePath() });
        scan(clean, false);
    }
}

void ZimDirectoryObserver::stopObservingDirectories()
{
    m_pollTimer.stop();
    m_settleTimer.stop();
    m_missingTimer.stop();
    QStringList watched = m_watcher.directories() + m_watcher.files();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_roots.clear();
    m_rootStates.clear();
    m_files.clear();
    m_folders.clear();
    m_pending.clear();
}

void ZimDirectoryObserver::addWatch(const QString& path)
{
    // One refused path is enough to start polling, which then covers all the known folders, not
    // just this one. The timer runs until stopObservingDirectories(), and while it runs further
    // refusals are not logged.
    if (!m_watcher.addPath(path) && !m_pollTimer.isActive()) {
        log().info(QStringLiteral("#import Folder watch refused; polling instead"));
        m_pollTimer.start();
    }
}

// The first match in list order wins. With "/a" and "/a/b" observed in that order, a file below
// "/a/b" is counted for "/a", and callers that mean a root itself compare its path as well.
ZimDirectoryObserver::Root* ZimDirectoryObserver::rootOf(const QString& path)
{
    for (Root& root : m_rootStates)
        if (path == root.path || path.startsWith(prefixOf(root.path)))
            return &root;
    return nullptr;
}

void ZimDirectoryObserver::addFile(const QString& path, const FileState& state)
{
    if (!m_files.contains(path))
        if (Root* root = rootOf(path))
            ++root->files;
    m_files.insert(path, state);
}

void ZimDirectoryObserver::removeFile(const QString& path)
{
    if (m_files.remove(path))
        if (Root* root = rootOf(path))
            --root->files;
    m_watcher.removePath(path);
}

void ZimDirectoryObserver::boundReached(Root& root)
{
    if (root.boundLogged)
        return;
    root.boundLogged = true;
    log().warn(QStringLiteral("#import A watched folder holds more than %1 files or %2 levels; the rest is not watched")
                   .arg(m_limits.maxCount)
                   .arg(m_limits.maxFolderDepth));
}

void ZimDirectoryObserver::rootGone(Root& root)
{
    if (root.missing)
        return;
    root.missing = true;
    forgetBelow(root.path);
    root.files = 0;
    m_pending.removeIf([&](const QString& path) { return path.startsWith(prefixOf(root.path)); });
    log().warn(QStringLiteral("#import A watched folder is gone; it is watched again once it is back"));
    m_missingTimer.start();
    // A copy, because the handler may call observeDirectories(), which clears m_rootStates and
    // with it the object behind `root`.
    const QString path = root.path;
    if (m_folderStateHandler)
        m_folderStateHandler(path, false);
}

void ZimDirectoryObserver::lookForMissingRoots()
{
    // Returned roots are collected here and handled after the loop, because the handler may
    // replace m_rootStates, which must not happen while it is iterated. If it does, scan() finds
    // no root for a path no longer listed and returns.
    QStringList back;
    bool stillMissing = false;
    for (Root& root : m_rootStates) {
        if (!root.missing)
            continue;
        if (!QFileInfo(root.path).isDir()) {
            stillMissing = true;
            continue;
        }
        root.missing = false;
        root.boundLogged = false;
        root.realPath = QFileInfo(root.path).canonicalFilePath();
        back.append(root.path);
    }
    if (!stillMissing)
        m_missingTimer.stop();
    for (const QString& path : std::as_const(back)) {
        // Everything in a folder made again is new to this observer.
        scan(path, true);
        if (m_folderStateHandler)
            m_folderStateHandler(path, true);
    }
}

void ZimDirectoryObserver::scan(const QString& folder, bool report)
{
    Root* root = rootOf(folder);
    if (!root || root->missing)
        return;
    // Depth of the folder below its root, counted in slashes: for root "/a", "/a" gives 0, "/a/b"
    // gives 1 and "/a/b/c" gives 2. With maxFolderDepth 1, "/a/b" is entered from depth 0 and
    // "/a/b/c" is not.
    const int depth = folder == root->path ? 0 : int(folder.mid(prefixOf(root->path).size()).count(u'/')) + 1;
    if (!m_folders.contains(folder)) {
        m_folders.insert(folder);
        addWatch(folder);
    }
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QSet<QString> present;
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        present.insert(path);
        // Known subfolders are skipped: each was scanned when first met and is followed by its own
        // watch or by pollAll().
        if (entry.isDir()) {
            // A link to a folder may lead back up the tree or out of it.
            if (entry.isSymLink() || m_folders.contains(path))
                continue;
            if (m_limits.maxFolderDepth >= 0 && depth >= m_limits.maxFolderDepth)
                boundReached(*root);
            else
                scan(path, report);
            continue;
        }
        if (!zrIsFileInsideFolder(path, root->realPath))
            continue;
        const FileState state { entry.size(), entry.lastModified() };
        const auto it = m_files.constFind(path);
        if (it == m_files.constEnd()) {
            if (m_limits.maxCount >= 0 && root->files >= m_limits.maxCount) {
                boundReached(*root);
                continue;
            }
            addWatch(path);
        }
        if (it == m_files.constEnd() || !(*it == state)) {
            addFile(path, state);
            if (report && !m_pending.contains(path))
                m_pending.append(path);
        }
    }
    // Forget what left this folder, so that it is reported when it comes back.
    const QString prefix = folder + QLatin1Char('/');
    // Matches known paths directly in this folder that the listing no longer shows. With prefix
    // "/a/", "/a/x.pdf" can match, but "/a/b/x.pdf" has another slash after the prefix and is left
    // to the scan of "/a/b".
    const auto isDirectChild = [&](const QString& path) {
        return path.startsWith(prefix) && path.indexOf(QLatin1Char('/'), prefix.size()) < 0 && !present.contains(path);
    };
    const QStringList goneFiles = [&] {
        QStringList list;
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
            if (isDirectChild(it.key()))
                list.append(it.key());
        return list;
    }();
    for (const QString& path : goneFiles)
        removeFile(path);
    const QStringList goneFolders = [&] {
        QStringList list;
        for (const QString& path : std::as_const(m_folders))
            if (isDirectChild(path))
                list.append(path);
        return list;
    }();
    for (const QString& path : goneFolders)
        forgetBelow(path);
    if (!m_pending.isEmpty())
        m_settleTimer.start();
}

void ZimDirectoryObserver::forgetBelow(const QString& folder)
{
    const QString prefix = folder + QLatin1Char('/');
    m_folders.remove(folder);
    m_watcher.removePath(folder);
    m_folders.removeIf([&](const QString& path) { return path.startsWith(prefix); });
    QStringList files;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        if (it.key().startsWith(prefix))
            files.append(it.key());
    for (const QString& path : std::as_const(files))
        removeFile(path);
}

void ZimDirectoryObserver::folderChanged(const QString& folder)
{
    if (!m_folders.contains(folder))
        return;
    if (QFileInfo(folder).isDir())
        scan(folder, true);
    else if (Root* root = rootOf(folder); root && root->path == folder)
        rootGone(*root);
    else
        forgetBelow(folder);
}

void ZimDirectoryObserver::fileChanged(const QString& path)
{
    if (!m_files.contains(path))
        return;
    const QFileInfo info(path);
    const Root* root = rootOf(path);
    // A deleted file fails this test too, since its path no longer resolves, so it is forgotten
    // here and counts as new should it return.
    if (!root || !zrIsFileInsideFolder(path, root->realPath)) {
        removeFile(path);
        return;
    }
    m_files.insert(path, { info.size(), info.lastModified() });
    if (!m_pending.contains(path))
        m_pending.append(path);
    m_settleTimer.start(); // restarted on every change: the report waits until writing has paused
}

void ZimDirectoryObserver::pollAll()
{
    QStringList gone;
    for (const Root& root : std::as_const(m_rootStates))
        if (!root.missing && !QFileInfo(root.path).isDir())
            gone.append(root.path);
    for (const QString& path : std::as_const(gone))
        if (Root* root = rootOf(path); root && root->path == path)
            rootGone(*root);
    // A snapshot, since scan() adds to and removes from m_folders; the contains() test below skips
    // folders that an earlier scan in this loop has forgotten.
    const QStringList folders = m_folders.values();
    for (const QString& folder : folders)
        if (m_folders.contains(folder) && QFileInfo(folder).isDir())
            scan(folder, true);
}

void ZimDirectoryObserver::deliver()
{
    // m_pending is emptied before the callback runs, so changes noted meanwhile form the next
    // batch. Files deleted while they waited fail the test below and drop out.
    QStringList changed;
    // Asked again: a link may have been pointed elsewhere since the file was seen.
    for (const QString& path : std::exchange(m_pending, {}))
        if (const Root* root = rootOf(path); root && zrIsFileInsideFolder(path, root->realPath))
            changed.append(path);
    if (!changed.isEmpty() && m_callback)
        m_callback(changed);
}
