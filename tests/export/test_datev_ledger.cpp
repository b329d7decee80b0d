/*
 * Three functions are pinned with tables of inputs and exact results: splitting a gross amount
 * into entries per tax rate, picking an invoice id out of three texts, and cutting a text by
 * characters. The cases share no state. Amounts are built from text with dec(), so that no binary
 * fraction blurs the comparison, and a failing table case is named by its label or its reference.
 */
#include "decimal_text.h"
#include "export/datev_ledger.h"
#include "export/text_limits.h"

#include <gtest/gtest.h>

TEST(DatevLedger, GrossIsSplitIntoOneEntryPerRateAndARemainderWithoutTax)
{
    const struct {
        const char* name;
        const char* gross;
        QList<TaxDetail> lines;
        QList<ZRDatevEntry> entries;
    } cases[] = {
        { "one rate covers the gross", "119.00", { { 19, dec("19.00") } }, { { dec("119"), dec("19") } } },
        { "reduced rate", "107.00", { { 7, dec("7.00") } }, { { dec("107"), dec("7") } } },
        { "two rates", "226.00", { { 19, dec("19") }, { 7, dec("7") } },
            { { dec("119"), dec("19") }, { dec("107"), dec("7") } } },
        { "within 0.05 takes the rest", "119.03", { { 19, dec("19") } }, { { dec("119.03"), dec("19") } } },
        { "exactly 0.05 short keeps the part", "119.05", { { 19, dec("19") } },
            { { dec("119"), dec("19") }, { dec("0.05"), std::nullopt } } },
        { "rest without tax", "150.00", { { 19, dec("19") } },
            { { dec("119"), dec("19") }, { dec("31"), std::nullopt } } },
        { "part above the gross takes the gross", "100.00", { { 19, dec("19") } }, { { dec("100"), dec("19") } } },
        { "rate 0 and amount 0 give no entry", "119.00", { { 0, dec("5") }, { 7, dec("0") }, { 19, dec("19") } },
            { { dec("119"), dec("19") } } },
        { "no entry of amount 0 once the gross is used", "119.00", { { 19, dec("19") }, { 7, dec("7") } },
            { { dec("119"), dec("19") } } },
        { "no lines", "42.50", {}, { { dec("42.5"), std::nullopt } } },
        { "a fractional rate", "107.70", { { 7.7, dec("7.70") } }, { { dec("107.7"), dec("7.7") } } },
        // A credit note books negative amounts the same way.
        { "credit note with one rate", "-119.00", { { 19, dec("-19.00") } }, { { dec("-119"), dec("19") } } },
        { "credit note with a rest without tax", "-150.00", { { 19, dec("-19") } },
            { { dec("-119"), dec("19") }, { dec("-31"), std::nullopt } } },
        { "credit note with two rates", "-226.00", { { 19, dec("-19") }, { 7, dec("-7") } },
            { { dec("-119"), dec("19") }, { dec("-107"), dec("7") } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrDatevSplit(dec(c.gross), c.lines), c.entries) << c.name;
}

// The first text that is not empty decides, even if it yields nothing: "### ~~~" gives no id
// although there is a title. Leading characters outside the allowed set are skipped.
TEST(DatevLedger, InvoiceIdIsTheFirstRunOfUpToTwelveAllowedCharacters)
{
    const struct {
        QString reference;
        QString title;
        QString uid;
        std::optional<QString> id;
    } cases[] = {
        { "RE-2024/0815 Mueller", "Title", "uid", "RE-2024/0815" },
        { "RE-2024/08150815", "", "", "RE-2024/0815" },
        { "", "Invoice 7", "uid", "Invoice" },
        { "", "", "0123abcd", "0123abcd" },
        { "### ~~~", "Title", "uid", std::nullopt },
        { "  $&%*+-/x", "", "", "$&%*+-/x" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrDatevInvoiceId(c.reference, c.title, c.uid), c.id) << c.reference.toStdString();
}

TEST(DatevLedger, TextsAreCutInCharactersNeverInsideAPair)
{
    EXPECT_EQ(zrLeftCodePoints(QString(60, u'a'), 50), QString(50, u'a'));
    EXPECT_EQ(zrLeftCodePoints(QStringLiteral("short"), 50), QStringLiteral("short"));
    // 51 characters in 53 UTF-16 units, since each smiley takes two. A cut at 50 units would keep
    // half of the first one.
    const QString smiles = QString(49, u'a') + QStringLiteral("\U0001F600\U0001F600");
    EXPECT_EQ(zrLeftCodePoints(smiles, 50), QString(49, u'a') + QStringLiteral("\U0001F600"));
}
