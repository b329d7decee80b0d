// Locale formats from ICU that QLocale does not offer: date patterns with the locale's week rules,
// relative dates, half-even rounded numbers, currency names. ICU stays behind this header.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

/// The number in the locale's digits, without grouping, with minFraction to maxFraction fraction digits
/// rounded half to even; none when ICU fails.
std::optional<QString> zrIcuFormatNumber(double value, const QLocale& locale, int minFraction, int maxFraction);
/// The number the whole text spells in the locale's plain decimal format; none when any of it is left over.
std::optional<double> zrIcuParseNumber(const QString& text, const QLocale& locale);

/// The date in a Unicode date-format pattern with the locale's calendar, week rules (first day and minimal
/// days of week 1) and names, in the date's own time zone (QLocale::c() is the fixed English form); none for
/// an invalid date or when ICU rejects the pattern.
std::optional<QString> zrIcuFormatDate(const QDateTime& date, const QString& pattern, const QLocale& locale);
/// The date's day in the locale's date style (1 short, 2 medium, 3 long, 4 full), no time, in the local
/// time zone; none for an invalid date or another style.
std::optional<QString> zrIcuFormatDateStyle(const QDateTime& date, int style, const QLocale& locale);
/// The date in the locale's medium date style with relative words ("today"), no time, in the local time zone.
std::optional<QString> zrIcuFormatRelativeDate(const QDateTime& date, const QLocale& locale);

/// The week-of-year number of the date in the locale's calendar and week rules (first day and minimal days
/// of week 1), in the date's own time zone; none for an invalid date or when ICU fails.
std::optional<int> zrIcuWeekOfYear(const QDateTime& date, const QLocale& locale);
/// The locale's four quarter names as they stand alone ("1st quarter"); empty when ICU has none.
QStringList zrIcuQuarterNames(const QLocale& locale);

/// The locale's name of the currency ("Euro") or its symbol ("€"); the code itself when ICU knows none.
QString zrIcuCurrencyName(const QString& code, const QLocale& locale);
QString zrIcuCurrencySymbol(const QString& code, const QLocale& locale);

/// The locale's name of a language code ("de-DE" → "German (Germany)"); none when ICU knows no
/// name for its language.
std::optional<QString> zrIcuLanguageDisplayName(const QString& code, const QLocale& locale);
