// VAT rates and their keys. Everywhere a rate serves as a key (the library's list, a document's tax
// lines, synced changes, the tax panel) it is addressed by one canonical text, the rate key, so the
// same rate always meets itself. All functions are thread-safe and keep no state but the built-in
// table of regional defaults.
#pragma once

#include "foundation/json_helpers.h"

#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

/// One VAT rate of a library's list: the percentage (19 for 19 %). Its JSON form is an object with the one
/// member "rate"; reading takes only "rate" and fails when it is missing or not a number. The JSON writers
/// know it inside a QVariant.
struct TaxRate : public QvJSONEncodable {
    double rate = 0;

    TaxRate() = default;
    TaxRate(double percent)
        : rate(percent)
    {
    }

    /// {"rate": <number>} (null for a rate JSON cannot hold: NaN, infinity).
    JsonValue jsonObject() const override;
    void encode(QvJSONKeyedEncoder& encoder) const { encoder.encode(QStringLiteral("rate"), rate); }
    void decode(QvJSONKeyedDecoder& decoder) { decoder.decode(QStringLiteral("rate"), rate); }
    /// The rate of a JSON object; none when "rate" is missing or not a number.
    static std::optional<TaxRate> fromJson(const JsonValue& value);

    friend bool operator==(const TaxRate& a, const TaxRate& b) { return a.rate == b.rate; }
};

Q_DECLARE_METATYPE(TaxRate)

/// Rate key → rate, as the library's list and the regional defaults hold them.
using TaxRateMap = QMap<QString, TaxRate>;

/// The rate key: the rate in en_US digits without grouping, 0 to 4 fraction digits rounded half to even
/// (19 → "19", 9.975 → "9.975", 12.34567 → "12.3457"); the same on every machine.
QString qvKeyForTaxRate(double rate);
/// The key-path form: the rate as whole ten-thousandths (single-precision product, halves away from zero),
/// written in the current locale without grouping (19 → "190000"); no "." so it can be a key-path component.
QString qvKeyForTaxRateKVSafe(double rate);
/// The rate key of a rate received from elsewhere; the same text as qvKeyForTaxRate().
QString taxRateKey(double rate);

/// A rate typed by the user: "," read as ".", "%" removed, blanks around ignored, read as an en_US
/// number; none unless 0 < rate <= 100.
std::optional<double> parseTaxRate(const QString& text);
/// The rate for display in the current locale, 0 to 4 fraction digits (7.7 → "7,7" in German).
QString formatTaxRate(double rate);

/// The default rates of the current locale's region (see taxRateKeysForRegion()); a locale without a
/// region counts as "us", which has none.
TaxRateMap taxRateKeys();
TaxRateMap taxRateKeys(const QLocale& locale);
/// The default rates of a region by its lower-case two-letter code ("de", "ch", "gr" or "el", "xi"); empty
/// for a region without defaults.
TaxRateMap taxRateKeysForRegion(QStringView region);
/// The regions (lower-case two-letter codes, sorted) whose default rates are exactly `rates`, in any order:
/// a library keeps the rates of its country, so they tell where its documents likely come from.
QStringList regionsWithDefaultRates(const QList<double>& rates);
