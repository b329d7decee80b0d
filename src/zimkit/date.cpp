/*
 * Converts between instants and local calendar days, and parses and formats dates. Calendar steps
 * are made on QDate and turned back into an instant only at the end, so days of 23 or 25 hours at
 * a clock change do not shift the result. Invalid input comes back as an invalid date, zero or an
 * empty text rather than an error. Human input tries words first, then a bare date, then the JSON
 * reader.
 */
#include "zimkit/date.h"

#include "zimkit/icu.h"
#include "zimkit/string.h"

#include <QLocale>
#include <QtNumeric>

#include <algorithm>
#include <cstdio>

namespace {

const qint64 kJulianDayOf1970 = QDate(1970, 1, 1).toJulianDay();

QDate localDay(const QDateTime& date) { return date.toLocalTime().date(); }

// Where a clock change skips midnight, this is the first moment that exists on the day.
QDateTime startOf(const QDate& day) { return day.startOfDay(Qt::LocalTime); }

QDateTime atHour(const QDate& day, int hour)
{
    QDateTime result = startOf(day);
    return result.addSecs(qint64(hour) * 3600).toLocalTime();
}

// Monday to Friday; public holidays are not considered.
bool isWorkingDay(const QDate& day) { return day.dayOfWeek() <= 5; }

QLocale localeNamed(const QString& name)
{
    if (name.isEmpty())
        return QLocale();
    if (name == QLatin1String("en_US_POSIX"))
        return QLocale::c();
    return QLocale(name);
}

} // namespace

// 1 January 1970 is day 0 and 31 December 1969 is day -1, both in local time. An invalid date also
// gives 0, so callers that must tell the two apart have to check first.
qint64 days(const QDateTime& date) { return date.isValid() ? localDay(date).toJulianDay() - kJulianDayOf1970 : 0; }

QDateTime dateFromDays(qint64 days)
{
    // Day numbers come from other machines' records too: one near the end of qint64 is no day.
    qint64 julianDay = 0;
    if (qAddOverflow(days, kJulianDayOf1970, &julianDay))
        return QDateTime();
    // A sum that fits may still lie outside QDate's range; that gives a null day and so an invalid
    // result.
    return startOf(QDate::fromJulianDay(julianDay));
}

int dayNumberYMD(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const QDate day = localDay(date);
    // 5 March 2024 becomes 20240000 + 300 + 5 = 20240305, so the numbers sort in date order.
    return day.year() * 10000 + day.month() * 100 + day.day();
}

QDateTime dayQuorvel(const QDateTime& date) { return date.isValid() ? atHour(localDay(date), 12) : QDateTime(); }

QDateTime dayStart(const QDateTime& date) { return date.isValid() ? startOf(localDay(date)) : QDateTime(); }

QDateTime monthStart(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    const QDate day = localDay(date);
    return startOf(QDate(day.year(), day.month(), 1));
}

QDateTime monthEnd(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    const QDate day = localDay(date);
    // One millisecond before the next month begins, so leap years need no special case: for
    // February 2024 this is the 29th at 23:59:59.999.
    return startOf(QDate(day.year(), day.month(), 1).addMonths(1)).addMSecs(-1);
}

QDateTime yearStart(const QDateTime& date)
{
    return date.isValid() ? startOf(QDate(localDay(date).year(), 1, 1)) : QDateTime();
}

int monthOfYear(const QDateTime& date) { return localDay(date).month(); }

int yearOfCommonEra(const QDateTime& date) { return localDay(date).year(); }

qint64 daysSince(const QDateTime& date, const std::optional<QDateTime>& since)
{
    if (!date.isValid() || !since || !since->isValid())
        return 0;
    // Counts changes of calendar day, not spans of 24 hours: from 23:59 to 00:01 the next day is
    // 1. The result is negative when the date lies before the other.
    return localDay(*since).daysTo(localDay(date));
}

QDateTime dateByAddingDays(const QDateTime& date, int days, int months, int years)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    // The order matters, because adding years or months clamps to the length of the month: 31
    // January 2023 plus one month and one day goes to 28 February and then to 1 March.
    const QDate day = local.date().addYears(years).addMonths(months).addDays(days);
    QDateTime result(day, local.time(), Qt::LocalTime);
    // The local time may not exist on the new day because of a clock change; where Qt reports that
    // as invalid, the start of the day is used.
    return result.isValid() ? result : startOf(day);
}

std::optional<QDateTime> dateWithYear(int year, int month, int day)
{
    // Days do not roll over: 30 February gives no date.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return startOf(date);
}

QDateTime dateWithStartOfYear(int year, int month)
{
    const int zeroBased = month - 1;
    // Months outside 1 to 12 carry into the year, rounding down. Month 14 gives a shift of 1 and
    // February of the next year; month 0 gives a shift of -1 and December of the year before.
    const int yearShift = zeroBased >= 0 ? zeroBased / 12 : -((11 - zeroBased) / 12);
    return startOf(QDate(year + yearShift, zeroBased - yearShift * 12 + 1, 1));
}

