/*
 * Checks tax lines, a map from a rate written as text to an amount, on their way to stored JSON
 * and back and on to the list and sum that are shown. Stored amounts keep their decimals, and
 * rounding happens only for showing. Unreadable JSON gives no lines and a warning instead of an
 * error to handle.
 */
#include <gtest/gtest.h>

#include "decimal_text.h"
#include "foundation/log.h"
#include "log_capture.h"
#include "model/tax_details.h"

TEST(TaxDetails, StoredFormRoundTripsUnrounded)
{
    const ZRTaxDetailsMap lines { { QStringLiteral("19"), dec("1.005") }, { QStringLiteral("7"), dec("0.7") } };
    const QByteArray json = zrEncodeTaxDetails(lines).value_or(QByteArray());
    EXPECT_EQ(json, QByteArray(R"({"19":1.005,"7":0.7})"));
    EXPECT_EQ(zrDecodeTaxDetails(json), lines);
    EXPECT_EQ(zrEncodeTaxDetails({}), QByteArray("{}"));

    QList<TaxDetail> list = zrTaxDetailsList(lines);
    // As text "19" comes before "7", so the list is sorted by the numeric rate before its entries
    // are checked by position.
    std::sort(
        list.begin(), list.end(), [](const TaxDetail& a, const TaxDetail& b) { return a.percent() < b.percent(); });
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0), TaxDetail(7, dec("0.7")));
    EXPECT_EQ(list.at(1), TaxDetail(19, dec("1.01"))); // plain rounding of the shown amount
    EXPECT_EQ(zrTaxDetailsSum(lines), dec("1.71")); // the sum adds the rounded amounts
    EXPECT_EQ(zrTaxDetailsSum({}), Decimal());
}

TEST(TaxDetails, BadStoredJsonGivesNoLinesAndOneWarningPerRead)
{
    LogCapture logs;
    EXPECT_TRUE(zrDecodeTaxDetails(std::nullopt).isEmpty());
    EXPECT_TRUE(zrDecodeTaxDetails(QByteArray("{}")).isEmpty());
    EXPECT_EQ(logs.count(QStringLiteral("Error decoding tax details: "), ZimLogLevelWarning), 0);
    // An amount as text, an array, a cut-off object, a null amount and empty bytes: five inputs,
    // five warnings. Empty bytes are an error, while an absent value is not.
    const char* bad[] = { R"({"19":"3.8"})", R"([1,2])", "{", R"({"19":null})", "" };
    for (const char* json : bad)
        EXPECT_TRUE(zrDecodeTaxDetails(QByteArray(json)).isEmpty()) << json;
    EXPECT_EQ(logs.count(QStringLiteral("Error decoding tax details: "), ZimLogLevelWarning), 5);

    // A key that is no number shows as rate 0 but keeps its amount.
    const QList<TaxDetail> odd = zrTaxDetailsList({ { QStringLiteral(" 19"), dec("2") } });
    ASSERT_EQ(odd.size(), 1);
    EXPECT_EQ(odd.at(0), TaxDetail(0, dec("2")));
}
