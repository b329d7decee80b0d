// What a new library starts with: the creation form's state, the two initial records (the shared
// settings and this device's settings) and the prepared package folder. The files that need the
// sync layer (description and first transaction) are written above this layer.
#pragma once

#include "foundation/json_value.h"
#include "settings/tax_rate.h"

#include <QLocale>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

/// What the creation form edits: the default currency and the starting tax rates. Main thread.
class StateCreate : public QObject {
    Q_OBJECT
public:
    /// The current locale's currency ("USD" without one) and its region's default rates.
    explicit StateCreate(QObject* parent = nullptr);
    /// The same for another locale (tests, forms of other regions).
    explicit StateCreate(const QLocale& locale, QObject* parent = nullptr);

    QString currency() const { return m_currency; }
    void setCurrency(const QString& code);
    const TaxRateMap& taxRates() const { return m_taxRates; }
    void setTaxRates(const TaxRateMap& rates);
    /// Stores `rate` under its rate key (an equal rate is replaced).
    void addTaxRate(double rate);
    void removeTaxRate(const QString& key);
    /// The rate keys ordered by rate, ascending (the order the chips show).
    QStringList taxRateKeysByRate() const;

Q_SIGNALS:
    void currencyChanged(const QString& code);
    void taxRatesChanged();

private:
    QString m_currency;
    TaxRateMap m_taxRates;
};

/// The two initial change records of a new library, in this order: the shared settings record and
/// this device's settings record.
std::vector<JsonValue> initialChanges(const StateCreate& state);
std::vector<JsonValue> initialChanges(const QString& currency, const TaxRateMap& taxRates);

/// Readies the chosen place: whatever stands there goes to the Trash, the folder is made (with its
/// parents) and README.txt is written. False after "#create Error creating library: …".
bool prepareLibraryPackage(const QString& packagePath);
