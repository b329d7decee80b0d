/*
 * Turns model values into text for display and typed text back into model values. create() picks a
 * transformer by class name and hands it the context, whose locale, currency, date order and clock
 * steer the work. On the way out, missing dates and amounts become empty text; on the way back,
 * text that cannot be read as a date or amount becomes a null value. The reverse steps share
 * zrValueString to get at the typed text, and the amount and percent classes build on the decimal
 * one. The currency, date and bank parsers do the recognition inside longer texts.
 */
#include "analysis/value_transformers.h"

#include "analysis/receipt_parser_bank.h"
#include "analysis/receipt_parser_currency.h"
#include "analysis/receipt_parser_date.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "zimkit/date.h"
#include "zimkit/decimal.h"
#include "zimkit/value.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <exception>
#include <functional>
#include <map>

namespace {

// Only real date types count here. A text gives an invalid date, which leaves the display empty
// and sends the reverse step on to reading typed text.
QDateTime dateOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().startOfDay();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    return QDateTime();
}

bool isDecimal(const QVariant& value) { return value.metaType() == QMetaType::fromType<Decimal>(); }

/// Plain rounding to `places` fraction digits, written with exactly that many; no negative zero on screen.
QString plainFixed(const Decimal& value, int places)
{
    // Rounding comes before the test for zero: -0.004 at two places is zero only once rounded, and
    // the fresh Decimal drops its sign, so "0.00" is shown.
    const Decimal rounded = value.rounded(places, Decimal::RoundHalfUp);
    return (rounded.isZero() ? Decimal() : rounded).toFixedString(places, Decimal::RoundHalfUp);
}

/// Day-first month-name forms ("12. März 2024") that the numeric reading would cut at the first number:
/// taken when the whole text is one date the date finder reads.
QDateTime dateFromHumanString(const QString& text, bool monthFirst, int referenceYear)
{
    const QString trimmed = text.trimmed();
    // Purely numeric texts such as "1.2.24" are left to the numeric reading, which has its own
    // rules for short years.
    if (!std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isLetter(); }))
        return QDateTime();
    QDateTime found;
    ZRReceiptParserDate(referenceYear)
        .findDatesInText(
            trimmed, monthFirst, [&](const QString&, qsizetype location, qsizetype length, const QDateTime& date) {
                // The match must span the trimmed text: "12. März 2024" is taken here, "12. März
                // 2024 paid" is not.
                if (!found.isValid() && location == 0 && length == trimmed.size())
                    found = date;
            });
    return found;
}

} // namespace

// MARK: base

ZRValueTransformer::ZRValueTransformer(ZRValueContext context)
    : m_context(std::move(context))
{
}

ZRValueTransformer::~ZRValueTransformer() = default;

// The default for one-way transformers: without an override, typed input gives a null value.
QVariant ZRValueTransformer::reverseTransformedValue(const QVariant&) const { return QVariant(); }

// Returns nullptr for an unknown class name, so the caller has to check. The caller owns the new
// transformer.
std::unique_ptr<ZRValueTransformer> ZRValueTransformer::create(const QString& className, ZRValueContext context)
{
    using Factory = std::function<std::unique_ptr<ZRValueTransformer>(ZRValueContext)>;
    static const std::map<QString, Factory> factories = [] {
        std::map<QString, Factory> map;
        // The null pointer only carries the type into the generic lambda and is never
        // dereferenced. A new transformer needs a line below to be reachable by name.
        auto add = [&]<class T>(const char* name, T*) {
            map.emplace(QLatin1String(name), [](ZRValueContext c) { return std::make_unique<T>(std::move(c)); });
        };
        add("ZRRelativeDateTransformer", static_cast<ZRRelativeDateTransformer*>(nullptr));
        add("ZRShortDateTransformer", static_cast<ZRShortDateTransformer*>(nullptr));
        add("ZRLongDateTransformer", static_cast<ZRLongDateTransformer*>(nullptr));
        add("ZRDecimalTransformer", static_cast<ZRDecimalTransformer*>(nullptr));
        add("ZRAmountTransformer", static_cast<ZRAmountTransformer*>(nullptr));
        add("ZRAmountMagicTransformer", static_cast<ZRAmountMagicTransformer*>(nullptr));
        add("ZRAmountDefaultCurrencyTransformer", static_cast<ZRAmountDefaultCurrencyTransformer*>(nullptr));
        add("ZRExchangeTransformer", static_cast<ZRExchangeTransformer*>(nullptr));
        add("ZRPercentTransformer", static_cast<ZRPercentTransformer*>(nullptr));
        add("ZRIBANTransformer", static_cast<ZRIBANTransformer*>(nullptr));
        add("ZRUppercaseTransformer", static_cast<ZRUppercaseTransformer*>(nullptr));
        add("ZRStringTransformer", static_cast<ZRStringTransformer*>(nullptr));
        add("ZRIntegerNumberTransformer", static_cast<ZRIntegerNumberTransformer*>(nullptr));
        add("ZRYESTransformer", static_cast<ZRYESTransformer*>(nullptr));
        add("ZRNOTransformer", static_cast<ZRNOTransformer*>(nullptr));
        return map;
    }();
    const auto it = factories.find(className);
    return it == factories.end() ? nullptr : it->second(std::move(context));
}

