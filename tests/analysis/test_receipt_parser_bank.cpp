/*
 * Checks ZRReceiptParserBank from the verdict on a single IBAN, through the search in running text
 * with its callback and result list, to the shape of the finder pattern. The samples are chosen so
 * that form and checksum fail separately.
 */
#include <gtest/gtest.h>

#include "analysis/receipt_parser_bank.h"

TEST(ZRReceiptParserBank, ValidatesIbans)
{
    // The valid rows cover blanks, lower case, letters in the account part and lengths from 15
    // characters (NO) to 27 (FR). With the first four characters moved to the end and letters
    // turned into numbers, a valid IBAN leaves 1 modulo 97; raising the last account digit of the
    // German sample by one adds 27 and leaves 28.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        { "DE89370400440532013000", true },
        { "DE89 3704 0044 0532 0130 00", true },
        { "de89370400440532013000", true },
        { "GB82WEST12345698765432", true },
        { "GB82 WEST 1234 5698 7654 32", true },
        { "FR1420041010050500013M02606", true },
        { "NO9386011117947", true },
        { "CH9300762011623852957", true },
        { "DE89370400440532013001", false }, // one digit changed
        { "DE8937040044053201300", false }, // 21 characters, Germany needs 22
        { "DE893704004405320130000", false },
        { "XX89370400440532013000", false }, // no such country
        { "GB82 1234 1234 5698 7654 32", false }, // bank code must be letters
        { "DEAB370400440532013000", false }, // check digits must be digits
        { "", false },
        { "DE", false },
        { "ÄÖÜ", false },
    };
    const ZRReceiptParserBank bank;
    for (const auto& c : cases)
        EXPECT_EQ(bank.validateIBAN(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(ZRReceiptParserBank, FindsValidIbansInText)
{
    const ZRReceiptParserBank bank;
    const QString text = QStringLiteral("Bitte überweisen auf DE89 3704 0044 0532 0130 00.\n"
                                        "Alt: DE89370400440532013001, neu: gb82west12345698765432");
    QStringList blockSaw;
    const auto found = bank.findBankInfoInText(text,
        [&](const QString& searched, qsizetype, qsizetype, const QString& iban, int value, const QString& account,
            const QString& bnc) {
            EXPECT_EQ(searched, text);
            // For an IBAN match the callback's number is 0 and both account texts are empty.
            EXPECT_EQ(value, 0);
            EXPECT_TRUE(account.isEmpty() && bnc.isEmpty());
            blockSaw.append(iban);
        });
    // The block sees the changed-digit IBAN too; the result drops it.
    EXPECT_EQ(blockSaw,
        (QStringList { QStringLiteral("DE89370400440532013000"), QStringLiteral("DE89370400440532013001"),
            QStringLiteral("gb82west12345698765432") }));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0).iban, QStringLiteral("DE89370400440532013000"));
    // The range covers the text as written, 27 characters with its blanks, while iban holds the 22
    // without them.
    EXPECT_EQ(text.mid(found.at(0).location, found.at(0).length), QStringLiteral("DE89 3704 0044 0532 0130 00"));
    // Lower case is accepted and kept, so callers that compare IBANs must fold the case
    // themselves.
    EXPECT_EQ(found.at(1).iban, QStringLiteral("gb82west12345698765432"));

    const QVariantMap map = found.at(0).toVariantMap();
    EXPECT_EQ(map.value(QStringLiteral("iban")).toString(), QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(map.value(QStringLiteral("account")).toString(), QString());
    EXPECT_EQ(map.value(QStringLiteral("bnc")).toString(), QString());
    EXPECT_EQ(map.value(QStringLiteral("valid")).toInt(), 1);
    // The range is passed on as text, here "{21, 27}".
    EXPECT_EQ(map.value(QStringLiteral("range")).toString(),
        QStringLiteral("{%1, %2}").arg(found.at(0).location).arg(found.at(0).length));

    // Twenty digits in a row are no match without a country code in front.
    EXPECT_TRUE(bank.findBankInfoInText(QStringLiteral("no iban, only 12345678901234567890")).isEmpty());
}

TEST(ZRReceiptParserBank, FinderPatternHasOneAlternativePerCountry)
{
    const QString pattern = ZRReceiptParserBank::finderPattern();
    // 83 bars separate 84 alternatives, so adding or removing a country changes this number.
    EXPECT_EQ(pattern.count(QLatin1Char('|')), 83);
    EXPECT_FALSE(pattern.contains(QLatin1Char('_')));
    // The \s* between the characters lets blanks stand at any place, not just between groups of
    // four.
    EXPECT_TRUE(pattern.startsWith(QStringLiteral("(A\\s*D\\s*\\d\\s*\\d\\s*[0-9]")));
}
