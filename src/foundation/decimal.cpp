/*
 * Implements exact decimal arithmetic on a 38-digit mantissa held in 128 bits, with decimal digit
 * strings as the fallback when an intermediate result is too wide. Public methods pass their
 * operands to DecimalMath, whose results go through pack, directly or by way of finish. finish
 * does the rounding, while pack settles the canonical form and reports overflow as none. Equality
 * and hashing compare the stored fields, so a new code path must end in pack or keep an already
 * canonical mantissa and exponent. The plain operators turn none into a logged, saturated value.
 */
#include "foundation/decimal.h"

#include "foundation/log.h"

#include <QDebug>
#include <QHashFunctions>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

using u128 = unsigned __int128;

namespace {

constexpr int kMaxDigits = Decimal::MaxSignificantDigits;

// Powers from 10^0 to 10^38. The table cannot grow: 10^38 fits below 2^128, about 3.4 × 10^38, but
// 10^39 does not.
struct PowersOf10 {
    u128 value[kMaxDigits + 1];
    constexpr PowersOf10()
        : value()
    {
        value[0] = 1;
        for (int i = 1; i <= kMaxDigits; ++i)
            value[i] = value[i - 1] * 10;
    }
};
constexpr PowersOf10 kPow10;
const u128 kMantissaLimit = kPow10.value[kMaxDigits]; // 10^38, one past the largest mantissa

// Zero has no digits and gives 0, while 999 gives 3. The bound on n is tested first, so the table
// is not read past its end for a value of 10^38 or more.
int digitCount(u128 value)
{
    int n = 0;
    while (n <= kMaxDigits && value >= kPow10.value[n])
        ++n;
    return n;
}

// Slow paths work on decimal digit strings (most significant first, no leading zeros, "" for zero): simple,
// obviously exact, and only needed when a result leaves the 128-bit range.
std::string toDigits(u128 value)
{
    std::string out;
    while (value != 0) {
        out.push_back(char('0' + int(value % 10)));
        value /= 10;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Has no overflow check: the caller must pass at most 38 digits. The empty string gives 0, the
// inverse of toDigits.
u128 fromDigits(const std::string& digits)
{
    u128 value = 0;
    for (char c : digits)
        value = value * 10 + u128(c - '0');
    return value;
}

// A string of zeros only becomes empty, which is the form of zero the other digit helpers expect.
void stripLeadingZeros(std::string& digits)
{
    size_t first = digits.find_first_not_of('0');
    digits.erase(0, first == std::string::npos ? digits.size() : first);
}

// Needs both strings free of leading zeros, because the longer one is taken as the larger. At
// equal length the text order is the numeric order.
int compareDigits(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Adds from the last digit, collecting the result in reverse. The loop runs on while a carry is
// left, so "95" + "7" yields 2, 0, 1 and is turned round to "102".
std::string addDigits(const std::string& a, const std::string& b)
{
    std::string out;
    int carry = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        int sum = carry;
        if (i < a.size())
            sum += a[a.size() - 1 - i] - '0';
        if (i < b.size())
            sum += b[b.size() - 1 - i] - '0';
        out.push_back(char('0' + sum % 10));
        carry = sum / 10;
    }
    std::reverse(out.begin(), out.end());
    stripLeadingZeros(out);
    return out;
}

// a - b for a >= b.
std::string subtractDigits(const std::string& a, const std::string& b)
{
    std::string out;
    int borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // A negative digit borrows ten from the next place: "100" - "1" goes through -1, -1 and 0,
        // giving 9, 9 and 0, hence "99" once the leading zero is gone. With a < b the last borrow
        // would be lost and the result wrong.
        int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = d < 0;
        out.push_back(char('0' + (d + 10) % 10));
    }
    std::reverse(out.begin(), out.end());
    stripLeadingZeros(out);
    return out;
}

std::string multiplyDigits(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return {};
    // A product of m and n digits has at most m + n digits, so after the carries the first cell
    // holds a single digit.
    std::vector<int> acc(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    // Carries are settled only after the columns are summed. "12" × "34" gives the columns 0, 3,
    // 10, 8, which become 0, 4, 0, 8 and finally "408".
    for (size_t k = acc.size() - 1; k > 0; --k) {
        acc[k - 1] += acc[k] / 10;
        acc[k] %= 10;
    }
    std::string out;
    for (int d : acc)
        out.push_back(char('0' + d));
    stripLeadingZeros(out);
    return out;
}

// Integer quotient of numerator / divisor (divisor not zero); `inexact` tells whether a remainder is left.
std::string divideDigits(const std::string& numerator, const std::string& divisor, bool& inexact)
{
    std::string quotient;
    if (divisor.size() <= 37) { // remainder × 10 + 9 stays below 10^38 < 2^128
        u128 d = fromDigits(divisor);
        u128 rem = 0;
        for (char c : numerator) {
            rem = rem * 10 + u128(c - '0');
            // The remainder is below d before a digit is brought down, so this quotient is at most
            // 9 and fits one character.
            quotient.push_back(char('0' + int(rem / d)));
            rem %= d;
        }
        inexact = rem != 0;
    } else {
        // Long division for a 38-digit divisor, whose remainder times ten could pass 2^128. Each
        // quotient digit is found by at most nine subtractions.
        std::string rem;
        for (char c : numerator) {
            rem.push_back(c);
            // Needed for compareDigits: a zero remainder followed by a 0 digit would otherwise
            // count as longer than it is.
            stripLeadingZeros(rem);
            int count = 0;
            while (compareDigits(rem, divisor) >= 0) {
                rem = subtractDigits(rem, divisor);
                ++count;
            }
            quotient.push_back(char('0' + count));
        }
        inexact = !rem.empty();
    }
    stripLeadingZeros(quotient);
    return quotient;
}

// Adds one to the last digit, turning trailing nines into zeros: "199" becomes "200" and "99"
// becomes "100". The empty string becomes "1", which finish relies on when it rounds up a value
// with no kept digits. The result is always true.
bool incrementDigits(std::string& digits)
{
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return true;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

} // namespace

// Small enough, and aligned as a double, to be held inside a QVariant without an allocation.
static_assert(sizeof(Decimal) <= 3 * sizeof(void*) && alignof(Decimal) <= alignof(double));

// The arithmetic core, a friend of Decimal so that it can build values directly.
class DecimalMath {
public:
    // Stores the parts without normalising them, so the caller must pass a canonical mantissa and
    // exponent. Zero loses its sign and exponent here, which keeps a single representation of
    // zero.
    static Decimal make(bool negative, u128 mantissa, int exponent)
    {
        Decimal d;
        d.m_negative = negative && mantissa != 0;
        d.m_low = quint64(mantissa);
        d.m_high = quint64(mantissa >> 64);
        d.m_exponent = mantissa == 0 ? 0 : exponent;
        return d;
    }

    // Fast path: mantissa < 10^38 with an exponent that may still need trailing zeros stripped.
    static std::optional<Decimal> pack(bool negative, u128 mantissa, qint64 exponent)
    {
        if (mantissa == 0)
            return Decimal();
        // Stops at MaxExponent even when more zeros could go, since the exponent may not grow
        // further. That keeps the form unique at the upper end of the range too.
        while (mantissa % 10 == 0 && exponent < Decimal::MaxExponent) {
            mantissa /= 10;
            ++exponent;
        }
        // Digits below the smallest exponent need rounding. finish calls back with an exponent of
        // at least MinExponent, so the two do not recurse endlessly.
        if (exponent < Decimal::MinExponent)
            return finish(negative, toDigits(mantissa), exponent, false, std::nullopt, Decimal::RoundHalfEven);
        // Moves surplus exponent into the mantissa while there is room: 1 × 10^130 is stored as
        // 1000 × 10^127. The mantissa must be below 10^37 before the step so that it stays below
        // 10^38 after it.
        while (exponent > Decimal::MaxExponent && mantissa < kPow10.value[kMaxDigits - 1]) {
            mantissa *= 10;
            --exponent;
        }
        if (exponent > Decimal::MaxExponent)
            return std::nullopt;
        return make(negative, mantissa, int(exponent));
    }

    // Rounds the exact value ±digits × 10^exponent (plus a fraction of one unit of its last digit when `sticky`)
    // to 38 significant digits, to the position 10^minPosition when given, and never below 10^MinExponent.
    static std::optional<Decimal> finish(bool negative, std::string digits, qint64 exponent, bool sticky,
        std::optional<qint64> minPosition, Decimal::RoundingMode mode)
    {
        stripLeadingZeros(digits);
        if (digits.empty() && !sticky)
            return Decimal();
        const qint64 n = qint64(digits.size());
        // The power of ten of the leading digit. Forty digits with exponent 0 have top 39, so
        // position becomes 2 and the last two digits are dropped.
        const qint64 top = exponent + n - 1;
        qint64 position = std::max<qint64>(top - (kMaxDigits - 1), Decimal::MinExponent);
        if (minPosition)
            position = std::max(position, *minPosition);
        if (position > exponent) {
            const qint64 drop = position - exponent;
            std::string kept;
            int firstDropped = 0;
            bool restNonZero = sticky;
            // When drop equals n, nothing is kept but the leading digit still decides the
            // rounding, as for 0.7 to 0 places. When drop is larger, the value is below a tenth of
            // the rounding unit, so firstDropped stays 0 and only RoundUp can raise it.
            if (drop <= n) {
                kept = digits.substr(0, size_t(n - drop));
                firstDropped = digits[size_t(n - drop)] - '0';
                for (size_t i = size_t(n - drop) + 1; i < digits.size() && !restNonZero; ++i)
                    restNonZero = digits[i] != '0';
            } else {
                restNonZero = restNonZero || !digits.empty();
            }
            bool up = false;
            switch (mode) {
            case Decimal::RoundDown:
                break;
            case Decimal::RoundUp:
                up = firstDropped != 0 || restNonZero;
                break;
            case Decimal::RoundHalfUp:
                // The rest does not matter here: a first dropped digit of 5 already means at least
                // half a unit, and 4 followed by anything means less.
                up = firstDropped >= 5;
                break;
            case Decimal::RoundHalfEven: {
                // An empty kept stands for 0 and counts as even. For 2.5 to 0 places kept is "2"
                // and the tie stays at 2; for 3.5 it is "3", odd, and goes up to 4. Any non-zero
                // rest breaks the tie upwards.
                const bool lastOdd = !kept.empty() && ((kept.back() - '0') % 2 == 1);
                up = firstDropped > 5 || (firstDropped == 5 && (restNonZero || lastOdd));
                break;
            }
            }
            if (up)
                incrementDigits(kept);
            digits = kept;
            exponent = position;
            stripLeadingZeros(digits);
        }
        // Everything was rounded away, for example 0.4 to 0 places or a value far below
        // 10^MinExponent. This is an ordinary zero, not a failure.
        if (digits.empty())
            return Decimal();
        while (digits.size() > size_t(kMaxDigits)) { // a carry made 10^38: only zeros to drop
            digits.pop_back();
            ++exponent;
        }
        // Removing zeros may push the exponent past MaxExponent; pack then moves them back into
        // the mantissa where they fit.
        while (digits.size() > 1 && digits.back() == '0') {
            digits.pop_back();
            ++exponent;
        }
        return pack(negative, fromDigits(digits), exponent);
    }

    static std::string digitsOf(const Decimal& d) { return toDigits(d.mantissa()); }

    static std::optional<Decimal> add(const Decimal& a, const Decimal& b, bool subtract)
    {
        // Subtraction is addition with the sign of b flipped; a zero b stays unsigned.
        const bool bNegative = subtract ? !b.m_negative && b.mantissa() != 0 : b.m_negative;
        if (b.mantissa() == 0)
            return a;
        if (a.mantissa() == 0)
            return make(bNegative, b.mantissa(), b.m_exponent);
        // Fast path: align within 128 bits.
        const Decimal& hi = a.m_exponent >= b.m_exponent ? a : b;
        const Decimal& lo = a.m_exponent >= b.m_exponent ? b : a;
        const bool hiNegative = &hi == &a ? a.m_negative : bNegative;
        const bool loNegative = &hi == &a ? bNegative : a.m_negative;
        const qint64 shift = qint64(hi.m_exponent) - lo.m_exponent;
        // The division is exact, so this test guarantees that the shifted mantissa stays below
        // 10^38. For 1.5 + 0.25 the shift is 1, x is 150, y is 25 and the result is 175 × 10^-2.
        if (shift <= kMaxDigits && hi.mantissa() < kMantissaLimit / kPow10.value[shift]) {
            const u128 x = hi.mantissa() * kPow10.value[shift];
            const u128 y = lo.mantissa();
            if (hiNegative == loNegative) {
                // The sum of two values below 10^38 cannot overflow 128 bits, but it may have 39
                // digits; then it falls through to the slow path for rounding. A difference cannot
                // grow, so it is always packed.
                if (x + y < kMantissaLimit)
                    return pack(hiNegative, x + y, lo.m_exponent);
            } else {
                return x >= y ? pack(hiNegative, x - y, lo.m_exponent) : pack(loNegative, y - x, lo.m_exponent);
            }
        }
        // Slow path. When the smaller operand lies wholly below the guard digits of the larger one, only its sign
        // matters for rounding: it is replaced by one unit two digits below the result's precision.
        const qint64 hiTop = qint64(hi.m_exponent) + digitCount(hi.mantissa()) - 1;
        const qint64 loTop = qint64(lo.m_exponent) + digitCount(lo.mantissa()) - 1;
        // Tells whether hi, not a, has the larger magnitude. The order matters because
        // subtractDigits needs the larger operand first, and the larger operand gives the result
        // its sign.
        const bool aIsBigger = hiTop > loTop || (hiTop == loTop && compare(hi, lo, true) >= 0);
        const Decimal& big = aIsBigger ? hi : lo;
        const Decimal& small = aIsBigger ? lo : hi;
        const bool bigNegative = aIsBigger ? hiNegative : loNegative;
        const bool smallNegative = aIsBigger ? loNegative : hiNegative;
        const qint64 bigTop = std::max(hiTop, loTop);
        const qint64 smallTop = std::min(hiTop, loTop);
        std::string x = digitsOf(big);
        qint64 xExp = big.m_exponent;
        std::string y = digitsOf(small);
        qint64 yExp = small.m_exponent;
        if (bigTop - smallTop >= kMaxDigits + 2) {
            const qint64 stickyPosition = bigTop - (kMaxDigits + 3);
            y.assign(1, '1');
            yExp = stickyPosition;
        }
        // Appends zeros to the operand with the higher exponent so that the last digits of both
        // strings stand for the same power of ten.
        const qint64 e = std::min(xExp, yExp);
        x.append(size_t(xExp - e), '0');
        y.append(size_t(yExp - e), '0');
        if (bigNegative == smallNegative)
            return finish(bigNegative, addDigits(x, y), e, false, std::nullopt, Decimal::RoundHalfEven);
        return finish(bigNegative, subtractDigits(x, y), e, false, std::nullopt, Decimal::RoundHalfEven);
    }

    static std::optional<Decimal> multiply(const Decimal& a, const Decimal& b)
    {
        if (a.mantissa() == 0 || b.mantissa() == 0)
            return Decimal();
        const bool negative = a.m_negative != b.m_negative;
        const qint64 exponent = qint64(a.m_exponent) + b.m_exponent;
        u128 product;
        // A product that overflows 128 bits or has more than 38 digits is formed again exactly as
        // a digit string of up to 76 digits, so it is rounded only once.
        if (!__builtin_mul_overflow(a.mantissa(), b.mantissa(), &product) && product < kMantissaLimit)
            return pack(negative, product, exponent);
        return finish(
            negative, multiplyDigits(digitsOf(a), digitsOf(b)), exponent, false, std::nullopt, Decimal::RoundHalfEven);
    }

    static std::optional<Decimal> divide(
        const Decimal& a, const Decimal& b, std::optional<qint64> scale, Decimal::RoundingMode mode)
    {
        if (b.mantissa() == 0)
            return std::nullopt;
        if (a.mantissa() == 0)
            return Decimal();
        const qint64 aDigits = digitCount(a.mantissa());
        const qint64 bDigits = digitCount(b.mantissa());
        // Enough numerator zeros for two digits beyond the precision, or one beyond the requested scale.
        qint64 zeros = bDigits + kMaxDigits + 2 - aDigits;
        // With a scale, one digit beyond it is enough, as the remainder is passed on as sticky. 2
        // / 3 at scale 2 takes three zeros: 2000 / 3 gives 666 with a remainder, exponent -3, and
        // rounding half up at position -2 yields 0.67.
        if (scale)
            zeros = std::min(zeros, qint64(a.m_exponent) - b.m_exponent + *scale + 1);
        zeros = std::max<qint64>(zeros, 0);
        std::string numerator = digitsOf(a);
        numerator.append(size_t(zeros), '0');
        bool inexact = false;
        std::string quotient = divideDigits(numerator, digitsOf(b), inexact);
        const qint64 exponent = qint64(a.m_exponent) - b.m_exponent - zeros;
        std::optional<qint64> position;
        if (scale)
            position = -*scale;
        // The remainder flag keeps the rounding exact: without it a quotient digit of 5 with more
        // behind it would pass for a tie, and RoundUp would miss a fraction whose computed digits
        // are zero.
        return finish(a.m_negative != b.m_negative, quotient, exponent, inexact, position, mode);
    }

    // Compares two values; `magnitudeOnly` ignores the signs.
    static int compare(const Decimal& a, const Decimal& b, bool magnitudeOnly)
    {
        const bool aNeg = !magnitudeOnly && a.m_negative;
        const bool bNeg = !magnitudeOnly && b.m_negative;
        if (aNeg != bNeg)
            return aNeg ? -1 : 1;
        int result = 0;
        // Zero has no leading digit to compare. Its digit count and exponent of 0 would place it
        // above 0.01, whose top is -1.
        if (a.mantissa() == 0 || b.mantissa() == 0) {
            result = a.mantissa() == 0 ? (b.mantissa() == 0 ? 0 : -1) : 1;
        } else {
            const int aDigits = digitCount(a.mantissa());
            const int bDigits = digitCount(b.mantissa());
            const qint64 aTop = qint64(a.m_exponent) + aDigits;
            const qint64 bTop = qint64(b.m_exponent) + bDigits;
            // Different positions of the leading digit decide at once. Otherwise the shorter
            // mantissa is padded to the same digit count, which stays within 38 digits: 1.5
            // against 1.25 compares 150 with 125.
            if (aTop != bTop) {
                result = aTop < bTop ? -1 : 1;
            } else {
                u128 x = a.mantissa();
                u128 y = b.mantissa();
                if (aDigits < bDigits)
                    x *= kPow10.value[bDigits - aDigits];
                else
                    y *= kPow10.value[aDigits - bDigits];
                result = x < y ? -1 : (x > y ? 1 : 0);
            }
        }
        return aNeg ? -result : result;
    }

    // Gives the largest magnitude, 38 nines × 10^MaxExponent, with the given sign.
    static Decimal saturated(bool negative, const char* operation)
    {
        log().error(QStringLiteral("#decimal overflow in %1; result saturated").arg(QLatin1String(operation)));
        return make(negative, kMantissaLimit - 1, Decimal::MaxExponent);
    }
};

Decimal Decimal::fromInt(qint64 value)
{
    const bool negative = value < 0;
    // Negating the smallest qint64 directly would overflow, so one is added before the negation
    // and again afterwards in 128 bits. At most 19 digits with exponent 0 always pack, which makes
    // the dereference below valid.
    const u128 magnitude = negative ? u128(-(value + 1)) + 1 : u128(value);
    return *DecimalMath::pack(negative, magnitude, 0);
}

std::optional<Decimal> Decimal::fromString(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::string digits;
    qint64 exponent = 0;
    bool anyDigit = false;
    auto isDigit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    for (; isDigit(i); ++i) {
        anyDigit = true;
        // Leading zeros are not stored, yet behind the point they still lower the exponent: "0.05"
        // ends as digits "5" with exponent -2.
        if (!digits.empty() || text[i] != u'0')
            digits.push_back(char(text[i].unicode()));
    }
    if (i < n && text[i] == u'.') {
        ++i;
        for (; isDigit(i); ++i) {
            anyDigit = true;
            if (!digits.empty() || text[i] != u'0')
                digits.push_back(char(text[i].unicode()));
            --exponent;
        }
    }
    // Rejects an empty text, a lone sign and a lone point, while "5." and ".5" pass.
    if (!anyDigit)
        return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        if (!isDigit(i))
            return std::nullopt;
        qint64 value = 0;
        for (; isDigit(i); ++i)
            value = std::min<qint64>(value * 10 + (text[i].unicode() - u'0'), 1'000'000'000);
        exponent += expNegative ? -value : value;
    }
    if (i != n)
        return std::nullopt;
    return DecimalMath::finish(negative, std::move(digits), exponent, false, std::nullopt, RoundHalfEven);
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    char buffer[64];
    // Writes the shortest text that reads back as the same double, independent of the locale. It
    // may use an exponent such as "1e+30", which fromString accepts.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return fromString(QString::fromLatin1(buffer, result.ptr - buffer));
}

std::optional<Decimal> Decimal::fromParts(bool negative, unsigned __int128 mantissa, int exponent)
{
    // A longer mantissa is refused rather than rounded, and pack depends on this limit.
    if (mantissa >= kMantissaLimit)
        return std::nullopt;
    return DecimalMath::pack(negative, mantissa, exponent);
}

QString Decimal::toString() const
{
    if (mantissa() == 0)
        return QStringLiteral("0");
    std::string digits = toDigits(mantissa());
    std::string out = m_negative ? "-" : "";
    if (m_exponent >= 0) {
        out += digits;
        out.append(size_t(m_exponent), '0');
    } else {
        // The number of digits before the point. 125 × 10^-1 gives 2 and "12.5"; 1 × 10^-3 gives
        // -2, so two zeros follow "0." and the text is "0.001".
        const qint64 point = qint64(digits.size()) + m_exponent;
        if (point > 0) {
            out += digits.substr(0, size_t(point));
            out += '.';
            out += digits.substr(size_t(point));
        } else {
            out += "0.";
            out.append(size_t(-point), '0');
            out += digits;
        }
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString Decimal::toFixedString(int places, RoundingMode mode) const
{
    // Negative places count as 0 here, unlike in rounded, where they round to tens or hundreds.
    places = std::max(places, 0);
    QString text = rounded(places, mode).toString();
    if (places == 0)
        return text;
    qsizetype point = text.indexOf(u'.');
    // An integer has no point yet, so one is added before the padding: "12" with two places
    // becomes "12." and then "12.00".
    if (point < 0) {
        text += u'.';
        point = text.size() - 1;
    }
    const qsizetype have = text.size() - point - 1;
    if (have < places)
        text += QString(places - have, u'0');
    return text;
}

double Decimal::toDouble() const
{
    const QByteArray text = toString().toLatin1();
    double value = 0;
    // The conversion status can be ignored: the text is plain decimal, and non-zero magnitudes lie
    // between 10^-128 and 10^165, well inside the range of a double.
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

std::optional<qint64> Decimal::toInt64(RoundingMode mode) const
{
    const Decimal integral = rounded(0, mode);
    if (integral.m_exponent > 18)
        return std::nullopt;
    u128 magnitude = integral.mantissa();
    for (int i = 0; i < integral.m_exponent; ++i)
        magnitude *= 10;
    // The negative range reaches one further than the positive one: 2^63 against 2^63 - 1.
    const u128 limit = u128(std::numeric_limits<qint64>::max()) + (integral.m_negative ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    // The smallest value is returned as a constant because its magnitude, 2^63, does not fit a
    // qint64 that could then be negated.
    if (integral.m_negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

Decimal Decimal::negated() const { return DecimalMath::make(!m_negative, mantissa(), m_exponent); }

Decimal Decimal::abs() const { return DecimalMath::make(false, mantissa(), m_exponent); }

Decimal Decimal::rounded(int places, RoundingMode mode) const
{
    // Returns the value as it is when it has no digits below the requested position.
    if (mantissa() == 0 || -qint64(places) <= m_exponent)
        return *this;
    // Rounding 1250 to -2 places starts from 125 × 10^1: position 2 drops the 5, half up turns 12
    // into 13, and the result is 1300. Only a carry beyond the largest magnitude gives none.
    const auto result
        = DecimalMath::finish(m_negative, DecimalMath::digitsOf(*this), m_exponent, false, -qint64(places), mode);
    return result ? *result : DecimalMath::saturated(m_negative, "rounded");
}

std::optional<Decimal> Decimal::scaledByPowerOf10(int power) const
{
    if (mantissa() == 0)
        return *this;
    // Goes through finish since the new exponent may lie outside the range on either side; the sum
    // is formed in 64 bits so that a large power cannot overflow it.
    return DecimalMath::finish(
        m_negative, DecimalMath::digitsOf(*this), qint64(m_exponent) + power, false, std::nullopt, RoundHalfEven);
}

std::optional<Decimal> Decimal::add(const Decimal& other) const { return DecimalMath::add(*this, other, false); }

std::optional<Decimal> Decimal::subtract(const Decimal& other) const { return DecimalMath::add(*this, other, true); }

std::optional<Decimal> Decimal::multiply(const Decimal& other) const { return DecimalMath::multiply(*this, other); }

std::optional<Decimal> Decimal::divide(const Decimal& divisor, int scale, RoundingMode mode) const
{
    return DecimalMath::divide(*this, divisor, scale, mode);
}

std::optional<Decimal> Decimal::divide(const Decimal& divisor) const
{
    return DecimalMath::divide(*this, divisor, std::nullopt, RoundHalfUp);
}

Decimal operator+(const Decimal& a, const Decimal& b)
{
    const auto result = a.add(b);
    // A sum can overflow only when both operands have the same sign, so the sign of a is the sign
    // of the result. In a subtraction the operands then have opposite signs, and a decides again.
    return result ? *result : DecimalMath::saturated(a.isNegative(), "addition");
}

Decimal operator-(const Decimal& a, const Decimal& b)
{
    const auto result = a.subtract(b);
    return result ? *result : DecimalMath::saturated(a.isNegative(), "subtraction");
}

Decimal operator*(const Decimal& a, const Decimal& b)
{
    const auto result = a.multiply(b);
    return result ? *result : DecimalMath::saturated(a.isNegative() != b.isNegative(), "multiplication");
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b)
{
    // Agrees with the memberwise operator== only because values are canonical; that also justifies
    // the strong ordering.
    const int c = DecimalMath::compare(a, b, false);
    return c < 0 ? std::strong_ordering::less : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

size_t qHash(const Decimal& value, size_t seed) noexcept
{
    const quint64 low = quint64(value.mantissa());
    const quint64 high = quint64(value.mantissa() >> 64);
    // Hashes the same fields that operator== compares, so equal values have equal hashes.
    return qHashMulti(seed, low, high, value.exponent(), value.isNegative());
}

std::ostream& operator<<(std::ostream& stream, const Decimal& value)
{
    return stream << value.toString().toStdString();
}

QDebug operator<<(QDebug debug, const Decimal& value)
{
    // Restores the caller's stream settings on return, undoing nospace.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Decimal(" << value.toString() << ')';
    return debug;
}
