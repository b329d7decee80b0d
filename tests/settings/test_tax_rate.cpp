// Rate keys, typed and displayed rates, and the regional defaults.
#include "locale_guard.h"
#include "settings/tax_rate.h"

#include <gtest/gtest.h>

#include <QVariantMap>

#include <vector>

namespace {

// Checks tax rates as keys, as typed and displayed text, as regional defaults and as JSON. Keys
// must be the same text under every default locale, while displayed rates follow it, so the tests
// set the default with a LocaleGuard that lasts for one loop pass. The two locales here differ in
// the decimal sign, point against comma. Regional maps are compared through keysOf(), which gives
// their keys a fixed order.
const QLocale kUS(QLocale::English, QLocale::UnitedStates);
const QLocale kGermany(QLocale::German, QLocale::Germany);

QStringList keysOf(const TaxRateMap& rates)
{
    QStringList keys = rates.keys();
    // Orders by the number, highest first. By text, "9.975" and "5" would come before "15" and
    // "13" in Canada's list.
    std::sort(
        keys.begin(), keys.end(), [&](const QString& a, const QString& b) { return rates[a].rate > rates[b].rate; });
    return keys;
}

} // namespace

TEST(TaxRateKey, IsTheSameTextInEveryLocale)
{
    // A key has at most four decimals and no trailing zeros, so 19.00004 becomes 19 and 12.34567
    // becomes 12.3457. In the two half cases the fourth decimal decides: 2.00025 keeps its even 2,
    // 2.00035 goes from the odd 3 up to 4.
    const std::vector<std::pair<double, const char*>> cases {
        { 19, "19" },
        { 19.0, "19" },
        { 19.00004, "19" },
        { 7.0, "7" },
        { 7.7, "7.7" },
        { 5.5, "5.5" },
        { 9.975, "9.975" },
        { 1000, "1000" },
        { 12.34567, "12.3457" },
        { 0, "0" },
        // Half to even on the rate's decimal digits.
        { 2.00025, "2.0002" },
        { 2.00035, "2.0004" },
        { -5, "-5" },
    };
    // Egyptian Arabic writes numbers with other digits, which must not get into a key.
    for (const QLocale& locale : { kUS, kGermany, QLocale(QLocale::Arabic, QLocale::Egypt) }) {
        LocaleGuard guard(locale);
        for (const auto& [rate, key] : cases) {
            EXPECT_EQ(qvKeyForTaxRate(rate), QLatin1String(key)) << rate << " " << locale.name().toStdString();
            // Both functions have to agree on the key, or a rate stored under one would not be
            // found under the other.
            EXPECT_EQ(taxRateKey(rate), QLatin1String(key));
        }
    }
    // 7 and 7,0 typed by the user meet as one rate.
    EXPECT_EQ(
        qvKeyForTaxRate(*parseTaxRate(QStringLiteral("7"))), qvKeyForTaxRate(*parseTaxRate(QStringLiteral("7,0"))));
}

TEST(TaxRateKey, KeyPathFormHasNoPoint)
{
    // The rate times 10000, which moves the four possible decimals in front of the point: 7.7
    // gives 77000 and 9.975 gives 99750.
    const std::vector<std::pair<double, const char*>> cases {
        { 19, "190000" },
        { 7.7, "77000" },
        { 9.975, "99750" },
        { 0, "0" },
        { 5.5, "55000" },
        { 100, "1000000" },
    };
    for (const QLocale& locale : { kUS, kGermany }) {
        LocaleGuard guard(locale);
        for (const auto& [rate, key] : cases)
            EXPECT_EQ(qvKeyForTaxRateKVSafe(rate), QLatin1String(key)) << rate;
    }
}

TEST(TaxRateText, ParsesTypedRates)
{
    // Accepted are rates above 0 and up to 100, with point or comma, blanks around them and a
    // percent sign at the end. Zero, negative rates, rates above 100 and text left over after the
    // number give no value.
    const std::vector<std::pair<const char*, std::optional<double>>> cases {
        { "19", 19 },
        { "7,7", 7.7 },
        { "7.7", 7.7 },
        { "19%", 19 },
        { "19 %", 19 },
        { " 5,5 ", 5.5 },
        { "100", 100 },
        { "0,0001", 0.0001 },
        { "0", std::nullopt },
        { "-5", std::nullopt },
        { "100.5", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "%", std::nullopt },
        { "1.2.3", std::nullopt },
        { "19 abc", std::nullopt },
    };
    // Both decimal signs are understood in both locales, so typed text means the same everywhere.
    for (const QLocale& locale : { kUS, kGermany }) {
        LocaleGuard guard(locale);
        for (const auto& [text, rate] : cases)
            EXPECT_EQ(parseTaxRate(QString::fromUtf8(text)), rate) << text;
    }
}