// MARK: dates

QVariant ZRRelativeDateTransformer::transformedValue(const QVariant& value) const
{
    const QDateTime date = dateOf(value);
    if (!date.isValid())
        return QString();
    // Relative day words need the locale's own texts; ICU has them, Qt has not. ICU formatters must not
    // be shared between threads, so each thread keeps one per locale.
    thread_local std::map<QString, std::unique_ptr<icu::DateFormat>> formats;
    // The lookup inserts an empty entry for a new locale, so a null pointer means there is no
    // formatter yet. Where ICU could not make one, the entry stays null and the next call tries
    // again.
    std::unique_ptr<icu::DateFormat>& format = formats[m_context.locale.name()];
    if (!format) {
        const icu::Locale locale(m_context.locale.name().toUtf8().constData());
        format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMediumRelative, locale));
        UErrorCode status = U_ZERO_ERROR; // a context the locale lacks leaves the default wording
        if (format)
            format->setContext(UDISPCTX_CAPITALIZATION_FOR_BEGINNING_OF_SENTENCE, status);
    }
    // Without an ICU formatter the date is shown in the locale's short form, without day words.
    if (!format)
        return m_context.locale.toString(date.date(), QLocale::ShortFormat);
    icu::UnicodeString text;
    format->format(UDate(date.toMSecsSinceEpoch()), text);
    // Both sides hold UTF-16, so the buffer can be read as QChar. The length is passed because the
    // buffer need not end in a zero, and QString copies the text before the ICU string goes away.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QVariant ZRShortDateTransformer::transformedValue(const QVariant& value) const
{
    const QDateTime date = dateOf(value);
    if (!date.isValid())
        return QString();
    return m_context.locale.toString(date.date(), QLocale::ShortFormat);
}

QVariant ZRLongDateTransformer::transformedValue(const QVariant& value) const
{
    const QDateTime date = dateOf(value);
    if (!date.isValid())
        return QString();
    // Passes the whole QDateTime, so the time of day is part of the text, unlike in the short
    // form, which passes the date alone.
    return m_context.locale.toString(date, QLocale::LongFormat);
}

// Values that already are dates are only moved to the start of their day; anything else is read as
// typed text.
QVariant ZRShortDateTransformer::reverseTransformedValue(const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    if (const QDateTime date = dateOf(value); date.isValid())
        return dayStart(date);
    const QDateTime date = dateFromTypedText(zrValueString(value));
    return date.isValid() ? QVariant(date) : QVariant();
}

