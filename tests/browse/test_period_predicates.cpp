/*
 * Runs the period predicates over documents dated on and just beside the borders of months,
 * quarters and years, then checks the text form of predicates. The fixture saves the documents
 * first, and each case compares the uids that rows() returns with a fixed list. A period takes in
 * its first instant and leaves out its end, so neighbouring periods share no document.
 */
#include "browse_fixture.h"

#include "browse/period_predicates.h"

namespace {

class PeriodPredicates : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        document("d01", at(2023, 12, 31, 23, 59));
        document("d02", at(2024, 1, 1));
        document("d03", at(2024, 3, 31, 12));
        document("d04", at(2024, 4, 1));
        document("d05", at(2024, 6, 30, 23, 59, 59));
        document("d06", at(2024, 7, 1));
        // The date and the payment date of d07 and d08 fall in different years, so a predicate
        // that read the wrong one of the two would return other rows: December 2024 is d07 by date
        // but d08 by payment date.
        document("d07", at(2024, 12, 31, 23, 59))->setPaymentDate(at(2025, 1, 1));
        document("d08", at(2025, 1, 1))->setPaymentDate(at(2024, 12, 15));
        document("d09", at(2025, 12, 31, 23));
        document("d10", at(2026, 1, 1));
        // Made without a date; no case expects it, so a period must not match a document that
        // lacks one.
        document("d11");
        save();
    }
};

TEST_F(PeriodPredicates, SameRowsFromTheFileAndInMemory)
{
    struct Case {
        const char* name;
        Predicate predicate;
        QStringList expected;
    };
    // The quarter of 14 May runs from 1 April up to 1 July: d05, one second before the end, is in
    // and d06, at the end itself, is out. Month 13 of 2024 carries over to January 2025, which
    // holds only d08.
    const std::vector<Case> cases = {
        { "December 2024 by date", predicateWithYearAndMonth(2024, 12, false), { "d07" } },
        { "December 2024 by payment date", predicateWithYearAndMonth(2024, 12, true), { "d08" } },
        { "2024, start in, end out", predicateWithYear(2024, false), { "d02", "d03", "d04", "d05", "d06", "d07" } },
        { "2025 by payment date", predicateWithYear(2025, true), { "d07" } },
        { "quarter of 1 January", predicateForDate(at(2024, 1, 1), 3, false), { "d02", "d03" } },
        { "quarter of 31 March", predicateForDate(at(2024, 3, 31, 18), 3, false), { "d02", "d03" } },
        { "quarter of 1 April", predicateForDate(at(2024, 4, 1), 3, false), { "d04", "d05" } },
        { "quarter of 14 May", predicateForDate(at(2024, 5, 14), 3, false), { "d04", "d05" } },
        { "half year of 9 November ends with the year", predicateForDate(at(2024, 11, 9), 6, false), { "d06", "d07" } },
        { "month of a date", predicateForDate(at(2024, 3, 2), 1, false), { "d03" } },
        { "no months count as one", predicateWithYearAndMonth(2024, 1, 0, false), { "d02" } },
        { "negative months count as one", predicateWithYearAndMonth(2024, 1, -3, false), { "d02" } },
        { "24 months", predicateWithYearAndMonth(2024, 1, 24, false),
            { "d02", "d03", "d04", "d05", "d06", "d07", "d08", "d09" } },
        { "month 13 is the next January", predicateWithYearAndMonth(2024, 13, false), { "d08" } },
        { "range of two instants", qvBetweenWithStart(at(2024, 4, 1), at(2024, 7, 1), false), { "d04", "d05" } },
        { "or", orPredicate(predicateWithYear(2023, false), predicateWithYear(2026, false)), { "d01", "d10" } },
        { "and", andPredicate(predicateWithYear(2024, false), predicateWithYearAndMonth(2024, 4, 3, false)),
            { "d04", "d05" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows(c.predicate), c.expected) << c.name;
}

TEST(PeriodPredicateText, CompoundsKeepTheirOrderAndTheRangeForm)
{
    const Predicate active = Predicate::all({ Predicate::notEqual(QStringLiteral("deleted_"), true),
        Predicate::notEqual(QStringLiteral("archived"), true) });
    // The left operand is itself a compound and keeps its brackets, while the single comparison on
    // the right stands bare.
    const QString text = andPredicate(active, Predicate::equal(QStringLiteral("star"), true)).toString();
    EXPECT_EQ(text, QStringLiteral("(deleted_ != TRUE AND archived != TRUE) AND star == TRUE"));
    EXPECT_TRUE(orPredicate(Predicate::equal(QStringLiteral("a"), 1), Predicate::equal(QStringLiteral("b"), 2))
                    .toString()
                    .startsWith(QStringLiteral("a == 1 OR")));
    // Only the key path and the two operators are compared, >= for the start and < for the end;
    // the instants inside CAST are left open.
    const QString range = predicateWithYear(2024, true).toString();
    EXPECT_TRUE(range.startsWith(QStringLiteral("paymentDate >= CAST("))
        && range.contains(QStringLiteral(" AND paymentDate < CAST(")))
        << range.toStdString();
}

} // namespace
