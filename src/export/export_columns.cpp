/*
 * Turns one static table into column records, merges them with the user's stored records, and
 * computes the values shown under them. The column id ties the two halves together: it is "id" in
 * a record and the key in a value row, so both sides must spell it alike, which is why tax-rate
 * ids come from one function. The variants of the value row end in rowOf, which reads the document
 * once and then picks values by column.
 */
#include "export/export_columns.h"

#include "export/value_row.h"
#include "foundation/decimal.h"
#include "library/quorvel_library.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "zimkit/string.h"

#include <QSet>

namespace {

const QString kId = QStringLiteral("id");
const QString kTitle = QStringLiteral("title");
const QString kHidden = QStringLiteral("hidden");

struct DefaultColumn {
    const char* id;
    const char* titleKey;
    bool hidden;
    bool fixed;
    int col; ///< 0: none
    int align; ///< 0: none
    bool sum;
};

// The built-in order; a fixed column has no width factor and a flexible one no "fixed" key.
constexpr DefaultColumn kDefaults[] = {
    { "reference", "Reference", true, true, 0, 0, false },
    { "date", "Date", false, true, 0, 0, false },
    { "paid", "Paid", true, true, 0, 0, false },
    { "provider", "Contact", false, false, 3, 0, false },
    { "category", "Category", false, false, 3, 0, false },
    { "tags", "Tags", false, false, 3, 0, false },
    { "title", "Title", true, false, 3, 0, false },
    { "filename", "Export File Name", true, false, 3, 0, false },
    { "note", "Note", false, false, 3, 0, false },
    { "currency", "Currency", true, true, 0, 0, false },
    { "tax", "Tax", true, true, 0, 1, true },
    { "gross", "Amount", true, true, 0, 1, true },
    { "taxNorm", "Tax in %@", false, true, 0, 1, true },
    { "netNorm", "Net in %@", false, true, 0, 1, true },
    { "amount", "Amount in %@", false, true, 0, 1, true },
    { "exchangeRate", "Exchange Rate", true, true, 0, 1, false },
    { "exchangeRateDate", "Exchange Rate Date", true, true, 0, 0, false },
    { "credit", "Credit & Debit", true, false, 3, 0, false },
};

// Gives ids and titles the same spelling of a rate; a double that has no Decimal form still gets a
// text from Qt.
QString rateText(double rate)
{
    const std::optional<Decimal> decimal = Decimal::fromDouble(rate);
    return decimal ? decimal->toString() : QString::number(rate);
}

QString titleFor(const char* key, const QString& currency)
{
    // The lookup comes before the replacement because the string table is keyed by the text that
    // still holds the placeholder.
    return lc(QString::fromLatin1(key)).replace(QStringLiteral("%@"), currency);
}

// Leaves an optional key out instead of storing false or 0, because the merge in effectiveColumns
// overwrites a stored value with each key it finds here, title and visibility aside.
ZRColumnRecord recordFor(const DefaultColumn& column, const QString& currency)
{
    ZRColumnRecord record { { kId, QString::fromLatin1(column.id) }, { kTitle, titleFor(column.titleKey, currency) },
        { kHidden, column.hidden } };
    if (column.fixed)
        record.insert(QStringLiteral("fixed"), true);
    if (column.col > 0)
        record.insert(QStringLiteral("col"), column.col);
    if (column.align > 0)
        record.insert(QStringLiteral("align"), column.align);
    if (column.sum)
        record.insert(QStringLiteral("sum"), true);
    if (qstrcmp(column.id, "note") == 0)
        record.insert(QStringLiteral("wrapped"), true);
    return record;
}

/// `wanted`: the keys to fill (all when null), so a table of a few columns computes only those.
QVariantMap rowOf(const DocumentSchema& document, bool sign, const QList<double>& taxRates,
    const ZRLinkedRecords* links, const QSet<QString>* wanted)
{
    // Built on first use; "type" is added by hand because it is a row key without a column.
    static const QStringList fixedKeys = [] {
        QStringList keys { QStringLiteral("type") };
        for (const DefaultColumn& column : kDefaults)
            keys.append(QString::fromLatin1(column.id));
        return keys;
    }();
    ZRColumns::ValueRowReader reader(sign, taxRates, links);
    reader.read(document);
    QVariantMap row;
    const auto fill = [&](const QString& key, ZRColumns::RowColumn column) {
        if (column.key == ZRColumns::RowKey::Type || !wanted || wanted->contains(key))
            row.insert(key, reader.value(column));
    };
    // The result is dereferenced unchecked, so an id added to kDefaults must also be known to
    // rowColumnOf.
    for (const QString& key : fixedKeys)
        fill(key, *ZRColumns::rowColumnOf(key, {}));
    // The reader is addressed by the rate's index, not its value, so this loop must run over the
    // list the reader was built with.
    for (qsizetype i = 0; i < taxRates.size(); ++i)
        fill(ZRColumns::taxRateColumnId(taxRates[i]), { ZRColumns::RowKey::TaxRate, i });
    return row;
}

} // namespace

