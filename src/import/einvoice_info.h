// The facts of an invoice as the analysis result's "info" map the document filler reads: "text" (the
// invoice as plain text, the seller's name and address first), "ocr" (false), "date" (the issue date as a day
// number), "gross" (the total with tax), "tax" (the tax total), "taxes" (pairs of rate and tax, one per
// rate), "taxRate" (when there is a single rate), "iban" (the account to pay into) and "currency"; besides
// them "number" (the invoice number) and "payable" (the amount due after prepaid amounts). Keys without a
// value are left out. Amounts are numbers as the script engine carries them.
//
// Threads: any; no state.
#pragma once

#include "import/einvoice_model.h"
#include "import/einvoice_sheet.h"

#include <QString>
#include <QVariantMap>

QVariantMap einvoiceInfo(const EInvoice& invoice, const QString& language);
/// The same with the invoice's sheet already made (its text is the "text").
QVariantMap einvoiceInfo(const EInvoice& invoice, const EInvoiceSheet& sheet);
