// Texts that state a count, in the singular for one and the plural otherwise, from the string table.
#pragma once

#include <QString>

/// The text of a count: the entry of `oneKey` for exactly 1 and of `otherKey` for any other count,
/// with its "%@" (or else its "%d") replaced by the count written in the user's locale. Thread-safe.
QString lcCount(const QString& oneKey, const QString& otherKey, qint64 count);
