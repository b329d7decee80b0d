// Watches folders (with their subfolders) and reports files that appear or change in them.
#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

/// Reports, through the callback, the full paths of files that were created or changed below the
/// observed folders since the last report; deleted files and folders themselves are not reported.
/// Files present when observation starts are not reported. Works on the thread it lives on (the
/// callback runs there); uses inotify through QFileSystemWatcher, and polls every two seconds when
/// the system refuses a watch.
class ZimDirectoryObserver : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const QStringList& changedPaths)>;

    explicit ZimDirectoryObserver(Callback callback, QObject* parent = nullptr);
    ~ZimDirectoryObserver() override;

    /// Watches these folders and their subfolders, replacing the former list. Missing folders are skipped.
    void observeDirectories(const QStringList& folders);
    /// Ends all watching.
    void stopObservingDirectories();
    QStringList observedDirectories() const { return m_roots; }

private:
    struct FileState {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileState&) const = default;
    };

    void folderChanged(const QString& folder);
    void pollAll();
    /// Scans one folder (and new subfolders below it); appends changed files when `report`.
    void scan(const QString& folder, bool report, QStringList& changed);
    void watch(const QString& folder);

    Callback m_callback;
    QFileSystemWatcher m_watcher;
    QTimer m_pollTimer;
    QStringList m_roots;
    QHash<QString, FileState> m_files;
    QHash<QString, bool> m_folders;
};
