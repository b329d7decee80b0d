// The column catalogue shared by the CSV and workbook exports and the report: the built-in column
// list (eighteen fixed columns and one per tax rate), its merge with a list the user stored, the
// move of one column, and the value row a document shows under the columns. Main thread (the value
// row reads the document on its context's thread).
#pragma once

#include "foundation/json_value.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class DocumentSchema;
class ObjectContext;
class ZRLinkedRecords;
class ZRQuorvelLibrary;

/// One column: "id", "title", "hidden", and optionally "fixed", "col", "align", "sum", "wrapped".
using ZRColumnRecord = QVariantMap;
/// An ordered list of column records (each a QVariantMap).
using ZRColumnList = QVariantList;

namespace ZRColumns {

/// The id and value-row key of a tax-rate column: "tax" and the rate in its shortest decimal form
/// (19 → "tax19", 7.7 → "tax7.7").
QString taxRateColumnId(double rate);

/// The built-in list: eighteen columns with titles from the string table ("%@" in the normalised
/// titles becomes `currency`), then one visible column per rate, in the order given.
ZRColumnList defaultColumns(const QList<double>& taxRates, const QString& currency);
/// The built-in list of the library: its tax rates and default currency.
ZRColumnList defaultColumns(ZRQuorvelLibrary& library);

/// The list a configuration shows: without a stored list (none, or not an array) the defaults;
/// otherwise the stored records in their order with every default key except "title" and "hidden"
/// taken from the default of the same id, defaults the stored list lacks appended, and stored
/// records of unknown ids kept where they are. An empty stored array gives the defaults.
ZRColumnList effectiveColumns(const std::optional<JsonValue>& stored, const ZRColumnList& defaults);

/// Moves the record at `source` into the gap before `destination` (a count of the list puts it at
/// the end); out-of-range indexes leave the list as it is.
ZRColumnList reArrange(ZRColumnList list, int source, int destination);

/// The columns whose "hidden" is not true, in order.
ZRColumnList visibleColumns(const ZRColumnList& columns);

/// The value row of one document: column id → text, Decimal or QDateTime; an absent value is the
/// empty text. `sign`: amounts negated for expenses (see ZRDocumentMoney::signedValue). "type" is
/// always "row". Tax-rate keys cover the rates of the document's library.
QVariantMap valuesForDocumentSchema(const DocumentSchema& document, bool sign);
/// The same with the rates given (the report and the tests pass their own).
QVariantMap valuesForDocumentSchema(const DocumentSchema& document, bool sign, const QList<double>& taxRates);
/// The same with the links read from records fetched once for many documents; with `keys`, only
/// those keys (and "type") are filled.
QVariantMap valuesForDocumentSchema(const DocumentSchema& document, bool sign, const QList<double>& taxRates,
    const ZRLinkedRecords& links, const QSet<QString>* keys = nullptr);
/// The tax rates of the library of `context` (its shared settings); none without them.
QList<double> libraryTaxRates(ObjectContext* context);

/// The stored JSON form of a column list (compact, sorted keys).
std::optional<JsonValue> toStoredColumns(const ZRColumnList& columns);

} // namespace ZRColumns
