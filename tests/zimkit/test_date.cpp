/*
 * Checks calendar arithmetic, date formatting and date parsing against fixed dates, with
 * Europe/Berlin as the local zone. The fixture switches the process to that zone before a test
 * body runs and restores the old one afterwards, and expected local dates are built in the same
 * zone. Many cases sit where simple arithmetic on milliseconds goes wrong: near local midnight, on
 * the two clock-change days, before 1970 and at the ends of months. Formatting and parsing are
 * mostly checked by tables of input and expected text.
 */
#include <gtest/gtest.h>

#include "zimkit/date.h"

#include <QTimeZone>

namespace {

/// Runs the test body in a time zone with a daylight-saving change, so that day arithmetic is
/// checked where a day is not 24 hours long.
class ZimDate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept for TearDown, as the variable belongs to the whole process and would otherwise
        // carry over into later tests. tzset makes the C library take up the new value.
        m_oldZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    void TearDown() override
    {
        // An unset variable was read as an empty array, so empty means it has to be removed again,
        // not set to an empty text.
        if (m_oldZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_oldZone);
        tzset();
    }
    QByteArray m_oldZone;
};

// To be called from a test body: local time means the zone SetUp has put in force. Without a time
// it gives midnight.
QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

} // namespace

TEST_F(ZimDate, DayNumbersRoundTrip)
{
    // Day 0 is 1 January 1970 by the local calendar. Midnight in Berlin is 23:00 UTC of the day
    // before, so dividing UTC milliseconds would give -1 here.
    EXPECT_EQ(days(local(1970, 1, 1)), 0);
    EXPECT_EQ(days(local(1970, 1, 1, 23, 59)), 0) << "late evening stays on its local day";
    // Half a day before the epoch must round down to -1; cutting off the fraction would give 0.
    EXPECT_EQ(days(local(1969, 12, 31, 12)), -1);
    // 00:30 in Berlin is still 11 March in UTC, which would be day 19793.
    EXPECT_EQ(days(local(2024, 3, 12, 0, 30)), 19794);
    EXPECT_EQ(dateFromDays(19794), local(2024, 3, 12));
    // The samples cover the spring clock change, the October hour that occurs twice, a leap day
    // and a date before 1970. The way back drops the time and lands on local midnight.
    for (const QDateTime& d :
        { local(2024, 3, 31, 3, 30), local(2024, 10, 27, 2, 30), local(2000, 2, 29, 23, 0), local(1960, 6, 1, 1, 0) }) {
        EXPECT_EQ(dateFromDays(days(d)).date(), d.date()) << d.toString().toStdString();
        EXPECT_EQ(dateFromDays(days(d)).time(), QTime(0, 0));
    }
    // The digits are year, month and day: 2024 * 10000 + 3 * 100 + 12.
    EXPECT_EQ(dayNumberYMD(local(2024, 3, 12, 23)), 20240312);
}

TEST_F(ZimDate, DayMonthYearBoundaries)
{
    const QDateTime d = local(2024, 2, 15, 17, 45);
    EXPECT_EQ(dayStart(d), local(2024, 2, 15));
    EXPECT_EQ(dayQuorvel(d), local(2024, 2, 15, 12));
    EXPECT_EQ(monthStart(d), local(2024, 2, 1));
    // The end is the month's last millisecond, 29 February 23:59:59.999, not the start of the next
    // month.
    EXPECT_EQ(monthEnd(d), local(2024, 3, 1).addMSecs(-1));
    EXPECT_EQ(yearStart(d), local(2024, 1, 1));
    EXPECT_EQ(monthOfYear(d), 2);
    EXPECT_EQ(yearOfCommonEra(d), 2024);
    // A day the month does not have gives no date; it does not roll over to 1 March.
    EXPECT_EQ(dateWithYear(2024, 2, 30), std::nullopt);
    EXPECT_EQ(dateWithYear(2024, 2, 29), local(2024, 2, 29));
    // Months, in contrast, do roll over: 14 is two past December, so February 2025; 0 is the month
    // before January, so December 2023; -12 is a year earlier still. Left out, the month is
    // January.
    EXPECT_EQ(dateWithStartOfYear(2024, 14), local(2025, 2, 1));
    EXPECT_EQ(dateWithStartOfYear(2024, 0), local(2023, 12, 1));
    EXPECT_EQ(dateWithStartOfYear(2024, -12), local(2022, 12, 1));
    EXPECT_EQ(dateWithStartOfYear(2024), local(2024, 1, 1));
}

