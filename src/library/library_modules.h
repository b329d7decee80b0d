// The modules that belong to one open library (exchange rates, import, report, export, watched
// folders) and their common base, which attaches a module to its library and
// detaches it again. The classes here are the interfaces the library calls; the layers above
// (import, export, window) derive their working modules from them and hand their factories to the
// library in its LibraryServices. Main thread.
#pragma once

#include "foundation/json_value.h"
#include "model/exchange_rate.h"
#include "store/object_id.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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
class QVOperation;
class QVOperationQueue;
class SourceSchema;

/// The import module: files, data and invoice records become documents on the import queue. The
/// entries run on the main thread.
class ZRImport : public ZRQuorvelUtil {
public:
    /// Called once the library window controller exists.
    virtual void configure() { }
    /// Resumes the import queue when it is suspended (the library window's sidebar is shown).
    virtual void kickOffImports() { }

    /// Imports files and folders (expanded, PDFs first) in one new session.
    virtual void importFiles(const QStringList& paths) { Q_UNUSED(paths) }
    /// Imports files and folders in a batch: each item is a path (QString) or a URL (QUrl); without a
    /// session a manual one is made. `completion` runs on the main thread after the batch, unless
    /// nothing was found to import.
    virtual void importFiles(
        const QVariantList& items, std::shared_ptr<ZRImportSession> session, std::function<void()> completion)
    {
        Q_UNUSED(items)
        Q_UNUSED(session)
        Q_UNUSED(completion)
    }
    /// Queues one import of a URL: into the existing document `existing` directly on the queue,
    /// without one as an item of the session's batch.
    virtual void addImportFromURL(
        const QUrl& url, std::shared_ptr<ZRImportSession> session, std::optional<ObjectId> existing)
    {
        Q_UNUSED(url)
        Q_UNUSED(session)
        Q_UNUSED(existing)
    }
    virtual void addImportFromURL(const QUrl& url, std::shared_ptr<ZRImportSession> session)
    {
        Q_UNUSED(url)
        Q_UNUSED(session)
    }
    /// Queues one import of data of a type identifier in a session.
    virtual void addImportWithData(const QByteArray& data, const QString& uti, std::shared_ptr<ZRImportSession> session)
    {
        Q_UNUSED(data)
        Q_UNUSED(uti)
        Q_UNUSED(session)
    }
    /// Queues the import of one JSON document record, or of each record of a list; none (text that
    /// did not parse) is logged and skipped.
    virtual void addImportWithJSON(const std::optional<JsonValue>& json, std::shared_ptr<ZRImportSession> session)
    {
        Q_UNUSED(json)
        Q_UNUSED(session)
    }
    /// Imports invoice records of the invoicing application (property-list dictionaries) in a session
    /// of its own: a record seen before refreshes its document.
    virtual void importFromGrandTotal(const QVariantList& records) { Q_UNUSED(records) }
    /// Queues an operation as an item of the session's batch (a dependency of its completion).
    virtual void addOperation(std::shared_ptr<QVOperation> operation, std::shared_ptr<ZRImportSession> session)
    {
        Q_UNUSED(operation)
        Q_UNUSED(session)
    }
    /// A completion that only posts the batch's user notification.
    virtual std::shared_ptr<QVOperation> defaultCompletionOperation(std::shared_ptr<ZRImportSession> session)
    {
        Q_UNUSED(session)
        return {};
    }
    /// The library's import queue; null in this base.
    virtual QVOperationQueue* importQueue() const { return nullptr; }

    /// Queues a new analysis of the document; false without a library.
    virtual bool analyzePosition(const ObjectId& document)
    {
        Q_UNUSED(document)
        return false;
    }
    /// Cancels the queued or running import of the document (which is no longer busy); false when
    /// there is none.
    virtual bool stopAnalyzeOperationForPosition(DocumentSchema& document)
    {
        Q_UNUSED(document)
        return false;
    }
    /// Cancels every import; `completion`, when given, runs on a background thread once all have
    /// ended.
    virtual bool stopAllWithCompletionBlock(std::function<void()> completion)
    {
        Q_UNUSED(completion)
        return true;
    }

    /// The progress of the current run of imports: finished operations of at most `progressMax`.
    virtual qint64 progressMax() const { return 0; }
    virtual qint64 progressValue() const { return 0; }
    /// Number of queued or running imports (the window's close guard asks it).
    virtual int importOperationCount() const { return 0; }
    /// Cancels every import and returns once the running ones have ended (close: they work in
    /// child contexts of the library's context).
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
    /// The same for documents of the library's main context given by id, in this order (ids that
    /// name no document are left out): a caller that read which documents act off the GUI thread
    /// hands them over without making their objects. This base looks them up and calls
    /// exportForPositions.
    virtual void exportForPositionIds(const QList<ObjectId>& ids, QObject* parentWindow);

    /// Writes one PDF of `documents` to `target`, or to a new ".pdf" file in the private temporary
    /// folder when `target` is empty: unformatted joins their PDF files, formatted draws each onto
    /// framed pages; `duplex` pads every document to an even page count. Returns the written
    /// file, or an empty path when nothing was written.
    virtual QString exportPDFForPositions(
        const QList<DocumentSchema*>& documents, const QString& target, bool formatted, bool duplex)
    {
        Q_UNUSED(documents)
        Q_UNUSED(target)
        Q_UNUSED(formatted)
        Q_UNUSED(duplex)
        return {};
    }
    /// Whether `exportPDFForPositions` writes anything (the base writes nothing).
    virtual bool canExportPDF() const { return false; }
    /// The uids of the documents whose stored PDF the last `exportPDFForPositions` could not read.
    virtual QStringList unreadableDocumentUids() const { return {}; }
};

/// Watched folders.
class ZRSources : public ZRQuorvelUtil {
public:
    /// Observes the folders of this machine's sources and imports their present contents.
    virtual bool startAll() { return true; }
    /// Watches a further folder; null when it may not be watched.
    virtual SourceSchema* addTrackedFolder(const QString& folder)
    {
        Q_UNUSED(folder)
        return nullptr;
    }
};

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
