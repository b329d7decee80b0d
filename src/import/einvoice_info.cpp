/*
 * Flattens an invoice into a map of plain values. The overload taking a language only makes the
 * sheet and passes it on; the other takes the text from the sheet and the amounts from the
 * invoice, using the invoice's own fallbacks for gross, tax and IBAN.
 */
#include "import/einvoice_info.h"

#include "import/einvoice_sheet.h"
#include "zimkit/date.h"

#include <QDateTime>

#include <map>

namespace {

// Precision is given up only here, at the output; the sums per rate are made with exact decimals
// before.
QVariant number(const Decimal& value) { return value.toDouble(); }

} // namespace

QVariantMap einvoiceInfo(const EInvoice& invoice, const QString& language)
{
    return einvoiceInfo(invoice, makeEInvoiceSheet(invoice, language));
}

QVariantMap einvoiceInfo(const EInvoice& invoice, const EInvoiceSheet& sheet)
{
    QVariantMap info;
    info.insert(QStringLiteral("text"), einvoiceSheetText(sheet));
    info.insert(QStringLiteral("ocr"), false);
    if (invoice.issueDate.isValid())
        info.insert(QStringLiteral("date"), days(invoice.issueDate.startOfDay()));
    if (const std::optional<Decimal> gross = invoice.gross())
        info.insert(QStringLiteral("gross"), number(*gross));
    if (invoice.totals.payable)
        info.insert(QStringLiteral("payable"), number(*invoice.totals.payable));
    if (const std::optional<Decimal> tax = invoice.taxTotal())
        info.insert(QStringLiteral("tax"), number(*tax));

    // One entry per rate: categories of the same rate (standard and reverse charge at 0, say) are added up.
    std::map<Decimal, Decimal> byRate;
    // An entry without a rate or without an amount cannot form a pair and is passed over.
    for (const EInvoiceTax& tax : invoice.taxes) {
        if (tax.rate && tax.amount)
            byRate[*tax.rate] += *tax.amount;
    }
    QVariantList taxes;
    // The inner list is wrapped in a QVariant because appending a bare list would splice in its
    // elements: [[7, 0.7], [19, 3.8]] would become [7, 0.7, 19, 3.8]. The map's order puts lower
    // rates first.
    for (const auto& [rate, amount] : byRate)
        taxes.append(QVariant(QVariantList { number(rate), number(amount) }));
    if (!taxes.isEmpty())
        info.insert(QStringLiteral("taxes"), taxes);
    // A single rate of zero is not reported here, though its pair still stands in "taxes".
    if (byRate.size() == 1 && !byRate.begin()->first.isZero())
        info.insert(QStringLiteral("taxRate"), number(byRate.begin()->first));

    if (const QString iban = invoice.payeeIban(); !iban.isEmpty())
        info.insert(QStringLiteral("iban"), iban);
    if (!invoice.currency.isEmpty())
        info.insert(QStringLiteral("currency"), invoice.currency.toUpper());
    if (!invoice.number.isEmpty())
        info.insert(QStringLiteral("number"), invoice.number);
    return info;
}