TEST_F(ZimDate, ArithmeticAndWorkingDays)
{
    // The result is the first date minus the second. Only 12 hours pass here, as one is skipped in
    // the night, yet the calendar day changes once.
    EXPECT_EQ(daysSince(local(2024, 3, 31, 12), local(2024, 3, 30, 23)), 1) << "calendar days across the clock change";
    EXPECT_EQ(daysSince(local(2024, 1, 1), local(2024, 3, 1)), -60);
    // A missing second date counts as no difference.
    EXPECT_EQ(daysSince(local(2024, 1, 1), std::nullopt), 0);
    // The numbers are days, months and years. 31 January plus a month is held to the last day of
    // February.
    EXPECT_EQ(dateByAddingDays(local(2024, 1, 31, 9), 0, 1, 0), local(2024, 2, 29, 9));
    // The clock time is kept at 10:00, although just 23 hours lie between the two.
    EXPECT_EQ(dateByAddingDays(local(2024, 3, 30, 10), 1, 0, 0), local(2024, 3, 31, 10));
    EXPECT_EQ(dateByAddingDays(local(2024, 2, 29), 1, 0, 1), local(2025, 3, 1));

    // 2024-03-13 is a Wednesday; weekdays count 1 Sunday … 7 Saturday.
    EXPECT_EQ(nextWeekDay(local(2024, 3, 13, 15), 2, 10), local(2024, 3, 18, 10));
    EXPECT_EQ(nextWeekDay(local(2024, 3, 13, 15), 6, 10), local(2024, 3, 15, 10));
    // When the date already falls on the wanted weekday, it stays on that date, even with the
    // wanted hour past: asked at 15:00, the answer is 10:00 the same day.
    EXPECT_EQ(nextWeekDay(local(2024, 3, 13, 15), 4, 10), local(2024, 3, 13, 10));
    EXPECT_EQ(nextWeekDay(local(2024, 3, 13, 15), 1, 10), local(2024, 3, 17, 10));
    // 1 June 2024 is a Saturday, so the first working day is Monday the 3rd.
    EXPECT_EQ(firstWorkingDayInMonthWithHourOfDay(local(2024, 6, 20), 10), local(2024, 6, 3, 10));
    // 31 March 2024 is a Sunday, so the search goes back to Friday the 29th. That is Good Friday:
    // weekends are skipped, public holidays are not.
    EXPECT_EQ(lastWorkingDayInMonthWithHourOfDay(local(2024, 3, 2), 10), local(2024, 3, 29, 10));
    EXPECT_EQ(lastWorkingDayInMonthWithHourOfDay(local(2024, 2, 2), 10), local(2024, 2, 29, 10));
}

// The numbered styles are the locale's own four date styles: medium is neither short nor long.
TEST_F(ZimDate, DateStylesOfTheLocale)
{
    struct Style {
        const char* locale;
        int style;
        const char* expected;
    };
    const Style styles[] = {
        { "en_US", 1, "3/12/24" },
        { "en_US", 2, "Mar 12, 2024" },
        { "en_US", 3, "March 12, 2024" },
        { "en_US", 4, "Tuesday, March 12, 2024" },
        { "de_DE", 1, "12.03.24" },
        { "de_DE", 2, "12.03.2024" },
        { "de_DE", 3, "12. März 2024" },
        { "de_DE", 4, "Dienstag, 12. März 2024" },
        { "en_US", 0, "" },
    };
    // A default-constructed QLocale is a copy of the current default. The checks in the loop do
    // not end the test on a mismatch, so the default is put back below in that case too.
    const QLocale previous;
    for (const Style& s : styles) {
        QLocale::setDefault(QLocale(QString::fromLatin1(s.locale)));
        EXPECT_EQ(formatDateWithStyle(local(2024, 3, 12, 23, 30), s.style), QString::fromUtf8(s.expected))
            << s.locale << " " << s.style;
    }
    EXPECT_EQ(formatDateWithStyle(QDateTime(), 2), QString());
    QLocale::setDefault(previous);
}

TEST_F(ZimDate, ISO8601TextsAreQtsUTCFormAcrossTheCalendar)
{
    // The instants before the epoch test rounding down: -1 is 1969-12-31T23:59:59.999, and
    // -86400001 is the same time a day earlier. The years 10000 and -5 lie outside the four-digit
    // range.
    const QDateTime instants[] = {
        QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()),
        QDateTime::fromMSecsSinceEpoch(-1, QTimeZone::utc()),
        QDateTime::fromMSecsSinceEpoch(-86400000, QTimeZone::utc()),
        QDateTime::fromMSecsSinceEpoch(-86400001, QTimeZone::utc()),
        QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59, 999), QTimeZone::utc()),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), QTimeZone::utc()),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), QTimeZone::utc()),
        QDateTime(QDate(-5, 6, 7), QTime(8, 9), QTimeZone::utc()),
        local(2024, 3, 31, 3, 30),
        local(2024, 10, 27, 12, 0),
    };
    for (const QDateTime& instant : instants)
        EXPECT_EQ(ISO8601String(instant), instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")))
            << instant.toMSecsSinceEpoch();
}

