// The reader of the two cross industry syntaxes: the UN/CEFACT Cross Industry Invoice (the XML of hybrid PDFs
// of the second generation and of stand-alone invoices) and the older Cross Industry Document of the first
// hybrid generation. Both share most element names; where they differ each step accepts either name.
//
// Threads: any; no state.
#pragma once

#include "import/einvoice_model.h"
#include "import/einvoice_xml.h"

#include <optional>

/// Whether `root` is the root element of one of the two syntaxes (by its local name and namespace).
bool isCrossIndustryRoot(const XmlElement& root);
/// The invoice of such a root; none when the root is of neither syntax.
std::optional<EInvoice> readCrossIndustryInvoice(const XmlElement& root);
