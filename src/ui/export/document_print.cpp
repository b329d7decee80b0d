/*
 * Loads a PDF with Poppler and paints it page by page onto a QPrinter, either directly through the
 * static printPdf or after a print dialog run by a job object. The job's start returns once the
 * dialog is open; the dialog's finished signal leads to dialogFinished, which prints if it was
 * accepted, reports the outcome and schedules the job's deletion. The temporary file goes in the
 * destructor, so it is still there while printPdf reads it.
 */
#include "ui/export/document_print.h"

#include "foundation/log.h"
#include "pdf/pdf_producer.h"
#include "zimkit/file.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <poppler-qt6.h>

#include <algorithm>

ZRDocumentPrintJob::ZRDocumentPrintJob(
    const QString& path, const QString& title, bool temporary, bool formatted, bool duplex)
    : m_path(path)
    , m_temporary(temporary)
    , m_formatted(formatted)
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    m_printer->setDocName(title);
    m_printer->setDuplex(duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
}

ZRDocumentPrintJob::~ZRDocumentPrintJob()
{
    // The dialog works on m_printer, so it goes here, before the members are destroyed. If the
    // window has already deleted it, the QPointer is null and this does nothing.
    delete m_dialog.data();
    if (m_temporary && !m_path.isEmpty())
        zrRemoveFile(m_path);
}

void ZRDocumentPrintJob::start(QWidget* window)
{
    m_dialog = new QPrintDialog(m_printer.get(), window);
    m_dialog->setObjectName(QStringLiteral("printDialog"));
    m_dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    connect(m_dialog, &QDialog::finished, this, &ZRDocumentPrintJob::dialogFinished);
    m_dialog->open();
}

void ZRDocumentPrintJob::dialogFinished(int result)
{
    bool printed = false;
    if (result == QDialog::Accepted) {
        printed = printPdf(m_path, *m_printer, m_formatted);
        if (!printed)
            log().warn(QStringLiteral("#print the document could not be printed"));
    }
    if (m_dialog)
        m_dialog->deleteLater();
    Q_EMIT finished(printed);
    deleteLater();
}

bool ZRDocumentPrintJob::printPdf(const QString& path, QPrinter& printer, bool formatted)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    // A PDF that needs a password or has no page is turned down before painting begins, so no
    // print job is started for it.
    if (!document || document->isLocked() || document->numPages() < 1)
        return false;
    document->setRenderBackend(Poppler::Document::QPainterBackend);
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);

    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Work in points from the printable area's top-left corner.
    const double perPoint = printer.resolution() / 72.0;
    const QSizeF area = printer.pageLayout().paintRect(QPageLayout::Point).size();
    bool ok = true;
    for (int index = 0; index < document->numPages(); ++index) {
        std::unique_ptr<Poppler::Page> page = document->page(index);
        if (!page) {
            ok = false;
            continue;
        }
        if (index > 0)
            printer.newPage();
        const QSizeF size = page->pageSizeF();
        // A page whose orientation differs from the paper's is turned a quarter.
        const bool turn = (size.width() > size.height()) != (area.width() > area.height());
        const QSizeF shown = turn ? size.transposed() : size;
        double scale = 1;
        // Pages are shrunk, never enlarged. A landscape page of 842 x 595 points on a printable
        // area of 559 x 806 is turned to 595 x 842 and scaled by min(559/595, 806/842), about
        // 0.94. A formatted page keeps scale 1 even when it is larger; its offsets then turn
        // negative and it stays centred.
        if (!formatted && (shown.width() > area.width() || shown.height() > area.height()))
            scale = std::min(area.width() / shown.width(), area.height() / shown.height());
        const QSizeF placed = shown * scale;
        // The engine sets the painter's world transform itself: the page is placed through the
        // viewport and sized through the resolution it is drawn at.
        const QRectF target(
            QPointF((area.width() - placed.width()) / 2, (area.height() - placed.height()) / 2) * perPoint,
            placed * perPoint);
        const QRect device = target.toAlignedRect();
        painter.setViewport(device);
        painter.setWindow(QRect(QPoint(0, 0), device.size()));
        painter.resetTransform();
        const double resolution = 72.0 * perPoint * scale;
        if (!page->renderToPainter(&painter, resolution, resolution, -1, -1, -1, -1,
                turn ? Poppler::Page::Rotate90 : Poppler::Page::Rotate0))
            ok = false;
    }
    // Ending the painter finishes the output file, which has to be complete before its producer
    // entry is changed.
    painter.end();
    // Printed to a PDF file: Qt names itself as the producer there.
    if (ok && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        smartSetPDFProducerOfFile(printer.outputFileName());
    log().info(QStringLiteral("#print %1 pages").arg(document->numPages()));
    return ok;
}
