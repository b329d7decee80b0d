// Printing the report on a printer: its laid-out pages are painted as vectors by the same drawing
// that saves them, so a printed page keeps its text; the documents' PDFs that follow them are
// drawn by poppler's painter backend, as vector shapes (their text arrives as outlines, not as
// text). Main thread.
#pragma once

#include "export/print_document.h"

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

/// Prints the job's pages, then the pages of its appended PDF, one sheet each, centred on the
/// sheet; with `scaleDownToFit` a page larger than the sheet is scaled down to fit (an appended
/// page across the sheet is turned a quarter), otherwise drawn at its size. A page range chosen
/// in the print dialog counts over both. False when there is nothing to print or the printer
/// can't be started; an appended PDF that can't be read is left out (logged).
bool zrPrintJob(const WTPrintJob& job, QPrinter& printer, bool scaleDownToFit);

/// Prepares the printer for a job: the paper of the job's size, landscape when the job's first
/// page is wider than high, no margins.
void zrSetUpPrinterForJob(QPrinter& printer, const WTPrintJob& job);

/// Shows the print dialog (copies, page range, paper and orientation) over `parent`, window-modal,
/// and prints the job when it is accepted; with `preview` a print preview of the pages comes first,
/// whose Print button leads to the print dialog. `finished` runs afterwards either way (it removes
/// temporary files).
void zrRunPrintDialog(const WTPrintJob& job, QWidget* parent, const QString& jobTitle, bool scaleDownToFit,
    bool preview, std::function<void()> finished);
