#include "ui/export/pdf_printing.h"

#include "foundation/log.h"

#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <poppler-qt6.h>

#include <algorithm>
#include <memory>

namespace {

constexpr double maximumRenderResolution = 300;

} // namespace

bool zrPrintPDF(const QByteArray& pdf, QPrinter& printer, bool scaleDownToFit)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document || document->isLocked()) {
        log().warn(QStringLiteral("#print a PDF of %1 bytes could not be read for printing").arg(pdf.size()));
        return false;
    }
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    const int pageCount = document->numPages();
    // A page range chosen in the print dialog counts from 1; none prints every page.
    const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int to = printer.toPage() > 0 ? std::min(printer.toPage(), pageCount) : pageCount;
    QPainter painter;
    if (!painter.begin(&printer)) {
        log().warn(QStringLiteral("#print the printer could not be started"));
        return false;
    }
    const double deviceResolution = printer.resolution();
    const double renderResolution = std::min(deviceResolution, maximumRenderResolution);
    bool first = true;
    for (int index = from; index < to; ++index) {
        std::unique_ptr<Poppler::Page> page(document->page(index));
        if (!page)
            continue;
        if (!first)
            printer.newPage();
        first = false;
        const QImage image = page->renderToImage(renderResolution, renderResolution);
        if (image.isNull())
            continue;
        // The page's size in device units, and the printable sheet.
        const QSizeF pageSize = page->pageSizeF() * (deviceResolution / 72.0);
        const QRectF sheet = printer.pageLayout().fullRectPixels(int(deviceResolution));
        QSizeF shown = pageSize;
        if (scaleDownToFit && (shown.width() > sheet.width() || shown.height() > sheet.height()))
            shown.scale(sheet.size(), Qt::KeepAspectRatio);
        const QPointF origin(
            sheet.x() + (sheet.width() - shown.width()) / 2, sheet.y() + (sheet.height() - shown.height()) / 2);
        painter.drawImage(QRectF(origin, shown), image);
    }
    painter.end();
    return true;
}

void zrSetUpPrinterForJob(QPrinter& printer, const WTPrintJob& job)
{
    QSizeF paper = job.paperSize;
    if (paper.width() > paper.height())
        paper.transpose();
    if (paper.isValid() && !paper.isEmpty())
        printer.setPageSize(QPageSize(paper, QPageSize::Point, QString(), QPageSize::FuzzyMatch));
    printer.setPageOrientation(job.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

void zrRunPrintDialog(const WTPrintJob& job, QWidget* parent, const QString& jobTitle, bool scaleDownToFit,
    std::function<void()> finished)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    zrSetUpPrinterForJob(*printer, job);
    printer->setDocName(jobTitle);
    printer->setPrintRange(QPrinter::AllPages);
    auto* dialog = new QPrintDialog(printer.get(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
        | QAbstractPrintDialog::PrintShowPageSize);
    const QByteArray pdf = job.pdf;
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, pdf, scaleDownToFit, finished](int result) {
        if (result == QDialog::Accepted)
            zrPrintPDF(pdf, *printer, scaleDownToFit);
        if (finished)
            finished();
    });
    dialog->open();
}
