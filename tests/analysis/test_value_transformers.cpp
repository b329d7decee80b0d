/*
 * Checks the transformers that turn stored values into field text and typed text back into values.
 * Each is built from a ZRValueContext holding locale, default currency, day and month order and
 * the current time; the helpers here fix these, so that completed dates do not depend on the
 * clock. Reading is lenient and returns null when nothing usable was typed, while showing follows
 * the locale. The last test builds the transformers by name.
 */
#include <gtest/gtest.h>

#include "analysis/value_transformers.h"
#include "decimal_text.h"

namespace {

ZRValueContext contextFor(const char* locale, bool monthFirst = false)
{
    ZRValueContext context;
    context.locale = QLocale(QString::fromLatin1(locale));
    context.currencyCode = QStringLiteral("EUR");
    context.monthFirst = monthFirst;
    // Typed dates without a year are completed from this moment; the expected values below rest on
    // 15 June 2026.
    context.now = QDateTime(QDate(2026, 6, 15), QTime(10, 30));
    return context;
}

// Reads the text as a date field would and returns an invalid QDate for a null result. The check
// for midnight sits here so that it covers each row that yields a date.
QDate typedDate(const char* text, bool monthFirst = false)
{
    const QVariant value
        = ZRShortDateTransformer(contextFor("de_DE", monthFirst)).reverseTransformedValue(QString::fromUtf8(text));
    if (value.isNull())
        return QDate();
    EXPECT_EQ(value.toDateTime().time(), QTime(0, 0)) << text;
    return value.toDateTime().date();
}

} // namespace

