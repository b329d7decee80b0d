// The library's watched folders: one directory observer over the source records of this machine,
// the present contents of each folder imported when watching starts, and every reported file
// handed on one second later once it is complete. A folder that goes while watched is asked about
// at once, like one missing at the start, and is watched again once it is back.
#pragma once

#include "library/library_modules.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class SourceSchema;
class ZimDirectoryObserver;

class ZRImportSources : public QObject, public ZRSources {
public:
    /// Receives one batch: the session of the source it belongs to and its files (for a sync, the
    /// folder itself, which the importer expands).
    using BatchHandler = std::function<void(std::shared_ptr<ZRImportSession> session, const QStringList& paths)>;
    /// Asked when a source's folder is gone or is not a folder; answering true removes the source
    /// (soft deletion, saved), false keeps it for the next opening.
    using MissingFolderHandler = std::function<bool(const QString& folderPath)>;

    explicit ZRImportSources(BatchHandler importFiles, MissingFolderHandler missingFolder = {});
    ~ZRImportSources() override;

    /// Adds a source record for the folder (tilde-expanded, cleaned), saves, syncs it and renews the
    /// observed list. Null, with nothing stored, for a folder that may not be watched. Main thread.
    SourceSchema* addTrackedFolder(const QString& folder) override;
    /// Hands the folder's present contents to the importer; false when the folder is missing (the
    /// missing-folder handler was asked) or may not be watched. Main thread.
    bool syncSource(SourceSchema& source);
    /// Observes the folders of this machine's sources and syncs each of them. Main thread.
    bool startAll() override;
    /// Stops observing; pending reports are dropped. Any thread that owns the module.
    bool stopAll();
    /// Saves the library's pending changes and observes the folders of this machine's sources.
    void updateFileObservers();
    void removeObservers() override { stopAll(); }

    /// The live source records made on this machine.
    QList<SourceSchema*> activeSources() const;
    /// Whether the folder may be watched for this library: not when it holds the library package or
    /// its private data folder, or lies inside either (the library would import its own files).
    bool canWatchFolder(const QString& folder) const;
    /// Whether a reported path lies in or is a hidden item (a component beginning with ".").
    static bool isHiddenPath(const QString& path);
    /// Whether `path` is `folder` or lies below it, compared by whole path components.
    static bool isInFolder(const QString& path, const QString& folder);
    /// No process holds the file open for writing; `known` tells whether the system could tell.
    static bool isClosed(const QString& path, bool* known);

private:
    struct FileState {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileState&) const = default;
    };
    void filesReported(const QStringList& paths);
    /// A watched folder went or came back while watched.
    void folderStateChanged(const QString& folder, bool present);
    void handOver(const QHash<QString, FileState>& reported, int round);
    std::shared_ptr<ZRImportSession> sessionFor(const SourceSchema& source) const;
    static FileState stateOf(const QString& path);

    BatchHandler m_importFiles;
    MissingFolderHandler m_missingFolder;
    std::unique_ptr<ZimDirectoryObserver> m_folderObserver;
    bool m_stopped = false;
};
