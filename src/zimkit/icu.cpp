/*
 * Converts Qt arguments to ICU types, builds a formatter, calendar or symbol table for one call
 * and copies the result back, so no call leaves state for the next. Dates are written through
 * formatWith, which puts a zone from icuZoneOf on the formatter; the week number uses the same
 * zone on a calendar. ICU reports failure by a status code or a null pointer, which turns into an
 * empty optional, an empty list or the unchanged currency code.
 */
#include "zimkit/icu.h"

#include <QTimeZone>

#include <cstdlib>
#include <memory>

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

namespace {

icu::Locale icuLocale(const QLocale& locale)
{
    // Qt names this locale "C", so it is mapped by hand to ICU's POSIX English; other names, such
    // as "de_DE", already have the form ICU reads.
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toLatin1().constData());
}

QString fromIcu(const icu::UnicodeString& text)
{
    // Both classes hold UTF-16, so the cast changes no data. The length is passed because
    // getBuffer() does not promise a terminating null.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// ICU's default time zone is read once per process and need not be Qt's, so every formatter gets the
// zone of the date it writes.
icu::TimeZone* icuZoneOf(const QDateTime& date)
{
    const QByteArray id = date.timeSpec() == Qt::LocalTime ? QTimeZone::systemTimeZoneId() : date.timeZone().id();
    if (!id.isEmpty()) {
        icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData()));
        // For an id it does not know, createTimeZone answers a special unknown zone, not null,
        // hence the comparison. The caller owns the zone returned here.
        if (zone && *zone != icu::TimeZone::getUnknown())
            return zone;
        delete zone;
    }
    // A zone ICU does not know by name (a fixed offset, a POSIX rule): the offset at that instant still
    // gives the date's wall-clock time.
    const int offset = date.offsetFromUtc();
    // The sign is written apart, so hours and minutes come from the absolute offset: -12600
    // seconds gives 3 hours and 210 % 60 = 30 minutes, "GMT-03:30".
    const QString name = QStringLiteral("GMT%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) / 60 % 60, 2, 10, QLatin1Char('0'));
    // ICU counts the raw offset in milliseconds, Qt in seconds.
    return new icu::SimpleTimeZone(offset * 1000, toIcu(name));
}

