// The reader of OASIS UBL 2.1 invoices and credit notes.
//
// Threads: any; no state.
#pragma once

#include "import/einvoice_model.h"
#include "import/einvoice_xml.h"

#include <optional>

/// Whether `root` is a UBL Invoice or CreditNote root element (by its local name and namespace).
bool isUblRoot(const XmlElement& root);
/// The invoice of such a root; none when it is neither.
std::optional<EInvoice> readUblInvoice(const XmlElement& root);
