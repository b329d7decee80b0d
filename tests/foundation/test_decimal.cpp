/*
 * Checks decimal arithmetic against literal results, mostly through tables that are parsed by
 * dec(), run through one operation and compared as printed text. Parsing and printing are thus
 * part of nearly every check, and a fault in either shows up across the tests. Two limits shape
 * the cases: 38 significant digits, beyond which results are rounded, and a bounded exponent,
 * beyond which large values are refused and tiny ones become zero. Operations that can fail return
 * an optional, which is empty on overflow or division by zero.
 */
#include <gtest/gtest.h>

#include "foundation/decimal.h"

#include <QVariant>

namespace {

// Refused text is recorded as a failure and replaced by a default value, so a typo in a table
// never dereferences an empty optional.
Decimal dec(const char* text)
{
    const auto value = Decimal::fromString(QString::fromLatin1(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Decimal());
}

QString str(const char* text) { return QString::fromLatin1(text); }

// The largest whole number that uses all 38 digits; adding 1 gives 10^38, which needs only one
// significant digit.
const char* kMax = "99999999999999999999999999999999999999"; // 38 nines

} // namespace

TEST(Decimal, ParsesAndPrintsPlainText)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Output is canonical: no plus sign, no exponent, no trailing zeros after the point and no
    // negative zero. In the 40-digit case the dropped digits are 91, over half, so ...78 becomes
    // ...79 followed by two zeros. In the 39-digit case the dropped digit is exactly 5 and the 8
    // before it is even, so it stays.
    const Case cases[] = {
        { "0", "0" },
        { "-0", "0" },
        { "-0.00", "0" },
        { "12", "12" },
        { "+12", "12" },
        { "-12.50", "-12.5" },
        { "12.500", "12.5" },
        { "0.001", "0.001" },
        { ".5", "0.5" },
        { "5.", "5" },
        { "007.10", "7.1" },
        { "1e3", "1000" },
        { "2.5E-2", "0.025" },
        { "-1.5e+1", "-15" },
        { "1200", "1200" },
        { kMax, kMax },
        { "123456789012345678901234567890.12345678", "123456789012345678901234567890.12345678" },
        // More than 38 significant digits round half-to-even.
        { "1234567890123456789012345678901234567891", "1234567890123456789012345678901234567900" },
        { "0.123456789012345678901234567890123456785", "0.12345678901234567890123456789012345678" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(dec(c.in).toString(), str(c.out)) << c.in;
    // Large and small exponents are written out in full: 1e127 is a 1 with 127 zeros, and 1e-128
    // has 127 zeros between the point and the 1.
    EXPECT_EQ(dec("1e127").toString(), QStringLiteral("1") + QString(127, u'0'));
    EXPECT_EQ(dec("1e-128").toString(), QStringLiteral("0.") + QString(127, u'0') + u'1');
}

TEST(Decimal, RefusesInvalidTextAndOverflow)
{
    // Surrounding spaces, separators and half-written exponents are refused, not skipped. The last
    // two entries are well formed but too large, the final one with an exponent that would not
    // even fit in 32 bits.
    const char* invalid[] = { "", " 1", "1 ", "-", "+", ".", "1.2.3", "1,5", "abc", "1e", "1e+", "e5", "--1", "0x10",
        "NaN", "inf", "1_000", "١٢" /* Arabic-Indic digits */, "1e166", "1e1000000000000" };
    for (const char* text : invalid)
        EXPECT_FALSE(Decimal::fromString(QString::fromUtf8(text)).has_value()) << text;
    // Below the smallest exponent a value underflows towards zero instead.
    EXPECT_TRUE(Decimal::fromString(u"1e-200")->isZero());
}

TEST(Decimal, RoundsInEveryMode)
{
    struct Case {
        const char* value;
        int places;
        Decimal::RoundingMode mode;
        const char* expected;
    };
    // `places` counts digits after the point, and a negative count rounds to the left of it: 1250
    // at -2 is a tie between 1200 and 1300, and half-even takes 1200 because 12 is even. RoundUp
    // moves away from zero and RoundDown towards it, so signs mirror each other. The last value
    // has 39 digits, so parsing has already rounded it to 10^38 before rounded() runs.
    const Case cases[] = {
        { "0.005", 2, Decimal::RoundHalfUp, "0.01" },
        { "-0.005", 2, Decimal::RoundHalfUp, "-0.01" },
        { "0.005", 2, Decimal::RoundHalfEven, "0" },
        { "-0.005", 2, Decimal::RoundHalfEven, "0" },
        { "0.015", 2, Decimal::RoundHalfEven, "0.02" },
        { "0.0051", 2, Decimal::RoundHalfEven, "0.01" },
        { "2.5", 0, Decimal::RoundHalfEven, "2" },
        { "3.5", 0, Decimal::RoundHalfEven, "4" },
        { "-2.5", 0, Decimal::RoundHalfEven, "-2" },
        { "2.5", 0, Decimal::RoundHalfUp, "3" },
        { "-2.5", 0, Decimal::RoundHalfUp, "-3" },
        { "1.239", 2, Decimal::RoundDown, "1.23" },
        { "-1.239", 2, Decimal::RoundDown, "-1.23" },
        { "1.231", 2, Decimal::RoundUp, "1.24" },
        { "-1.231", 2, Decimal::RoundUp, "-1.24" },
        { "1.2", 2, Decimal::RoundUp, "1.2" },
        { "9.995", 2, Decimal::RoundHalfUp, "10" },
        { "0.0004", 2, Decimal::RoundUp, "0.01" },
        { "0.0004", 2, Decimal::RoundHalfUp, "0" },
        { "1234.5", -2, Decimal::RoundHalfUp, "1200" },
        { "1250", -2, Decimal::RoundHalfEven, "1200" },
        { "99999999999999999999999999999999999999.5", 0, Decimal::RoundHalfUp,
            "100000000000000000000000000000000000000" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(dec(c.value).rounded(c.places, c.mode).toString(), str(c.expected))
            << c.value << " places " << c.places << " mode " << c.mode;
}

TEST(Decimal, FixedTextAndIntegers)
{
    // Unlike toString(), the fixed form pads with zeros to the requested places. Without a mode it
    // rounds half up: -0.005 gives -0.01, where half-even would give zero.
    EXPECT_EQ(dec("12.5").toFixedString(2), u"12.50");
    EXPECT_EQ(dec("-0.005").toFixedString(2), u"-0.01");
    EXPECT_EQ(dec("3").toFixedString(0), u"3");
    EXPECT_EQ(dec("0.125").toFixedString(2, Decimal::RoundHalfEven), u"0.12");
    // Without a mode the fraction is cut off towards zero, for both signs.
    EXPECT_EQ(dec("12.99").toInt64(), 12);
    EXPECT_EQ(dec("-12.99").toInt64(), -12);
    EXPECT_EQ(dec("12.5").toInt64(Decimal::RoundHalfUp), 13);
    EXPECT_EQ(dec("9223372036854775807").toInt64(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(dec("-9223372036854775808").toInt64(), std::numeric_limits<qint64>::min());
    // 2^63 is one above the qint64 maximum and gives an empty result, while its negative is the
    // minimum and still fits.
    EXPECT_FALSE(dec("9223372036854775808").toInt64().has_value());
    EXPECT_FALSE(dec("1e30").toInt64().has_value());
    // The minimum has no positive counterpart in qint64, so a conversion that negated it in that
    // type would overflow.
    EXPECT_EQ(Decimal::fromInt(std::numeric_limits<qint64>::min()).toString(), u"-9223372036854775808");
    EXPECT_EQ(Decimal::fromInt(-1200), dec("-1.2e3"));
}

TEST(Decimal, ComparesByValue)
{
    EXPECT_EQ(dec("1.50"), dec("1.5"));
    EXPECT_EQ(dec("1.50") <=> dec("1.5"), std::strong_ordering::equal);
    // Equal values must hash alike, or a hash container would treat 1.50 and 1.5 as different
    // keys.
    EXPECT_EQ(qHash(dec("1.50")), qHash(dec("1.5")));
    EXPECT_EQ(dec("100"), dec("1e2"));
    const char* ascending[] = { "-1e100", "-12.5", "-12.4", "-1", "-0.001", "0", "0.0001", "0.001", "0.5", "1", "1.01",
        "9.99", "10", "12.345", "1e37", kMax, "1e38", "1e100" };
    // Each neighbouring pair is checked in both directions. The list mixes signs and exponents, so
    // comparing digits alone would fail: 1e37 has fewer significant digits than 9.99 but is
    // larger, and kMax lies just 1 below 1e38.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_LT(dec(ascending[i]), dec(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(dec(ascending[i + 1]), dec(ascending[i]));
        EXPECT_NE(dec(ascending[i]), dec(ascending[i + 1]));
    }
    EXPECT_TRUE(dec("-0.5").isNegative());
    EXPECT_FALSE(dec("-0").isNegative());
    EXPECT_EQ(dec("-0.5").abs(), dec("0.5"));
    EXPECT_EQ(dec("0.5").negated(), dec("-0.5"));
    EXPECT_EQ(-dec("0"), dec("0"));
}

TEST(Decimal, AddsSubtractsMultipliesExactly)
{
    struct Case {
        const char* a;
        char op;
        const char* b;
        const char* expected;
    };
    // Near 10^38 the exact result needs 39 digits: kMax + 0.5 is a tie after an odd 9, so it
    // rounds up to 10^38, while 1e38 - 0.6 is 38 nines and .4, which rounds down to kMax. The long
    // square has 39 digits but ends in zeros, so it is kept exactly. 1e50 and 1e-50 lie too far
    // apart for the smaller one to leave a trace.
    const Case cases[] = {
        { "0.1", '+', "0.2", "0.3" }, { "12.5", '+', "1.25", "13.75" }, { "1", '-', "1.00", "0" },
        { "-5", '+', "3", "-2" }, { "3", '-', "5", "-2" }, { "-3", '-', "-5", "2" }, { "19.99", '*', "3", "59.97" },
        { "-1.5", '*', "-1.5", "2.25" }, { "0.19", '*', "100", "19" }, { kMax, '-', kMax, "0" },
        { kMax, '+', "1", "100000000000000000000000000000000000000" }, { "1e38", '-', "1", kMax },
        // Beyond 38 significant digits the result is rounded half-to-even, never truncated silently.
        { kMax, '+', "0.4", kMax }, { kMax, '+', "0.5", "100000000000000000000000000000000000000" },
        { "1e38", '-', "0.6", kMax }, { "1e38", '-', "0.4", "100000000000000000000000000000000000000" },
        { "1e50", '+', "1e-50", "100000000000000000000000000000000000000000000000000" },
        { "1e50", '-', "1e-50", "100000000000000000000000000000000000000000000000000" },
        { "12345678901234567890", '*', "12345678901234567890", "152415787532388367501905199875019052100" },
        { "0.1", '*', "0.1", "0.01" }, { "1e-100", '*', "1e-100", "0" }, // underflow towards zero
    };
    for (const Case& c : cases) {
        std::optional<Decimal> result;
        if (c.op == '+')
            result = dec(c.a).add(dec(c.b));
        else if (c.op == '-')
            result = dec(c.a).subtract(dec(c.b));
        else
            result = dec(c.a).multiply(dec(c.b));
        ASSERT_TRUE(result.has_value()) << c.a << c.op << c.b;
        EXPECT_EQ(result->toString(), str(c.expected)) << c.a << ' ' << c.op << ' ' << c.b;
    }
    Decimal sum;
    // Ten tenths make exactly 1 here; the same loop with doubles ends slightly below it.
    for (int i = 0; i < 10; ++i)
        sum += dec("0.1");
    EXPECT_EQ(sum, Decimal::fromInt(1));
}

TEST(Decimal, ReportsOverflow)
{
    const Decimal big = dec("1e100");
    EXPECT_FALSE(big.multiply(big).has_value());
    // Each operand is still within range, but their sum, 1.8e165, is not.
    EXPECT_FALSE(dec("9e164").add(dec("9e164")).has_value());
    EXPECT_FALSE(big.divide(dec("1e-100")).has_value());
    EXPECT_FALSE(big.scaledByPowerOf10(100).has_value());
    EXPECT_EQ(dec("1.5").scaledByPowerOf10(2)->toString(), u"150");
    // The unchecked operator saturates instead of producing other digits.
    const Decimal saturated = big * big;
    EXPECT_GT(saturated, big);
    // The saturated value starts with 38 nines, the largest digits available; toString() writes
    // its zeros out, hence the cut.
    EXPECT_EQ(saturated.toString().left(38), QString::fromLatin1(kMax));
}

TEST(Decimal, Divides)
{
    struct Case {
        const char* a;
        const char* b;
        int scale;
        Decimal::RoundingMode mode;
        const char* expected;
    };
    // `scale` limits the places after the point but does not pad: 10 / 4 at 5 places prints 2.5. 1
    // / 8 is 0.125, a tie that gives 0.12 half-even and 0.13 half up. With RoundUp the smallest
    // remainder counts, so 1e-10 becomes 0.01.
    const Case cases[] = {
        { "1", "3", 2, Decimal::RoundHalfUp, "0.33" },
        { "2", "3", 2, Decimal::RoundHalfUp, "0.67" },
        { "2", "3", 2, Decimal::RoundDown, "0.66" },
        { "-2", "3", 4, Decimal::RoundHalfUp, "-0.6667" },
        { "1", "3", 0, Decimal::RoundUp, "1" },
        { "1", "8", 2, Decimal::RoundHalfEven, "0.12" },
        { "1", "8", 2, Decimal::RoundHalfUp, "0.13" },
        { "10", "4", 5, Decimal::RoundHalfUp, "2.5" },
        { "1e-10", "1", 2, Decimal::RoundUp, "0.01" },
        { "1e30", "7", 2, Decimal::RoundHalfUp, "142857142857142857142857142857.14" },
        { "100", "0.19", 3, Decimal::RoundHalfUp, "526.316" },
    };
    for (const Case& c : cases) {
        const auto result = dec(c.a).divide(dec(c.b), c.scale, c.mode);
        ASSERT_TRUE(result.has_value()) << c.a << " / " << c.b;
        EXPECT_EQ(result->toString(), str(c.expected)) << c.a << " / " << c.b;
    }
    // Without a scale the quotient keeps 38 significant digits, so 2 / 3 ends in a rounded 7 after
    // 37 sixes.
    EXPECT_EQ(dec("1").divide(dec("3"))->toString(), QStringLiteral("0.") + QString(38, u'3'));
    EXPECT_EQ(dec("2").divide(dec("3"))->toString(), QStringLiteral("0.") + QString(37, u'6') + u'7');
    EXPECT_EQ(dec("1").divide(dec("4"))->toString(), u"0.25");
    EXPECT_EQ(dec(kMax).divide(dec(kMax))->toString(), u"1");
    // 1 / (10^38 - 1) = 1.00…0100…01… × 10^-38: the 39th digit rounds away.
    EXPECT_EQ(dec("1").divide(dec(kMax))->toString(), QStringLiteral("0.") + QString(37, u'0') + u'1');
    // Leading zeros don't use up the 38 digits: 7e-100 keeps its 7 at the hundredth place.
    EXPECT_EQ(dec("7").divide(dec("1e100"))->toString(), QStringLiteral("0.") + QString(99, u'0') + u'7');
    EXPECT_FALSE(dec("1").divide(Decimal()).has_value());
    EXPECT_FALSE(dec("1").divide(Decimal(), 2).has_value());
    EXPECT_TRUE(Decimal().divide(dec("7"))->isZero());
}

TEST(Decimal, ConvertsDoublesThroughShortestText)
{
    // Goes through the shortest text that reads back as the same double, so 1.9 stays 1.9 instead
    // of its long binary expansion. The error already present in 0.1 + 0.2 is kept, not hidden.
    EXPECT_EQ(Decimal::fromDouble(1.9)->toString(), u"1.9");
    EXPECT_EQ(Decimal::fromDouble(0.1 + 0.2)->toString(), u"0.30000000000000004");
    EXPECT_EQ(Decimal::fromDouble(-12.5)->toString(), u"-12.5");
    EXPECT_EQ(Decimal::fromDouble(1e21)->toString(), u"1000000000000000000000");
    EXPECT_EQ(Decimal::fromDouble(3.0)->toString(), u"3");
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).has_value());
    // Finite as a double, but beyond the range of Decimal, so it is refused like infinity.
    EXPECT_FALSE(Decimal::fromDouble(1e300).has_value());
    EXPECT_EQ(dec("1.9").toDouble(), 1.9);
    EXPECT_EQ(dec("-0.001").toDouble(), -0.001);
}

TEST(Decimal, TravelsInQVariant)
{
    const QVariant a = QVariant::fromValue(dec("1.50"));
    const QVariant b = QVariant::fromValue(dec("1.5"));
    EXPECT_EQ(a.value<Decimal>(), dec("1.5"));
    // Variants holding the same type compare through that type's equality, so the different
    // spellings still match.
    EXPECT_EQ(a, b);
}