QDateTime ZRShortDateTransformer::dateFromTypedText(const QString& text) const
{
    // Four readings follow, and the first that gives a date wins: human wording, a full date with
    // a month name, up to three leading numbers, and last a date anywhere in the text. The
    // month-name reading must precede the numeric one, which would stop after the first number.
    const QDate today = m_context.currentDateTime().date();
    if (const std::optional<QDateTime> human = zrDateFromHumanString(text))
        return dayStart(*human);
    if (const QDateTime human = dateFromHumanString(text, m_context.monthFirst, today.year()); human.isValid())
        return human;

    // Reads up to three numbers from the start, with optional separators. Digits without
    // separators form one number, so "030424" is day 30424, which is no date, and the text goes on
    // to the finder.
    const auto numbers = ZRRegex::regexWithPattern(
        QStringLiteral("^\\s*(\\d+)\\s*[\\,\\-\\\\\\'\\`\\\\./]?\\s*(\\d+)?\\s*[\\,\\-\\\\\\'\\`\\\\./]?\\s*(\\d+)?"),
        19, true);
    QDate date;
    numbers->enumerateMatchesInString(text, [&](const ZRRegexMatch& match, bool& stop) {
        stop = true;
        auto number = [&](int group) {
            // A group that is absent, or a number too large for int, becomes 0, which the code
            // below treats as not given.
            bool ok = false;
            const qlonglong n = match.match().captured(group).toLongLong(&ok);
            return ok && n <= std::numeric_limits<int>::max() ? int(n) : 0;
        };
        const int first = number(1);
        const int second = number(2);
        int third = number(3);
        // Reaches 20 years ahead, further than the date finder's own rule: in 2024 a typed 44
        // becomes 2044 and 45 becomes 1945. 100 comes out as 2000.
        if (third >= 1 && third <= 100) {
            const int year = today.year();
            const int century = (year / 100) * 100;
            third = third <= year % 100 + 20 ? third + century : third + century - 100;
        }
        if (first < 1)
            return;
        // A lone number is a day of the current month: "5" typed in March 2024 means 5 March 2024.
        if (second == 0) {
            date = QDate(today.year(), today.month(), first);
            return;
        }
        const int day = m_context.monthFirst ? second : first;
        const int month = m_context.monthFirst ? first : second;
        if (third < 1) {
            date = QDate(today.year(), month, day);
            // Without a year, a date eight or more days ahead is taken as last year's. On 3
            // January 2024 "10.1." is seven days ahead and stays in 2024, while "28.12." becomes
            // 28 December 2023. The validity check comes first because daysTo means nothing for an
            // invalid date.
            if (date.isValid() && today.daysTo(date) >= 8)
                date = QDate(today.year() - 1, month, day);
        } else {
            date = QDate(third, month, day);
        }
    });
    // A day that does not exist (31.02., month 13) is no date; it is never rolled over.
    if (date.isValid())
        return dayStart(QDateTime(date, QTime(12, 0)));
    // Also catches year-first texts that get this far: the numeric reading takes "2024-03-15" as
    // day or month 2024 and fails, and the finder then reads 15 March 2024. Of several dates the
    // first is used.
    const QList<QDateTime> found = ZRReceiptParserDate(today.year()).findDatesInText(text, m_context.monthFirst);
    return found.isEmpty() ? QDateTime() : dayStart(found.first());
}

// MARK: decimals

std::optional<Decimal> ZRDecimalTransformer::decimalFromTypedText(const QString& input)
{
    // Takes the first number in the text and treats its last comma or dot as the decimal point,
    // whatever the locale: "1.234,56 EUR" gives 1234.56 and "1'234,5" gives 1234.5. A single
    // separator is thus a decimal point too, so "1,234" gives 1.234.
    QString text = input;
    // Blanks go first, so that "1 234,56" is one number and the sign in "- 5" stays with its
    // digit.
    text.removeIf([](QChar c) { return c.isSpace(); });
    if (text.isEmpty())
        return std::nullopt;
    const auto numberPattern = ZRRegex::regexWithPattern(QStringLiteral("[\\+\\-]?[\\d\\'\\,\\.]+"), 19, true);
    QString number;
    numberPattern->enumerateMatchesInString(text, [&](const ZRRegexMatch& match, bool& stop) {
        number = match.stringValue();
        stop = true;
    });
    if (number.isEmpty())
        return std::nullopt;
    number.remove(QLatin1Char('\'')).replace(QLatin1Char(','), QLatin1Char('.'));
    QStringList parts = number.split(QLatin1Char('.'));
    // The parts before the last separator are joined, which removes the grouping marks: "1.234.56"
    // becomes "1234.56".
    if (parts.size() >= 2) {
        const QString last = parts.takeLast();
        number = parts.join(QString()) + QLatin1Char('.') + last;
    }
    return qvDecimalNumberWithString(number);
}

// Gives no value for null, which callers show as empty text rather than as zero.
std::optional<Decimal> ZRDecimalTransformer::modelDecimal(const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    if (isDecimal(value))
        return value.value<Decimal>();
    zimLogAssertionFailure("[value isKindOfClass:[NSDecimalNumber class]]", QStringLiteral("Only decimals supported"),
        ZimSourceLocation::current());
    // Handed on all the same: numbers and number texts still show.
    return Decimal::fromString(zrValueString(value));
}

