/*
 * Checks the money arithmetic of a plain value struct, without any store: net, converted amounts,
 * signs, currency texts, missing exchange rates and the number read from a document name. Most
 * cases start from the same foreign receipt and change a field or two, so the expected figures can
 * be derived from it. A value that is not known is std::nullopt and is kept apart from zero, while
 * text results also distinguish an empty string from no string.
 */
#include <gtest/gtest.h>

#include "decimal_text.h"
#include "model/document_money.h"

namespace {

// Fixing the locale makes texts such as "USD 119.00" independent of the machine's settings.
ZRValueContext englishContext()
{
    ZRValueContext context;
    context.locale = QLocale(QStringLiteral("en_US"));
    context.currencyCode = QStringLiteral("EUR");
    return context;
}

// The figures fit together: 119 gross less 19 tax is 100 net, and at a rate of 0.9 the gross
// converts to 107.10. The credit flag is set to false, which makes the signed values negative.
ZRDocumentMoney foreignReceipt()
{
    ZRDocumentMoney money;
    money.gross = dec("119");
    money.tax = dec("19");
    money.exchangeRate = dec("0.9");
    money.amount = dec("107.10");
    money.currencyCode = QStringLiteral("USD");
    money.defaultCurrencyCode = QStringLiteral("EUR");
    money.credit = false;
    return money;
}

} // namespace

TEST(ZRDocumentMoney, ForeignReceiptIsNormalisedWithItsRate)
{
    ZRDocumentMoney money = foreignReceipt();
    EXPECT_FALSE(money.isDefaultCurrency());
    EXPECT_EQ(money.net(), dec("100"));
    EXPECT_EQ(money.amountNormalized(), dec("107.10"));
    EXPECT_EQ(money.exchangeRateNormalized(), dec("0.9"));
    // The net is converted with the rate, 100 × 0.9 = 90, and the converted tax is what remains of
    // the converted amount: 107.10 − 90 = 17.10.
    EXPECT_EQ(money.netNormalized(), dec("90"));
    EXPECT_EQ(money.taxNormalized(), dec("17.10"));
    EXPECT_EQ(money.signedGross(), dec("-119"));
    EXPECT_EQ(money.signedNetNormalized(), dec("-90"));
    EXPECT_EQ(money.signedAmountNormalized(), dec("-107.10"));
    EXPECT_TRUE(money.hasBankPaymentData());

    const ZRValueContext context = englishContext();
    EXPECT_EQ(money.grossWithCurrencyString(context), QStringLiteral("USD 119.00"));
    EXPECT_EQ(money.netWithCurrencyString(context), QStringLiteral("USD 100.00"));
    EXPECT_EQ(money.amountWithCurrencyString(context), QStringLiteral("EUR 107.10"));
    // The amount after the arrow is in the default currency, the one before it in the receipt's
    // own.
    EXPECT_EQ(money.grossWithAllCurrenciesString(context), QStringLiteral("USD 119.00 → EUR 107.10"));

    // A converted amount equal to the converted net leaves no converted tax (none, not zero).
    money.amount = dec("90");
    EXPECT_EQ(money.taxNormalized(), std::nullopt);

    // Without a rate yet nothing is known in the default currency: the net is not passed off as
    // converted at 1.
    money.exchangeRate.reset();
    money.amount.reset();
    EXPECT_TRUE(money.lacksExchangeRate());
    // The rate still reads as 1 although none is known, so it cannot tell a missing rate from a
    // real one; lacksExchangeRate() can.
    EXPECT_EQ(money.exchangeRateNormalized(), dec("1"));
    EXPECT_EQ(money.netNormalized(), std::nullopt);
    EXPECT_EQ(money.signedNetNormalized(), std::nullopt);
    EXPECT_EQ(money.taxNormalized(), std::nullopt);
    EXPECT_EQ(money.amountNormalized(), std::nullopt);
    // A receipt without a converted amount gives an empty string, whereas a plain document gives
    // no string at all. The combined text keeps its arrow with nothing after it.
    EXPECT_EQ(money.amountWithCurrencyString(context), QString());
    EXPECT_EQ(money.grossWithAllCurrenciesString(context), QStringLiteral("USD 119.00 → "));
}

