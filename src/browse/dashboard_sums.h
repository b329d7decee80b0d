// The two tools the dashboard's one pass over many documents is made of: a sum of decimals that
// adds whole numbers while it can, and an index of the uids the documents name.
#pragma once

#include "foundation/decimal.h"

#include <QStringView>

#include <cstddef>
#include <optional>
#include <vector>

/// A running sum of decimals with the result of adding them one after another with
/// `Decimal::add` (none before the first value; a value whose sum would leave the decimal's
/// range is skipped). While the sum fits in 37 digits at the smallest exponent seen, a value is
/// added as a whole number without making a new decimal each time: such sums are exact, as
/// `Decimal::add` is for them. Beyond that it goes on with `Decimal::add` itself.
class ZRExactSum {
public:
    void add(const Decimal& value);
    void add(const std::optional<Decimal>& value)
    {
        if (value)
            add(*value);
    }
    /// The sum; none when nothing was added.
    std::optional<Decimal> value() const;

private:
    void leaveWholeNumbers();

    bool m_any = false;
    bool m_wholeNumbers = true;
    __int128 m_mantissa = 0; ///< the sum is m_mantissa × 10^m_exponent while m_wholeNumbers
    int m_exponent = 0;
    Decimal m_decimal; ///< the sum once it no longer fits
};

/// Positions by uid: an open table that keeps each key's hash beside it, so a lookup reads the
/// key's text only where the hashes agree (the uids are read once per document and link, and
/// most of a lookup's cost is reading texts from memory). The views point into strings that
/// outlive the index.
class ZRUidIndex {
public:
    /// The position stored for the uid; -1 when it has none.
    int value(QStringView uid) const;
    /// The position stored for the uid, storing `position` first when it has none.
    int insert(QStringView uid, int position);
    int size() const { return m_count; }

    static size_t hash(QStringView text);

private:
    struct Slot {
        size_t hash = 0;
        QStringView key;
        int value = -1; ///< -1: an empty slot
    };
    size_t slotOf(QStringView uid, size_t hash) const;
    void grow();

    std::vector<Slot> m_slots;
    int m_count = 0;
};