TEST(ZRValueTransformers, ReadsTypedDates)
{
    // Missing parts come from the context: "28" takes June 2026. A day and month eight or more
    // days ahead move to the year before, so 22 June stays in 2026 while 23 June becomes 2025. A
    // day alone is not moved, although the 28th is 13 days ahead.
    const struct {
        const char* text;
        // Swaps day and month for typed numbers: "4/3" is 3 April here, not 4 March.
        bool monthFirst;
        // Typed two-digit years reach 20 years ahead: 46 gives 2046, 47 gives 1947. This is wider
        // than the single year ahead in the search through running text. "100" is above the limit
        // too and becomes 1900 + 100 = 2000.
        QDate expected;
    } cases[] = {
        { "3.4.", false, QDate(2026, 4, 3) },
        { "3.4.25", false, QDate(2025, 4, 3) },
        { "3-4-1999", false, QDate(1999, 4, 3) },
        { "28", false, QDate(2026, 6, 28) },
        { "30.6.", false, QDate(2025, 6, 30) }, // 15 days ahead: last year
        { "20.6.", false, QDate(2026, 6, 20) }, // 5 days ahead: this year
        { "23.6.", false, QDate(2025, 6, 23) }, // exactly 8 days ahead
        { "22.6.", false, QDate(2026, 6, 22) },
        { "4/3", true, QDate(2026, 4, 3) },
        { "4/3/2024", true, QDate(2024, 4, 3) },
        { "1.2.99", false, QDate(1999, 2, 1) },
        { "1.2.46", false, QDate(2046, 2, 1) },
        { "1.2.47", false, QDate(1947, 2, 1) },
        { "1.2.100", false, QDate(2000, 2, 1) },
        { "1.2.2031", false, QDate(2031, 2, 1) },
        { " 12 / 03 / 2024 ", false, QDate(2024, 3, 12) },
        { "12. März 2024", false, QDate(2024, 3, 12) },
        { "March 12th, 2024", false, QDate(2024, 3, 12) },
        { "0.4.", false, QDate() }, // goes to the date finder, which finds nothing
        { "31.02.2024", false, QDate() }, // no such day: not rolled over
        { "32", false, QDate() },
        { "1.13.2024", false, QDate() },
        { "hello", false, QDate() },
        { "", false, QDate() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(typedDate(c.text, c.monthFirst), c.expected) << c.text;
    // A null value is no error and stays null.
    EXPECT_TRUE(ZRShortDateTransformer(contextFor("de_DE")).reverseTransformedValue(QVariant()).isNull());
}

TEST(ZRValueTransformers, ShowsDatesInTheLocale)
{
    const QDateTime date(QDate(2024, 3, 12), QTime(0, 0));
    EXPECT_EQ(
        ZRShortDateTransformer(contextFor("de_DE")).transformedValue(date).toString(), QStringLiteral("12.03.24"));
    EXPECT_EQ(ZRShortDateTransformer(contextFor("en_US")).transformedValue(date).toString(), QStringLiteral("3/12/24"));
    // Null and values that are not dates both show as empty text, so a field never displays a
    // made-up date.
    EXPECT_EQ(ZRShortDateTransformer(contextFor("en_US")).transformedValue(QVariant()).toString(), QString());
    EXPECT_EQ(ZRShortDateTransformer(contextFor("en_US")).transformedValue(QStringLiteral("x")).toString(), QString());
    // Compares just a part of the long form, so the test does not tie down what the locale puts in
    // front of it.
    EXPECT_TRUE(ZRLongDateTransformer(contextFor("de_DE"))
                    .transformedValue(date)
                    .toString()
                    .contains(QStringLiteral("März 2024")));
    EXPECT_TRUE(ZRLongDateTransformer(contextFor("en_US"))
                    .transformedValue(date)
                    .toString()
                    .contains(QStringLiteral("March 12, 2024")));

    // A date far from today is written out in the medium form of the locale instead of a word.
    EXPECT_EQ(ZRRelativeDateTransformer(contextFor("en_US")).transformedValue(date).toString(),
        QStringLiteral("Mar 12, 2024"));
    EXPECT_EQ(
        ZRRelativeDateTransformer(contextFor("de_DE")).transformedValue(date).toString(), QStringLiteral("12.03.2024"));
    // Takes the real date, not the one in the context: the relative words are measured against the
    // system clock.
    const QDateTime today = QDate::currentDate().startOfDay();
    EXPECT_EQ(
        ZRRelativeDateTransformer(contextFor("en_US")).transformedValue(today).toString(), QStringLiteral("Today"));
    EXPECT_EQ(
        ZRRelativeDateTransformer(contextFor("de_DE")).transformedValue(today).toString(), QStringLiteral("Heute"));
}

TEST(ZRValueTransformers, ReadsTypedNumbers)
{
    // The last point or comma is the decimal mark and earlier ones are dropped, whatever the
    // locale: "1.234,56" and "1,234.56" both give 1234.56. A lone mark is therefore decimal, so
    // "1.234" is a little over one, and "1.234.567" gives 1234.567. Apostrophes and blanks, the
    // no-break space included, just group digits, and letters are skipped.
    const struct {
        const char* text;
        const char* expected; // nullptr: none
    } cases[] = {
        { "1.234,56", "1234.56" }, { "1,234.56", "1234.56" }, { "1'234", "1234" }, { "12,5", "12.5" },
        { "1.234", "1.234" }, { "1.234.567", "1234.567" }, { "-5", "-5" }, { "+7", "7" }, { "EUR 12,00", "12.00" },
        { "1 234,50", "1234.50" }, { "1\u00a0234,50", "1234.50" }, { "no digits", nullptr }, { "", nullptr },
        { "   ", nullptr }, { "...", nullptr }, // separators only: no number, never NaN
    };
    for (const auto& c : cases) {
        // A static call without a context, so the reading cannot depend on the locale.
        const std::optional<Decimal> read = ZRDecimalTransformer::decimalFromTypedText(QString::fromUtf8(c.text));
        if (!c.expected) {
            EXPECT_FALSE(read.has_value()) << c.text;
            // Goes on to the next row, because there is no number to compare.
            continue;
        }
        // Ends the test on failure, since the next line reads the optional and must not find it
        // empty.
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(*read, dec(c.expected)) << c.text;
    }
    // The same reading through a transformer, which wraps the number in a QVariant as a Decimal.
    const QVariant viaTransformer
        = ZRAmountTransformer(contextFor("de_DE")).reverseTransformedValue(QStringLiteral("12,5"));
    EXPECT_EQ(viaTransformer.value<Decimal>(), dec("12.5"));
    EXPECT_TRUE(ZRAmountTransformer(contextFor("de_DE")).reverseTransformedValue(QVariant()).isNull());
}

TEST(ZRValueTransformers, ShowsDecimalsInTheLocale)
{
    const struct {
        const char* locale;
        // Written as text and parsed by dec(), because a double cannot hold values such as
        // 123456789012345678.9 exactly.
        const char* value;
        // Two decimals with group marks. Halves round away from zero: 2.345 gives 2.35 and -0.005
        // gives -0.01. Rounding may carry into a new group, as 999.995 does, and a negative value
        // that rounds to zero loses its minus, so -0.001 shows as 0.00.
        const char* amount;
        // Five decimals by the same rounding: 1.234567 gives 1.23457, and 0.000001 vanishes to
        // 0.00000.
        const char* exchange;
        // The value times 100 with two decimals, and no group marks: 1234.5 shows as 123450,00%.
        const char* percent;
    } cases[] = {
        { "de_DE", "1234.5", "1.234,50", "1.234,50000", "123450,00%" },
        { "en_US", "1234.5", "1,234.50", "1,234.50000", "123450.00%" },
        { "de_DE", "0.19", "0,19", "0,19000", "19,00%" },
        { "en_US", "0.19", "0.19", "0.19000", "19.00%" },
        { "en_US", "-1234567.125", "-1,234,567.13", "-1,234,567.12500", "-123456712.50%" },
        { "en_US", "2.345", "2.35", "2.34500", "234.50%" },
        { "de_DE", "0", "0,00", "0,00000", "0,00%" },
        { "en_US", "-0.001", "0.00", "-0.00100", "-0.10%" },
        { "en_US", "1.234567", "1.23", "1.23457", "123.46%" },
        { "en_US", "-0.005", "-0.01", "-0.00500", "-0.50%" },
        { "de_DE", "999.995", "1.000,00", "999,99500", "99999,50%" },
        { "de_DE", "-100000", "-100.000,00", "-100.000,00000", "-10000000,00%" },
        { "en_US", "9999999999999999.995", "10,000,000,000,000,000.00", "9,999,999,999,999,999.99500",
            "999999999999999999.50%" },
        { "en_US", "123456789012345678.9", "123,456,789,012,345,678.90", "123,456,789,012,345,678.90000",
            "12345678901234567890.00%" },
        { "en_US", "0.000001", "0.00", "0.00000", "0.00%" },
    };
    for (const auto& c : cases) {
        const QVariant value = QVariant::fromValue(dec(c.value));
        const ZRValueContext context = contextFor(c.locale);
        EXPECT_EQ(ZRAmountTransformer(context).transformedValue(value).toString(), QString::fromUtf8(c.amount))
            << c.locale << " " << c.value;
        EXPECT_EQ(ZRExchangeTransformer(context).transformedValue(value).toString(), QString::fromUtf8(c.exchange))
            << c.locale << " " << c.value;
        EXPECT_EQ(ZRPercentTransformer(context).transformedValue(value).toString(), QString::fromUtf8(c.percent))
            << c.locale << " " << c.value;
    }
    // Locales with other marks, and one transformer formatting many values in a row.
    for (const char* name : { "fr_FR", "de_CH", "en_IN" }) {
        const ZRValueContext context = contextFor(name);
        // The marks are taken from QLocale instead of being written out, since they may differ
        // between versions of its locale data.
        const QString group = context.locale.groupSeparator();
        const QString point = context.locale.decimalPoint();
        const QString minus = context.locale.negativeSign();
        const ZRAmountTransformer amounts(context);
        // Digits are grouped in threes in each of these locales. For en_IN this departs from the
        // customary 12,34,567: the expected text has 1, 234 and 567.
        const struct {
            const char* value;
            QString shown;
        } values[] = {
            { "-1234567.891", minus + "1" + group + "234" + group + "567" + point + "89" },
            { "12", "12" + point + "00" },
            { "100000.5", "100" + group + "000" + point + "50" },
            { "-0.001", "0" + point + "00" },
        };
        for (const auto& v : values)
            EXPECT_EQ(amounts.transformedValue(QVariant::fromValue(dec(v.value))).toString(), v.shown)
                << name << " " << v.value;
    }
    // Null shows as empty text, which keeps an unset amount apart from 0.00.
    EXPECT_EQ(ZRAmountTransformer(contextFor("en_US")).transformedValue(QVariant()).toString(), QString());
    // Not a decimal: reported, shown all the same.
    EXPECT_EQ(ZRAmountTransformer(contextFor("en_US")).transformedValue(12).toString(), QStringLiteral("12.00"));
    EXPECT_EQ(ZRAmountDefaultCurrencyTransformer(contextFor("de_DE"))
                  .transformedValue(QVariant::fromValue(dec("12.5")))
                  .toString(),
        QStringLiteral("EUR 12,50"));
    // The currency code stays even without an amount, followed by its blank.
    EXPECT_EQ(ZRAmountDefaultCurrencyTransformer(contextFor("de_DE")).transformedValue(QVariant()).toString(),
        QStringLiteral("EUR "));
}

TEST(ZRValueTransformers, PercentAndMagicAmountsReadBack)
{
    const ZRPercentTransformer percent(contextFor("de_DE"));
    // Typed percentages are divided by 100, with or without the sign: 19 is stored as 0.19. This
    // undoes the multiplication when showing.
    EXPECT_EQ(percent.reverseTransformedValue(QStringLiteral("19")).value<Decimal>(), dec("0.19"));
    EXPECT_EQ(percent.reverseTransformedValue(QStringLiteral("19%")).value<Decimal>(), dec("0.19"));
    EXPECT_EQ(percent.reverseTransformedValue(QStringLiteral("7,5 %")).value<Decimal>(), dec("0.075"));
    // A sign without digits is no number, so the result is null rather than zero.
    EXPECT_TRUE(percent.reverseTransformedValue(QStringLiteral("%")).isNull());

    ZRValueContext cad = contextFor("en_US");
    // Differs from the currency usual for the locale, to show that "$" is settled by the currency
    // in the context.
    cad.currencyCode = QStringLiteral("CAD");
    const ZRAmountMagicTransformer magic(cad);
    // When the text names a currency the result is a map with value and currencyCode.
    const QVariantMap withCurrency = magic.reverseTransformedValue(QStringLiteral("12,50 $")).toMap();
    EXPECT_EQ(withCurrency.value(QStringLiteral("value")).value<Decimal>(), dec("12.50"));
    EXPECT_EQ(withCurrency.value(QStringLiteral("currencyCode")).toString(), QStringLiteral("CAD"));
    EXPECT_EQ(
        magic.reverseTransformedValue(QStringLiteral("EUR 3")).toMap().value(QStringLiteral("currencyCode")).toString(),
        QStringLiteral("EUR"));
    // Without a currency the result is a bare Decimal, not a map, so callers must tell the two
    // apart.
    const QVariant plain = magic.reverseTransformedValue(QStringLiteral("12,50"));
    EXPECT_EQ(plain.value<Decimal>(), dec("12.50"));
    // A currency alone does not count as input, since there is no amount to go with it.
    EXPECT_TRUE(magic.reverseTransformedValue(QStringLiteral("€")).isNull());
    // The map can be shown again as it is; its value appears and the currency code is left out.
    EXPECT_EQ(magic.transformedValue(withCurrency).toString(), QStringLiteral("12.50"));
}

TEST(ZRValueTransformers, IbansAreNormalisedAndInvalidOnesKept)
{
    const ZRIBANTransformer iban(contextFor("de_DE"));
    // Reading drops the blanks and turns letters to upper case, which gives one stored spelling
    // for the same account.
    EXPECT_EQ(iban.reverseTransformedValue(QStringLiteral("de89 3704 0044 0532 0130 00")).toString(),
        QStringLiteral("DE89370400440532013000"));
    EXPECT_TRUE(ZRIBANTransformer::isValidValue(QStringLiteral("de89 3704 0044 0532 0130 00")));
    // An invalid IBAN stays in the field so it can be corrected; the field shows it as invalid.
    EXPECT_EQ(iban.reverseTransformedValue(QStringLiteral("de89 3704 0044 0532 0130 01")).toString(),
        QStringLiteral("DE89370400440532013001"));
    // Reading does not reject a wrong checksum, so whoever needs a valid IBAN has to ask
    // isValidValue.
    EXPECT_FALSE(ZRIBANTransformer::isValidValue(QStringLiteral("DE89370400440532013001")));
    // An empty field counts as valid here, unlike in validateIBAN of the bank parser, which
    // refuses empty text.
    EXPECT_TRUE(ZRIBANTransformer::isValidValue(QString()));
    // Showing normalises as well, so values stored with blanks or in lower case also appear in the
    // compact form.
    EXPECT_EQ(iban.transformedValue(QStringLiteral(" gb82 west 1234 5698 7654 32")).toString(),
        QStringLiteral("GB82WEST12345698765432"));
}

TEST(ZRValueTransformers, SmallTransformersAndNames)
{
    const ZRValueContext context = contextFor("en_US");
    EXPECT_EQ(
        ZRUppercaseTransformer(context).transformedValue(QStringLiteral("abc")).toString(), QStringLiteral("ABC"));
    EXPECT_EQ(ZRStringTransformer(context).transformedValue(42).toString(), QStringLiteral("42"));
    // Reads the number at the start and ignores what follows; leading blanks do no harm.
    EXPECT_EQ(ZRIntegerNumberTransformer(context).reverseTransformedValue(QStringLiteral(" 12abc")).toLongLong(), 12);
    EXPECT_EQ(ZRIntegerNumberTransformer(context).reverseTransformedValue(QStringLiteral("-3")).toLongLong(), -3);
    // Text without a number gives 0, not null as the decimal transformers do, so it cannot be told
    // from a typed 0.
    EXPECT_EQ(ZRIntegerNumberTransformer(context).reverseTransformedValue(QStringLiteral("x")).toLongLong(), 0);
    // Null counts as false, so this transformer gives false for it and the opposite one below
    // gives true.
    EXPECT_EQ(ZRYESTransformer(context).transformedValue(QVariant()), QVariant(false));
    EXPECT_EQ(ZRYESTransformer(context).transformedValue(1), QVariant(true));
    EXPECT_EQ(ZRYESTransformer(context).transformedValue(QStringLiteral("YES")), QVariant(true));
    EXPECT_EQ(ZRNOTransformer(context).transformedValue(QVariant()), QVariant(true));
    EXPECT_EQ(ZRNOTransformer(context).transformedValue(true).toInt(), 0);
    EXPECT_EQ(ZRNOTransformer(context).transformedValue(false).toInt(), 1);

    // The texts are the names create() looks up. A two-way transformer can also read typed text;
    // the one-way ones below are for display, and the flag is how a caller learns which it holds.
    const char* twoWay[] = { "ZRShortDateTransformer", "ZRLongDateTransformer", "ZRDecimalTransformer",
        "ZRAmountTransformer", "ZRAmountMagicTransformer", "ZRAmountDefaultCurrencyTransformer",
        "ZRExchangeTransformer", "ZRPercentTransformer", "ZRIBANTransformer", "ZRIntegerNumberTransformer" };
    const char* oneWay[] = { "ZRRelativeDateTransformer", "ZRUppercaseTransformer", "ZRStringTransformer",
        "ZRYESTransformer", "ZRNOTransformer" };
    for (const char* name : twoWay) {
        const auto transformer = ZRValueTransformer::create(QString::fromLatin1(name), context);
        // Must stop the test here, because the next line would follow a null pointer.
        ASSERT_TRUE(transformer) << name;
        EXPECT_TRUE(transformer->allowsReverseTransformation()) << name;
    }
    for (const char* name : oneWay) {
        const auto transformer = ZRValueTransformer::create(QString::fromLatin1(name), context);
        ASSERT_TRUE(transformer) << name;
        EXPECT_FALSE(transformer->allowsReverseTransformation()) << name;
    }
    // An unknown name gives a null pointer, so callers with names from outside must check the
    // result.
    EXPECT_EQ(ZRValueTransformer::create(QStringLiteral("NoSuchTransformer"), context), nullptr);
}
