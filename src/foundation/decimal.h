// Exact decimal numbers for amounts, rates and every number kept from JSON: a base-10 mantissa of at most 38
// significant digits, a sign and a power-of-ten exponent. Values are immutable and cheap to copy.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <optional>

/// An exact decimal number, value = (negative ? -1 : 1) × mantissa × 10^exponent.
///
/// Every value is kept in one canonical form (trailing zeros of the mantissa removed), so values that are equal
/// numerically are equal in every respect: 1.50 == 1.5, and both print as "1.5".
///
/// Precision and range: results keep at most `MaxSignificantDigits` significant digits; digits beyond are rounded
/// half-to-even (addition, subtraction, multiplication, parsing) or with the mode given (division, `rounded`).
/// The exponent stays within [`MinExponent`, `MaxExponent`]; digits below 10^MinExponent are rounded away
/// (underflow towards zero), while a result beyond the largest magnitude is an overflow: the checked operations
/// (`add`, `subtract`, `multiply`, `divide`, `fromString`) answer none, and the operators log an error and
/// saturate at the largest magnitude. No operation ever makes up digits, and there is no NaN.
///
/// Thread-safe as any value type.
class Decimal {
public:
    enum RoundingMode {
        RoundHalfUp, ///< to nearest, a tie away from zero (0.005 → 0.01, -0.005 → -0.01)
        RoundHalfEven, ///< to nearest, a tie to the even digit (2.5 → 2, 3.5 → 4)
        RoundDown, ///< towards zero (truncation)
        RoundUp, ///< away from zero
    };

    static constexpr int MaxSignificantDigits = 38;
    static constexpr int MaxExponent = 127;
    static constexpr int MinExponent = -128;
    /// Significant digits of a division without an explicit scale.
    static constexpr int DefaultDivisionDigits = MaxSignificantDigits;

    /// Zero.
    constexpr Decimal() = default;

    static Decimal fromInt(qint64 value);
    /// Reads plain decimal text: an optional sign, digits with an optional "." ("12", "-12.50", ".5", "5."),
    /// optionally followed by an exponent ("1e3", "2.5E-2"). No blanks, no grouping. Invalid text or a value
    /// beyond the range gives none; more than 38 significant digits are rounded half-to-even.
    static std::optional<Decimal> fromString(QStringView text);
    /// The shortest text that reads back as the same double, read as a decimal (1.9 gives exactly 1.9).
    /// NaN, infinities and magnitudes beyond the range give none.
    static std::optional<Decimal> fromDouble(double value);
    /// mantissa × 10^exponent. None when the mantissa has more than 38 digits or the value is out of range.
    static std::optional<Decimal> fromParts(bool negative, unsigned __int128 mantissa, int exponent);

    /// Plain text without exponent and without trailing fraction zeros: "12.5", "-0.001", "1000", "0".
    QString toString() const;
    /// Text with exactly `places` fraction digits, rounded with `mode`: toFixedString(2) of 12.5 is "12.50".
    QString toFixedString(int places, RoundingMode mode = RoundHalfUp) const;
    /// The nearest double (through the text form).
    double toDouble() const;
    /// Rounded to an integer with `mode`; none when it does not fit in 64 bits.
    std::optional<qint64> toInt64(RoundingMode mode = RoundDown) const;

    bool isZero() const { return m_low == 0 && m_high == 0; }
    bool isNegative() const { return m_negative; }
    /// True when the value has no fraction digits.
    bool isInteger() const { return m_exponent >= 0; }
    /// Number of fraction digits of the canonical form (0 for integers): 12.50 has scale 1.
    int scale() const { return m_exponent < 0 ? -m_exponent : 0; }
    unsigned __int128 mantissa() const { return (static_cast<unsigned __int128>(m_high) << 64) | m_low; }
    int exponent() const { return m_exponent; }

    Decimal negated() const;
    Decimal abs() const;
    /// Rounded to `places` fraction digits (negative places round to tens, hundreds, …).
    Decimal rounded(int places, RoundingMode mode = RoundHalfUp) const;
    /// value × 10^power, exact; none on overflow (digits below 10^MinExponent are rounded half-to-even).
    std::optional<Decimal> scaledByPowerOf10(int power) const;

    /// Checked arithmetic: none on overflow.
    std::optional<Decimal> add(const Decimal& other) const;
    std::optional<Decimal> subtract(const Decimal& other) const;
    std::optional<Decimal> multiply(const Decimal& other) const;
    /// Quotient rounded with `mode` to `scale` fraction digits (and to at most 38 significant digits).
    /// None when the divisor is zero or on overflow.
    std::optional<Decimal> divide(const Decimal& divisor, int scale, RoundingMode mode = RoundHalfUp) const;
    /// Quotient rounded half-up to 38 significant digits (1/3 = 0.333…3 with 38 threes). None as above.
    std::optional<Decimal> divide(const Decimal& divisor) const;

    /// Unchecked arithmetic for values known to be in range: an overflow is logged as an error and saturates.
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    Decimal operator-() const { return negated(); }
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    Decimal& operator-=(const Decimal& other) { return *this = *this - other; }
    Decimal& operator*=(const Decimal& other) { return *this = *this * other; }

    friend bool operator==(const Decimal& a, const Decimal& b) = default;
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    friend class DecimalMath;
    // The mantissa in two halves: with 8-byte alignment a value fits inside a QVariant, so the
    // values a fetch reads need no allocation of their own.
    quint64 m_low = 0;
    quint64 m_high = 0;
    qint32 m_exponent = 0;
    bool m_negative = false;
};

size_t qHash(const Decimal& value, size_t seed = 0) noexcept;
std::ostream& operator<<(std::ostream& stream, const Decimal& value);
class QDebug;
QDebug operator<<(QDebug debug, const Decimal& value);

Q_DECLARE_METATYPE(Decimal)
