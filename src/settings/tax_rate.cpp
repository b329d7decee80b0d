/*
 * Turns tax percentages into canonical text keys, parses and displays them, and supplies regional
 * defaults from a built-in table. A locale is reduced to a region code, looked up in
 * defaultRates(), and the rates found are stored under their qvKeyForTaxRate() texts;
 * regionsWithDefaultRates() searches the same table the other way round. Canonical keys are
 * formatted in a fixed en_US locale, whereas key-path and display texts follow the default
 * QLocale, so one kind of text must not stand in for another.
 */
#include "settings/tax_rate.h"

#include "zimkit/icu.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <cmath>

namespace {

// The number's own plain text, for when a formatter gives none.
QString description(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// Codes are matched exactly, so new rows need lower-case ones. A row may list its rates in any
// order but must not repeat one, because regionsWithDefaultRates() compares the row with a list
// freed of duplicates.
const QHash<QString, QList<double>>& defaultRates()
{
    // Made once (thread-safe static initialisation), read only afterwards. "el" and "gr" both stand for
    // Greece, "xi" for Northern Ireland; "us" has no row.
    static const QHash<QString, QList<double>> table {
        { QStringLiteral("at"), { 20, 13, 10 } },
        { QStringLiteral("au"), { 10 } },
        { QStringLiteral("ba"), { 17 } },
        { QStringLiteral("be"), { 21, 12, 6 } },
        { QStringLiteral("bg"), { 20, 9 } },
        { QStringLiteral("ca"), { 15, 13, 9.975, 5 } },
        { QStringLiteral("ch"), { 8.1, 3.8, 2.6 } },
        { QStringLiteral("cn"), { 13, 9, 6, 3 } },
        { QStringLiteral("cy"), { 19, 9, 5 } },
        { QStringLiteral("cz"), { 21, 12 } },
        { QStringLiteral("de"), { 19, 7 } },
        { QStringLiteral("dk"), { 25 } },
        { QStringLiteral("ee"), { 22, 13, 9 } },
        { QStringLiteral("el"), { 24, 13, 6 } },
        { QStringLiteral("es"), { 21, 10, 4 } },
        { QStringLiteral("fi"), { 25.5, 14, 10 } },
        { QStringLiteral("fr"), { 20, 10, 5.5, 2.1 } },
        { QStringLiteral("gb"), { 20, 5 } },
        { QStringLiteral("gr"), { 24, 13, 6 } },
        { QStringLiteral("hr"), { 25, 13, 5 } },
        { QStringLiteral("hu"), { 27, 18, 5 } },
        { QStringLiteral("ie"), { 23, 13.5, 9, 4.8 } },
        { QStringLiteral("il"), { 17, 7.5 } },
        { QStringLiteral("is"), { 24, 11 } },
        { QStringLiteral("it"), { 22, 10, 5, 4 } },
        { QStringLiteral("jp"), { 8 } },
        { QStringLiteral("li"), { 7.7, 3.7, 2.5 } },
        { QStringLiteral("lk"), { 18 } },
        { QStringLiteral("lt"), { 21, 9, 5 } },
        { QStringLiteral("lu"), { 17, 14, 8, 3 } },
        { QStringLiteral("lv"), { 21, 12, 5 } },
        { QStringLiteral("me"), { 21, 7 } },
        { QStringLiteral("mk"), { 18, 5 } },
        { QStringLiteral("mt"), { 18, 7, 5 } },
        { QStringLiteral("nl"), { 21, 9 } },
        { QStringLiteral("no"), { 25, 15, 12 } },
        { QStringLiteral("nz"), { 15 } },
        { QStringLiteral("pl"), { 23, 8, 5 } },
        { QStringLiteral("pt"), { 23, 13, 6 } },
        { QStringLiteral("ro"), { 19, 9, 5 } },
        { QStringLiteral("rs"), { 20, 10 } },
        { QStringLiteral("ru"), { 20, 10 } },
        { QStringLiteral("se"), { 25, 12, 6 } },
        { QStringLiteral("sg"), { 9 } },
        { QStringLiteral("si"), { 22, 9.5, 5 } },
        { QStringLiteral("sk"), { 23, 10 } },
        { QStringLiteral("tr"), { 18, 8, 1 } },
        { QStringLiteral("ua"), { 20, 7 } },
        { QStringLiteral("xi"), { 20, 5 } },
    };
    return table;
}

} // namespace

// Known to the JSON writers from the start, so a QVariant holding a rate is written as its object.
[[maybe_unused]] const bool kTaxRateRegistered = (qvRegisterJSONEncodable<TaxRate>(), true);

JsonValue TaxRate::jsonObject() const
{
    JsonObject object;
    object.insert(QStringLiteral("rate"), JsonValue::fromDouble(rate).value_or(JsonValue()));
    return object;
}

std::optional<TaxRate> TaxRate::fromJson(const JsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    return qvJSONDecoder().decodeValue<TaxRate>(value);
}

QString qvKeyForTaxRate(double rate)
{
    static const QLocale enUS(QLocale::English, QLocale::UnitedStates);
    // Rates that differ only beyond the fourth decimal share a key: 19 and 19.00001 both give
    // "19".
    return zrIcuFormatNumber(rate, enUS, 0, 4).value_or(description(rate));
}

QString qvKeyForTaxRateKVSafe(double rate)
{
    // Single precision on purpose: 7.7f * 10000 rounds to exactly 77000, the key the tax panel has always used.
    const float scaled = float(rate) * 10000.0f;
    // Checked after scaling because a finite double can overflow single precision: 1e36 times
    // 10000 exceeds the float range and becomes infinity.
    if (!std::isfinite(scaled))
        return description(rate);
    // Rounding comes first, so the formatter receives a whole number and its own rounding rule
    // plays no part; 9.975 gives 99750.
    return zrIcuFormatNumber(double(std::round(scaled)), QLocale(), 0, 0).value_or(description(rate));
}

QString taxRateKey(double rate) { return qvKeyForTaxRate(rate); }

std::optional<double> parseTaxRate(const QString& text)
{
    static const QLocale enUS(QLocale::English, QLocale::UnitedStates);
    QString cleaned = text;
    // "7,7 %" becomes "7.7 %", then "7.7 " and, once trimmed, "7.7". Trimming has to come after
    // the percent sign is removed, since that can leave a blank at the end.
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    cleaned.remove(QLatin1Char('%'));
    const std::optional<double> value = zrIcuParseNumber(cleaned.trimmed(), enUS);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. 0 is refused and 100 accepted.
    if (!value || !(*value > 0 && *value <= 100))
        return std::nullopt;
    return value;
}

QString formatTaxRate(double rate) { return zrIcuFormatNumber(rate, QLocale(), 0, 4).value_or(description(rate)); }

TaxRateMap taxRateKeys() { return taxRateKeys(QLocale()); }

TaxRateMap taxRateKeys(const QLocale& locale)
{
    const QLocale::Territory territory = locale.territory();
    // territoryToCode() gives upper-case codes such as "DE", which would miss the lower-case table
    // keys.
    const QString region
        = territory == QLocale::AnyTerritory ? QStringLiteral("us") : QLocale::territoryToCode(territory).toLower();
    return taxRateKeysForRegion(region);
}

TaxRateMap taxRateKeysForRegion(QStringView region)
{
    TaxRateMap rates;
    const auto found = defaultRates().constFind(region.toString());
    if (found == defaultRates().constEnd())
        return rates;
    // The map sorts by key text, not by value: "fr" comes out as "10", "2.1", "20", "5.5".
    for (double rate : found.value())
        rates.insert(qvKeyForTaxRate(rate), TaxRate(rate));
    return rates;
}

QStringList regionsWithDefaultRates(const QList<double>& rates)
{
    QStringList regions;
    if (rates.isEmpty())
        return regions;
    // Rates are compared as whole thousandths, so tiny floating-point differences do not matter;
    // 9.975 becomes 9975.
    QList<qint64> wanted;
    for (double rate : rates)
        wanted.append(std::llround(rate * 1000));
    std::sort(wanted.begin(), wanted.end());
    // unique() drops only neighbouring repeats, hence the sort before it. A request for 19, 7, 19
    // becomes 7000, 19000 and matches "de".
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    for (auto it = defaultRates().constBegin(); it != defaultRates().constEnd(); ++it) {
        QList<qint64> known;
        for (double rate : it.value())
            known.append(std::llround(rate * 1000));
        std::sort(known.begin(), known.end());
        // The whole lists must agree: 20 and 5 give "gb" and "xi", while 20 alone matches no row.
        if (known == wanted)
            regions.append(it.key());
    }
    // QHash iterates in no defined order, so sorting makes the result repeatable.
    regions.sort();
    return regions;
}
