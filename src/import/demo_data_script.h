// The demo-data script's interface: one call with a count, a currency and tax rates gives the demo content
// of a new library ("items": change records of contacts, categories and documents; "pdf": the invoice
// record of each document, invoice_record.h).
//
// Threads: as the bridge (javascript_api.h): the call runs on the caller's thread and returns when the
// script has; an instance serves one generation.
#pragma once

#include "import/javascript_api.h"
#include "settings/tax_rate.h"

#include <QString>
#include <QVariantMap>

#include <optional>

class JavascriptFakeAPI : public JavascriptApi {
public:
    JavascriptFakeAPI();

    const QString methodName = QStringLiteral("swiftSyncCreateFakeContent");

    /// The script's content for `count` documents in `currency` with the rates of `taxRates` (their values,
    /// in the map's order); none when the script is missing, fails or answers no object.
    std::optional<QVariantMap> createFakeContent(qint64 count, const QString& currency, const TaxRateMap& taxRates);

    /// The language the script writes in: the current locale's language code, "en" when it has none.
    static QString languageCode();
};
