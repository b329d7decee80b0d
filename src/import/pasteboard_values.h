// Values that other applications put on the clipboard or into a drag: their property lists (XML or
// binary) or JSON read into a QVariant tree, and bank transactions turned into document records.
// Everything here reads bytes from outside, keeps no state and may be called on any thread.
#pragma once

#include "foundation/json_value.h"

#include <QByteArray>
#include <QVariant>

#include <optional>

/// The largest payload of another application that is read.
inline constexpr qsizetype kPasteboardValueMaximumBytes = 64 * 1024 * 1024;

/// Reads a binary property list ("bplist00"), an XML property list or JSON text. Dictionaries become
/// QVariantMap, arrays QVariantList, texts QString, integers qlonglong, reals double (JSON fractions
/// Decimal, exactly), booleans bool, dates QDateTime (UTC) and data QByteArray. None when the bytes are
/// none of the three or larger than kPasteboardValueMaximumBytes.
std::optional<QVariant> zrPasteboardPropertyList(const QByteArray& bytes);

/// The exact decimal of a number value of such a tree (integer, real or Decimal); none for any other
/// kind (texts and booleans are not numbers).
std::optional<Decimal> zrPasteboardNumber(const QVariant& value);

/// The document record of one bank transaction (keys "id", "amount", "bookingDate", "valueDate",
/// "purpose", "comment", "currency", "accountNumber", "name", "category"); none when it is empty or
/// its amount is not a number. The record's "id" is "MoneyMoney-" and the transaction's id, or, for a
/// transaction without one, a hash of its date, amount, purpose, account and name, so that pasting
/// the same transaction again finds its document while different transactions stay apart.
std::optional<JsonObject> zrMoneyMoneyRecord(const QVariantMap& transaction);
