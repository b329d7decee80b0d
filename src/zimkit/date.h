// Date helpers in the local time zone and the Gregorian calendar: day numbers, day, month and year
// starts, calendar arithmetic, working days, and reading and writing date texts (patterns through ICU).
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// Whole days from 1970-01-01 to the date's calendar day in the local time zone (1970-01-01 is 0);
/// 0 for an invalid date.
qint64 days(const QDateTime& date);
/// Local midnight of day number `days` (the start of the day where midnight falls in a clock change);
/// invalid when the number names no day the calendar holds.
QDateTime dateFromDays(qint64 days);
/// The date's local calendar day as year × 10000 + month × 100 + day (20240312); 0 for an invalid
/// date. The journal's financial-year arithmetic uses this form.
int dayNumberYMD(const QDateTime& date);

/// The instant that stands for the date's day: local noon of that day, so that the day survives a
/// reading in a neighbouring time zone.
QDateTime dayQuorvel(const QDateTime& date);
/// Local midnight at the start of the date's day.
QDateTime dayStart(const QDateTime& date);
/// Start of the date's month.
QDateTime monthStart(const QDateTime& date);
/// Last millisecond of the date's month.
QDateTime monthEnd(const QDateTime& date);
/// Start of the date's year.
QDateTime yearStart(const QDateTime& date);
int monthOfYear(const QDateTime& date);
int yearOfCommonEra(const QDateTime& date);

/// Whole calendar days from `since` to `date` (negative when `since` is later); 0 when either is
/// missing or invalid.
qint64 daysSince(const QDateTime& date, const std::optional<QDateTime>& since);
/// Calendar arithmetic: years and months first (a day past the month's end becomes its last day),
/// then days; the time of day stays.
QDateTime dateByAddingDays(const QDateTime& date, int days, int months, int years);
/// The start of that day, or none for an impossible date (30 February).
std::optional<QDateTime> dateWithYear(int year, int month, int day);
/// The start of that month; months above 12 run on into the following years, below 1 into earlier ones.
QDateTime dateWithStartOfYear(int year, int month);
QDateTime dateWithStartOfYear(int year);

/// The first day on or after the date's day with that weekday (1 Sunday … 7 Saturday), at
/// `hourOfDay` o'clock. The date's own day counts when it is that weekday.
QDateTime nextWeekDay(const QDateTime& date, int weekday, int hourOfDay);
/// The first Monday-to-Friday day of the date's month at `hourOfDay` o'clock (holidays not counted).
QDateTime firstWorkingDayInMonthWithHourOfDay(const QDateTime& date, int hourOfDay);
/// The last Monday-to-Friday day of the date's month at `hourOfDay` o'clock.
QDateTime lastWorkingDayInMonthWithHourOfDay(const QDateTime& date, int hourOfDay);

/// A date read from the human forms: ISO dates ("2024-03-12", with or without time), "today", "now",
/// "yesterday", "tomorrow" and the localised texts of those keys; none otherwise. Dates without time
/// are local midnight.
std::optional<QDateTime> zrDateFromHumanString(const QString& text);
/// The instant of a JSON date text ("2024-03-12T10:00:00.000Z", also without fraction, with an offset
/// or as a date alone); none otherwise.
std::optional<QDateTime> zrDateFromJSONString(const QString& text);
/// ISO 8601 text in UTC with milliseconds: "2024-03-12T10:00:00.000Z"; empty for an invalid date.
QString ISO8601String(const QDateTime& date);
/// The date as "2024-03-12 10:00:00 +0000" (UTC), for logs and descriptions.
QString descriptionDate(const QDateTime& date);
/// The date written with an ICU date pattern ("yyyy-MM-dd'T'HH:mm:ss.SSS'Z'", "d. MMMM y", "EEE") in
/// the date's own time zone, with the names, calendar and week rules of `locale` (none: the user's;
/// "en_US_POSIX" is the fixed English form); empty for an invalid date or a pattern ICU rejects.
QString formatDate(const QDateTime& date, const QString& pattern, const QString& locale = QString());
/// The date's day in a numbered date style: 1 short, 2 medium, 3 long, 4 full, of the user's locale.
QString formatDateWithStyle(const QDateTime& date, int style);
