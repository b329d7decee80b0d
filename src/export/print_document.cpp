/*
 * Lays sections out into pages, one event-loop turn at a time, and runs print and save operations
 * on the result. The first request for the view creates it and starts its render, which suspends
 * the operation queue; finishing the render resumes the queue, so an operation can be added early
 * and waits for its pages. A cancel stops the render and ends the waiting operations, and setting
 * new sections clears that state. The queue's operation count, reported back through the event
 * loop, decides when the busy window is dropped.
 */
#include "export/print_document.h"

#include "export/print_operations.h"
#include "foundation/log.h"
#include "foundation/operation_queue.h"

#include <QTimer>

#include <cmath>

WTPrintDocumentView::WTPrintDocumentView(WTPrintDocument* document)
    : m_document(document)
{
    if (document) {
        // The view's own list of shared pointers keeps these sections alive after the document
        // takes new ones; the pages refer to them by raw pointer.
        m_sections = document->sections();
        m_frame = QRectF(0, 0, document->documentMargins.left + document->documentMargins.right,
            document->documentMargins.top + document->documentMargins.bottom);
    }
}

WTPrintDocumentView::~WTPrintDocumentView() = default;

QList<WTPrintPageView*> WTPrintDocumentView::pages() const
{
    QList<WTPrintPageView*> list;
    list.reserve(qsizetype(m_pages.size()));
    for (const auto& page : m_pages)
        list.append(page.get());
    return list;
}

void WTPrintDocumentView::render()
{
    m_completed = false;
    if (m_document)
        m_document->setCompleted(false);
    Q_EMIT hasPagesChanged();
    for (const auto& section : m_sections) {
        // The widest page must be known before the first page is placed, because narrower pages
        // are centred on it.
        m_pageWidth = std::max(m_pageWidth, section->pageSize.width());
        section->pages.clear();
        section->resetPreparedRows();
    }
    m_sectionIndex = 0;
    m_sectionStarted = false;
    m_pageCounter = 0;
    // With the view as context, the step is dropped if the view is deleted first.
    QTimer::singleShot(0, this, &WTPrintDocumentView::renderStep);
}

void WTPrintDocumentView::renderStep()
{
    // One page per call; the next call is queued behind the events that came in meanwhile.
    if (!m_document || m_document->cancelled())
        return;
    while (m_sectionIndex < m_sections.size()) {
        WTPrintDocumentSection& section = *m_sections.at(m_sectionIndex);
        if (!m_sectionStarted) {
            m_nextRow = 0;
            m_sectionStarted = true;
        }
        // Also true at once for a section without rows, which therefore gets no page but is still
        // reported to the delegate.
        if (m_nextRow >= section.values.size()) {
            if (auto* delegate = m_document->delegate())
                delegate->printDocumentDidAddSection(*m_document, section);
            ++m_sectionIndex;
            m_sectionStarted = false;
            continue;
        }
        WTPrintPageView* page = addPage(section);
        section.pages.append(page);
        // The page reads the section's rows from the position on: no copy of the rows left per page.
        const qsizetype before = m_nextRow;
        // With 120 rows and 50 to a page the position goes 0, 50, 100, 120; the step after the
        // third page then finds the section finished.
        m_nextRow = page->addSectionValues(m_nextRow);
        if (m_nextRow <= before) {
            // A page that takes no row would repeat for ever.
            log().warn(QStringLiteral("#print page %1 took no row; %2 rows left out")
                           .arg(page->index)
                           .arg(section.values.size() - before));
            m_nextRow = section.values.size();
        }
        section.didAddPageView(m_document, *page);
        // The counter does not include this page yet, so the frame is refreshed after pages 1 to
        // 5, then 26, 51 and so on; `finishRender` does it once more for the final height.
        if (m_pageCounter < 5 || m_pageCounter % 25 == 0)
            refreshFrame();
        ++m_pageCounter;
        QTimer::singleShot(0, this, &WTPrintDocumentView::renderStep);
        return;
    }
    finishRender();
}

