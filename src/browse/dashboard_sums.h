// The two tools the dashboard's one pass over many documents is made of: a sum of decimals that
// adds whole numbers while it can, and an index of the uids the documents name.
#pragma once

#include "foundation/decimal.h"

#include <QStringView>

#include <cstddef>
#include <optional>
#include <unordered_map>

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

/// Hashes the UTF-16 code units eight bytes at a time: the uids are hashed once per document
/// and link, where Qt's string hash is the largest part of a pass.
struct ZRStringViewHash {
    size_t operator()(QStringView text) const noexcept;
};

/// Positions by uid; the views point into strings that outlive the index.
using ZRUidIndex = std::unordered_map<QStringView, size_t, ZRStringViewHash>;
