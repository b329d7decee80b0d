// Reading an e-invoice from its XML, whichever of the supported syntaxes it is in: the Cross Industry
// Invoice, the older Cross Industry Document, UBL Invoice or UBL CreditNote (einvoice_xml.h says how outside
// XML is parsed safely).
//
// Threads: any; no state.
#pragma once

#include "import/einvoice_model.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

/// The invoice of XML bytes (their declaration gives the encoding); none, with `error` set to a reason that
/// carries none of the content, for XML that does not parse, is of no supported syntax, or holds no invoice
/// number or date with a total or a line.
std::optional<EInvoice> readEInvoiceXml(QByteArrayView bytes, QString* error = nullptr);
/// The same for XML text (its declared encoding is ignored).
std::optional<EInvoice> readEInvoiceXmlText(const QString& text, QString* error = nullptr);
