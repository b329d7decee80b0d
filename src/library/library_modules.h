// The modules that belong to one open library (exchange rates, import, report, export, watched
// folders) and their common base, which attaches a module to its library and
// detaches it again. The classes here are the interfaces the library calls; the layers above
// (import, export, window) derive their working modules from them and hand their factories to the
// library in its LibraryServices. Main thread.
#pragma once

#include "model/exchange_rate.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class ZRQuorvelLibrary;
class DocumentSchema;

/// Holds the weak reference to the library.
class _ZRQuorvelUtil {
public:
    virtual ~_ZRQuorvelUtil() = default;
    ZRQuorvelLibrary* library() const { return m_library; }

protected:
    QPointer<ZRQuorvelLibrary> m_library;
};

/// Base of the library's modules: a module observes what it needs only while it has a library.
class ZRQuorvelUtil : public _ZRQuorvelUtil {
public:
    ZRQuorvelUtil() = default;
    /// A module still attached here is a programming error: it is logged, then the module detaches.
    /// Subclasses that observe something detach in their own destructor (setLibrary(nullptr)), as
    /// their removeObservers can no longer run from here.
    ~ZRQuorvelUtil() override;
    ZRQuorvelUtil(const ZRQuorvelUtil&) = delete;
    ZRQuorvelUtil& operator=(const ZRQuorvelUtil&) = delete;

    /// Subclasses put their notification observers here; nothing in the base class.
    virtual void addObservers() { }
    virtual void removeObservers() { }
    /// Removes the observers of the old library (when there was one), stores the new one and adds
    /// the observers again when it is set; the same library again re-adds them.
    void setLibrary(ZRQuorvelLibrary* library);
};

/// The library's exchange-rate module: the model's ZRExchangeRate bound to one library. This base
/// knows no rates and leaves documents as they are; the working module (caches, rate service) derives
/// from it and comes through the library's services. The model may call it on any thread.
class ZRExchangeRateModule : public ZRQuorvelUtil, public ZRExchangeRate {
public:
    void updateExchangeRateForDocument(DocumentSchema& document) override { Q_UNUSED(document) }
};

/// One import batch (the import layer defines it).
class ZRImportSession;

/// The import module: files, data and invoice records become documents on the import queue.
class ZRImport : public ZRQuorvelUtil {
public:
    /// Called once the library window controller exists.
    virtual void configure() { }
    /// Imports files and folders (expanded, PDFs first) in one new session.
    virtual void importFiles(const QStringList& paths) { Q_UNUSED(paths) }
    /// Queues one import of data of a type identifier in a session.
    virtual void addImportWithData(const QByteArray& data, const QString& uti, std::shared_ptr<ZRImportSession> session)
    {
        Q_UNUSED(data)
        Q_UNUSED(uti)
        Q_UNUSED(session)
    }
    /// Number of queued or running imports (the window's close guard asks it).
    virtual int importOperationCount() const { return 0; }
    /// Cancels every queued import (close).
    virtual void cancelAllImports() { }
};

/// Reports over documents; `parentWindow` is the window the sheet opens on.
class ZRReport : public ZRQuorvelUtil {
public:
    virtual void reportForPositions(const QList<DocumentSchema*>& documents, QObject* parentWindow)
    {
        Q_UNUSED(documents)
        Q_UNUSED(parentWindow)
    }
};

/// Export of documents; `parentWindow` is the window the options sheet opens on.
class ZRExport : public ZRQuorvelUtil {
public:
    virtual void exportForPositions(const QList<DocumentSchema*>& documents, QObject* parentWindow)
    {
        Q_UNUSED(documents)
        Q_UNUSED(parentWindow)
    }
};

/// Watched folders.
class ZRSources : public ZRQuorvelUtil { };

/// The user-interface state of the library window, owned by the library; the window layer keeps
/// its state in a subclass.
class ZRState {
public:
    virtual ~ZRState() = default;

    /// The uid of the sidebar node the library window shows ("filter/recent", …); empty when none.
    /// The window layer sets it whenever its selection moves; any thread may read it.
    QString currentTreeNodeUid() const
    {
        std::lock_guard lock(m_treeNodeMutex);
        return m_currentTreeNodeUid;
    }
    void setCurrentTreeNodeUid(const QString& uid)
    {
        std::lock_guard lock(m_treeNodeMutex);
        m_currentTreeNodeUid = uid;
    }

private:
    mutable std::mutex m_treeNodeMutex;
    QString m_currentTreeNodeUid;
};
