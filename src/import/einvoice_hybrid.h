// Finding the invoice XML embedded in a hybrid PDF: an embedded file under one of the names the hybrid
// formats use ("factur-x.xml", "zugferd-invoice.xml", "ZUGFeRD-invoice.xml", "xrechnung.xml", any case), or an
// associated file of the document whose relationship is Data or Alternative. Embedded files are decoded with
// a size limit, so a compressed stream cannot blow up in memory.
//
// Threads: any; each call reads its own copy of the PDF.
#pragma once

#include "import/einvoice_model.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct EmbeddedInvoiceFile {
    QString name; ///< the file name of its file specification
    QString relationship; ///< "Data", "Alternative", … or empty
    QByteArray bytes;
};

/// The embedded files that may hold the invoice, those under a known name first, then the associated files
/// of the right relationship; empty for bytes that are no PDF or hold none.
std::vector<EmbeddedInvoiceFile> embeddedInvoiceFiles(const QByteArray& pdf);
/// The invoice of the first candidate that reads as one; none when there is none.
std::optional<EInvoice> readHybridInvoice(const QByteArray& pdf);

/// The largest embedded file taken for an invoice: 32 MiB decoded.
constexpr qint64 maxEmbeddedInvoiceBytes = 32 * 1024 * 1024;
