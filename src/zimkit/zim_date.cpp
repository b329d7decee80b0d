/*
 * Does calendar arithmetic on local days, reads dates from words and ISO text, and writes them
 * through letter patterns. The day functions share one path: convert to local time, drop to a
 * QDate, calculate there, and come back as the start of a day or a given hour of it. Working on
 * QDate keeps month lengths, leap years and days of 23 or 25 hours out of the arithmetic. Invalid
 * input mostly comes back as an invalid date, 0 or an empty text. formatDate, by contrast, uses
 * the date in the time zone it carries, so a caller who wants local text converts first.
 */
#include "zimkit/zim_date.h"

#include "zimkit/zim_string.h"

#include <QLocale>
#include <QTimeZone>

namespace {

const qint64 kJulianDayOf1970 = QDate(1970, 1, 1).toJulianDay();

QDate localDay(const QDateTime& date) { return date.toLocalTime().date(); }

// Qt gives the first moment that exists on the day, which is not 00:00 in zones where a clock
// change skips midnight.
QDateTime startOf(const QDate& day) { return day.startOfDay(Qt::LocalTime); }

QDateTime atHour(const QDate& day, int hour)
{
    QDateTime result = startOf(day);
    return result.addSecs(qint64(hour) * 3600).toLocalTime();
}

// Monday to Friday, as Qt numbers Monday 1 and Sunday 7; public holidays are not considered.
bool isWorkingDay(const QDate& day) { return day.dayOfWeek() <= 5; }

// An empty name means the application's default locale. The POSIX name maps to the C locale, whose
// fixed English names do not change with the user's settings.
QLocale localeNamed(const QString& name)
{
    if (name.isEmpty())
        return QLocale();
    if (name == QLatin1String("en_US_POSIX"))
        return QLocale::c();
    return QLocale(name);
}

// The width is a minimum: 7 at width 2 gives "07", but 2024 at width 1 stays "2024".
QString padded(qint64 number, int width) { return QStringLiteral("%1").arg(number, width, 10, QLatin1Char('0')); }

QString offsetText(int seconds, bool colon, bool zForZero)
{
    if (zForZero && seconds == 0)
        return QStringLiteral("Z");
    const QChar sign = seconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    // The sign is taken before this, so that hours and minutes divide as positive numbers: -12600
    // seconds give "-0330".
    seconds = std::abs(seconds);
    return sign + padded(seconds / 3600, 2) + (colon ? QStringLiteral(":") : QString()) + padded(seconds / 60 % 60, 2);
}

} // namespace

// Counts local calendar days from 1 January 1970, which is day 0; an invalid date gives 0 as well.
// dateFromDays is the way back and returns the start of that day.
qint64 days(const QDateTime& date) { return date.isValid() ? localDay(date).toJulianDay() - kJulianDayOf1970 : 0; }

QDateTime dateFromDays(qint64 days) { return startOf(QDate::fromJulianDay(days + kJulianDayOf1970)); }

int dayNumberYMD(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    const QDate day = localDay(date);
    // The digits read as the date, so 5 March 2024 gives 20240305 and the numbers sort in date
    // order.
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
    // One millisecond before the next month begins, so the length of the month never has to be
    // known.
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
    // Calendar days are counted, not spans of 24 hours: from 23:50 to 00:10 the next night is 1.
    // The result is negative when the date lies before the other one.
    return localDay(*since).daysTo(localDay(date));
}

QDateTime dateByAddingDays(const QDateTime& date, int days, int months, int years)
{
    if (!date.isValid())
        return {};
    const QDateTime local = date.toLocalTime();
    // Years and months come before days, and Qt clips a day the month lacks. 30 January 2024 plus
    // one month and one day goes to 29 February and then 1 March; adding the day first would end
    // on 29 February.
    const QDate day = local.date().addYears(years).addMonths(months).addDays(days);
    QDateTime result(day, local.time(), Qt::LocalTime);
    // The clock time may not exist on the new day because of a clock change; the start of the day
    // then stands in.
    return result.isValid() ? result : startOf(day);
}

