// The manager of one PDF being edited: the document, one page model per page (the model at index
// i belongs to the page at index i), the byte counts as loaded and as last measured, a counter
// that silences change notices during batches, an optional undo manager and the producer text.
// It loads, builds pages from models, edits pages with undo (page_editing.cpp) and writes.
//
// Threads: any thread. The PDF work runs on the calling thread under the manager's own lock;
// only the two notices, the delegate's change call and the undo registrations go to the GUI
// thread, queued in order and delivered without the lock held. A caller on the GUI thread gets
// them before its call returns; wait() returns once everything queued before it has been
// delivered. No edit ever waits for the GUI thread.
#pragma once

#include "pdf/found_records.h"
#include "pdf/page_model.h"
#include "pdf/pdf_worker.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class SmartPDFDocument;
class SmartPDFPage;
class ZRUndoManager;

/// Posted on the GUI thread when the content changed (not while silent), with the manager's id
/// as object.
inline constexpr auto SmartPDFDocumentContentChanged = "SmartPDFDocumentContentChanged";
/// Posted on the GUI thread when the measured byte count changed, with the manager's id as object.
inline constexpr auto SmartPDFDocumentBytesChanged = "SmartPDFDocumentBytesChanged";

/// The user default holding the producer text written into the documents the manager writes.
inline constexpr auto SmartPDFProducerDefaultsKey = "PDFProducer";
/// The user default that asks for PDF/A-2b where recognition writes a PDF.
inline constexpr auto SmartSaveAsPDFADefaultsKey = "SaveAsPDFA";
/// The producer setting; "Quorvel/<application version> (OCR)" when none is set.
QString smartPDFProducer();

class SmartPDFDocumentManagerDelegate {
public:
    virtual ~SmartPDFDocumentManagerDelegate() = default;
    /// The content changed; on the GUI thread, not while silent.
    virtual void pdfDocumentDidChange() = 0;
    /// buildPage made `page`; on the building thread, before the page is returned.
    virtual void pdfDocumentDidBuild(SmartPDFPage& page) = 0;
};

/// Whether buildPage keeps a copy of the original page rather than its recompressed image: only
/// when the image is not to be used whatever its size and the page's own byte count is known and
/// below the image's (equal counts take the image).
bool smartPrefersOriginalPage(std::optional<qint64> pageBytes, qint64 imageBytes, bool imageWhatever);

class SmartPDFDocumentManager {
public:
    /// An index no page or model has.
    static constexpr qint64 notFound = -1;

    SmartPDFDocumentManager();
    /// A manager loaded from the file; one that cannot be read leaves it empty.
    explicit SmartPDFDocumentManager(const QString& path);
    ~SmartPDFDocumentManager();
    SmartPDFDocumentManager(const SmartPDFDocumentManager&) = delete;
    SmartPDFDocumentManager& operator=(const SmartPDFDocumentManager&) = delete;

    const QString& id() const { return m_id; }
    /// Held weakly: never kept alive by the manager.
    void setDelegate(std::weak_ptr<SmartPDFDocumentManagerDelegate> delegate);
    /// Not owned; edits register their undo steps on it. It must outlive the manager's use of it.
    void setUndoManager(ZRUndoManager* undoManager);
    ZRUndoManager* undoManager() const;
    QString pdfProducer() const;
    void setPdfProducer(const QString& producer);

    /// The document being edited (never null). Valid until the next load or swap.
    std::shared_ptr<SmartPDFDocument> pdfDoc() const;
    /// Only stores the document: models are not rebuilt, nothing is announced.
    void setPdfDoc(std::shared_ptr<SmartPDFDocument> document);
    QList<SmartPDFPageMeta> pagesMeta() const;
    qint64 pageCount() const;
    qint64 silent() const;
    qint64 originalBytes() const;
    void setOriginalBytes(qint64 bytes);
    qint64 documentBytes() const;
    bool needsUpdateDocumentBytes() const;

    /// Takes the document with one new model per page (in place of any earlier models); clears
    /// the undo steps. Nothing
    /// is announced and the byte count is not touched. With `isolated` the pages' text is read in
    /// the PDF worker, which `isolated` stops (the pages then count as without text).
    void load(std::shared_ptr<SmartPDFDocument> document, const ZRPdfWorkerCancel* isolated = nullptr);
    /// False (nothing changed) when the bytes are no PDF.
    bool load(const QByteArray& bytes);
    /// False, with a warning, when the file cannot be read; false when it is no PDF.
    bool loadFile(const QString& path);
    /// Swaps the whole document for the one read from the bytes, as one undo step; the models are
    /// rebuilt when the page count differs. No change notice.
    void replaceDocument(const QByteArray& bytes);

    /// A new page built from the model: from its original image (recompressed by its mode), else
    /// from its original page, as a copy or, with a mode, as the recompressed render when that is
    /// smaller (or the model's text layer stands over a text page); then turned by the model's
    /// rotation and given its annotations. Null when the model has no original or no page can be
    /// made. The document is not touched.
    std::shared_ptr<SmartPDFPage> buildPage(const SmartPDFPageMeta& meta);

