/*
 * Paints a print job onto a QPrinter sheet by sheet: first the laid-out pages through their own
 * paint method, then the pages of an appended PDF through poppler. The dialog code prepares a
 * shared printer, opens either the preview or the print dialog, and both ways end in zrPrintJob.
 * Geometry is worked out in points of 1/72 inch and turned into device units by one factor, the
 * printer's resolution over 72. The paper has to be set before painting starts, because the sheet
 * and that factor are read once at the start of each job.
 */
#include "ui/export/pdf_printing.h"

#include "foundation/log.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace {

/// The scale that fits `size` into `sheet` when asked to and needed; 1 otherwise.
double fittingScale(const QSizeF& size, const QSizeF& sheet, bool scaleDownToFit)
{
    // An empty size also leaves here, which keeps the divisions below away from zero.
    if (!scaleDownToFit || size.isEmpty() || (size.width() <= sheet.width() && size.height() <= sheet.height()))
        return 1;
    // The tighter side decides, so the proportions stay: 1000 x 800 on a sheet of 500 x 800 gives
    // min(0.5, 1) = 0.5.
    return std::min(sheet.width() / size.width(), sheet.height() / size.height());
}

/// The sheet in the painter's points: the whole paper, wherever the printer puts the origin.
QRectF sheetInPoints(QPrinter& printer)
{
    // The painter's origin is the corner of the page rectangle, so the paper is moved back by that
    // corner: with margins of 10 points the sheet begins at (-10, -10). With the full page and
    // zero margins set further down, the shift is zero.
    return printer.paperRect(QPrinter::Point).translated(-printer.pageRect(QPrinter::Point).topLeft());
}

// The transforms apply in the reverse of their written order: the frame's corner moves to the
// origin, the page is shrunk, centred in points, and last scaled to device units. A page 400
// points wide on a sheet of 595, not shrunk, starts (595 - 400) / 2 = 97.5 points from the sheet's
// left edge.
void paintLaidOutPage(
    QPainter& painter, const WTPrintPageView& page, const QRectF& sheet, double perPoint, bool scaleDownToFit)
{
    const QSizeF size = page.frame.size();
    const double scale = fittingScale(size, sheet.size(), scaleDownToFit);
    const QSizeF placed = size * scale;
    painter.save();
    painter.resetTransform();
    painter.scale(perPoint, perPoint);
    painter.translate(
        sheet.x() + (sheet.width() - placed.width()) / 2, sheet.y() + (sheet.height() - placed.height()) / 2);
    painter.scale(scale, scale);
    painter.translate(-page.frame.topLeft());
    page.paint(painter);
    painter.restore();
}

bool paintPDFPage(
    QPainter& painter, const Poppler::Page& page, const QRectF& sheet, double perPoint, bool scaleDownToFit)
{
    const QSizeF size = page.pageSizeF();
    // A page across the sheet is turned a quarter when it is fitted, as the sheet's orientation
    // decides the paper.
    const bool turn = scaleDownToFit && (size.width() > size.height()) != (sheet.width() > sheet.height());
    // Width and height swap before the fit is measured: a page of 842 x 595 on a sheet of 595 x
    // 842 counts as 595 x 842 and keeps scale 1, where unturned it would shrink to about 0.71.
    const QSizeF shown = turn ? size.transposed() : size;
    const double scale = fittingScale(shown, sheet.size(), scaleDownToFit);
    const QSizeF placed = shown * scale;
    const QRectF target(
        QPointF(sheet.x() + (sheet.width() - placed.width()) / 2, sheet.y() + (sheet.height() - placed.height()) / 2)
            * perPoint,
        placed * perPoint);
    // The backend sets the painter's world transform itself: the page is placed through the
    // viewport and sized through the resolution it is drawn at.
    painter.save();
    const QRect device = target.toAlignedRect();
    painter.setViewport(device);
    painter.setWindow(QRect(QPoint(0, 0), device.size()));
    painter.resetTransform();
    // Poppler sizes a page by resolution, and 72 dpi means one unit per point. A 600 dpi printer
    // and a page fitted at 0.5 give 72 x (600 / 72) x 0.5 = 300 dpi.
    const double resolution = 72.0 * perPoint * scale;
    const bool drawn = page.renderToPainter(
        &painter, resolution, resolution, -1, -1, -1, -1, turn ? Poppler::Page::Rotate90 : Poppler::Page::Rotate0);
    painter.restore();
    return drawn;
}

} // namespace

