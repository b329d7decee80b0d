/*
 * Turns the facts of one payment into a link for a banking application. Both functions collect the
 * query parameters in a map, which Qt keeps sorted by key, and return what addQuery makes of them.
 */
#include "browse/payment_urls.h"

#include "browse/payment_reason.h"
#include "zimkit/string.h"

std::optional<QString> zrBankSinglePaymentUrl(const ZRPaymentFacts& facts)
{
    QMap<QString, QVariant> parameters {
        { QStringLiteral("name"), facts.creditorName },
        { QStringLiteral("iban"), facts.creditorIban },
        { QStringLiteral("amount"), facts.grossString },
    };
    const QStringList lines = splitReasonInto4Lines(facts.reason);
    // lines.at(i) needs four entries, also for a missing reason; i = 0 fills reason1, i = 3 fills
    // reason4.
    for (int i = 0; i < 4; ++i)
        parameters.insert(QStringLiteral("reason%1").arg(i + 1), lines.at(i));
    return addQuery(QStringLiteral("bank://singlepayment"), parameters);
}

std::optional<QString> zrIFinanceTransferUrl(const ZRPaymentFacts& facts)
{
    // A gross without a payable amount is still sent, as 0.00, so the parameter is there either
    // way.
    const std::optional<Decimal> amount = zrPayableAmount(facts.gross);
    QMap<QString, QVariant> parameters {
        { QStringLiteral("creditorname"), facts.creditorName },
        { QStringLiteral("iban"), facts.creditorIban },
        { QStringLiteral("amount"), amount ? zrAmountText(*amount) : QStringLiteral("0.00") },
    };
    if (facts.reason && !facts.reason->isEmpty())
        parameters.insert(
            QStringLiteral("remittancetext"), replace(*facts.reason, QStringLiteral("\n"), QStringLiteral(" ")));
    return addQuery(QStringLiteral("ifinance://transfer"), parameters);
}
