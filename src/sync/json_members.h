// Applying the members of a JSON-valued key of a received change record (a document's tags and tax
// lines, the library's VAT rates) once the conflict rule has decided them one by one. Each member
// goes through the record's own operation, the one the writing machine used, so every machine
// stores the same value.
#pragma once

#include "foundation/decimal.h"
#include "foundation/json_value.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

class BaseSchema;

/// The legacy tax values of one round: identifier → (percent, amount).
using SyncTaxValues = QHash<QString, std::pair<Decimal, Decimal>>;

/// The members of `key` ("tagsJson", "taxDetailsJson", "taxes", "taxValues" or "sTaxRatesJson")
/// that won, out of the received object `value`, applied to `record`; members of a key that does
/// not belong to the record's kind change nothing. An empty `value` for tags or tax lines gives a
/// document without either the empty object, as the writer holds it. `freshBuild`: the store is
/// being filled, so tags are set without change notices. On the thread of the record's context.
void syncApplyJsonMembers(BaseSchema& record, const QString& key, const JsonObject& value,
    const std::vector<std::pair<QString, JsonValue>>& won, const SyncTaxValues& taxValues, bool freshBuild);
