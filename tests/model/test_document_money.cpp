#include <gtest/gtest.h>

#include "decimal_text.h"
#include "model/document_money.h"

namespace {

ZRValueContext englishContext()
{
    ZRValueContext context;
    context.locale = QLocale(QStringLiteral("en_US"));
    context.currencyCode = QStringLiteral("EUR");
    return context;
}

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
    EXPECT_EQ(money.grossWithAllCurrenciesString(context), QStringLiteral("USD 119.00 → EUR 107.10"));

    // A converted amount equal to the converted net leaves no converted tax (none, not zero).
    money.amount = dec("90");
    EXPECT_EQ(money.taxNormalized(), std::nullopt);

    // Without a rate yet the rate counts as 1 and the converted tax is unknown.
    money.exchangeRate.reset();
    money.amount.reset();
    EXPECT_EQ(money.exchangeRateNormalized(), dec("1"));
    EXPECT_EQ(money.netNormalized(), dec("100"));
    EXPECT_EQ(money.taxNormalized(), std::nullopt);
    EXPECT_EQ(money.amountNormalized(), std::nullopt);
    EXPECT_EQ(money.amountWithCurrencyString(context), QString());
    EXPECT_EQ(money.grossWithAllCurrenciesString(context), QStringLiteral("USD 119.00 → "));
}

TEST(ZRDocumentMoney, DefaultCurrencyReceiptUsesItsOwnValues)
{
    ZRDocumentMoney money = foreignReceipt();
    money.currencyCode = QStringLiteral("EUR");
    money.amount = dec("5"); // stale conversion: ignored in the default currency
    EXPECT_TRUE(money.isDefaultCurrency());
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
    money.tax = Decimal();
    EXPECT_EQ(money.net(), dec("119"));
    money.tax.reset();
    EXPECT_EQ(money.net(), dec("119"));
    money.gross = Decimal();
    EXPECT_EQ(money.net(), std::nullopt);
    EXPECT_FALSE(money.hasBankPaymentData());
    money.gross.reset();
    EXPECT_EQ(money.net(), std::nullopt);
    EXPECT_EQ(money.signedNet(), std::nullopt);

    // A credit keeps its sign; an unset flag is a debit, as for every other reader.
    money = foreignReceipt();
    money.credit = true;
    EXPECT_EQ(money.signedGross(), dec("119"));
    EXPECT_EQ(money.signedTax(), dec("19"));
    EXPECT_FALSE(money.hasBankPaymentData());
    money.credit.reset();
    EXPECT_EQ(money.signedGross(), dec("-119"));
    EXPECT_EQ(money.signedAmount(), dec("-107.10"));
    EXPECT_TRUE(money.hasBankPaymentData());
}

TEST(ZRDocumentMoney, PlainDocumentHasNoMoneyValues)
{
    ZRDocumentMoney money = foreignReceipt();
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