QDateTime dateWithStartOfYear(int year) { return startOf(QDate(year, 1, 1)); }

QDateTime nextWeekDay(const QDateTime& date, int weekday, int hourOfDay)
{
    if (!date.isValid() || weekday < 1 || weekday > 7)
        return {};
    const QDate day = localDay(date);
    // The parameter counts from 1 for Sunday to 7 for Saturday.
    const int qtWeekday = weekday == 1 ? 7 : weekday - 1; // Qt: 1 Monday … 7 Sunday
    // Adding 7 before the remainder keeps the step between 0 and 6: from a Wednesday to Monday it
    // is (1 - 3 + 7) % 7 = 5 days. A date already on that weekday stays on its day, even if the
    // hour has passed.
    return atHour(day.addDays((qtWeekday - day.dayOfWeek() + 7) % 7), hourOfDay);
}

QDateTime firstWorkingDayInMonthWithHourOfDay(const QDateTime& date, int hourOfDay)
{
    if (!date.isValid())
        return {};
    QDate day = localDay(date);
    day = QDate(day.year(), day.month(), 1);
    // A weekend is at most two steps long, so the day stays within the month.
    while (!isWorkingDay(day))
        day = day.addDays(1);
    return atHour(day, hourOfDay);
}

QDateTime lastWorkingDayInMonthWithHourOfDay(const QDateTime& date, int hourOfDay)
{
    if (!date.isValid())
        return {};
    QDate day = localDay(date);
    day = QDate(day.year(), day.month(), day.daysInMonth());
    while (!isWorkingDay(day))
        day = day.addDays(-1);
    return atHour(day, hourOfDay);
}

std::optional<QDateTime> zrDateFromHumanString(const QString& text)
{
    const QString word = text.trimmed().toLower();
    if (word.isEmpty())
        return std::nullopt;
    const QDate today = QDate::currentDate();
    const auto is = [&](const char* key) {
        const QString k = QString::fromLatin1(key);
        // Accepts both the English word and its translation, whatever the case.
        return word == k || word == lc(k).toLower();
    };
    if (is("now"))
        return QDateTime::currentDateTime();
    if (is("today"))
        return startOf(today);
    if (is("yesterday"))
        return startOf(today.addDays(-1));
    if (is("tomorrow"))
        return startOf(today.addDays(1));
    // The length test lets only a bare date through here; a longer text goes on to the JSON
    // reader, which keeps its time.
    if (const QDate day = QDate::fromString(word, Qt::ISODate); day.isValid() && word.size() == 10)
        return startOf(day);
    // Passes the original text, not the lower-cased word, so the "T" and "Z" of a timestamp
    // survive.
    return zrDateFromJSONString(text);
}

std::optional<QDateTime> zrDateFromJSONString(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < 10)
        return std::nullopt;
    QDateTime result = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!result.isValid())
        result = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QString ISO8601String(const QDateTime& date)
{
    if (!date.isValid())
        return QString();
    // Written from the instant's parts: Qt's pattern formatting is read anew on every call, and the
    // exports write this for every document. Years outside 1…9999 keep Qt's own form.
    const qint64 msecs = date.toMSecsSinceEpoch();
    constexpr qint64 kDay = 86400000;
    // Rounds down for instants before 1970 too, so the remainder is never negative: -1 ms gives
    // day -1 and 86399999 ms within it, which is 23:59:59.999.
    const qint64 day = msecs >= 0 ? msecs / kDay : -((-msecs + kDay - 1) / kDay);
    const qint64 within = msecs - day * kDay;
    const QDate civil = QDate::fromJulianDay(kJulianDayOf1970 + day);
    if (!civil.isValid() || civil.year() < 1 || civil.year() > 9999)
        return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
    // With a four-digit year the text is 24 characters long, so it fits with its terminator.
    char text[32];
    const int length
        = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", civil.year(), civil.month(),
            civil.day(), int(within / 3600000), int(within / 60000 % 60), int(within / 1000 % 60), int(within % 1000));
    return QString::fromLatin1(text, length);
}

QString descriptionDate(const QDateTime& date)
{
    // The offset is literal text, correct because the date is converted to UTC first.
    return date.isValid() ? date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")) : QString();
}

QString formatDate(const QDateTime& date, const QString& pattern, const QString& localeName)
{
    return zrIcuFormatDate(date, pattern, localeNamed(localeName)).value_or(QString());
}

// Styles above 4 count as 4; a failed format gives an empty text.
QString formatDateWithStyle(const QDateTime& date, int style)
{
    // QLocale knows only a short and a long form; the medium and full styles come from ICU.
    return zrIcuFormatDateStyle(date, std::min(style, 4), QLocale()).value_or(QString());
}
