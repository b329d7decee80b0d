// The rendering of an invoice sheet (einvoice_sheet.h) as a paginated A4 PDF with real, selectable text:
// the seller and the title on top, the parties and facts, the lines, allowances and charges, the tax
// breakdown, the totals, payment and attachments; tables continue on further pages under their header, and
// every page carries the document's title, number and page count.
//
// Threads: any thread while a QGuiApplication exists (fonts); nothing is shared.
#pragma once

#include "import/einvoice_sheet.h"

#include <QByteArray>

/// The PDF bytes; empty when painting failed.
QByteArray renderEInvoicePdf(const EInvoiceSheet& sheet);
