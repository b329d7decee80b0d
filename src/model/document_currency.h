// A document's currency: the aliases typed or imported for ISO codes, and when a change of a
// currency-related value asks the exchange-rate lookup for a new rate.
#pragma once

#include <QHash>
#include <QString>

#include <optional>

/// Lower-case currency word or symbol → ISO code ("euro" → "EUR", "$" → "USD").
const QHash<QString, QString>& currencyCodeAliases();

/// The code a currency setter stores for `value`: the default code for none, an alias resolved to its
/// ISO code (logged at level 2 with `previousCode` as the sample), anything else upper-cased.
QString zrCurrencyCodeForValue(
    const std::optional<QString>& value, const QString& defaultCurrencyCode, const QString& previousCode);

/// What decides whether a currency-related change asks for a new rate.
struct ZRExchangeTriggerFacts {
    bool updatedSavedRecord = false; ///< unsaved changes to a record that was saved before
    bool busy = false;
    QString currencyCode; ///< null when absent
    QString defaultCurrencyCode;
    bool hasExchangeModule = false; ///< a library is open and has its exchange-rate module
};

/// True when the lookup should be asked: a saved, changed, idle record in a foreign currency with a
/// module to ask.
bool zrShouldUpdateExchangeRate(const ZRExchangeTriggerFacts& facts);