    void setDocumentBytes(qint64 bytes);
    /// Marks the byte count stale and, unless silent, announces the change.
    void didChangeDocument();
    /// Writes the document to measure it when it changed since the last measure.
    void updateDocumentBytesIfNeeded();
    /// The document's bytes with producer and creator set to pdfProducer; empty on failure, with
    /// the reason in `error`. With `pdfA` the bytes are PDF/A-2b (see pdfa_writer.h), or empty
    /// when the document cannot be made archival.
    QByteArray documentData(bool pdfA, QString* error = nullptr);

    /// The page at `index`, owned by the document; null outside the pages.
    SmartPDFPage* page(qint64 index) const;
    std::optional<SmartPDFPageMeta> meta(qint64 index) const;
    qint64 indexOfMeta(const QString& id) const;
    std::optional<SmartPDFPageMeta> meta(const QString& id) const;
    /// The models' text layers in page order (an empty page record for a model without one).
    SmartFoundDocument metaFoundDocument() const;
    /// "count" and "pages" ({"meta": …, "page": {"stringCount": n}} per page).
    QVariantMap debugInfo() const;
    /// Returns once every notice and undo step queued before it has been delivered.
    void wait();

    // Page edits (page_editing.cpp). Index -1 for an insertion means after the last page.

    /// Puts the page (through PDF bytes with `force`) and model at `index`; one undo step.
    void replace(qint64 index, const SmartPDFPage& page, const SmartPDFPageMeta& meta, bool force);
    /// A copy of `page` inserted with the model (which takes the page as its original unless it
    /// has an original image); answers the model's id.
    QString insertPage(const SmartPDFPage& page, qint64 index, SmartPDFPageMeta meta);
    QString appendPage(const SmartPDFPage& page);
    /// A page made from `image` inserted with the model (which keeps its own original image if
    /// it has one); answers the model's id, also when no page could be made.
    QString insertPage(const QImage& image, qint64 index, SmartPDFPageMeta meta);
    QString appendPage(const QImage& image, SmartPDFPageMeta meta);
    void removePage(qint64 index);
    void removePage(const SmartPDFPage& page);
    /// Copies of the document's pages inserted at `index`, one undo group and one notice; with
    /// the "sidecar" mark each page is replaced by its embedded image. The new models' ids.
    QStringList insertDocument(const SmartPDFDocument& document, qint64 index);
    QStringList appendDocument(const SmartPDFDocument& document);
    /// Moves the pages at `indices` (in that order) before `target`; one undo group and one
    /// notice. False, changing nothing, when an index is repeated.
    bool movePages(const QList<qint64>& indices, qint64 target);
    /// Builds the model and puts it in the place of the model with the same id.
    void rebuildPage(const SmartPDFPageMeta& meta, bool force);
    /// Turns the page a quarter to the left (-90) or right (+90), rebuilt through PDF bytes.
    void rotatePage(qint64 index, bool left);

private:
    struct Deliveries;
    /// Holds the manager's lock and counts how deep this thread holds it.
    class Lock {
    public:
        explicit Lock(const SmartPDFDocumentManager& manager)
            : m_manager(manager)
        {
            m_manager.m_mutex.lock();
            ++m_manager.m_lockDepth;
        }
        ~Lock()
        {
            --m_manager.m_lockDepth;
            m_manager.m_mutex.unlock();
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        const SmartPDFDocumentManager& m_manager;
    };

    std::shared_ptr<SmartPDFDocument> readDocument(const QByteArray& bytes);
    void appendModels(SmartPDFDocument& document, const ZRPdfWorkerCancel* isolated);
    void setDocumentBytesLocked(qint64 bytes);
    void didChangeDocumentLocked();
    QByteArray documentDataLocked(bool pdfA, QString* error);
    std::shared_ptr<SmartPDFPage> buildPageLocked(const SmartPDFPageMeta& meta);
    void replaceLocked(qint64 index, const SmartPDFPage& page, const SmartPDFPageMeta& meta, bool force);
    bool insertLocked(const SmartPDFPage& page, qint64 index, const SmartPDFPageMeta& meta);
    void removeLocked(qint64 index);
    /// Queues work for the GUI thread (undo registrations, notices), in order.
    void toMain(std::function<void()> work);
    /// Delivers the queue now on the GUI thread, else asks the GUI thread to; never under the lock.
    void deliver();
    /// The undo step `action`, registered on the GUI thread; runs only while the manager lives.
    void registerUndo(std::function<void(SmartPDFDocumentManager&)> action);

    mutable std::recursive_mutex m_mutex;
    mutable int m_lockDepth = 0; ///< guarded by m_mutex
    std::shared_ptr<Deliveries> m_deliveries;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::weak_ptr<SmartPDFDocumentManagerDelegate> m_delegate;
    std::shared_ptr<SmartPDFDocument> m_pdfDoc;
    QList<SmartPDFPageMeta> m_pagesMeta;
    qint64 m_silent = 0;
    qint64 m_originalBytes = 0;
    qint64 m_documentBytes = 0;
    bool m_needsUpdateDocumentBytes = false;
    QString m_id;
    ZRUndoManager* m_undoManager = nullptr;
    QString m_pdfProducer;
};
