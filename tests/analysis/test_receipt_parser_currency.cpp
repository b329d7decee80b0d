/*
 * Runs ZRReceiptParserCurrency over short texts and checks both results of a search: the matches
 * in text order, and the most frequent code, which the parser object holds until its next search.
 * The callback form and the map form of a match are tested apart from the table.
 */
#include <gtest/gtest.h>

#include "analysis/receipt_parser_currency.h"

namespace {

struct CurrencyCase {
    const char* text;
    // Settles symbols that several currencies share. "$" becomes CAD when the default is CAD, but
    // USD when the default is EUR, which has no claim to the sign; "US$" ignores the default.
    const char* defaultCurrency;
    QStringList codes; // one per match, "" for a match without code
    const char* currencyCode; // most frequent
};

// A match without a code becomes empty text, so it still counts in the length of the list and
// differs from no match.
QStringList codesOf(const QList<ZRFoundCurrency>& found)
{
    QStringList codes;
    for (const ZRFoundCurrency& f : found)
        codes.append(f.currencyCode.value_or(QString()));
    return codes;
}

} // namespace

TEST(ZRReceiptParserCurrency, FindsNamesAndSymbols)
{
    // The row with two USD and two EUR is a tie. EUR is expected, so the currency seen first does
    // not win; EUR is the first to reach two.
    const CurrencyCase cases[] = {
        { "12,50 €", "USD", { "EUR" }, "EUR" },
        { "$ 20", "CAD", { "CAD" }, "CAD" },
        { "$ 20", "EUR", { "USD" }, "USD" },
        { "¥500", "CNY", { "CNY" }, "CNY" },
        { "¥500", "EUR", { "JPY" }, "JPY" },
        { "5 Euro", "USD", { "EUR" }, "EUR" },
        { "5 EURO", "USD", { "EUR" }, "EUR" },
        { "10 euros", "USD", { "EUR" }, "EUR" },
        { "Europa", "USD", {}, "" },
        { "10 USD, 5 EUR, 7 EUR, 3 USD", "USD", { "USD", "EUR", "EUR", "USD" }, "EUR" },
        { "DM 100", "EUR", { "DEM" }, "DEM" },
        { "SFr. 5", "EUR", { "CHF" }, "CHF" },
        { "£3 and GBP 4", "EUR", { "GBP", "GBP" }, "GBP" },
        { "AU$ 12", "EUR", { "AUD" }, "AUD" },
        { "US$ 12", "CAD", { "USD" }, "USD" },
        { "ADMIN", "EUR", {}, "" }, // "dm" inside a word does not stand free
        { "", "EUR", {}, "" },
    };
    for (const CurrencyCase& c : cases) {
        // A new parser for each row keeps the code of one search from hiding a failure in the
        // next.
        ZRReceiptParserCurrency parser;
        const auto found = parser.findInText(QString::fromUtf8(c.text), false, QString::fromUtf8(c.defaultCurrency));
        EXPECT_EQ(codesOf(found), c.codes) << c.text;
        EXPECT_EQ(parser.currencyCode(), QString::fromUtf8(c.currencyCode)) << c.text;
    }
}

TEST(ZRReceiptParserCurrency, BlockSeesEveryMatchAndSearchResetsTheCode)
{
    ZRReceiptParserCurrency parser;
    const QString text = QStringLiteral("Total 12,50 € (EUR)");
    QStringList seen;
    parser.findInText(text, true, QStringLiteral("USD"),
        [&](const QString& searched, qsizetype location, qsizetype length, const std::optional<QString>& code) {
            EXPECT_EQ(searched, text);
            seen.append(searched.mid(location, length) + QLatin1Char('=') + code.value_or(QString()));
        });
    // The sign and the code beside it name the same currency but are two matches, and both count
    // towards the frequency.
    EXPECT_EQ(seen, (QStringList { QStringLiteral("€=EUR"), QStringLiteral("EUR=EUR") }));
    EXPECT_EQ(parser.currencyCode(), QStringLiteral("EUR"));

    // Uses the same parser again: EUR from the search above would still show if a search without
    // matches left the code alone.
    parser.findInText(QStringLiteral("nothing"), false, QStringLiteral("USD"));
    EXPECT_TRUE(parser.currencyCode().isEmpty());
}

TEST(ZRReceiptParserCurrency, DictionaryFormCarriesNullForMissingCode)
{
    EXPECT_EQ(ZRFoundCurrency { QStringLiteral("EUR") }.toVariantMap().value(QStringLiteral("currencyCode")),
        QVariant(QStringLiteral("EUR")));
    const QVariantMap none = ZRFoundCurrency {}.toVariantMap();
    // The key has to be there, since value() gives a null QVariant for a missing key as well.
    ASSERT_TRUE(none.contains(QStringLiteral("currencyCode")));
    EXPECT_TRUE(none.value(QStringLiteral("currencyCode")).isNull());
}
