// Decimal-number calls of the application-support layer: rounding of amounts, reading typed decimal text,
// division, amounts as whole hundredths, decimal text with a chosen separator, and the VAT relations between
// gross, tax, net and rate. All are pure functions on values and may run on any thread.
#pragma once

#include "foundation/decimal.h"

#include <QString>
#include <QStringView>

#include <optional>

/// Rounded to two fraction digits, a tie away from zero (plain rounding): 0.005 → 0.01, -0.005 → -0.01.
/// Every writer and reader of amounts uses this one rounding.
Decimal twoDigits(const Decimal& value);

/// Rounded to `places` fraction digits, a tie away from zero.
Decimal decimalNumberByRoundingToDecimalPlaces(const Decimal& value, int places);

/// Reads plain decimal text (optional sign, digits, "." as decimal point, optionally an exponent); blanks around
/// it are ignored. Empty or other text gives none.
std::optional<Decimal> qvDecimalNumberWithString(QStringView text);

/// value ÷ divisor to 38 significant digits; none when the divisor is zero or the result is out of range.
std::optional<Decimal> qvDecimalNumberByDividingBy(const Decimal& value, const Decimal& divisor);

/// The amount in whole hundredths (12.345 → 1235, rounded as `twoDigits`); none beyond 64 bits.
std::optional<qint64> amountIntegerValue(const Decimal& value);
/// The amount of `hundredths` (1235 → 12.35).
Decimal decimalNumberWithAmountInteger(qint64 hundredths);

/// Decimal text with "." as separator and at least two fraction digits: 12 → "12.00", 0.125 → "0.125",
/// -3.5 → "-3.50". No grouping.
QString stringValueWithPeriod(const Decimal& value);
/// As `stringValueWithPeriod`, with "," as separator: 12.5 → "12,50".
QString stringValueWithComma(const Decimal& value);

/// The VAT rate in percent at which `gross` contains `tax`: tax × 100 ÷ (gross − tax), to 38 significant digits
/// (119 with 19 gives 19). None when the net (gross − tax) is zero.
std::optional<Decimal> rateFromGrossWithTax(const Decimal& gross, const Decimal& tax);
/// The tax that `gross` contains at `rate` percent: gross × rate ÷ (100 + rate), unrounded (119 at 19 gives 19).
/// None when 100 + rate is zero.
std::optional<Decimal> taxFromGrossWithRate(const Decimal& gross, const Decimal& rate);
/// The net amount that carries `tax` at `rate` percent: tax × 100 ÷ rate (19 at 19 gives 100). None for rate 0.
std::optional<Decimal> netFromTaxWithRate(const Decimal& tax, const Decimal& rate);
