/*
 * Checks three currency decisions that work on plain values, without a document or library: which
 * code a typed value is stored as, when a document is due for a new exchange rate, and how a
 * converted amount is rounded.
 */
#include <gtest/gtest.h>

#include "foundation/log.h"
#include "log_capture.h"
#include "model/document_currency.h"
#include "model/exchange_rate.h"

TEST(DocumentCurrency, SetterResolvesAliasesAndUpperCases)
{
    LogCapture logs;
    const struct {
        std::optional<QString> value;
        const char* stored;
        bool alias;
    } cases[] = {
        { QStringLiteral("Euro"), "EUR", true }, { QStringLiteral("€"), "EUR", true },
        { QStringLiteral("us$"), "USD", true }, { QStringLiteral("DM"), "DEM", true },
        { QStringLiteral("chf"), "CHF", false }, { QStringLiteral("eur"), "EUR", false },
        { QStringLiteral("xyz"), "XYZ", false }, { std::nullopt, "CAD", false }, // none takes the default currency
    };
    for (const auto& c : cases) {
        // The capture collects across calls, so it is emptied to compare just this case's
        // warnings.
        logs.clear();
        EXPECT_EQ(
            zrCurrencyCodeForValue(c.value, QStringLiteral("CAD"), QStringLiteral("GBP")), QString::fromUtf8(c.stored));
        // Only aliases log a warning. "GBP", the third argument, shows up in the log text as a
        // sample and never becomes the result.
        EXPECT_EQ(logs.messages(ZimLogLevelWarning),
            c.alias ? QStringList { QStringLiteral("Using fallback for currency code. Sample: GBP") } : QStringList())
            << c.stored;
    }
}

TEST(DocumentCurrency, ExchangeTriggerNeedsASavedIdleForeignDocumentAndAModule)
{
    ZRExchangeTriggerFacts facts;
    facts.updatedSavedRecord = true;
    facts.currencyCode = QStringLiteral("USD");
    facts.defaultCurrencyCode = QStringLiteral("EUR");
    facts.hasExchangeModule = true;
    EXPECT_TRUE(zrShouldUpdateExchangeRate(facts));

    // Each change is made to a copy of facts that pass, so a false result can come from that one
    // change alone.
    auto without = [&](auto change) {
        ZRExchangeTriggerFacts f = facts;
        change(f);
        return zrShouldUpdateExchangeRate(f);
    };
    EXPECT_FALSE(without([](auto& f) { f.updatedSavedRecord = false; })); // new, never saved
    EXPECT_FALSE(without([](auto& f) { f.busy = true; }));
    EXPECT_FALSE(without([](auto& f) { f.currencyCode = QString(); }));
    EXPECT_FALSE(without([](auto& f) { f.currencyCode = QStringLiteral("EUR"); }));
    EXPECT_FALSE(without([](auto& f) { f.hasExchangeModule = false; }));
    EXPECT_TRUE(without([](auto& f) { f.currencyCode = QStringLiteral("eur"); })); // case-sensitive
}

TEST(ExchangeRate, AppliedAmountIsRoundedPlainly)
{
    const auto dec = [](const char* t) { return *Decimal::fromString(QString::fromLatin1(t)); };
    EXPECT_EQ(ZRExchangeRate::applyExchangeRate(dec("0.9"), dec("119")), dec("107.1"));
    EXPECT_EQ(ZRExchangeRate::applyExchangeRate(dec("1.5"), dec("0.01")), dec("0.02")); // 0.015 → 0.02
    // The exact product is -0.015, so halves are rounded away from zero, not upward.
    EXPECT_EQ(ZRExchangeRate::applyExchangeRate(dec("1.5"), dec("-0.01")), dec("-0.02"));
    // The exact product is 108.345, a half that decimal arithmetic keeps and rounds to 108.35.
    EXPECT_EQ(ZRExchangeRate::applyExchangeRate(dec("1.08345"), dec("100")), dec("108.35"));
}
