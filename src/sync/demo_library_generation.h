// Fills a new, prepared library package with demo content: the demo-data script's change records go into
// the first transaction after the initial settings records, and its invoice descriptions wait in
// "fake.json" until the library is first opened on this machine.
//
// Threads: any thread but the main one; touches only the new package (and the note of generated demos).
#pragma once

#include "foundation/json_value.h"
#include "settings/tax_rate.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

/// The demo-data script: called with (count, language code, tax rates as numbers, currency code); its
/// result, or none.
using DemoContentScript = std::function<std::optional<QVariantMap>(const QVariantList& arguments)>;

/// The number of demo documents asked for.
inline constexpr qint64 kDemoDocumentCount = 250;

/// Writes "info.json", the creating client's folders, transaction 0 (`changes`, then the script's
/// "items") and "fake.json" into `packagePath`, which exists. False, with the package moved to the Trash
/// and "Error writing changes: …" logged, when the script gives nothing usable or a write fails.
bool generateFakeData(const QString& packagePath, const QString& currency, const TaxRateMap& taxRates,
    const std::vector<JsonValue>& changes, const QString& language, const DemoContentScript& script);