// The base constructor has taken over the argument by the time the other members are set, so they
// read m_context and not the moved-from parameter. A locale that omits group separators gives an
// empty one, which turns grouping off.
ZRDecimalTransformer::ZRDecimalTransformer(ZRValueContext context)
    : ZRValueTransformer(std::move(context))
    , m_groupSeparator(m_context.locale.numberOptions() & QLocale::OmitGroupSeparator
              ? QString()
              : m_context.locale.groupSeparator())
    , m_negativeSign(m_context.locale.negativeSign())
    , m_decimalPoint(m_context.locale.decimalPoint())
{
}

// Expects plain text with "-" and "." as written by plainFixed, and swaps in the locale's signs.
QString ZRDecimalTransformer::localized(const QString& plain, bool grouping) const
{
    QString text = plain;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    if (grouping && !m_groupSeparator.isEmpty()) {
        // Works from the right, so an insertion does not shift the places still to come: "1234567"
        // becomes "1234,567" and then "1,234,567".
        for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
            integer.insert(i, m_groupSeparator);
    }
    QString result = negative ? m_negativeSign + integer : integer;
    if (!fraction.isEmpty())
        result += m_decimalPoint + fraction;
    return result;
}

QString ZRDecimalTransformer::formatted(const Decimal& value) const
{
    const int places = fractionDigits();
    // Amounts as whole numbers of their last shown digit, written straight into the text; values
    // beyond 18 digits take the general way through the plain text.
    constexpr qint64 largest = 999'999'999'999'999'999;
    // 1234.5 at two places is handed on as 123450 units. The value is rounded first, so RoundDown
    // has nothing left to cut off, and a tiny negative amount becomes 0 units and shows no minus
    // sign.
    const Decimal rounded = value.rounded(places, Decimal::RoundHalfUp);
    if (const std::optional<Decimal> scaled = rounded.scaledByPowerOf10(places))
        if (const std::optional<qint64> units = scaled->toInt64(Decimal::RoundDown);
            units && *units >= -largest && *units <= largest)
            return formattedUnits(*units, places);
    return localized(plainFixed(value, places), true);
}

QString ZRDecimalTransformer::formattedUnits(qint64 units, int places) const
{
    // Room for the 18 digits formatted lets through. The padding below writes up to places + 1
    // digits, so places must not exceed 23.
    char digits[24];
    int count = 0;
    // Runs on until there is one digit more than the places, which supplies the leading zeros: 5
    // units at two places give the digits 5, 0, 0 and the text "0.05". The limit in formatted also
    // keeps the negation from overflowing.
    for (quint64 rest = quint64(units < 0 ? -units : units); rest > 0 || count <= places; rest /= 10)
        digits[count++] = char('0' + rest % 10); // lowest digit first
    QString text;
    text.reserve(count + count / 3 * m_groupSeparator.size() + m_negativeSign.size() + m_decimalPoint.size());
    if (units < 0)
        text += m_negativeSign;
    // The digits are stored lowest first and so are read backwards. For 1234567 units at two
    // places the separator follows the 2, where three integer digits are left, giving "12,345.67".
    for (int i = count - 1; i >= places; --i) {
        text += QLatin1Char(digits[i]);
        const int left = i - places; // integer digits still to come
        if (left > 0 && left % 3 == 0)
            text += m_groupSeparator;
    }
    if (places > 0) {
        text += m_decimalPoint;
        for (int i = places - 1; i >= 0; --i)
            text += QLatin1Char(digits[i]);
    }
    return text;
}

QVariant ZRDecimalTransformer::transformedValue(const QVariant& value) const
{
    const std::optional<Decimal> decimal = modelDecimal(value);
    return decimal ? formatted(*decimal) : QString();
}

QVariant ZRDecimalTransformer::reverseTransformedValue(const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    const std::optional<Decimal> decimal = decimalFromTypedText(zrValueString(value));
    return decimal ? QVariant::fromValue(*decimal) : QVariant();
}

// Accepts the map that the reverse step returns as well as a bare amount, so a typed value can be
// shown again.
QVariant ZRAmountMagicTransformer::transformedValue(const QVariant& value) const
{
    if (value.metaType().id() == QMetaType::QVariantMap)
        return ZRAmountTransformer::transformedValue(value.toMap().value(QStringLiteral("value")));
    return ZRAmountTransformer::transformedValue(value);
}

