// Lenient conversions of any value (QVariant) that the application code uses on loosely typed input:
// settings, script results, pasteboard and JSON values.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

/// True for a true flag, a non-zero number and the texts "true", "yes", "y", "on" or a non-zero number
/// (case-insensitive, blanks ignored); false otherwise.
bool toBool(const QVariant& value);
/// The integer of a number (fractions cut toward zero) or of a text's leading number ("12abc" gives
/// 12); 0 otherwise.
qint64 toInt(const QVariant& value);
/// The number of a number or of a text's leading number; 0 otherwise.
double toDouble(const QVariant& value);
float toFloat(const QVariant& value);
/// A text: texts as they are, numbers in their shortest decimal form, flags as "1" / "0", bytes as
/// UTF-8, none as "".
QString toString(const QVariant& value);
/// Bytes read as UTF-8.
QString toString(const QByteArray& bytes);
/// Present and not empty: false for none, a null value, an empty text, list, dictionary or byte
/// array, a false flag and the number 0; true otherwise.
bool isTrue(const QVariant& value);
