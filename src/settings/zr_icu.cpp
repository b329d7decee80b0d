/*
 * Converts between Qt values and ICU to format and parse numbers, write dates and name currencies.
 * The public functions turn the Qt locale and strings into ICU's types, call ICU and copy the
 * result back into Qt strings. Both date functions build a formatter and pass it to formatWith,
 * which owns it and sets the local time zone; both currency functions share currencyText. Failures
 * appear as a missing value, or for currencies as the code itself.
 */
#include "settings/zr_icu.h"

#include <QTimeZone>

#include <memory>

#include <unicode/datefmt.h>
#include <unicode/decimfmt.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/ucurr.h>

namespace {

// ICU's default time zone is read once per process; the Qt local zone is what the app shows, so
// every formatter gets it explicitly.
void useLocalTimeZone(icu::DateFormat& format)
{
    const QByteArray zoneId = QTimeZone::systemTimeZoneId();
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId.constData()));
    // For an id it does not know, ICU returns the "unknown" zone rather than null, so that is
    // tested too and the formatter then keeps its zone. adoptTimeZone takes ownership; in the
    // other branch the zone must be deleted here.
    if (zone && *zone != icu::TimeZone::getUnknown())
        format.adoptTimeZone(zone);
    else
        delete zone;
}

std::optional<QString> formatWith(icu::DateFormat* format, const QDateTime& date)
{
    // Ownership is taken before any check, so the formatter is freed on the early return as well.
    // It may be null when ICU could not create one.
    std::unique_ptr<icu::DateFormat> owned(format);
    if (!owned || !date.isValid())
        return std::nullopt;
    useLocalTimeZone(*owned);
    icu::UnicodeString out;
    owned->format(UDate(date.toMSecsSinceEpoch()), out);
    return zrFromIcu(out);
}

QString currencyText(const QString& code, const QLocale& locale, UCurrNameStyle style)
{
    // Currency codes have three letters; other text is returned unchanged without asking ICU.
    if (code.size() != 3)
        return code;
    icu::UnicodeString isoCode = zrToIcu(code.toUpper());
    UErrorCode status = U_ZERO_ERROR;
    UBool isChoice = false;
    int32_t length = 0;
    const QByteArray name = zrIcuLocale(locale).getName();
    // ucurr_getName expects a NUL-terminated code, hence getTerminatedBuffer.
    const UChar* text
        = ucurr_getName(isoCode.getTerminatedBuffer(), name.constData(), style, &isChoice, &length, &status);
    if (U_FAILURE(status) || !text)
        return code;
    // ICU returns the pointer it was given when it has no entry for the code, so the text is
    // copied while isoCode still exists.
    return QString(reinterpret_cast<const QChar*>(text), length);
}

} // namespace

icu::Locale zrIcuLocale(const QLocale& locale)
{
    // Qt's C locale has no language or region to pass on, so it is mapped to ICU's POSIX locale by
    // name.
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    return icu::Locale(locale.name().toLatin1().constData());
}

QString zrFromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::UnicodeString zrToIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

std::optional<QString> zrIcuFormatNumber(double value, const QLocale& locale, int minFraction, int maxFraction)
{
    using namespace icu::number;
    UErrorCode status = U_ZERO_ERROR;
    const FormattedNumber formatted = NumberFormatter::withLocale(zrIcuLocale(locale))
                                          .precision(Precision::minMaxFraction(minFraction, maxFraction))
                                          .roundingMode(UNUM_ROUND_HALFEVEN)
                                          .grouping(UNUM_GROUPING_OFF)
                                          .formatDouble(value, status);
    const icu::UnicodeString text = formatted.toString(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return zrFromIcu(text);
}

std::optional<double> zrIcuParseNumber(const QString& text, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(zrIcuLocale(locale), UNUM_DECIMAL, status));
    if (U_FAILURE(status) || !format)
        return std::nullopt;
    format->setGroupingUsed(false);
    format->setMinimumFractionDigits(0);
    format->setMaximumFractionDigits(4);
    const icu::UnicodeString input = zrToIcu(text);
    icu::Formattable result;
    icu::ParsePosition position(0);
    format->parse(input, result, position);
    // Parsing stops at the first character that does not fit, without an error. Requiring the
    // position to reach the end rejects "12abc", where it stops at 2 of 5.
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
    auto* format = new icu::SimpleDateFormat(zrToIcu(pattern), zrIcuLocale(locale), status);
    if (U_FAILURE(status)) {
        // The constructor reports errors through status and still leaves an object, which must be
        // freed here because formatWith has not taken it over yet.
        delete format;
        return std::nullopt;
    }
    return formatWith(format, date);
}

std::optional<QString> zrIcuFormatRelativeDate(const QDateTime& date, const QLocale& locale)
{
    // A null result from createDateInstance is handled in formatWith.
    return formatWith(icu::DateFormat::createDateInstance(icu::DateFormat::kMediumRelative, zrIcuLocale(locale)), date);
}

QString zrIcuCurrencyName(const QString& code, const QLocale& locale)
{
    return currencyText(code, locale, UCURR_LONG_NAME);
}

QString zrIcuCurrencySymbol(const QString& code, const QLocale& locale)
{
    return currencyText(code, locale, UCURR_SYMBOL_NAME);
}