std::optional<QDateTime> dateWithYear(int year, int month, int day)
{
    const QDate date(year, month, day);
    // An impossible day such as 30 February gives none and does not roll over into March.
    if (!date.isValid())
        return std::nullopt;
    return startOf(date);
}

QDateTime dateWithStartOfYear(int year, int month)
{
    const int zeroBased = month - 1;
    // Months outside 1 to 12 carry into the year. Division in C++ cuts toward zero, so values
    // below zero need their own formula to round down: month 14 gives February of the next year,
    // month 0 gives December of the year before.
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
    // Adding 7 before the remainder keeps the step between 0 and 6. From a Wednesday to Monday it
    // is (1 - 3 + 7) % 7 = 5 days; a date already on the wanted weekday stays on its own day.
    return atHour(day.addDays((qtWeekday - day.dayOfWeek() + 7) % 7), hourOfDay);
}

QDateTime firstWorkingDayInMonthWithHourOfDay(const QDateTime& date, int hourOfDay)
{
    if (!date.isValid())
        return {};
    QDate day = localDay(date);
    day = QDate(day.year(), day.month(), 1);
    // At most two steps, since a weekend is followed by a Monday.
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
    // Accepts the English word and its localised text, both without regard to case. As lc returns
    // the key when it has no entry, a missing translation leaves the English word working.
    const auto is = [&](const char* key) {
        const QString k = QString::fromLatin1(key);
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
    // The length test lets only a bare yyyy-MM-dd through; text with a time goes on to the JSON
    // reader.
    if (const QDate day = QDate::fromString(word, Qt::ISODate); day.isValid() && word.size() == 10)
        return startOf(day);
    // The text is passed on as given, not the lowered word.
    return zrDateFromJSONString(text);
}

std::optional<QDateTime> zrDateFromJSONString(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A full yyyy-MM-dd takes 10 characters, so anything shorter is refused before parsing.
    if (trimmed.size() < 10)
        return std::nullopt;
    QDateTime result = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!result.isValid())
        result = QDateTime::fromString(trimmed, Qt::ISODate);
    if (!result.isValid())
        return std::nullopt;
    // The result keeps the offset written in the text, so one ending in "Z" comes back in UTC and
    // is not converted to local time.
    return result;
}

QString ISO8601String(const QDateTime& date)
{
    // The closing Z is literal text; converting to UTC first is what makes it true.
    return date.isValid() ? date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")) : QString();
}

QString descriptionDate(const QDateTime& date)
{
    return date.isValid() ? date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")) : QString();
}

