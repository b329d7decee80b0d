/*
 * Derives net, converted and signed amounts from one snapshot of stored values and turns them into
 * display texts. For a foreign currency net() feeds netNormalized(), which applies the rate, and
 * taxNormalized() takes what is left of the converted amount, so the two add up to it. The text
 * methods pass these results through amountText(), and the longer texts put a currency code in
 * front. No result is cached and no field is changed, so the calls need no order. The reader of a
 * trailing number in a name stands apart from the money rules.
 */
#include "model/document_money.h"

#include "analysis/value_transformers.h"
#include "zimkit/string.h"

#include <QRegularExpression>

#include <algorithm>

bool ZRDocumentMoney::isDefaultCurrency() const
{
    return !currencyCode.isNull() && currencyCode == defaultCurrencyCode;
}

bool ZRDocumentMoney::lacksExchangeRate() const
{
    // Without both codes there is nothing to compare, so the document counts as needing no rate.
    if (isDocument || currencyCode.isEmpty() || defaultCurrencyCode.isEmpty() || isDefaultCurrency())
        return false;
    // A stored zero counts as no rate: multiplying by it would turn every net into 0.
    return !exchangeRate || exchangeRate->isZero();
}

std::optional<QString> ZRDocumentMoney::currencyString() const
{
    if (isDocument)
        return std::nullopt;
    return currencyCode.isEmpty() ? QStringLiteral("???") : currencyCode;
}

std::optional<Decimal> ZRDocumentMoney::net() const
{
    // A zero gross gives none, not 0, and netNormalized() passes that none on.
    if (!gross || gross->isZero())
        return std::nullopt;
    if (!tax || tax->isZero())
        return gross;
    // A gross of 119 with a tax of 19 gives 100.
    return *gross - *tax;
}

std::optional<Decimal> ZRDocumentMoney::amountNormalized() const
{
    if (isDocument)
        return std::nullopt;
    return isDefaultCurrency() ? gross : amount;
}

std::optional<Decimal> ZRDocumentMoney::exchangeRateNormalized() const
{
    if (isDocument)
        return std::nullopt;
    // In the default currency a stored rate is ignored. The 1 for a missing rate must not reach a
    // foreign amount, so netNormalized() tests lacksExchangeRate() before it asks here.
    if (isDefaultCurrency() || !exchangeRate)
        return Decimal::fromInt(1);
    return exchangeRate;
}

std::optional<Decimal> ZRDocumentMoney::netNormalized() const
{
    if (isDocument)
        return std::nullopt;
    const std::optional<Decimal> value = net();
    if (isDefaultCurrency() || !value)
        return value;
    // Counting the rate as 1 would put pounds or francs under the default currency's title.
    if (lacksExchangeRate())
        return std::nullopt;
    return *value * *exchangeRateNormalized();
}

std::optional<Decimal> ZRDocumentMoney::taxNormalized() const
{
    if (isDocument)
        return std::nullopt;
    if (isDefaultCurrency())
        return tax;
    const std::optional<Decimal> netValue = netNormalized();
    if (!amount || !netValue)
        return std::nullopt;
    // The tax is the remainder, not tax times rate, so net and tax match the stored amount. With
    // gross 119, tax 19, rate 0.5 and amount 59.50, the net is 50 and the tax 9.50.
    const Decimal difference = *amount - *netValue;
    return difference.isZero() ? std::nullopt : std::optional<Decimal>(difference);
}

// An unset optional is not equal to false, so only a stored false negates. Writing !credit would
// test for the unset flag instead.
std::optional<Decimal> ZRDocumentMoney::signedValue(const std::optional<Decimal>& value) const
{
    // Records synced from other machines may carry no flag; their amounts keep the sign they have.
    return credit == false ? qvNegative(value) : value;
}

bool ZRDocumentMoney::hasBankPaymentData() const { return !isCredit() && gross && !gross->isZero(); }

