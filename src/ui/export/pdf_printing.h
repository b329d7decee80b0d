// Printing a PDF on a printer: the report's assembled pages, or a file that joins the report and
// the documents' own PDFs. Pages are drawn by poppler at the printer's resolution. Main thread.
#pragma once

#include "export/print_document.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

/// Draws every page of the PDF on the printer, one sheet per page, at the printer's resolution
/// (at most 300 dots per inch, which keeps a page's bitmap within about 35 MB). A page larger
/// than the sheet is scaled down to fit with `scaleDownToFit`, otherwise drawn at its size; pages
/// are centred. False when the PDF can't be read or the printer can't be started.
bool zrPrintPDF(const QByteArray& pdf, QPrinter& printer, bool scaleDownToFit);

/// Prepares the printer for a job: the paper of the job's size, landscape when the job's first
/// page is wider than high, no margins.
void zrSetUpPrinterForJob(QPrinter& printer, const WTPrintJob& job);

/// Shows the print dialog (copies, page range, paper and orientation) over `parent`, window-modal,
/// and prints the job when it is accepted; `finished` runs afterwards either way (it removes
/// temporary files).
void zrRunPrintDialog(const WTPrintJob& job, QWidget* parent, const QString& jobTitle, bool scaleDownToFit,
    std::function<void()> finished);
