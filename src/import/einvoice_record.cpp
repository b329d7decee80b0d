/*
 * Maps an invoice record field by field onto the general invoice model, so that the sheet and info
 * code need no case of their own for it. Amounts are copied from the record, not recalculated;
 * codes the record lacks are filled with fixed values.
 */
#include "import/einvoice_record.h"

namespace {

// Optional fields that are absent become empty strings, which the sheet leaves out.
EInvoiceParty partyOf(const InvoiceParty& party)
{
    EInvoiceParty result;
    result.name = party.name;
    if (party.street)
        result.addressLines.append(*party.street);
    result.postalCode = party.postalCode.value_or(QString());
    result.city = party.city.value_or(QString());
    result.country = party.country.value_or(QString());
    result.vatId = party.vatId.value_or(QString());
    result.email = party.email.value_or(QString());
    return result;
}

} // namespace

EInvoice einvoiceFromRecord(const InvoiceRecord& record)
{
    EInvoice invoice;
    invoice.syntax = EInvoiceSyntax::Record;
    invoice.typeCode = QStringLiteral("380");
    invoice.number = record.number;
    invoice.issueDate = record.issueDate;
    invoice.dueDate = record.dueDate;
    invoice.deliveryDate = record.deliveryDate;
    invoice.currency = record.currency;
    invoice.seller = partyOf(record.seller);
    invoice.buyer = partyOf(record.buyer);
    if (record.note)
        invoice.notes.append(*record.note);
    // Line ids are the positions counted from 1.
    int position = 0;
    for (const InvoiceLine& line : record.lines) {
        EInvoiceLine result;
        result.id = QString::number(++position);
        result.name = line.description;
        result.quantity = line.quantity;
        result.unitCode = QStringLiteral("C62");
        result.netPrice = line.unitPrice;
        result.taxRate = line.taxRate;
        // A zero rate gives "Z", any other rate "S", so 19 and 7 both become "S"; the tax lines
        // below follow the same rule.
        result.taxCategory = line.taxRate.isZero() ? QStringLiteral("Z") : QStringLiteral("S");
        result.netAmount = line.net;
        invoice.lines.push_back(result);
    }
    for (const InvoiceTaxLine& tax : record.taxes)
        invoice.taxes.push_back(
            { tax.rate.isZero() ? QStringLiteral("Z") : QStringLiteral("S"), tax.rate, tax.net, tax.tax, {}, {} });
    // No allowances, charges or prepayment are set, so the line sum equals the tax basis and the
    // payable amount equals the gross total.
    invoice.totals.lineTotal = record.totals.net;
    invoice.totals.taxBasis = record.totals.net;
    invoice.totals.taxTotal = record.totals.tax;
    invoice.totals.grandTotal = record.totals.gross;
    invoice.totals.payable = record.totals.gross;
    // Without an IBAN there is no payment entry, even if a BIC is present.
    if (record.iban) {
        EInvoicePayment payment;
        payment.meansCode = QStringLiteral("58");
        payment.iban = normalizedIban(*record.iban);
        payment.bic = record.bic.value_or(QString());
        payment.reference = record.number;
        invoice.payments.push_back(payment);
    }
    return invoice;
}