void WTPrintDocumentView::finishRender()
{
    m_completed = true;
    refreshFrame();
    m_document->setCompleted(true);
    Q_EMIT renderCompleted();
    const QList<WTPrintPageView*> all = pages();
    if (auto* delegate = m_document->delegate())
        delegate->printDocumentDidFinishRenderingPages(*m_document, all);
    for (const auto& section : m_sections)
        section->didFinishRenderingPages(m_document, all);
}

WTPrintPageView* WTPrintDocumentView::addPage(WTPrintDocumentSection& section)
{
    const WTPrintMargins& margins = m_document ? m_document->documentMargins : WTPrintMargins {};
    const QSizeF size = section.pageSize;
    // Each page starts one top margin below the page before it: with margins of 20 and pages 842
    // high, the first two start at 20 and 882.
    const double y = m_pages.empty() ? margins.top : m_pages.back()->frame.bottom() + margins.top;
    // Centred on the widest page and rounded down to a whole point: with a left margin of 20, a
    // page 595 wide in a view whose widest page is 842 starts at 143 (20 + 123.5).
    const double x = std::floor(margins.left + (m_pageWidth - size.width()) * 0.5);
    auto page = std::make_unique<WTPrintPageView>();
    page->frame = QRectF(QPointF(x, y), size);
    page->section = &section;
    page->document = m_document;
    page->index = qint64(m_pages.size());
    // The section keeps this raw pointer; it stays valid while the vector grows, since each page
    // has its own allocation.
    WTPrintPageView* raw = page.get();
    m_pages.push_back(std::move(page));
    Q_EMIT hasPagesChanged();
    return raw;
}

void WTPrintDocumentView::refreshFrame()
{
    const WTPrintMargins& margins = m_document ? m_document->documentMargins : WTPrintMargins {};
    const double bottom = m_pages.empty() ? 0 : m_pages.back()->frame.bottom();
    m_frame = QRectF(m_frame.topLeft(), QSizeF(m_pageWidth + margins.left + margins.right, bottom + margins.bottom));
    Q_EMIT frameRefreshed();
}

std::optional<QByteArray> WTPrintDocumentView::keptPDF() const
{
    std::lock_guard lock(m_pdfMutex);
    return m_keptPDF;
}

void WTPrintDocumentView::setKeptPDF(const QByteArray& pdf)
{
    std::lock_guard lock(m_pdfMutex);
    m_keptPDF = pdf;
}

