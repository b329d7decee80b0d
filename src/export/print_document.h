// The root of the print-layout kit: the sections to print, the preview's look, the render that
// lays every section out into pages, and the queue of print and save operations with its busy
// window. GUI thread, except where a function says otherwise.
#pragma once

#include "export/print_page_view.h"
#include "export/print_section.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QVOperation;
class QVOperationQueue;
class WTPrintDocument;
class WTPrintKitPrintOperation;

/// The progress window shown while print and save operations run. The kit gives it the action
/// that cancels them; the window calls it from its Cancel control and the Escape key.
class WTPrintBusyWindow {
public:
    virtual ~WTPrintBusyWindow() = default;
    /// Shows the window (centred, in front).
    virtual void present() = 0;
    virtual void orderOut() = 0;
    /// Page `value` of `maximum` is being assembled.
    virtual void setProgress(int value, int maximum) = 0;

    void setCancelAction(std::function<void()> action) { m_cancel = std::move(action); }
    void cancelOperation()
    {
        if (m_cancel)
            m_cancel();
    }

private:
    std::function<void()> m_cancel;
};

/// What the document tells its delegate; every operation is optional. The two window operations
/// answer whether they showed or hid the window themselves (false: the kit does it).
class WTPrintDocumentDelegate {
public:
    virtual ~WTPrintDocumentDelegate() = default;
    virtual void printDocumentDidFinishRenderingPages(WTPrintDocument& document, const QList<WTPrintPageView*>& pages)
    {
        Q_UNUSED(document)
        Q_UNUSED(pages)
    }
    virtual void printDocumentDidAddSection(WTPrintDocument& document, WTPrintDocumentSection& section)
    {
        Q_UNUSED(document)
        Q_UNUSED(section)
    }
    virtual bool printDocumentPresentProgressWindow(WTPrintDocument& document, WTPrintBusyWindow& window)
    {
        Q_UNUSED(document)
        Q_UNUSED(window)
        return false;
    }
    virtual bool printDocumentDismissProgressWindow(WTPrintDocument& document, WTPrintBusyWindow& window)
    {
        Q_UNUSED(document)
        Q_UNUSED(window)
        return false;
    }
};

/// The shadow under each page of the preview.
struct WTPrintShadow {
    QColor color = QColor(0, 0, 0, 128);
    double blurRadius = 3;
    QPointF offset = QPointF(0, -1);
};

/// The laid-out pages of a document, one below the other, and the render that makes them: one page
/// per turn of the GUI thread's event loop, so the window stays responsive. Once the render has
/// completed the pages are only read, and the print and save operations paint them on their
/// worker thread; the PDF they assemble is kept here for later operations.
class WTPrintDocumentView : public QObject {
    Q_OBJECT
public:
    explicit WTPrintDocumentView(WTPrintDocument* document);
    ~WTPrintDocumentView() override;

    WTPrintDocument* document() const { return m_document; }
    bool completed() const { return m_completed; }
    QList<WTPrintPageView*> pages() const;
    double pageWidth() const { return m_pageWidth; }
    /// The view's frame: every page with the document margins around them.
    QRectF frame() const { return m_frame; }
    /// The sections the view lays out (kept alive while operations paint them).
    const QList<std::shared_ptr<WTPrintDocumentSection>>& sections() const { return m_sections; }

    /// Starts laying out every section; the pages follow on later event-loop turns.
    void render();
    /// Makes, places and appends a page for the section.
    WTPrintPageView* addPage(WTPrintDocumentSection& section);
    void refreshFrame();

    /// The PDF assembled from the pages; none until an operation made it. Any thread.
    std::optional<QByteArray> keptPDF() const;
    void setKeptPDF(const QByteArray& pdf);

Q_SIGNALS:
    void hasPagesChanged();
    /// The frame was recomputed (after the first five pages, every 25th and at the end).
    void frameRefreshed();
    void renderCompleted();

private:
    void renderStep();
    void finishRender();

    QPointer<WTPrintDocument> m_document;
    QList<std::shared_ptr<WTPrintDocumentSection>> m_sections;
    std::vector<std::unique_ptr<WTPrintPageView>> m_pages;
    bool m_completed = false;
    double m_pageWidth = 0;
    QRectF m_frame;
    // The render's position: the section being laid out and its first row still to lay.
    qsizetype m_sectionIndex = 0;
    qsizetype m_nextRow = 0;
    bool m_sectionStarted = false;
    int m_pageCounter = 0;
    mutable std::mutex m_pdfMutex;
    std::optional<QByteArray> m_keptPDF;
};

