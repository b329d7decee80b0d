/*
 * Translates Qt's printer and page-size information into ZRPaper values. Nothing is cached here:
 * each call asks QPrinterInfo again.
 */
#include "ui/export/printer_paper_provider.h"

#include <QPageSize>
#include <QPrinterInfo>

namespace {

// sizePoints() gives whole points, so A4 comes out as 595 x 842.
ZRPaper paperOf(const QPageSize& page) { return ZRPaper { page.sizePoints().toSizeF(), page.key(), page.name() }; }

QList<ZRPaper> papersOf(const QPrinterInfo& printer)
{
    QList<ZRPaper> papers;
    for (const QPageSize& page : printer.supportedPageSizes())
        papers.append(paperOf(page));
    return papers;
}

} // namespace

ZRPaper ZRPrinterPaperProvider::defaultPaper() const
{
    // No default printer, or one whose default page size is invalid, falls through to the fallback
    // paper.
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (!printer.isNull()) {
        const QPageSize page = printer.defaultPageSize();
        if (page.isValid())
            return paperOf(page);
    }
    return zrFallbackPaper();
}

QList<ZRPaper> ZRPrinterPaperProvider::papers() const
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    // An empty list lets the caller fall back to the standard sizes.
    return printer.isNull() ? QList<ZRPaper>() : papersOf(printer);
}

// An unknown name gives nullopt, while a printer that is found but reports no sizes gives an empty
// list, so a caller can tell the two apart. Names are compared without regard to case.
std::optional<QList<ZRPaper>> ZRPrinterPaperProvider::papersForPrinter(const QString& printerName) const
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    for (const QPrinterInfo& printer : printers)
        if (printer.printerName().compare(printerName, Qt::CaseInsensitive) == 0)
            return papersOf(printer);
    return std::nullopt;
}

void zrInstallPrinterPaperProvider() { zrSetPaperProvider(std::make_shared<ZRPrinterPaperProvider>()); }
