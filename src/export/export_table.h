// The table forms of an export: the visible values and titles of a column list, CSV lines and the
// "Quorvel.csv" and "Quorvel.json" files. Main thread (documents are read on their context's thread).
#pragma once

#include "analysis/value_context.h"
#include "export/export_columns.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class DocumentSchema;

namespace ZRExportTable {

/// The text a value shows in a table cell: a date in the short date style, a Decimal as
/// "#,##0.00" in the context's locale, bytes as UTF-8, a URL as its full text, none as "".
QString valueText(const QVariant& value, const ZRValueContext& context);

/// The values of the visible columns of `columns` for one document, in column order, dates already
/// turned into text; a visible column the row has no value for gives "".
QVariantList valuesForDocumentSchema(const DocumentSchema& document, const ZRColumnList& columns, bool sign);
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
