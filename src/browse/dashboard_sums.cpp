/*
 * Adds decimals and looks up uids cheaply over long lists. ZRExactSum keeps its sum as a 128-bit
 * whole number with an exponent, brings sum and new value to the smaller exponent, and changes
 * over for good to Decimal::add once a number reaches 10^37. ZRUidIndex is a hash table with
 * linear probing, in which value() and insert() both find their place through slotOf(). Entries
 * are never removed, so a probe may stop at the first empty slot.
 */
#include "browse/dashboard_sums.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using u128 = unsigned __int128;

// Two numbers below 10^37 add up to less than 2 × 10^37, within the signed 128-bit maximum of
// about 1.7 × 10^38. With 38 digits the sum could overflow.
constexpr int kWholeDigits = 37;

constexpr std::array<u128, kWholeDigits + 1> kPowersOf10 = [] {
    std::array<u128, kWholeDigits + 1> powers {};
    powers[0] = 1;
    for (size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

constexpr u128 kLimit = kPowersOf10[kWholeDigits];

u128 magnitude(__int128 value) { return value < 0 ? u128(-value) : u128(value); }

/// `value` × 10^power when the product stays below the limit.
std::optional<__int128> scaled(__int128 value, int power)
{
    // Tested before multiplying, so the product cannot overflow: for power 2 the value must be
    // below 10^35.
    if (power >= kWholeDigits || magnitude(value) >= kPowersOf10[size_t(kWholeDigits - power)])
        return std::nullopt;
    return value * __int128(kPowersOf10[size_t(power)]);
}

} // namespace

void ZRExactSum::add(const Decimal& value)
{
    if (m_any && !m_wholeNumbers) {
        if (const std::optional<Decimal> next = m_decimal.add(value))
            m_decimal = *next;
        return;
    }
    const u128 digits = value.mantissa();
    const __int128 signedDigits = value.isNegative() ? -__int128(digits) : __int128(digits);
    if (!m_any) {
        m_any = true;
        if (digits < kLimit) {
            m_mantissa = signedDigits;
            m_exponent = value.exponent();
        } else {
            m_wholeNumbers = false;
            m_decimal = value;
        }
        return;
    }
    std::optional<__int128> sum = m_mantissa;
    std::optional<__int128> term = digits < kLimit ? std::optional<__int128>(signedDigits) : std::nullopt;
    int exponent = m_exponent;
    // Whichever has the larger exponent is scaled down to the smaller. A sum of 3 at exponent 0
    // plus 5 at -1 becomes 30 + 5 = 35 at -1; a sum of 1250 at -2 plus 3 at 0 becomes 1250 + 300 =
    // 1550 at -2.
    if (term && value.exponent() < exponent) {
        sum = scaled(*sum, exponent - value.exponent());
        exponent = value.exponent();
    } else if (term && value.exponent() > exponent) {
        term = scaled(*term, value.exponent() - exponent);
    }
    // Both below 10^37, so their sum cannot overflow; it only has to stay below the limit.
    if (sum && term && magnitude(*sum + *term) < kLimit) {
        m_mantissa = *sum + *term;
        m_exponent = exponent;
        return;
    }
    // The steps above worked on copies, so the members still hold the old sum, and the value is
    // added to it just once.
    leaveWholeNumbers();
    if (const std::optional<Decimal> next = m_decimal.add(value))
        m_decimal = *next;
}

void ZRExactSum::leaveWholeNumbers()
{
    // Below 10^37 at an exponent some value had: always a decimal.
    m_decimal = Decimal::fromParts(m_mantissa < 0, magnitude(m_mantissa), m_exponent).value_or(Decimal());
    m_wholeNumbers = false;
}

std::optional<Decimal> ZRExactSum::value() const
{
    if (!m_any)
        return std::nullopt;
    if (!m_wholeNumbers)
        return m_decimal;
    return Decimal::fromParts(m_mantissa < 0, magnitude(m_mantissa), m_exponent);
}

size_t ZRUidIndex::hash(QStringView text)
{
    // The UTF-16 code units eight bytes at a time.
    const char16_t* p = text.utf16();
    qsizetype n = text.size();
    quint64 h = 0x9e3779b97f4a7c15ull ^ quint64(n);
    for (; n >= 4; n -= 4, p += 4) {
        quint64 word;
        std::memcpy(&word, p, sizeof word);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    for (; n > 0; --n, ++p)
        h = (h ^ *p) * 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 29;
    return size_t(h);
}

size_t ZRUidIndex::slotOf(QStringView uid, size_t hash) const
{
    // The size is 16 doubled some number of times, so this mask does the work of a modulo. An
    // empty table must not get here.
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.value < 0 || (slot.hash == hash && slot.key == uid))
            return i;
    }
}

int ZRUidIndex::value(QStringView uid) const
{
    if (m_slots.empty())
        return -1;
    return m_slots[slotOf(uid, hash(uid))].value;
}

int ZRUidIndex::insert(QStringView uid, int position)
{
    // Grows before the slot is looked up, since growing would leave the reference below dangling.
    // With 16 slots the ninth key makes 18 > 16 and the table goes to 32.
    if (size_t(m_count + 1) * 2 > m_slots.size())
        grow();
    const size_t h = hash(uid);
    Slot& slot = m_slots[slotOf(uid, h)];
    if (slot.value < 0) {
        slot = { h, uid, position };
        ++m_count;
    }
    return slot.value;
}

void ZRUidIndex::grow()
{
    // At most half full, so a probe soon meets an empty slot.
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<size_t>(16, old.size() * 2), Slot {});
    for (const Slot& slot : old)
        if (slot.value >= 0)
            m_slots[slotOf(slot.key, slot.hash)] = slot;
}
