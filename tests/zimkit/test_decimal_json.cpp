/*
 * Checks the decimal helpers and the JSON reader and writer against fixed inputs with exact
 * expected results. Amounts enter as text through dec() and are compared as Decimal values or as
 * text, so no binary floating point takes part in the checks. Helpers that can fail answer with an
 * empty optional, and each group covers such a case next to the working ones. The tests share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include "decimal_text.h"
#include "zimkit/decimal.h"
#include "zimkit/json.h"

#include <QUrl>

TEST(ZimDecimal, RoundsAmountsAndReadsText)
{
    // Halves move away from zero on both signs. 2.675 must give 2.68; as a double it would lie
    // just below the half and give 2.67. Trailing zeros are dropped, so 19.999 prints as 20 and
    // not 20.00.
    const std::pair<const char*, const char*> twoDigitCases[] = {
        { "0.005", "0.01" },
        { "-0.005", "-0.01" },
        { "1.004", "1" },
        { "2.675", "2.68" },
        { "19.999", "20" },
        { "12.3", "12.3" },
    };
    for (const auto& [in, out] : twoDigitCases)
        EXPECT_EQ(twoDigits(dec(in)).toString(), QString::fromLatin1(out)) << in;
    EXPECT_EQ(decimalNumberByRoundingToDecimalPlaces(dec("18.95"), 1).toString(), u"19");
    EXPECT_EQ(decimalNumberByRoundingToDecimalPlaces(dec("7.04"), 1).toString(), u"7");

    // Blanks around the number are ignored.
    EXPECT_EQ(qvDecimalNumberWithString(u" 12.50 "), dec("12.5"));
    EXPECT_EQ(qvDecimalNumberWithString(u"-1234.5"), dec("-1234.5"));
    // A comma is refused rather than read as the end of the number, so 12,5 cannot silently turn
    // into 12. Empty text gives no value, not zero.
    for (const char16_t* bad : { u"", u"  ", u"12,5", u"1.234,5", u"abc", u"12 EUR", u"1.2.3" })
        EXPECT_FALSE(qvDecimalNumberWithString(bad).has_value()) << QString::fromUtf16(bad).toStdString();
}

TEST(ZimDecimal, DividesAndConvertsAmountIntegers)
{
    EXPECT_EQ(qvDecimalNumberByDividingBy(dec("19"), dec("100")), dec("0.19"));
    // A quotient without end is cut to 38 digits.
    EXPECT_EQ(qvDecimalNumberByDividingBy(dec("1"), dec("3"))->toString(), QStringLiteral("0.") + QString(38, u'3'));
    EXPECT_FALSE(qvDecimalNumberByDividingBy(dec("1"), Decimal()).has_value());

    // Amount integers count hundredths: 12.345 becomes 1234.5 and rounds to 1235.
    EXPECT_EQ(amountIntegerValue(dec("12.345")), 1235);
    EXPECT_EQ(amountIntegerValue(dec("-0.005")), -1);
    EXPECT_EQ(amountIntegerValue(dec("7")), 700);
    // 1e30 would need 1e32 hundredths, far beyond the qint64 limit of about 9.2e18.
    EXPECT_FALSE(amountIntegerValue(dec("1e30")).has_value());
    for (qint64 hundredths : { qint64(0), qint64(1235), qint64(-1), std::numeric_limits<qint64>::max() })
        EXPECT_EQ(amountIntegerValue(decimalNumberWithAmountInteger(hundredths)), hundredths);
    EXPECT_EQ(decimalNumberWithAmountInteger(1235).toString(), u"12.35");
}

TEST(ZimDecimal, WritesTextWithSeparator)
{
    // Two decimals are the minimum, not a rounding: 0.125 keeps its third digit. Thousands are not
    // grouped.
    EXPECT_EQ(stringValueWithPeriod(dec("12")), u"12.00");
    EXPECT_EQ(stringValueWithPeriod(dec("-3.5")), u"-3.50");
    EXPECT_EQ(stringValueWithPeriod(dec("0.125")), u"0.125");
    EXPECT_EQ(stringValueWithPeriod(dec("1234567.89")), u"1234567.89");
    EXPECT_EQ(stringValueWithComma(dec("12.5")), u"12,50");
    EXPECT_EQ(stringValueWithComma(Decimal()), u"0,00");
}

TEST(ZimDecimal, VatRelations)
{
    EXPECT_EQ(rateFromGrossWithTax(dec("119"), dec("19")), dec("19"));
    // The net is 10.70 - 0.70 = 10, and 0.70 of 10 is 7 percent.
    EXPECT_EQ(decimalNumberByRoundingToDecimalPlaces(*rateFromGrossWithTax(dec("10.70"), dec("0.70")), 1), dec("7"));
    // Tax equal to gross leaves a net of zero to divide by.
    EXPECT_FALSE(rateFromGrossWithTax(dec("5"), dec("5")).has_value());
    EXPECT_EQ(taxFromGrossWithRate(dec("119"), dec("19")), dec("19"));
    // 100 * 19 / 119 = 15.966..., rounded to 15.97.
    EXPECT_EQ(twoDigits(*taxFromGrossWithRate(dec("100"), dec("19"))), dec("15.97"));
    // A rate of -100 makes the divisor 100 + rate zero.
    EXPECT_FALSE(taxFromGrossWithRate(dec("100"), dec("-100")).has_value());
    EXPECT_EQ(netFromTaxWithRate(dec("19"), dec("19")), dec("100"));
    EXPECT_EQ(netFromTaxWithRate(dec("7"), dec("7")), dec("100"));
    EXPECT_FALSE(netFromTaxWithRate(dec("7"), Decimal()).has_value());
}

TEST(ZimJson, ReadsAndWritesJson)
{
    const auto value = fromJSON(u"{\"b\":[1,2.50],\"a\":\"x/y\"}");
    ASSERT_TRUE(value.has_value());
    // Keys come out sorted, the slash stays unescaped, and 2.50 keeps the zero that a double would
    // lose.
    EXPECT_EQ(toJSONData(*value), QByteArray(R"({"a":"x/y","b":[1,2.50]})"));
    EXPECT_EQ(toJSONString(*value), QStringLiteral(R"({"a":"x/y","b":[1,2.50]})"));
    EXPECT_TRUE(fromJSON(QByteArrayView("[true]")).has_value());
    EXPECT_FALSE(fromJSON(u"{'a':1}").has_value());
    EXPECT_FALSE(fromJSON(u"").has_value());

    const QVariantList list { QVariantMap { { QStringLiteral("k"), 1 } }, QStringLiteral("s") };
    EXPECT_EQ(toJSONData(QVariant(list)), QByteArray(R"([{"k":1},"s"])"));
    EXPECT_EQ(toJSONString(QVariant(list)), QStringLiteral(R"([{"k":1},"s"])"));
    // A QUrl has no JSON form here, so the whole result is empty instead of partly written.
    EXPECT_TRUE(toJSONData(QVariant(QVariantList { QUrl(QStringLiteral("https://x")) })).isEmpty());
}
