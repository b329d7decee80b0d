/*
 * Maps currency words and symbols to ISO codes through one fixed table, and decides from a set of
 * plain facts whether a change calls for a new exchange rate. The functions change nothing in a
 * document; callers pass values in and act on the answer.
 */
#include "model/document_currency.h"

#include "foundation/log.h"

const QHash<QString, QString>& currencyCodeAliases()
{
    static const QHash<QString, QString> aliases {
        { QStringLiteral("euro"), QStringLiteral("EUR") },
        { QStringLiteral("euros"), QStringLiteral("EUR") },
        { QStringLiteral("€"), QStringLiteral("EUR") },
        { QStringLiteral("$"), QStringLiteral("USD") },
        { QStringLiteral("us$"), QStringLiteral("USD") },
        { QStringLiteral("sfr"), QStringLiteral("CHF") },
        { QStringLiteral("£"), QStringLiteral("GBP") },
        { QStringLiteral("¥"), QStringLiteral("JPY") },
        { QStringLiteral("$a"), QStringLiteral("AUD") },
        { QStringLiteral("a$"), QStringLiteral("AUD") },
        { QStringLiteral("au$"), QStringLiteral("AUD") },
        { QStringLiteral("dm"), QStringLiteral("DEM") },
    };
    return aliases;
}

QString zrCurrencyCodeForValue(
    const std::optional<QString>& value, const QString& defaultCurrencyCode, const QString& previousCode)
{
    // Lower-cased first because the table's keys are: "US$" becomes "us$" and gives "USD", while
    // "chf" has no alias and is only upper-cased. The default code takes the same path.
    QString code = value.value_or(defaultCurrencyCode).toLower();
    const auto alias = currencyCodeAliases().constFind(code);
    if (alias != currencyCodeAliases().constEnd()) {
        code = *alias;
        log().warn(QStringLiteral("Using fallback for currency code. Sample: ") + previousCode);
    }
    return code.toUpper();
}

bool zrShouldUpdateExchangeRate(const ZRExchangeTriggerFacts& facts)
{
    // The codes are compared with regard to case, so both must be written alike: "eur" against
    // "EUR" would count as a foreign currency.
    return facts.updatedSavedRecord && !facts.busy && !facts.currencyCode.isNull()
        && facts.currencyCode != facts.defaultCurrencyCode && facts.hasExchangeModule;
}
