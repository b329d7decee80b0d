/*
 * Keeps a snapshot of size and modification time per file and finds changes by listing a folder
 * again and comparing. observeDirectories fills the snapshot silently; after that a watcher signal
 * rescans one folder, or the poll timer rescans all known ones, and the changed paths reach the
 * callback as one list. m_folders decides which folders take part in either route.
 */
#include "zimkit/zim_directory_observer.h"

#include "foundation/zim_log.h"

#include <QDir>
#include <QFileInfo>

ZimDirectoryObserver::ZimDirectoryObserver(Callback callback, QObject* parent)
    : QObject(parent)
    , m_callback(std::move(callback))
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &ZimDirectoryObserver::folderChanged);
    m_pollTimer.setInterval(2000);
    connect(&m_pollTimer, &QTimer::timeout, this, &ZimDirectoryObserver::pollAll);
}

ZimDirectoryObserver::~ZimDirectoryObserver() = default;

void ZimDirectoryObserver::observeDirectories(const QStringList& folders)
{
    stopObservingDirectories();
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // Paths are compared after cleaning, so "/in/" and "/in" count as one root.
        if (!QFileInfo(clean).isDir() || m_roots.contains(clean))
            continue;
        m_roots.append(clean);
        QStringList ignored;
        scan(clean, false, ignored);
    }
}

void ZimDirectoryObserver::stopObservingDirectories()
{
    m_pollTimer.stop();
    const QStringList watched = m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    m_roots.clear();
    m_files.clear();
    m_folders.clear();
}

void ZimDirectoryObserver::watch(const QString& folder)
{
    if (m_folders.contains(folder))
        return;
    // Entered before the watch is tried, so that a folder whose watch is refused is still visited
    // by pollAll.
    m_folders.insert(folder, true);
    if (!m_watcher.addPath(folder) && !m_pollTimer.isActive()) {
        log().info(QStringLiteral("#import Folder watch refused; polling instead"));
        m_pollTimer.start();
    }
}

void ZimDirectoryObserver::scan(const QString& folder, bool report, QStringList& changed)
{
    watch(folder);
    const QDir dir(folder);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QHash<QString, bool> present;
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        present.insert(path, true);
        if (entry.isDir()) {
            // A known subfolder is left to its own signal or poll. A new one is scanned at once,
            // because files may have landed in it before its watch existed.
            if (!m_folders.contains(path))
                scan(path, report, changed);
            continue;
        }
        const FileState state { entry.size(), entry.lastModified() };
        const auto it = m_files.find(path);
        if (it == m_files.end() || !(*it == state)) {
            m_files.insert(path, state);
            if (report)
                changed.append(path);
        }
    }
    // Forget what disappeared from this folder, so that it is reported when it comes back.
    const QString prefix = folder + QLatin1Char('/');
    for (auto it = m_files.begin(); it != m_files.end();) {
        // Looks at direct children only: for "/in", "/in/a.pdf" has no further slash and goes if
        // absent, while "/in/sub/b.pdf" is left to the scan of "/in/sub".
        if (it.key().startsWith(prefix) && it.key().indexOf(QLatin1Char('/'), prefix.size()) < 0 && !present.contains(it.key()))
            it = m_files.erase(it);
        else
            ++it;
    }
    for (auto it = m_folders.begin(); it != m_folders.end();) {
        if (it.key().startsWith(prefix) && it.key().indexOf(QLatin1Char('/'), prefix.size()) < 0 && !present.contains(it.key())) {
            // The added slash keeps "/in/sub2" in the tables when "/in/sub" goes.
            const QString gone = it.key() + QLatin1Char('/');
            m_watcher.removePath(it.key());
            it = m_folders.erase(it);
            m_files.removeIf([&](const auto& entry) { return entry.key().startsWith(gone); });
            m_folders.removeIf([&](const auto& entry) { return entry.key().startsWith(gone); });
            it = m_folders.begin(); // restart: removeIf may have invalidated the iterator
        } else {
            ++it;
        }
    }
}

void ZimDirectoryObserver::folderChanged(const QString& folder)
{
    // A signal can still arrive for a folder that has been dropped; scanning it would start
    // watching it again.
    if (!m_folders.contains(folder))
        return;
    QStringList changed;
    if (QFileInfo(folder).isDir()) {
        scan(folder, true, changed);
    } else {
        m_watcher.removePath(folder);
        m_folders.remove(folder);
    }
    if (!changed.isEmpty() && m_callback)
        m_callback(changed);
}

void ZimDirectoryObserver::pollAll()
{
    QStringList changed;
    // Works on a copy of the keys, since scan adds and removes entries in m_folders. An earlier
    // scan in this loop may have dropped a later folder, hence the second contains check.
    const QStringList folders = m_folders.keys();
    for (const QString& folder : folders)
        if (m_folders.contains(folder) && QFileInfo(folder).isDir())
            scan(folder, true, changed);
    if (!changed.isEmpty() && m_callback)
        m_callback(changed);
}