TEST(ZRDocumentMoney, OnlyAForeignReceiptWithoutARateLacksOne)
{
    // A rate is lacking when a receipt has a currency code other than the default and its rate is
    // unset or zero. A missing code and a plain document do not count.
    const struct {
        const char* label;
        const char* currency; ///< null: no code
        const char* rate; ///< null: none
        bool isDocument;
        bool lacks;
    } cases[] = {
        { "foreign with a rate", "USD", "0.9", false, false },
        { "foreign without a rate", "GBP", nullptr, false, true },
        { "foreign with a zero rate", "CHF", "0", false, true },
        { "default currency without a rate", "EUR", nullptr, false, false },
        { "no currency code", nullptr, nullptr, false, false },
        { "a plain document", "GBP", nullptr, true, false },
    };
    QList<ZRDocumentMoney> all;
    for (const auto& c : cases) {
        ZRDocumentMoney money = foreignReceipt();
        money.currencyCode = c.currency ? QString::fromLatin1(c.currency) : QString();
        money.exchangeRate = c.rate ? std::optional(dec(c.rate)) : std::nullopt;
        money.isDocument = c.isDocument;
        EXPECT_EQ(money.lacksExchangeRate(), c.lacks) << c.label;
        all << money;
    }
    // The two are the GBP receipt without a rate and the CHF receipt with a zero rate.
    EXPECT_EQ(zrCountLackingExchangeRate(all), 2);
    // A count of zero gives an empty note, and 1 has its own singular wording.
    EXPECT_EQ(zrLackingExchangeRateNote(0), QString());
    EXPECT_EQ(
        zrLackingExchangeRateNote(1), QStringLiteral("1 document in another currency without a rate is not included"));
    EXPECT_EQ(zrLackingExchangeRateNote(3),
        QStringLiteral("3 documents in other currencies without a rate are not included"));
}

TEST(ZRDocumentMoney, DefaultCurrencyReceiptUsesItsOwnValues)
{
    ZRDocumentMoney money = foreignReceipt();
    money.currencyCode = QStringLiteral("EUR");
    money.amount = dec("5"); // stale conversion: ignored in the default currency
    EXPECT_TRUE(money.isDefaultCurrency());
    // In the default currency the gross itself serves as the converted amount, so 119 wins over
    // the stored 5.
    EXPECT_EQ(money.amountNormalized(), dec("119"));
    EXPECT_EQ(money.exchangeRateNormalized(), dec("1"));
    EXPECT_EQ(money.netNormalized(), dec("100"));
    EXPECT_EQ(money.taxNormalized(), dec("19"));
    EXPECT_EQ(money.grossWithAllCurrenciesString(englishContext()), QStringLiteral("EUR 119.00"));

    money.currencyCode = QStringLiteral("eur"); // the test is case-sensitive
    EXPECT_FALSE(money.isDefaultCurrency());
}

