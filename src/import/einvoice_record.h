// The invoice of an invoice record (invoice_record.h), the form the demo data writes, so that it renders
// and reads like an invoice from XML.
//
// Threads: any; no state.
#pragma once

#include "import/einvoice_model.h"
#include "import/invoice_record.h"

EInvoice einvoiceFromRecord(const InvoiceRecord& record);
