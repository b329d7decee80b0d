/*
 * Answers questions about an invoice from whichever of its fields were filled. The amounts form a
 * chain: the usability check asks for the gross, which may ask for the tax total, which may add up
 * the breakdown, and a missing value travels up as an empty optional instead of a zero.
 */
#include "import/einvoice_model.h"

#include <QSet>

bool EInvoiceParty::isEmpty() const
{
    return name.isEmpty() && tradingName.isEmpty() && addressLines.isEmpty() && postalCode.isEmpty() && city.isEmpty()
        && country.isEmpty() && vatId.isEmpty() && taxId.isEmpty() && legalId.isEmpty() && identifier.isEmpty()
        && electronicAddress.isEmpty() && contactName.isEmpty() && phone.isEmpty() && email.isEmpty();
}

QString EInvoiceParty::cityLine() const
{
    // The join leaves a stray blank when one part is empty, so " Bonn" is trimmed to "Bonn" and
    // two empty parts become an empty line.
    QString line = QStringList { postalCode, city }.join(u' ').trimmed();
    if (!subdivision.isEmpty())
        line = line.isEmpty() ? subdivision : line + QStringLiteral(", ") + subdivision;
    return line;
}

bool EInvoicePayment::isDirectDebit() const { return meansCode == u"59" || meansCode == u"49"; }

bool isCreditNoteTypeCode(const QString& code)
{
    static const QSet<QString> codes { QStringLiteral("81"), QStringLiteral("83"), QStringLiteral("261"),
        QStringLiteral("262"), QStringLiteral("296"), QStringLiteral("308"), QStringLiteral("381"),
        QStringLiteral("396"), QStringLiteral("420"), QStringLiteral("458"), QStringLiteral("532") };
    return codes.contains(code.trimmed());
}

QString normalizedIban(const QString& text)
{
    QString iban;
    for (const QChar c : text) {
        if (!c.isSpace())
            iban.append(c.toUpper());
    }
    return iban;
}

qint64 base64Size(const QString& text)
{
    // Padding is not counted: "QUI=" has three characters, and 3 * 3 / 4 gives 2 bytes; "QQ==" has
    // two and gives 1.
    qint64 characters = 0;
    for (const QChar c : text) {
        if (c != u'=' && !c.isSpace())
            ++characters;
    }
    // Every four characters carry three bytes; a last group of two or three carries one or two.
    return characters * 3 / 4;
}

bool EInvoice::isCreditNote() const
{
    return syntax == EInvoiceSyntax::UblCreditNote || isCreditNoteTypeCode(typeCode);
}

std::optional<Decimal> EInvoice::gross() const
{
    if (totals.grandTotal)
        return totals.grandTotal;
    // For example, a basis of 100.00 and a tax of 19.00 give 119.00. A basis without any known tax
    // falls through to the payable amount.
    if (totals.taxBasis) {
        if (const std::optional<Decimal> tax = taxTotal())
            return totals.taxBasis->add(*tax);
    }
    return totals.payable;
}

std::optional<Decimal> EInvoice::taxTotal() const
{
    if (totals.taxTotal)
        return totals.taxTotal;
    std::optional<Decimal> sum;
    for (const EInvoiceTax& tax : taxes) {
        if (!tax.amount)
            continue;
        sum = sum ? sum->add(*tax.amount) : tax.amount;
        // Without this exit, a failed addition would let the next amount start a fresh sum, and a
        // partial total would be returned.
        if (!sum)
            return std::nullopt;
    }
    return sum;
}

QString EInvoice::payeeIban() const
{
    for (const EInvoicePayment& payment : payments) {
        if (!payment.isDirectDebit() && !payment.iban.isEmpty())
            return payment.iban;
    }
    return {};
}

bool EInvoice::isUsable() const
{
    const bool identified = !number.isEmpty() || issueDate.isValid();
    return identified && (gross().has_value() || !lines.empty());
}