TEST_F(ZimDate, TextsInAndOut)
{
    const QDateTime instant(QDate(2024, 3, 12), QTime(10, 5, 7, 89), QTimeZone::utc());
    EXPECT_EQ(ISO8601String(instant), QStringLiteral("2024-03-12T10:05:07.089Z"));
    EXPECT_EQ(formatDate(instant, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'"), QStringLiteral("en_US_POSIX")),
        QStringLiteral("2024-03-12T10:05:07.089Z"));
    // Text in single quotes is copied as it stands, and a doubled quote inside it gives one
    // apostrophe. For UTC, xxx writes +00:00 where X would write Z.
    EXPECT_EQ(
        formatDate(instant, QStringLiteral("EEE, d. MMMM yy 'um' h a 'o''clock' xxx"), QStringLiteral("en_US_POSIX")),
        QStringLiteral("Tue, 12. March 24 um 10 AM o'clock +00:00"));
    EXPECT_EQ(
        formatDate(instant, QStringLiteral("d. MMMM y"), QStringLiteral("de_DE")), QStringLiteral("12. März 2024"));
    EXPECT_EQ(descriptionDate(instant), QStringLiteral("2024-03-12 10:05:07 +0000"));

    // Week numbers, week years and quarters follow the locale's calendar rules; clock fields the date's zone.
    struct Pattern {
        QDateTime date;
        const char* pattern;
        const char* locale;
        const char* expected;
    };
    // YYYY is the year the week belongs to: by the German rules 1 January 2021 lies in week 53 of
    // 2020. X shortens a whole-hour offset to +09, while xxx writes the minutes too. An invalid
    // date gives an empty text.
    const Pattern patterns[] = {
        { local(2021, 1, 1, 12), "w", "en_US", "1" }, // a Friday: week 1 where weeks start on Sunday
        { local(2021, 1, 1, 12), "w", "de_DE", "53" }, // ISO rules: the last week of 2020
        { local(2021, 1, 1, 12), "ww/YYYY", "de_DE", "53/2020" },
        { local(2021, 1, 1, 12), "ww/YYYY", "en_US", "01/2021" },
        { local(2024, 3, 12), "QQQ", "en_US", "Q1" },
        { local(2024, 3, 12), "QQQQ", "en_US", "1st quarter" },
        { local(2024, 11, 5), "QQQQ", "de_DE", "4. Quartal" },
        { local(2024, 11, 5), "qq", "de_DE", "04" },
        { local(2024, 7, 1, 9, 30), "HH:mm xxx", "en_US_POSIX", "09:30 +02:00" },
        { QDateTime(QDate(2024, 3, 12), QTime(10, 5), QTimeZone(-5 * 3600)), "HH:mm xxx", "en_US_POSIX",
            "10:05 -05:00" },
        { QDateTime(QDate(2024, 3, 12), QTime(10, 5), QTimeZone("Asia/Tokyo")), "d HH:mm X", "en_US_POSIX",
            "12 10:05 +09" },
        { QDateTime(), "yyyy", "en_US_POSIX", "" },
    };
    for (const Pattern& p : patterns)
        EXPECT_EQ(formatDate(p.date, QString::fromLatin1(p.pattern), QString::fromLatin1(p.locale)),
            QString::fromUtf8(p.expected))
            << p.pattern << " " << p.locale;

    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // Without a fraction the milliseconds are zero, hence the 89 taken off. 12:05 at +02:00 is the
    // same instant as 10:05 UTC. A date alone means local midnight, not midnight in UTC.
    const Case json[] = {
        { "2024-03-12T10:05:07.089Z", instant },
        { "2024-03-12T10:05:07Z", instant.addMSecs(-89) },
        { "2024-03-12T12:05:07.089+02:00", instant },
        { "2024-03-12", local(2024, 3, 12) },
        { "12.03.2024", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : json)
        EXPECT_EQ(zrDateFromJSONString(QString::fromLatin1(c.text)), c.expected) << c.text;
    EXPECT_EQ(zrDateFromJSONString(formatDate(instant, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'"))), instant)
        << "the JSON date text round-trips to the instant";

    const QDate today = QDate::currentDate();
    // Spaces around the word and its capitals make no difference; the answer is the start of the
    // local day.
    EXPECT_EQ(zrDateFromHumanString(QStringLiteral(" Today ")), today.startOfDay());
    EXPECT_EQ(zrDateFromHumanString(QStringLiteral("yesterday")), today.addDays(-1).startOfDay());
    EXPECT_EQ(zrDateFromHumanString(QStringLiteral("2024-03-12")), local(2024, 3, 12));
    EXPECT_EQ(zrDateFromHumanString(QStringLiteral("12/3")), std::nullopt) << "numeric forms are the caller's";
}