TEST(TaxRateText, FormatsInTheCurrentLocale)
{
    struct Case {
        QLocale locale;
        double rate;
        const char* text;
    };
    // Four decimals at most, as in the keys, and no group separator: 1250 stays 1250 in German,
    // not 1.250.
    const std::vector<Case> cases {
        { kUS, 5.5, "5.5" },
        { kGermany, 5.5, "5,5" },
        { kGermany, 7.7, "7,7" },
        { kGermany, 19, "19" },
        { kUS, 19, "19" },
        { kUS, 9.975, "9.975" },
        { kGermany, 12.34567, "12,3457" },
        { kGermany, 1250, "1250" },
    };
    for (const Case& c : cases) {
        LocaleGuard guard(c.locale);
        EXPECT_EQ(formatTaxRate(c.rate), QString::fromUtf8(c.text)) << c.rate << " " << c.locale.name().toStdString();
    }
}

TEST(TaxRateDefaults, FollowTheRegion)
{
    struct Case {
        QLocale locale;
        QStringList keys;
    };
    const std::vector<Case> cases {
        { kGermany, { "19", "7" } }, { QLocale(QLocale::English, QLocale::Canada), { "15", "13", "9.975", "5" } },
        { QLocale(QLocale::German, QLocale::Switzerland), { "8.1", "3.8", "2.6" } },
        { QLocale(QLocale::German, QLocale::Liechtenstein), { "7.7", "3.7", "2.5" } },
        { QLocale(QLocale::Greek, QLocale::Greece), { "24", "13", "6" } }, { kUS, {} },
        { QLocale::c(), {} }, // no region: "us"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysOf(taxRateKeys(c.locale)), c.keys) << c.locale.name().toStdString();
        // Set only after the call with an explicit locale, which must not depend on the default.
        // The call without an argument reads the default.
        LocaleGuard guard(c.locale);
        EXPECT_EQ(keysOf(taxRateKeys()), c.keys) << c.locale.name().toStdString();
    }

    // Two codes lead to the same Greek rates.
    for (const char* region : { "gr", "el" })
        EXPECT_EQ(keysOf(taxRateKeysForRegion(QString::fromLatin1(region))), (QStringList { "24", "13", "6" }))
            << region;
    EXPECT_EQ(keysOf(taxRateKeysForRegion(u"xi")), (QStringList { "20", "5" }));
    EXPECT_TRUE(taxRateKeysForRegion(u"us").isEmpty());
    EXPECT_TRUE(taxRateKeysForRegion(u"DE").isEmpty()); // codes are lower case

    const TaxRateMap canada = taxRateKeysForRegion(u"ca");
    // The value holds the rate as a number next to its text key.
    EXPECT_EQ(canada.value(QStringLiteral("9.975")).rate, 9.975);
    EXPECT_EQ(canada.size(), 4);
}

TEST(TaxRateJson, IsAnObjectWithTheOneMemberRate)
{
    EXPECT_EQ(qvJSONSafeValue(QVariant::fromValue(TaxRate(19))), QStringLiteral("{\"rate\":19}"));
    EXPECT_EQ(qvJSONSafeValue(TaxRate(7.7).jsonObject()), QStringLiteral("{\"rate\":7.7}"));
    const QVariantMap list { { QStringLiteral("7.7"), QVariant::fromValue(TaxRate(7.7)) },
        { QStringLiteral("19"), QVariant::fromValue(TaxRate(19)) } };
    // QVariantMap sorts its keys as text, so "19" is written before "7.7" whatever order they were
    // added in.
    EXPECT_EQ(qvJSONSafeValue(list), QStringLiteral("{\"19\":{\"rate\":19},\"7.7\":{\"rate\":7.7}}"));

    // The member must be spelled "rate" and hold a number; further members are ignored. A number
    // in quotes, null, an array or a bare number is refused.
    const std::vector<std::pair<const char*, std::optional<double>>> cases {
        { R"({"rate":19})", 19 },
        { R"({"rate":9.975,"note":"x"})", 9.975 },
        { R"({"rate":"19"})", std::nullopt },
        { R"({"Rate":19})", std::nullopt },
        { R"({"rate":null})", std::nullopt },
        { "[19]", std::nullopt },
        { "19", std::nullopt },
    };
    for (const auto& [text, rate] : cases) {
        // Each text is valid JSON, so the parse result can be dereferenced and a refusal comes
        // from fromJson.
        const std::optional<TaxRate> read = TaxRate::fromJson(*JsonValue::parse(QByteArrayView(text)));
        EXPECT_EQ(read ? std::optional<double>(read->rate) : std::nullopt, rate) << text;
    }

    const std::optional<TaxRateMap> rates
        = qvJSONDecoder().decode<TaxRateMap>(QByteArrayView(R"({"19":{"rate":19},"7":{"rate":7}})"));
    ASSERT_TRUE(rates);
    // A decoded object has to equal the built-in German map, keys and rates alike.
    EXPECT_EQ(*rates, taxRateKeysForRegion(u"de"));
}