QVariant ZRAmountMagicTransformer::reverseTransformedValue(const QVariant& value) const
{
    const QVariant number = ZRAmountTransformer::reverseTransformedValue(value);
    // Without a number there is no result, even if the text names a currency.
    if (number.isNull())
        return QVariant();
    ZRReceiptParserCurrency finder;
    const QList<ZRFoundCurrency> found = finder.findInText(zrValueString(value), false, m_context.currencyCode);
    // The first currency in the text decides, not the most frequent one. "12,50 €" gives a map
    // with the amount and EUR, while "12,50" gives just the number. A "$" follows the library's
    // currency where that is a dollar code.
    if (found.isEmpty() || !found.first().currencyCode)
        return number;
    return QVariantMap { { QStringLiteral("value"), number },
        { QStringLiteral("currencyCode"), *found.first().currencyCode } };
}

QVariant ZRAmountDefaultCurrencyTransformer::transformedValue(const QVariant& value) const
{
    // The prefix is the library's currency; a currency code carried by the value itself is not
    // looked at.
    return QStringLiteral("%1 %2").arg(m_context.currencyCode, ZRAmountTransformer::transformedValue(value).toString());
}

QVariant ZRPercentTransformer::transformedValue(const QVariant& value) const
{
    const std::optional<Decimal> decimal = modelDecimal(value);
    if (!decimal)
        return QString();
    // The model holds the fraction: 0.19 is shown as 19 with two decimals and the locale's percent
    // sign, without group separators.
    return localized(plainFixed(*decimal * Decimal::fromInt(100), 2), false) + m_context.locale.percent();
}

QVariant ZRPercentTransformer::reverseTransformedValue(const QVariant& value) const
{
    const QVariant number = ZRDecimalTransformer::reverseTransformedValue(value);
    if (number.isNull())
        return QVariant();
    // Undoes the factor of the display, so a typed "19 %" is stored as 0.19. A division without a
    // result gives a null value.
    const std::optional<Decimal> fraction = qvDecimalNumberByDividingBy(number.value<Decimal>(), Decimal::fromInt(100));
    return fraction ? QVariant::fromValue(*fraction) : QVariant();
}

// MARK: texts

QString ZRIBANTransformer::normalized(const QVariant& value)
{
    // The one form used for display, storage and checking: "de89 3704" becomes "DE893704".
    QString text = zrValueString(value).toUpper();
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

bool ZRIBANTransformer::isValidValue(const QVariant& value)
{
    const QString iban = normalized(value);
    // An empty value passes, so a field without an IBAN is not reported as wrong.
    return iban.isEmpty() || ZRReceiptParserBank().validateIBAN(iban);
}

QVariant ZRIBANTransformer::transformedValue(const QVariant& value) const { return normalized(value); }

// Stores the text without checking it; a caller that wants only valid IBANs has to ask
// isValidValue.
QVariant ZRIBANTransformer::reverseTransformedValue(const QVariant& value) const { return normalized(value); }

QVariant ZRUppercaseTransformer::transformedValue(const QVariant& value) const
{
    return zrValueString(value).toUpper();
}

QVariant ZRStringTransformer::transformedValue(const QVariant& value) const { return zrValueString(value); }

QVariant ZRIntegerNumberTransformer::transformedValue(const QVariant& value) const { return zrValueString(value); }

QVariant ZRIntegerNumberTransformer::reverseTransformedValue(const QVariant& value) const
{
    return toInt(QVariant(zrValueString(value)));
}

QVariant ZRYESTransformer::transformedValue(const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return false;
    return zrValueBool(value);
}

// Null counts as no, so its negation is true. Other values give the integers 0 or 1 instead of a
// bool.
QVariant ZRNOTransformer::transformedValue(const QVariant& value) const
{
    if (value.isNull() || !value.isValid())
        return true;
    return zrValueBool(value) ? 0 : 1;
}

// Null becomes an empty string. Decimals and date-times are handled before the general conversion,
// and a date-time is written in ISO form, so its text does not depend on the locale.
QString zrValueString(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    if (isDecimal(value))
        return value.value<Decimal>().toString();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODate);
    return toString(value);
}

bool zrValueBool(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return false;
    // A decimal is true unless it is zero, however many fraction digits it has: 0.00 is false and
    // 0.01 is true.
    if (isDecimal(value))
        return !value.value<Decimal>().isZero();
    return toBool(value);
}
