/*
 * Turns laid-out pages into a PDF and passes the outcome to the GUI thread. Each main asks
 * PDFDocument for the bytes, which the view already holds or which are painted through wtPagesPDF
 * and wtPaintPages. The print operation then queues a job for the document, while the save
 * operation writes a file. The flag m_reported is claimed atomically before a result goes out, so
 * an operation reports at most once, whichever of main, watchFinish or reportNow comes first.
 */
#include "export/print_operations.h"

#include "foundation/log.h"
#include "pdf/pdf_producer.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

QPageLayout pageLayoutFor(const QSizeF& size)
{
    // QPageSize gets the upright form and the orientation turns it: 842 by 595 becomes 595 by 842
    // plus Landscape. ExactMatch keeps Qt from snapping to a standard size that is merely close.
    const bool landscape = size.width() > size.height();
    const QSizeF portrait = landscape ? size.transposed() : size;
    return QPageLayout(QPageSize(portrait, QPageSize::Point, QString(), QPageSize::ExactMatch),
        landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

} // namespace

bool wtPaintPages(QPagedPaintDevice& device, const QList<WTPrintPageView*>& pages,
    const std::function<bool()>& cancelled, const std::function<void(int, int)>& progress)
{
    QPainter painter;
    const int count = int(pages.size());
    for (int k = 0; k < count; ++k) {
        if (cancelled && cancelled())
            return false;
        if (progress)
            progress(k, count);
        const WTPrintPageView* page = pages.at(k);
        if (k == 0) {
            // A layout applies to the page started next, so it is set before begin for the first
            // page and before newPage for the others.
            device.setPageLayout(pageLayoutFor(page->frame.size()));
            // False thus also covers a device the painter can't begin on. An empty page list never
            // gets here and returns true.
            if (!painter.begin(&device))
                return false;
        } else {
            device.setPageLayout(pageLayoutFor(page->frame.size()));
            device.newPage();
        }
        // Device units to points: a printer's resolution differs from the 72 of the kit.
        const double scale = device.logicalDpiX() / 72.0;
        // Without the reset the scales would multiply from page to page. At 600 dpi the scale is
        // 8.33, at the PDF writer's 72 it is 1. The translation follows the scale, so it counts in
        // points and puts the page's own origin at the device's.
        painter.resetTransform();
        painter.scale(scale, scale);
        painter.translate(-page->frame.topLeft());
        page->paint(painter);
    }
    if (painter.isActive())
        painter.end();
    return true;
}

std::optional<QByteArray> wtPagesPDF(const QList<WTPrintPageView*>& pages, const std::function<bool()>& cancelled,
    const std::function<void(int, int)>& progress)
{
    QByteArray bytes;
    {
        // The enclosing block destroys the writer and then the buffer before the bytes are used,
        // so the PDF is complete by then.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setCreator(QStringLiteral("Quorvel Space"));
        if (!wtPaintPages(writer, pages, cancelled, progress))
            return std::nullopt;
    }
    return smartPDFWithProducer(bytes);
}

WTPrintKitPrintOperation::WTPrintKitPrintOperation(
    std::shared_ptr<WTPrintDocumentView> view, WTPrintCompletion completion)
    : m_view(std::move(view))
    , m_completion(std::move(completion))
{
}

std::optional<QByteArray> WTPrintKitPrintOperation::PDFDocument()
{
    if (auto kept = m_view->keptPDF())
        return kept;
    // The queued progress calls hold the view themselves, as they may run after this operation is
    // gone.
    std::shared_ptr<WTPrintDocumentView> view = m_view;
    auto pdf = wtPagesPDF(
        m_view->pages(), [this] { return isCancelled(); },
        [view](int value, int maximum) {
            QMetaObject::invokeMethod(
                view.get(),
                [view, value, maximum] {
                    if (auto* document = view->document())
                        document->showProgress(value, maximum);
                },
                Qt::QueuedConnection);
        });
    if (!pdf)
        return std::nullopt;
    m_view->setKeptPDF(*pdf);
    return pdf;
}

void WTPrintKitPrintOperation::main()
{
    const auto pdf = PDFDocument();
    if (!pdf) {
        finishOnGUIThread({ WTPrintOutcome::Cancelled, {} });
        return;
    }
    const auto pages = m_view->pages();
    WTPrintJob job;
    job.view = m_view;
    job.pdf = *pdf;
    const auto& sections = m_view->sections();
    job.paperSize = sections.isEmpty() ? QSizeF() : sections.first()->pageSize;
    if (!pages.isEmpty())
        job.landscape = pages.first()->frame.width() > pages.first()->frame.height();
    std::shared_ptr<WTPrintDocumentView> view = m_view;
    // Done is settled before runPrintJob runs, so it says nothing about how the printing went.
    finishOnGUIThread({ WTPrintOutcome::Done, {} }, [view, job] {
        if (auto* document = view->document())
            document->runPrintJob(job);
    });
}

void WTPrintKitPrintOperation::watchFinish()
{
    // Cancelled before it ran: the queue drops it without calling main.
    std::weak_ptr<WTPrintDocumentView> weakView = m_view;
    // Both exits of main claim m_reported before it returns, so a finish after a run adds no
    // second result.
    whenFinished([this, weakView] {
        if (!m_reported.load() && weakView.lock())
            finishOnGUIThread({ WTPrintOutcome::Cancelled, {} });
    });
}

void WTPrintKitPrintOperation::reportNow(const WTPrintResult& result)
{
    if (m_reported.exchange(true))
        return;
    if (m_completion)
        m_completion(result);
}

void WTPrintKitPrintOperation::finishOnGUIThread(const WTPrintResult& result, std::function<void()> then)
{
    // Claimed when queued, not when run. A caller that comes second loses its follow-up step as
    // well, so no print job starts after a result was already reported.
    if (m_reported.exchange(true))
        return;
    std::shared_ptr<WTPrintDocumentView> view = m_view;
    WTPrintCompletion completion = m_completion;
    QMetaObject::invokeMethod(
        view.get(),
        [view, result, then, completion] {
            if (auto* document = view->document())
                document->dismissProgressWindow();
            if (then)
                then();
            if (completion)
                completion(result);
        },
        Qt::QueuedConnection);
}

WTPrintKitSaveOperation::WTPrintKitSaveOperation(
    QString path, std::shared_ptr<WTPrintDocumentView> view, WTPrintCompletion completion)
    : WTPrintKitPrintOperation(std::move(view), std::move(completion))
    , m_path(std::move(path))
{
}

void WTPrintKitSaveOperation::main()
{
    const auto pdf = PDFDocument();
    if (!pdf) {
        finishOnGUIThread({ WTPrintOutcome::Cancelled, m_path });
        return;
    }
    QSaveFile file(m_path);
    // The order matters: commit replaces the target only after a full write. If a step fails,
    // QSaveFile drops its temporary file and an existing report stays as it was.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(*pdf) == pdf->size() && file.commit();
    if (!written)
        log().warn(QStringLiteral("#print the report could not be written (%1 bytes): %2")
                       .arg(pdf->size())
                       .arg(file.errorString()));
    finishOnGUIThread({ written ? WTPrintOutcome::Done : WTPrintOutcome::WriteFailed, m_path });
}