std::optional<QString> formatWith(icu::DateFormat* format, const QDateTime& date)
{
    // Ownership is taken before the checks, so the formatter is freed on every return. Callers may
    // pass null, which ends as no result.
    std::unique_ptr<icu::DateFormat> owned(format);
    if (!owned || !date.isValid())
        return std::nullopt;
    // The formatter adopts the zone and deletes it later, so it must not be freed here.
    owned->adoptTimeZone(icuZoneOf(date));
    icu::UnicodeString out;
    owned->format(UDate(date.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString currencyText(const QString& code, const QLocale& locale, UCurrNameStyle style)
{
    // An ISO 4217 code has three letters; text of another length goes back untouched and never
    // reaches ICU.
    if (code.size() != 3)
        return code;
    // Not const, because getTerminatedBuffer() may have to append the null that ucurr_getName
    // relies on.
    icu::UnicodeString isoCode = toIcu(code.toUpper());
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoice = false;
    int32_t length = 0;
    const QByteArray name = icuLocale(locale).getName();
    const UChar* text
        = ucurr_getName(isoCode.getTerminatedBuffer(), name.constData(), style, &isChoice, &length, &status);
    // Only errors count as failure; warnings, such as one about fallback data, pass. The text can
    // be isoCode's own buffer when ICU has no entry, so it is copied before isoCode goes away.
    if (U_FAILURE(status) || !text)
        return code;
    return QString(reinterpret_cast<const QChar*>(text), length);
}

} // namespace

std::optional<QString> zrIcuFormatNumber(double value, const QLocale& locale, int minFraction, int maxFraction)
{
    using namespace icu::number;
    UErrorCode status = U_ZERO_ERROR;
    // With at most two fraction digits, 0.125 becomes 0.12 and 0.375 becomes 0.38, both ties going
    // to the even digit. A minimum of two pads 3 to 3.00.
    const FormattedNumber formatted = NumberFormatter::withLocale(icuLocale(locale))
                                          .precision(Precision::minMaxFraction(minFraction, maxFraction))
                                          .roundingMode(UNUM_ROUND_HALFEVEN)
                                          .grouping(UNUM_GROUPING_OFF)
                                          .formatDouble(value, status);
    const icu::UnicodeString text = formatted.toString(status);
    // One check covers both calls, since ICU functions do nothing once the status holds an error.
    if (U_FAILURE(status))
        return std::nullopt;
    return fromIcu(text);
}

std::optional<double> zrIcuParseNumber(const QString& text, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(icuLocale(locale), UNUM_DECIMAL, status));
    if (U_FAILURE(status) || !format)
        return std::nullopt;
    // Without grouping, a separator ends the number: "1,234" in US English stops after the 1 and
    // is then refused as not fully read.
    format->setGroupingUsed(false);
    format->setMinimumFractionDigits(0);
    format->setMaximumFractionDigits(4);
    const icu::UnicodeString input = toIcu(text);
    icu::Formattable result;
    icu::ParsePosition position(0);
    format->parse(input, result, position);
    // ICU parses as long a prefix as it can, so "12abc" stops at index 2 of 5. Empty text needs
    // its own test, because index 0 equals its length.
    if (position.getIndex() != input.length() || position.getErrorIndex() >= 0 || input.isEmpty())
        return std::nullopt;
    const double value = result.getDouble(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return value;
}

std::optional<QString> zrIcuFormatDate(const QDateTime& date, const QString& pattern, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto* format = new icu::SimpleDateFormat(toIcu(pattern), icuLocale(locale), status);
    if (U_FAILURE(status)) {
        // formatWith has not taken the formatter over yet, so this path frees it itself.
        delete format;
        return std::nullopt;
    }
    return formatWith(format, date);
}

std::optional<QString> zrIcuFormatDateStyle(const QDateTime& date, int style, const QLocale& locale)
{
    // ICU numbers these styles from full down to short, the reverse of the argument, so a table
    // maps 1 to 4 onto them.
    static constexpr icu::DateFormat::EStyle styles[] { icu::DateFormat::kShort, icu::DateFormat::kMedium,
        icu::DateFormat::kLong, icu::DateFormat::kFull };
    if (style < 1 || style > 4)
        return std::nullopt;
    // toLocalTime() keeps the instant but changes the zone formatWith picks, so 23:30 UTC can
    // print as the next day east of Greenwich.
    return formatWith(icu::DateFormat::createDateInstance(styles[style - 1], icuLocale(locale)), date.toLocalTime());
}

std::optional<QString> zrIcuFormatRelativeDate(const QDateTime& date, const QLocale& locale)
{
    // The words are relative to the moment of the call, so a stored result goes stale at midnight.
    return formatWith(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMediumRelative, icuLocale(locale)), date.toLocalTime());
}

std::optional<int> zrIcuWeekOfYear(const QDateTime& date, const QLocale& locale)
{
    if (!date.isValid())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone, and the locale sets the week rules: Sunday, 1 January 2023 is
    // in week 52 for Germany but week 1 for the United States.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icuZoneOf(date), icuLocale(locale), status));
    if (U_FAILURE(status) || !calendar)
        return std::nullopt;
    calendar->setTime(UDate(date.toMSecsSinceEpoch()), status);
    const int32_t week = calendar->get(UCAL_WEEK_OF_YEAR, status);
    if (U_FAILURE(status))
        return std::nullopt;
    return int(week);
}

QStringList zrIcuQuarterNames(const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(icuLocale(locale), status);
    if (U_FAILURE(status))
        return {};
    int32_t count = 0;
    // The array belongs to symbols, so the names are copied while it is alive.
    const icu::UnicodeString* names
        = symbols.getQuarters(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
    QStringList out;
    for (int32_t i = 0; names && i < count; ++i)
        out.append(fromIcu(names[i]));
    return out;
}

QString zrIcuCurrencyName(const QString& code, const QLocale& locale)
{
    return currencyText(code, locale, UCURR_LONG_NAME);
}

QString zrIcuCurrencySymbol(const QString& code, const QLocale& locale)
{
    return currencyText(code, locale, UCURR_SYMBOL_NAME);
}

std::optional<QString> zrIcuLanguageDisplayName(const QString& code, const QLocale& locale)
{
    const QByteArray name = QString(code).replace(QLatin1Char('-'), QLatin1Char('_')).toLatin1();
    const icu::Locale language(name.constData());
    // A code without a language part, such as "_DE", is refused here.
    if (language.isBogus() || QByteArray(language.getLanguage()).isEmpty())
        return std::nullopt;
    icu::UnicodeString languageName;
    // The language is looked up alone, because a full name like "xx (Germany)" would hide that the
    // language itself is unknown.
    language.getDisplayLanguage(icuLocale(locale), languageName);
    // ICU answers the code itself for a language it has no name of.
    if (fromIcu(languageName) == QLatin1String(language.getLanguage()))
        return std::nullopt;
    icu::UnicodeString text;
    language.getDisplayName(icuLocale(locale), text);
    return fromIcu(text);
}
