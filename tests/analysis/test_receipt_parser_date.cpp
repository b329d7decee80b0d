/*
 * Checks how ZRReceiptParserDate finds dates in running text: the written forms and languages, day
 * and month order, the completion of two-digit years, and the ranges passed to the callback. The
 * reference year is handed in, so the results do not depend on the day the tests run.
 */
#include <gtest/gtest.h>

#include "analysis/receipt_parser_date.h"

namespace {

struct DateCase {
    const char* text;
    bool modeUSA;
    QDate expected; // invalid: no date at all
};

// Gives the first date found, or an invalid QDate when there is none, so that "no date" can stand
// in the tables as an ordinary expected value.
QDate firstDate(const QString& text, bool modeUSA, int referenceYear = 2026)
{
    const auto dates = ZRReceiptParserDate(referenceYear).findDatesInText(text, modeUSA);
    return dates.isEmpty() ? QDate() : dates.first().date();
}

} // namespace

TEST(ZRReceiptParserDate, FindsTheWrittenForms)
{
    // Month-first mode decides only where the text leaves a choice: "03/04/2024" turns from 3
    // April into 4 March, but dotted dates stay day first, and "13/04/2024" stays 13 April because
    // there is no month 13.
    const DateCase cases[] = {
        { "12.03.2024", false, QDate(2024, 3, 12) },
        { "12.03.2024", true, QDate(2024, 3, 12) },
        { "03/04/2024", false, QDate(2024, 4, 3) },
        { "03/04/2024", true, QDate(2024, 3, 4) },
        { "13/04/2024", false, QDate(2024, 4, 13) },
        { "13/04/2024", true, QDate(2024, 4, 13) },
        { "2024-03-12", false, QDate(2024, 3, 12) },
        { "12-03-2024", false, QDate(2024, 3, 12) },
        { "12. März 2024", false, QDate(2024, 3, 12) },
        { "12 mars 2024", false, QDate(2024, 3, 12) },
        { "12. Ma\xcc\x88rz 2024", false, QDate(2024, 3, 12) }, // decomposed umlaut, as PDF text layers give it
        { "March 12th, 2024", false, QDate(2024, 3, 12) },
        { "March 12th, 2024", true, QDate(2024, 3, 12) },
        { "12 Okt. 2024", false, QDate(2024, 10, 12) },
        { "12 0kt 2024", false, QDate(2024, 10, 12) },
        { "5 diciembre 2023", false, QDate(2023, 12, 5) },
        { "1 févr. 2025", false, QDate(2025, 2, 1) },
        { "12 Mar '24", false, QDate(2024, 3, 12) },
        { "12.03 24", false, QDate(2024, 3, 12) },
        { "Rechnung vom 01.07.2024, fällig 15.07.2024", false, QDate(2024, 7, 1) },
        // A date never starts after a digit nor ends before one.
        { "112.03.2024", false, QDate() },
        { "12.03.20245", false, QDate() },
        // Days that do not exist are no dates (never rolled over).
        { "31.02.2024", false, QDate() },
        { "29.02.2023", false, QDate() },
        { "29.02.2024", false, QDate(2024, 2, 29) },
        { "12.13.2024", false, QDate() },
        { "", false, QDate() },
        { "no date here 42", false, QDate() },
    };
    for (const DateCase& c : cases)
        EXPECT_EQ(firstDate(QString::fromUtf8(c.text), c.modeUSA), c.expected)
            << c.text << (c.modeUSA ? " (month first)" : "");
}

TEST(ZRReceiptParserDate, TwoDigitYearsFollowTheReferenceYear)
{
    // A two-digit year may lie one year past the reference year. With 2026, 27 gives 2027, and 28
    // falls back to 1928.
    EXPECT_EQ(firstDate(QStringLiteral("01.02.27"), false, 2026), QDate(2027, 2, 1));
    EXPECT_EQ(firstDate(QStringLiteral("01.02.28"), false, 2026), QDate(1928, 2, 1));
    EXPECT_EQ(firstDate(QStringLiteral("01.02.05"), false, 2026), QDate(2005, 2, 1));
    // At the end of a century the pivot wraps: in 2099 every two-digit year up to 00 is 20xx.
    EXPECT_EQ(ZRReceiptParserDate::completedYear(0, 2099), 2000);
    // In 2099 the limit is (99 + 1) modulo 100, which is 0, so 1 already lies above it and gives
    // 1901.
    EXPECT_EQ(ZRReceiptParserDate::completedYear(1, 2099), 1901);
    // A year that is already complete passes through, even when it lies beyond the limit.
    EXPECT_EQ(ZRReceiptParserDate::completedYear(2031, 2026), 2031);
}

TEST(ZRReceiptParserDate, ReportsEveryDateAtDayStartWithItsRange)
{
    const QString text = QStringLiteral("Datum: 12.03.2024 Lieferung 3. April 2024");
    // Gathers the ranges from the callback, to be compared with the returned list; both must
    // follow the order of the text.
    QList<std::pair<qsizetype, qsizetype>> ranges;
    const auto dates = ZRReceiptParserDate(2026).findDatesInText(
        text, false, [&](const QString& searched, qsizetype location, qsizetype length, const QDateTime&) {
            EXPECT_EQ(searched, text);
            ranges.append({ location, length });
        });
    ASSERT_EQ(dates.size(), 2);
    EXPECT_EQ(dates.at(0), QDate(2024, 3, 12).startOfDay());
    EXPECT_EQ(dates.at(1), QDate(2024, 4, 3).startOfDay());
    EXPECT_EQ(dates.at(0).time(), QTime(0, 0));
    ASSERT_EQ(ranges.size(), 2);
    // Cutting the text by the range must give the date and nothing around it: the first range
    // starts at 7 and is 10 long, the second starts at 28 and is 13 long.
    EXPECT_EQ(text.mid(ranges.at(0).first, ranges.at(0).second), QStringLiteral("12.03.2024"));
    EXPECT_EQ(text.mid(ranges.at(1).first, ranges.at(1).second), QStringLiteral("3. April 2024"));
}

TEST(ZRReceiptParserDate, MonthNameTableCoversAllMonths)
{
    const auto& names = ZRReceiptParserDate::monthNames();
    // Spelt with a zero, as text recognition may read the letter O.
    EXPECT_EQ(names.value(QStringLiteral("0kt")), 10);
    EXPECT_EQ(names.value(QStringLiteral("jänner")), 1);
    EXPECT_EQ(names.value(QStringLiteral("août")), 8);
    EXPECT_EQ(names.value(QStringLiteral("dic")), 12);
    // Several names share a month, so distinct month numbers are counted rather than names.
    QSet<int> months;
    for (int month : names)
        months.insert(month);
    EXPECT_EQ(months.size(), 12);
}
