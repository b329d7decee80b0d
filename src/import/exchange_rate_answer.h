// The exchange-rate service's answer for one day: lines of a currency code, a tab and the rate of
// that currency against the service's base currency (which is never listed). Pure functions on
// values; any thread.
#pragma once

#include "foundation/decimal.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

/// The rates of an answer body, by currency code. None unless the body is UTF-8 text whose every
/// non-empty line is a three-letter code, a tab and a positive decimal number, with at least one
/// such line: a cut-off or garbled answer is refused whole.
std::optional<QHash<QString, Decimal>> parseExchangeRateAnswer(const QByteArray& body);

/// The rate that turns an amount in `fromCode` into `toCode`: (1 ÷ from) × to, a code the answer
/// does not list counting as the base currency (1). The same code on both sides gives 1. None when
/// neither code is listed, since the answer then says nothing about the pair.
std::optional<Decimal> exchangeRateFromAnswer(
    const QHash<QString, Decimal>& rates, const QString& fromCode, const QString& toCode);