namespace ZRColumns {

QString taxRateColumnId(double rate) { return QStringLiteral("tax") + rateText(rate); }

ZRColumnList defaultColumns(const QList<double>& taxRates, const QString& currency)
{
    ZRColumnList list;
    for (const DefaultColumn& column : kDefaults)
        list.append(recordFor(column, currency));
    for (double rate : taxRates) {
        // With 19, "Tax %@%%" becomes "Tax 19%%" and then "Tax 19%"; the doubled sign stands for
        // one percent sign.
        const QString title = lc(QStringLiteral("Tax %@%%"))
                                  .replace(QStringLiteral("%@"), rateText(rate))
                                  .replace(QStringLiteral("%%"), QStringLiteral("%"));
        list.append(ZRColumnRecord { { kId, taxRateColumnId(rate) }, { kTitle, title }, { kHidden, false },
            { QStringLiteral("fixed"), true }, { QStringLiteral("align"), 1 }, { QStringLiteral("sum"), true } });
    }
    return list;
}

ZRColumnList defaultColumns(ZRQuorvelLibrary& library)
{
    const SettingsSchema* shared = library.settingsShare();
    return defaultColumns(shared ? shared->qvTaxRatesList() : QList<double>(), library.currency());
}

ZRColumnList effectiveColumns(const std::optional<JsonValue>& stored, const ZRColumnList& defaults)
{
    if (!stored || !stored->isArray())
        return defaults;
    ZRColumnList result;
    for (const QVariant& item : stored->toVariant().toList())
        if (item.typeId() == QMetaType::QVariantMap) // anything else is no column
            result.append(item);
    if (result.isEmpty())
        return defaults;
    // The outer loop runs over the defaults, so those missing from the stored list are appended in
    // their built-in order.
    for (const QVariant& defaultItem : defaults) {
        const ZRColumnRecord defaultRecord = defaultItem.toMap();
        const QString id = defaultRecord.value(kId).toString();
        bool found = false;
        for (QVariant& item : result) {
            ZRColumnRecord record = item.toMap();
            if (record.value(kId).toString() != id)
                continue;
            // Layout keys follow the current defaults, while the user's title and visibility
            // survive; a stored key the default lacks is left as it is.
            for (auto it = defaultRecord.cbegin(); it != defaultRecord.cend(); ++it)
                if (it.key() != kTitle && it.key() != kHidden)
                    record.insert(it.key(), it.value());
            // toMap() returned a copy, so the changed record has to be put back; a later duplicate
            // of the id stays unmerged.
            item = record;
            found = true;
            break;
        }
        if (!found)
            result.append(defaultRecord);
    }
    return result;
}

ZRColumnList reArrange(ZRColumnList list, int source, int destination)
{
    if (source < 0 || source >= list.size() || destination < 0 || destination > list.size())
        return list;
    // For A B C D, moving 0 to 2 inserts to A B A C D and removes index 0, giving B A C D. Moving
    // 3 to 1 gives A D B C D, where the original has shifted by one to index 4.
    list.insert(destination, list.at(source));
    list.removeAt(source < destination ? source : source + 1);
    return list;
}

ZRColumnList visibleColumns(const ZRColumnList& columns)
{
    ZRColumnList visible;
    // A record without the key counts as visible, because an invalid QVariant converts to false.
    for (const QVariant& column : columns)
        if (!column.toMap().value(kHidden).toBool())
            visible.append(column);
    return visible;
}

QVariantMap valuesForDocumentSchema(const DocumentSchema& document, bool sign)
{
    // Looks the rates up anew for each document; a caller with many documents does better to pass
    // them in.
    return valuesForDocumentSchema(document, sign, libraryTaxRates(document.context()));
}

QVariantMap valuesForDocumentSchema(const DocumentSchema& document, bool sign, const QList<double>& taxRates)
{
    return rowOf(document, sign, taxRates, nullptr, nullptr);
}

QVariantMap valuesForDocumentSchema(const DocumentSchema& document, bool sign, const QList<double>& taxRates,
    const ZRLinkedRecords& links, const QSet<QString>* keys)
{
    return rowOf(document, sign, taxRates, &links, keys);
}

QList<double> libraryTaxRates(ObjectContext* context)
{
    const SettingsSchema* shared = SettingsSchema::qvGetRecordWithMoc(context, SettingsSchema::kUid);
    return shared ? shared->qvTaxRatesList() : QList<double>();
}

std::optional<JsonValue> toStoredColumns(const ZRColumnList& columns)
{
    return JsonValue::fromVariantStrict(QVariant(columns));
}

} // namespace ZRColumns
