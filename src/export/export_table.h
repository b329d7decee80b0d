// The table forms of an export: the visible values and titles of a column list, CSV lines and the
// "Quorvel.csv" and "Quorvel.json" files. Main thread (documents are read on their context's thread).
#pragma once

#include "analysis/value_context.h"
#include "export/export_columns.h"
#include "export/value_row.h"
#include "model/linked_records.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <unordered_map>

class DocumentSchema;
class ObjectContext;

namespace ZRExportTable {

/// The text a value shows in a table cell: a date in the short date style, a Decimal as
/// "#,##0.00" in the context's locale, bytes as UTF-8, a URL as its full text, none as "".
QString valueText(const QVariant& value, const ZRValueContext& context);

/// The values of the visible columns of `columns` for one document, in column order, dates already
/// turned into text; a visible column the row has no value for gives "".
QVariantList valuesForDocumentSchema(const DocumentSchema& document, const ZRColumnList& columns, bool sign);

/// The values of many documents under the visible columns, as valuesForDocumentSchema gives them,
/// with what the rows share read once: the visible columns, the library's tax rates and value
/// context, and its contacts, categories and tags. Made for the documents of one context (the first
/// one's); a document of another is read on its own. Use it while the records are not changed.
class Rows {
public:
    Rows(const QList<DocumentSchema*>& documents, const ZRColumnList& columns, bool sign);

    QVariantList values(const DocumentSchema& document) const;
    /// The value context of the documents' library (the one without a library when there are none).
    const ZRValueContext& context() const { return m_valueContext; }

private:
    /// The columns whose texts repeat over many rows, kept here by what they are made from.
    enum class Shared { None, Date, Contact, Category, Tags };
    /// Of the document m_reader has read.
    QVariant sharedText(Shared kind) const;

    ObjectContext* m_context = nullptr;
    ZRColumnList m_columns;
    bool m_sign = false;
    QList<double> m_taxRates;
    /// Of each visible column: its key in the value row (none: the row has no value for its id)
    /// and whether its text is kept here.
    QList<std::optional<ZRColumns::RowColumn>> m_visibleColumns;
    QList<Shared> m_visibleShared;
    QList<ZRColumns::RowColumn> m_rowColumns; ///< the keys of the visible columns the row has
    ZRValueContext m_valueContext;
    ZRLinkedRecords m_links;
    mutable ZRColumns::ValueRowReader m_reader;
    // Tables that keep each key's hash: a lookup compares one key, where QHash compares the uid
    // texts of every entry it probes.
    mutable std::unordered_map<qint64, QString> m_dateTexts; ///< by the day date's ms since the epoch
    mutable std::unordered_map<QString, QString> m_contactTitles; ///< by contact uid
    mutable std::unordered_map<QString, QString> m_categoryTitles; ///< by category uid
    mutable std::unordered_map<QByteArray, QString> m_tagTexts; ///< by the stored flag map of tag uids
};

/// The titles of the visible columns, in order.
QStringList localizedHeaders(const ZRColumnList& columns);

/// One CSV line: every value as text with its double quotes doubled, enclosed in double quotes,
/// joined by ";" and ended by a line feed; UTF-8. A text (not a number or date) that starts with
/// "=", "+", "-", "@", a tab or a carriage return gets a leading apostrophe, so that a spreadsheet
/// shows it instead of running it as a formula.
QByteArray makeCSVLineOfArray(const QVariantList& values, const ZRValueContext& context);

/// Writes the header and one line per document to a new file at `path` (an existing one replaced).
/// False when the file cannot be created or written.
bool exportCSVForPositions(
    const QList<DocumentSchema*>& documents, const QString& path, const ZRColumnList& columns, bool sign);
/// Writes the JSON array of the documents' JSON forms to `path` atomically; false when that fails.
bool exportJSONForPositions(const QList<DocumentSchema*>& documents, const QString& path);

} // namespace ZRExportTable
