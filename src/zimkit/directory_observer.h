// Watches folders (with their subfolders) and reports files that appear or change in them.
#pragma once

#include "zimkit/file.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>

/// Reports, through the callback, the full paths of files that were created or changed below the
/// observed folders. A file is reported once it has stopped changing for half a second, so that a
/// file still being written is not handed on half done; deleted files and folders themselves are not
/// reported, nor are the files present when observation starts. Works on the thread it lives on (the
/// callback runs there); uses inotify through QFileSystemWatcher, and polls every two seconds when the
/// system refuses a watch. Like a folder listing (zrListAllVisibleFilesInSubFolders), links to
/// folders are not entered, a link to a file is taken only when zrIsFileInsideFolder() allows it,
/// and `limits` bound the levels entered and the files watched below each folder. A watched folder
/// that is deleted (or moved away) stays on the list: it is looked for every two seconds, and once it
/// is there again it is watched anew, its files reported as new ones.
class ZimDirectoryObserver : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QStringList& changedPaths)>;
    /// Told when a watched folder itself goes (`present` false) and when it is back (true).
    using FolderStateHandler = std::function<void(const QString& folder, bool present)>;

    explicit ZimDirectoryObserver(Callback callback, ZrListingLimits limits = {}, QObject* parent = nullptr);
    ~ZimDirectoryObserver() override;

    /// Watches these folders and their subfolders, replacing the former list. Missing folders are skipped.
    void observeDirectories(const QStringList& folders);
    /// Ends all watching; changes not yet reported are dropped.
    void stopObservingDirectories();
    QStringList observedDirectories() const { return m_roots; }
    /// Called on this object's thread; may be empty.
    void setFolderStateHandler(FolderStateHandler handler) { m_folderStateHandler = std::move(handler); }

private:
    struct FileState {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileState&) const = default;
    };

    void folderChanged(const QString& folder);
    void fileChanged(const QString& path);
    void pollAll();
    void deliver();
    struct Root {
        QString path;
        QString realPath; ///< with every link resolved, for the test of linked files
        int files = 0; ///< files watched below it
        bool boundLogged = false;
        bool missing = false; ///< deleted or moved away while watched; looked for again
    };

    /// Scans one folder (and new subfolders below it); new or changed files become pending when `report`.
    void scan(const QString& folder, bool report);
    void forgetBelow(const QString& folder);
    void addWatch(const QString& path);
    Root* rootOf(const QString& path);
    void addFile(const QString& path, const FileState& state);
    void removeFile(const QString& path);
    void boundReached(Root& root);
    void rootGone(Root& root);
    void lookForMissingRoots();

    Callback m_callback;
    QFileSystemWatcher m_watcher;
    QTimer m_pollTimer;
    QTimer m_settleTimer;
    QTimer m_missingTimer;
    FolderStateHandler m_folderStateHandler;
    ZrListingLimits m_limits;
    QStringList m_roots;
    QList<Root> m_rootStates;
    QHash<QString, FileState> m_files;
    QSet<QString> m_folders;
    QStringList m_pending;
};
