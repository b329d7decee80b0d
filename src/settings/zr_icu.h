// Small bridges between Qt and ICU for the number and date formats the settings layer needs that
// QLocale does not offer (locale week numbers, relative dates, currency names, half-even rounding).
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

#include <unicode/locid.h>
#include <unicode/unistr.h>

icu::Locale zrIcuLocale(const QLocale& locale);
QString zrFromIcu(const icu::UnicodeString& text);
icu::UnicodeString zrToIcu(const QString& text);

/// The number in the locale's digits, without grouping, with minFraction to maxFraction fraction digits
/// rounded half to even; none when ICU fails.
std::optional<QString> zrIcuFormatNumber(double value, const QLocale& locale, int minFraction, int maxFraction);
/// The number the whole text spells in the locale's plain decimal format; none when any of it is left over.
std::optional<double> zrIcuParseNumber(const QString& text, const QLocale& locale);

/// The date in a Unicode date-format pattern with the locale's calendar rules (first day and minimal days of
/// week 1) and names, in the local time zone; none when ICU fails.
std::optional<QString> zrIcuFormatDate(const QDateTime& date, const QString& pattern, const QLocale& locale);
/// The date in the locale's medium date style with relative words ("today"), no time.
std::optional<QString> zrIcuFormatRelativeDate(const QDateTime& date, const QLocale& locale);

/// The locale's name of the currency ("Euro") or its symbol ("€"); the code itself when ICU knows none.
QString zrIcuCurrencyName(const QString& code, const QLocale& locale);
QString zrIcuCurrencySymbol(const QString& code, const QLocale& locale);