std::optional<QString> ZRDocumentMoney::amountText(
    const std::optional<Decimal>& value, const ZRValueContext& context) const
{
    if (isDocument || !value)
        return std::nullopt;
    const QString text = ZRAmountTransformer(context).transformedValue(QVariant::fromValue(*value)).toString();
    // An empty text from the transformer becomes none, so callers have a single case to test.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::optional<QString> ZRDocumentMoney::grossString(const ZRValueContext& context) const
{
    return amountText(gross, context);
}

std::optional<QString> ZRDocumentMoney::taxString(const ZRValueContext& context) const
{
    return amountText(tax, context);
}

std::optional<QString> ZRDocumentMoney::netString(const ZRValueContext& context) const
{
    return amountText(net(), context);
}

std::optional<QString> ZRDocumentMoney::amountString(const ZRValueContext& context) const
{
    return amountText(amountNormalized(), context);
}

std::optional<QString> ZRDocumentMoney::grossWithCurrencyString(const ZRValueContext& context) const
{
    if (isDocument)
        return std::nullopt;
    const std::optional<QString> text = grossString(context);
    // A missing gross gives an empty text, which leaves none to mean a plain document. That case
    // has returned above, so currencyString() has a value here.
    return text ? QStringLiteral("%1 %2").arg(*currencyString(), *text) : QString();
}

std::optional<QString> ZRDocumentMoney::netWithCurrencyString(const ZRValueContext& context) const
{
    if (isDocument)
        return std::nullopt;
    const std::optional<QString> text = netString(context);
    return text ? QStringLiteral("%1 %2").arg(*currencyString(), *text) : QString();
}

std::optional<QString> ZRDocumentMoney::amountWithCurrencyString(const ZRValueContext& context) const
{
    if (isDocument)
        return std::nullopt;
    const std::optional<QString> text = amountString(context);
    return text ? QStringLiteral("%1 %2").arg(defaultCurrencyCode, *text) : QString();
}

std::optional<QString> ZRDocumentMoney::grossWithAllCurrenciesString(const ZRValueContext& context) const
{
    if (isDocument)
        return std::nullopt;
    const QString gross = grossWithCurrencyString(context).value_or(QString());
    if (isDefaultCurrency())
        return gross;
    return gross + QStringLiteral(" → ") + amountWithCurrencyString(context).value_or(QString());
}

qsizetype zrCountLackingExchangeRate(const QList<ZRDocumentMoney>& documents)
{
    return std::count_if(
        documents.begin(), documents.end(), [](const ZRDocumentMoney& money) { return money.lacksExchangeRate(); });
}

QString zrLackingExchangeRateNote(qsizetype count)
{
    if (count <= 0)
        return QString();
    if (count == 1)
        return lc(QStringLiteral("1 document in another currency without a rate is not included"));
    // The number goes in after lc(), so lc() gets the same text for every count.
    return lc(QStringLiteral("%@ documents in other currencies without a rate are not included"))
        .replace(QStringLiteral("%@"), QString::number(count));
}

std::optional<Decimal> qvNegative(const std::optional<Decimal>& value)
{
    return value ? std::optional<Decimal>(value->negated()) : std::nullopt;
}

std::optional<Decimal> qvValue(const std::optional<Decimal>& value) { return value; }

qint64 referenceNumberFromName(const QString& name)
{
    // The lazy head and the greedy zeros leave the last run of digits, without leading zeros, to group 3.
    static const QRegularExpression pattern(
        QStringLiteral("^(.*?)(0*)(\\d+)([^\\d]*)$"), QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = pattern.match(name.trimmed());
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    // "A-007b" gives 7: the zeros go to group 2 and the "b" to group 4. In "A-0" group 3 needs a
    // digit, so it takes the zero back and the result is 0, the same as for no number.
    const qint64 number = match.captured(3).toLongLong(&ok);
    return ok ? number : 0;
}