WTPrintDocument::WTPrintDocument(WTPrintDocumentDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_queue(std::make_unique<QVOperationQueue>(QStringLiteral("printQueue")))
{
    m_queue->setMaxConcurrentOperationCount(1);
    m_queue->setOperationCountHandler([this](int count) {
        // Queued, so the count is handled on this object's thread whichever thread reports it.
        QMetaObject::invokeMethod(
            this, [this, count] { setOperationCount(count); }, Qt::QueuedConnection);
    });
}

WTPrintDocument::~WTPrintDocument()
{
    // The handler captures this object, so it is removed before the members are torn down.
    m_queue->setOperationCountHandler({});
    if (m_busyWindow)
        m_busyWindow->orderOut();
}

QFont WTPrintDocument::defaultFont() { return wtFont({ QStringLiteral("Helvetica") }, 8); }

void WTPrintDocument::setSections(const QList<std::shared_ptr<WTPrintDocumentSection>>& sections)
{
    m_cancelled = false;
    m_documentView.reset();
    for (const auto& section : sections)
        section->setDocument(this);
    m_sections = sections;
    Q_EMIT documentViewChanged();
}

std::shared_ptr<WTPrintDocumentView> WTPrintDocument::documentView()
{
    if (!m_documentView) {
        // Operations on worker threads may hold the view last; it is deleted on its own thread.
        m_documentView = std::shared_ptr<WTPrintDocumentView>(
            new WTPrintDocumentView(this), [](WTPrintDocumentView* view) { view->deleteLater(); });
        // Connected before the render starts, because `render` itself already emits
        // `hasPagesChanged` once.
        connect(m_documentView.get(), &WTPrintDocumentView::hasPagesChanged, this, &WTPrintDocument::hasPagesChanged);
        m_documentView->render();
    }
    return m_documentView;
}

bool WTPrintDocument::hasPages() const { return m_documentView && !m_documentView->pages().isEmpty(); }

void WTPrintDocument::setCompleted(bool completed)
{
    m_completed = completed;
    m_queue->setSuspended(!completed);
}

void WTPrintDocument::cancel()
{
    m_cancelled = true;
    m_queue->setSuspended(true);
    // Operations waiting for the render would otherwise wait for ever: they end as cancelled.
    m_queue->cancelAllOperations();
}

void WTPrintDocument::printDocument(WTPrintCompletion completion)
{
    // When there is no view yet, asking for it starts the render, which suspends the queue before
    // the operation is added.
    addOperation(std::make_shared<WTPrintKitPrintOperation>(documentView(), std::move(completion)));
}

void WTPrintDocument::writeToURL(const QString& path, WTPrintCompletion completion)
{
    addOperation(std::make_shared<WTPrintKitSaveOperation>(path, documentView(), std::move(completion)));
}

void WTPrintDocument::addOperation(std::shared_ptr<QVOperation> operation)
{
    if (!operation)
        return;
    // Null for other kinds of operation, for which the print-only steps below are skipped.
    auto* printOperation = dynamic_cast<WTPrintKitPrintOperation*>(operation.get());
    if (m_cancelled) {
        // The render stopped for good; nothing would ever release the queue.
        operation->cancel();
        // Never queued, so it ends here: its finish actions (clean-ups) run now.
        operation->markFinished();
        if (printOperation)
            printOperation->reportNow(WTPrintResult { WTPrintOutcome::DocumentCancelled, {} });
        return;
    }
    if (printOperation)
        printOperation->watchFinish();
    // A window still held from earlier operations is reused; the factory is asked only when there
    // is none.
    if (!m_busyWindow && busyWindowFactory) {
        m_busyWindow = busyWindowFactory();
        if (m_busyWindow) {
            QPointer<WTPrintDocument> self(this);
            m_busyWindow->setCancelAction([self] {
                if (!self)
                    return;
                self->m_queue->cancelAllOperations();
                if (self->m_busyWindow)
                    self->m_busyWindow->orderOut();
            });
            if (!(m_delegate && m_delegate->printDocumentPresentProgressWindow(*this, *m_busyWindow)))
                m_busyWindow->present();
        }
    }
    m_queue->addOperation(std::move(operation));
}

int WTPrintDocument::operationCount() const { return m_queue->operationCount(); }

// A late report of zero can arrive after a new operation was added; the queue then counts 1 and
// the window stays.
void WTPrintDocument::setOperationCount(int count)
{
    // Reports arrive queued; only the queue's present count closes the window.
    if (count != 0 || m_queue->operationCount() != 0)
        return;
    if (m_busyWindow) {
        m_busyWindow->orderOut();
        m_busyWindow.reset();
    }
    Q_EMIT operationsFinished();
}

void WTPrintDocument::showProgress(int value, int maximum)
{
    if (m_busyWindow)
        m_busyWindow->setProgress(value, maximum);
}

void WTPrintDocument::dismissProgressWindow()
{
    if (!m_busyWindow)
        return;
    // Hides the window without releasing it; the object is kept until the queue has emptied.
    if (!(m_delegate && m_delegate->printDocumentDismissProgressWindow(*this, *m_busyWindow)))
        m_busyWindow->orderOut();
}

void WTPrintDocument::runPrintJob(const WTPrintJob& job)
{
    if (printHandler)
        printHandler(job);
    else
        log().warn(QStringLiteral("#print no printer for a job of %1 bytes").arg(job.pdf.size()));
}