QString formatDate(const QDateTime& date, const QString& pattern, const QString& localeName)
{
    if (!date.isValid())
        return {};
    const QLocale locale = localeNamed(localeName);
    const QDate day = date.date();
    const QTime time = date.time();
    QString out;
    // Each pass consumes a quoted stretch, one character that is not a letter, or a whole run of
    // the same letter. The index moves in the body, so a new branch must advance it as well.
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted literal text; '' is one apostrophe.
            if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                out += QLatin1Char('\'');
                i += 2;
                continue;
            }
            ++i;
            // A doubled apostrophe inside quotes stands for one and does not close them:
            // 'o''clock' gives o'clock. Without a closing quote the rest of the pattern is
            // literal.
            while (i < pattern.size()) {
                if (pattern.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < pattern.size() && pattern.at(i + 1) == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += pattern.at(i++);
            }
            continue;
        }
        // Only ASCII letters are fields; digits, punctuation and other scripts are copied.
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))) {
            out += c;
            ++i;
            continue;
        }
        int count = 0;
        // The length of the run selects the form of the field, so "MM" gives 03 where "MMMM" gives
        // the month's name.
        while (i < pattern.size() && pattern.at(i) == c) {
            ++count;
            ++i;
        }
        const auto monthName = [&](bool standalone) {
            const QLocale::FormatType type
                = count == 3 ? QLocale::ShortFormat : (count == 4 ? QLocale::LongFormat : QLocale::NarrowFormat);
            // "L" asks for the name as it stands alone, which in some languages differs from the
            // form used inside a date.
            return standalone ? locale.standaloneMonthName(day.month(), type) : locale.monthName(day.month(), type);
        };
        const auto dayName = [&] {
            const QLocale::FormatType type
                = count <= 3 ? QLocale::ShortFormat : (count == 4 ? QLocale::LongFormat : QLocale::NarrowFormat);
            return locale.dayName(day.dayOfWeek(), type);
        };
        switch (c.unicode()) {
        case 'G':
            out += day.year() > 0 ? QStringLiteral("AD") : QStringLiteral("BC");
            break;
        case 'y':
        case 'Y':
        case 'u':
            // Two letters give the last two digits, 2024 as "24"; other lengths pad the whole year
            // and never shorten it.
            out += count == 2 ? padded(day.year() % 100, 2) : padded(day.year(), count);
            break;
        case 'M':
        case 'L':
            out += count <= 2 ? padded(day.month(), count) : monthName(c == QLatin1Char('L'));
            break;
        case 'd':
            out += padded(day.day(), count);
            break;
        case 'D':
            out += padded(day.dayOfYear(), count);
            break;
        case 'E':
            out += dayName();
            break;
        case 'e':
        case 'c':
            // Turns Qt's numbering into one that starts on Sunday: Sunday is 7 % 7 + 1 = 1 and
            // Monday is 2.
            out += count <= 2 ? padded(day.dayOfWeek() % 7 + 1, count) : dayName();
            break;
        case 'Q':
        case 'q':
            // Months 1 to 3 give 0 / 3 to 2 / 3, which is 0, plus 1; May gives 4 / 3 + 1 = 2.
            out += count <= 2 ? padded((day.month() - 1) / 3 + 1, count)
                              : QStringLiteral("Q%1").arg((day.month() - 1) / 3 + 1);
            break;
        case 'w':
            out += padded(day.weekNumber(), count);
            break;
        case 'a':
            out += time.hour() < 12 ? locale.amText() : locale.pmText();
            break;
        case 'H':
            out += padded(time.hour(), count);
            break;
        case 'k':
            // Hours run from 1 to 24 here, with midnight as 24.
            out += padded(time.hour() == 0 ? 24 : time.hour(), count);
            break;
        case 'h':
            // On the 12-hour clock midnight and noon are 12, and 13 is 1.
            out += padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
            break;
        case 'K':
            out += padded(time.hour() % 12, count);
            break;
        case 'm':
            out += padded(time.minute(), count);
            break;
        case 's':
            out += padded(time.second(), count);
            break;
        case 'S': {
            QString fraction = padded(time.msec(), 3);
            // Digits are cut, not rounded, and zeros fill up beyond milliseconds: 78 ms is "0" for
            // one letter and "07800" for five.
            out += count <= 3 ? fraction.left(count) : fraction + QString(count - 3, QLatin1Char('0'));
            break;
        }
        case 'Z':
            // Five letters give "+01:00", or "Z" at zero offset; other lengths give "+0100" and
            // "+0000".
            out += count == 5 ? offsetText(date.offsetFromUtc(), true, true)
                              : offsetText(date.offsetFromUtc(), false, false);
            break;
        case 'X':
        case 'x':
            // The capital letter writes a zero offset as "Z", the small one as digits; the colon
            // comes with three letters or more.
            out += offsetText(date.offsetFromUtc(), count >= 3, c == QLatin1Char('X'));
            break;
        case 'z':
        case 'v':
        case 'V':
            out += date.timeZoneAbbreviation();
            break;
        default:
            // A letter with no meaning here is written out as often as it stood in the pattern.
            out += QString(count, c);
        }
    }
    return out;
}

QString formatDateWithStyle(const QDateTime& date, int style)
{
    if (!date.isValid() || style <= 0)
        return {};
    const QLocale locale;
    // Styles 1 and 2 give the short date and anything higher the long one, in the default locale;
    // the time of day is left out.
    return locale.toString(date.toLocalTime().date(), style <= 2 ? QLocale::ShortFormat : QLocale::LongFormat);
}