/// How a print or save operation ended.
enum class WTPrintOutcome {
    Done,
    Cancelled, ///< cancelled from the busy window: nothing written, nothing printed
    DocumentCancelled, ///< the document was cancelled before its pages were all laid out
    WriteFailed, ///< the file could not be written
};
struct WTPrintResult {
    WTPrintOutcome outcome = WTPrintOutcome::Done;
    QString path; ///< the file written, for a save
};
/// Called on the GUI thread once an operation has ended.
using WTPrintCompletion = std::function<void(const WTPrintResult&)>;

/// What a print operation hands to the window layer to print: the laid-out pages, painted on the
/// printer by the same drawing that saves them (so a printed page keeps its text), the assembled
/// PDF, the paper (the first section's page size) and whether the first page is wider than high.
struct WTPrintJob {
    std::shared_ptr<WTPrintDocumentView> view; ///< the pages to print; none prints only `appendedPDF`
    QByteArray pdf; ///< the pages as one PDF (the one a save writes)
    QByteArray appendedPDF; ///< pages printed after the view's (the documents' own PDFs); may be empty
    QSizeF paperSize;
    bool landscape = false;
};

class WTPrintDocument : public QObject {
    Q_OBJECT
public:
    explicit WTPrintDocument(WTPrintDocumentDelegate* delegate = nullptr, QObject* parent = nullptr);
    ~WTPrintDocument() override;

    /// "Helvetica" at 8 points.
    static QFont defaultFont();

    WTPrintMargins documentMargins { 20, 20, 20, 20 };
    WTPrintShadow documentShadow;
    QColor backgroundColor = QColor(0x9a, 0x9a, 0x9a);
    QFont font = defaultFont();
    /// Makes the busy window for the first operation; none shows no window.
    std::function<std::unique_ptr<WTPrintBusyWindow>()> busyWindowFactory;
    /// Prints a print operation's job (shows the print dialog); runs on the GUI thread.
    std::function<void(const WTPrintJob&)> printHandler;

    WTPrintDocumentDelegate* delegate() const { return m_delegate; }
    void setDelegate(WTPrintDocumentDelegate* delegate) { m_delegate = delegate; }

    const QList<std::shared_ptr<WTPrintDocumentSection>>& sections() const { return m_sections; }
    /// Clears `cancelled`, drops the preview and its PDF, and takes the sections.
    void setSections(const QList<std::shared_ptr<WTPrintDocumentSection>>& sections);
    /// The preview; the first use makes it and starts its render.
    std::shared_ptr<WTPrintDocumentView> documentView();
    /// The preview when it exists (never starts a render).
    std::shared_ptr<WTPrintDocumentView> existingDocumentView() const { return m_documentView; }
    bool hasPages() const;

    bool completed() const { return m_completed; }
    /// Holds the operation queue while false and releases it when true.
    void setCompleted(bool completed);
    bool cancelled() const { return m_cancelled; }
    /// Stops the render before its next page and ends every waiting operation (cancelled).
    void cancel();

    /// Prints the preview (the print handler gets the job).
    void printDocument(WTPrintCompletion completion = {});
    /// Saves the preview as one PDF at `path`.
    void writeToURL(const QString& path, WTPrintCompletion completion = {});
    /// Shows the busy window when none is shown and queues the operation; it runs once the render
    /// has completed and the operations before it have ended. After `cancel` it is ended at once.
    void addOperation(std::shared_ptr<QVOperation> operation);

    int operationCount() const;
    QVOperationQueue& operationQueue() { return *m_queue; }
    WTPrintBusyWindow* busyWindow() const { return m_busyWindow.get(); }

    // For the operations (GUI thread).
    void showProgress(int value, int maximum);
    void dismissProgressWindow();
    void runPrintJob(const WTPrintJob& job);

Q_SIGNALS:
    void hasPagesChanged();
    void documentViewChanged();
    /// The queue holds no operation any more (after it held some).
    void operationsFinished();

private:
    void setOperationCount(int count);

    WTPrintDocumentDelegate* m_delegate = nullptr;
    QList<std::shared_ptr<WTPrintDocumentSection>> m_sections;
    std::shared_ptr<WTPrintDocumentView> m_documentView;
    std::unique_ptr<QVOperationQueue> m_queue;
    std::unique_ptr<WTPrintBusyWindow> m_busyWindow;
    bool m_completed = false;
    bool m_cancelled = false;
};