TEST(ZRDocumentMoney, NetAndSigns)
{
    ZRDocumentMoney money = foreignReceipt();
    // A default-constructed tax and an unset tax both leave the net equal to the gross.
    money.tax = Decimal();
    EXPECT_EQ(money.net(), dec("119"));
    money.tax.reset();
    EXPECT_EQ(money.net(), dec("119"));
    // A default-constructed gross yields no net and no bank payment data, even though the optional
    // holds a value.
    money.gross = Decimal();
    EXPECT_EQ(money.net(), std::nullopt);
    EXPECT_FALSE(money.hasBankPaymentData());
    money.gross.reset();
    EXPECT_EQ(money.net(), std::nullopt);
    EXPECT_EQ(money.signedNet(), std::nullopt);

    // Only a flag that is set and false negates: a credit, and a record without the flag (as other
    // machines may sync it), keep the stored sign. Bank payment data still counts the unset flag as
    // no credit.
    const struct {
        // Expected results for the three states of the flag, with the figures of the foreign
        // receipt: for a debit 119 becomes -119 and the converted net 90 becomes -90.
        const char* label;
        std::optional<bool> credit;
        const char* gross;
        const char* tax;
        const char* net;
        const char* amount;
        const char* netNormalized;
        const char* taxNormalized;
        const char* amountNormalized;
        bool isCredit;
        bool bankPayment;
    } cases[] = {
        { "debit", false, "-119", "-19", "-100", "-107.10", "-90", "-17.10", "-107.10", false, true },
        { "credit", true, "119", "19", "100", "107.10", "90", "17.10", "107.10", true, false },
        { "flag unset", std::nullopt, "119", "19", "100", "107.10", "90", "17.10", "107.10", false, true },
    };
    for (const auto& c : cases) {
        // Starting again from the full receipt is needed because the steps above removed its gross
        // and tax.
        money = foreignReceipt();
        money.credit = c.credit;
        EXPECT_EQ(money.signedGross(), dec(c.gross)) << c.label;
        EXPECT_EQ(money.signedTax(), dec(c.tax)) << c.label;
        EXPECT_EQ(money.signedNet(), dec(c.net)) << c.label;
        EXPECT_EQ(money.signedAmount(), dec(c.amount)) << c.label;
        EXPECT_EQ(money.signedNetNormalized(), dec(c.netNormalized)) << c.label;
        EXPECT_EQ(money.signedTaxNormalized(), dec(c.taxNormalized)) << c.label;
        EXPECT_EQ(money.signedAmountNormalized(), dec(c.amountNormalized)) << c.label;
        EXPECT_EQ(money.isCredit(), c.isCredit) << c.label;
        EXPECT_EQ(money.hasBankPaymentData(), c.bankPayment) << c.label;
    }
}

TEST(ZRDocumentMoney, PlainDocumentHasNoMoneyValues)
{
    ZRDocumentMoney money = foreignReceipt();
    // The figures stay in the struct, but this one flag makes the converted values and currency
    // texts report nothing.
    money.isDocument = true;
    const ZRValueContext context = englishContext();
    EXPECT_EQ(money.amountNormalized(), std::nullopt);
    EXPECT_EQ(money.exchangeRateNormalized(), std::nullopt);
    EXPECT_EQ(money.netNormalized(), std::nullopt);
    EXPECT_EQ(money.taxNormalized(), std::nullopt);
    EXPECT_EQ(money.signedAmountNormalized(), std::nullopt);
    EXPECT_EQ(money.currencyString(), std::nullopt);
    EXPECT_EQ(money.grossString(context), std::nullopt);
    EXPECT_EQ(money.grossWithCurrencyString(context), std::nullopt);
    EXPECT_EQ(money.amountWithCurrencyString(context), std::nullopt);
    EXPECT_EQ(money.grossWithAllCurrenciesString(context), std::nullopt);

    ZRDocumentMoney receipt;
    EXPECT_EQ(receipt.currencyString(), QStringLiteral("???"));
    EXPECT_EQ(receipt.grossWithCurrencyString(context), QString());
}

TEST(ZRDocumentMoney, ReferenceNumberIsTheLastRunOfDigits)
{
    // The last run of digits wins, so "RE-2023-0042" gives 42 and not 2023, and it need not end
    // the name, as in "Order 7 B". Leading zeros drop out. Zero also stands for no digits and for
    // a number too large for qint64, so callers cannot tell these apart from "000".
    const struct {
        const char* name;
        qint64 number;
    } cases[] = {
        { "RE-2023-0042", 42 }, { "Order 7 B", 7 }, { "000", 0 }, { "no digits", 0 }, { "", 0 },
        { "  INV 0815  \n", 815 }, { "99999999999999999999999", 0 }, // beyond 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(referenceNumberFromName(QString::fromLatin1(c.name)), c.number) << c.name;
}
