// The export's workbook "Quorvel.xlsx": one worksheet of all documents, or one per category or per
// contact, each a table of the visible export columns with a bold header, one row per document and
// a row of sum formulas. GUI thread, on documents of the main context.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class DocumentSchema;
class ZRXLS;

/// How the workbook splits the documents into worksheets (the stored `lExportXLSGrouped`).
enum class ZRXLSGrouping { OneSheet = 0, ByCategory = 1, ByContact = 2 };

/// What the workbook shows of the documents.
struct ZRXLSTable {
    /// The export's column list (records with "id", "title", "hidden", "col", "sum").
    QVariantList columns;
    /// One document's values under the visible columns, in their order: dates as text, amounts as
    /// Decimal, the rest as text.
    std::function<QVariantList(const DocumentSchema&)> values;
};

/// Writes one worksheet of `documents` into the workbook's current worksheet: the header row (the
/// visible titles, bold), the documents' rows, under every visible column with "sum" the formula
/// "=SUM(…)" over the document rows (bold, "#,##0.00", the computed sum as cached value), and the
/// column widths (12 × "col", 12 without).
void writePositions(const QList<DocumentSchema*>& documents, ZRXLS& xls, const ZRXLSTable& table);

/// Writes and closes the workbook at `path` with the grouping `groupBy` (0, 1 or 2; another value
/// writes an empty workbook). With a grouping, documents whose category (contact) is not set or
/// names no live record go to "Unassigned" (first, only when there are any), then one worksheet per
/// category (contact) in the order of their titles. False when the file could not be written.
bool exportXLSForPositions(
    const QList<DocumentSchema*>& documents, const QString& path, int groupBy, const ZRXLSTable& table);

/// A worksheet name for `title` that the workbook accepts and that differs, ignoring case, from
/// every name in `taken`: the characters []:*?/\ replaced by "_", no leading or trailing
/// apostrophe, at most 31 characters, and a duplicate numbered " (2)", " (3)", ….
QString zrWorksheetName(const QString& title, const QStringList& taken);