bool zrPrintJob(const WTPrintJob& job, QPrinter& printer, bool scaleDownToFit)
{
    // A job without a view counts as having no laid-out pages, so a job with just an appended PDF
    // still prints.
    const QList<WTPrintPageView*> pages = job.view ? job.view->pages() : QList<WTPrintPageView*>();
    std::unique_ptr<Poppler::Document> appended;
    if (!job.appendedPDF.isEmpty()) {
        appended = Poppler::Document::loadFromData(job.appendedPDF);
        // A locked PDF loads but can't be drawn without its password, so it is dropped like an
        // unreadable one and the laid-out pages still print.
        if (!appended || appended->isLocked()) {
            log().warn(
                QStringLiteral("#print a PDF of %1 bytes could not be read for printing").arg(job.appendedPDF.size()));
            appended.reset();
        } else {
            // renderToPainter needs the painter backend, not poppler's default one, so it is
            // chosen before a page is fetched.
            appended->setRenderBackend(Poppler::Document::QPainterBackend);
            appended->setRenderHint(Poppler::Document::Antialiasing);
            appended->setRenderHint(Poppler::Document::TextAntialiasing);
        }
    }
    const int laidOut = int(pages.size());
    const int total = laidOut + (appended ? appended->numPages() : 0);
    if (total == 0)
        return false;
    // A page range chosen in the print dialog counts from 1; none prints every page.
    const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    // The start is inclusive and counts from 0, the end is exclusive: pages 2 to 4 of 10 become
    // the indices 1, 2 and 3. An end past the last page is capped at the total.
    const int to = printer.toPage() > 0 ? std::min(printer.toPage(), total) : total;
    QPainter painter;
    if (!painter.begin(&printer)) {
        log().warn(QStringLiteral("#print the printer could not be started"));
        return false;
    }
    const double perPoint = printer.resolution() / 72.0;
    const QRectF sheet = sheetInPoints(printer);
    bool first = true;
    for (int index = from; index < to; ++index) {
        std::unique_ptr<Poppler::Page> page;
        // Laid-out pages and PDF pages share one index: with 3 laid-out pages, index 3 is the
        // PDF's page 0.
        if (index >= laidOut) {
            page = appended->page(index - laidOut);
            if (!page)
                continue;
        }
        // The printer already stands on its first sheet, so a new one is asked for only before
        // later pages. A PDF page that can't be loaded was skipped above and leaves no blank
        // sheet.
        if (!first)
            printer.newPage();
        first = false;
        if (page) {
            if (!paintPDFPage(painter, *page, sheet, perPoint, scaleDownToFit))
                log().warn(QStringLiteral("#print page %1 of a document could not be drawn").arg(index - laidOut + 1));
        } else {
            paintLaidOutPage(painter, *pages.at(index), sheet, perPoint, scaleDownToFit);
        }
    }
    painter.end();
    return true;
}

void zrSetUpPrinterForJob(QPrinter& printer, const WTPrintJob& job)
{
    // Paper size and orientation are given to Qt separately, so the size is kept upright: 842 x
    // 595 becomes 595 x 842 plus landscape.
    QSizeF paper = job.paperSize;
    if (paper.width() > paper.height())
        paper.transpose();
    // Fuzzy matching lets a size that is off by a fraction, such as 595.3 x 841.9, resolve to the
    // standard size, here A4. An invalid or empty size leaves the printer's own paper.
    if (paper.isValid() && !paper.isEmpty())
        printer.setPageSize(QPageSize(paper, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
    printer.setPageOrientation(job.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // Full page comes before the margins, because in the standard mode Qt refuses margins below
    // the printer's minimum.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

void zrRunPrintDialog(const WTPrintJob& job, QWidget* parent, const QString& jobTitle, bool scaleDownToFit,
    bool preview, std::function<void()> finished)
{
    // This function returns while the dialog is still open, and the dialog doesn't own the printer
    // it is given. The copy held by the finished handler keeps the printer alive as long as the
    // dialog exists.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    zrSetUpPrinterForJob(*printer, job);
    printer->setDocName(jobTitle);
    printer->setPrintRange(QPrinter::AllPages);
    QDialog* dialog = nullptr;
    if (preview) {
        auto* previewDialog = new QPrintPreviewDialog(printer.get(), parent);
        previewDialog->setObjectName(QStringLiteral("printPreviewDialog"));
        // The preview and the print its Print button starts draw the same pages.
        QObject::connect(previewDialog, &QPrintPreviewDialog::paintRequested, previewDialog,
            [job, scaleDownToFit](QPrinter* target) { zrPrintJob(job, *target, scaleDownToFit); });
        dialog = previewDialog;
    } else {
        auto* printDialog = new QPrintDialog(printer.get(), parent);
        printDialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
            | QAbstractPrintDialog::PrintShowPageSize);
        dialog = printDialog;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, job, scaleDownToFit, preview, finished](int result) {
        // The preview has printed by the time it closes; the print dialog prints here.
        if (!preview && result == QDialog::Accepted)
            zrPrintJob(job, *printer, scaleDownToFit);
        if (finished)
            finished();
    });
    dialog->open();
}
