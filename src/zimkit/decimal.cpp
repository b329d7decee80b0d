/*
 * Turns amounts into rounded values, whole hundredths and text, and computes the VAT relations on
 * top of the exact decimal type. Steps that can leave the number range yield an optional, which is
 * checked before it is used, and a zero divisor is left to `divide`, whose empty result is passed
 * on.
 */
#include "zimkit/decimal.h"

#include <algorithm>

namespace {

const Decimal kHundred = Decimal::fromInt(100);

} // namespace

Decimal twoDigits(const Decimal& value) { return value.rounded(2, Decimal::RoundHalfUp); }

Decimal decimalNumberByRoundingToDecimalPlaces(const Decimal& value, int places)
{
    return value.rounded(places, Decimal::RoundHalfUp);
}

std::optional<Decimal> qvDecimalNumberWithString(QStringView text) { return Decimal::fromString(text.trimmed()); }

std::optional<Decimal> qvDecimalNumberByDividingBy(const Decimal& value, const Decimal& divisor)
{
    return value.divide(divisor);
}

std::optional<qint64> amountIntegerValue(const Decimal& value)
{
    // Rounds first and shifts the point afterwards: 12.345 becomes 12.35, then 1235.
    const auto hundredths = twoDigits(value).scaledByPowerOf10(2);
    if (!hundredths)
        return std::nullopt;
    return hundredths->toInt64();
}

Decimal decimalNumberWithAmountInteger(qint64 hundredths)
{
    // Always in range: a 64-bit integer has 19 digits and the exponent only moves by two.
    return *Decimal::fromInt(hundredths).scaledByPowerOf10(-2);
}

// The scale is the number of fraction digits held, so 0.125 keeps its three and 12 is padded to
// two.
QString stringValueWithPeriod(const Decimal& value) { return value.toFixedString(std::max(value.scale(), 2)); }

QString stringValueWithComma(const Decimal& value)
{
    QString text = stringValueWithPeriod(value);
    text.replace(u'.', u',');
    return text;
}

std::optional<Decimal> rateFromGrossWithTax(const Decimal& gross, const Decimal& tax)
{
    const auto net = gross.subtract(tax);
    const auto scaledTax = tax.multiply(kHundred);
    if (!net || !scaledTax)
        return std::nullopt;
    return scaledTax->divide(*net);
}

std::optional<Decimal> taxFromGrossWithRate(const Decimal& gross, const Decimal& rate)
{
    const auto base = kHundred.add(rate);
    const auto product = gross.multiply(rate);
    if (!base || !product)
        return std::nullopt;
    // Multiplying before dividing leaves a single rounded step: 119 × 19 = 2261, and 2261 ÷ 119 =
    // 19.
    return product->divide(*base);
}

std::optional<Decimal> netFromTaxWithRate(const Decimal& tax, const Decimal& rate)
{
    const auto scaledTax = tax.multiply(kHundred);
    if (!scaledTax)
        return std::nullopt;
    return scaledTax->divide(rate);
}
