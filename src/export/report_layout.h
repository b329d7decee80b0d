// What the report lays out: the header row and print columns from the column configuration, the
// shown text of each document's value row, the summary row of signed sums, and the report's
// section with its margins and paper.
#pragma once

#include "export/print_document_section_default.h"
#include "export/print_geometry.h"
#include "model/document_money.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class DocumentSchema;

struct ZRReportOptions {
    QString title; ///< empty for none
    bool showSum = false;
    bool showLandscape = false;
};

/// "Helvetica Neue" (or "Helvetica") at 8 points.
QFont zrReportBaseFont();

struct ZRReportColumns {
    QVariantMap headers; ///< "type" = "header" and each visible column's title under its id
    WTPrintColumnList columns;
};
/// The visible columns of the configuration (dictionaries with "id", "title", "hidden", "fixed",
/// "align"): fixed ones 70 points wide, the others sharing the rest.
ZRReportColumns zrReportColumns(const QVariantList& configuration, const QFont& baseFont);

/// A value row as shown: decimals as amounts (the exchange rate with five digits), dates in the
/// short form; other values as they are.
QVariantMap zrReportDisplayRow(const QVariantMap& valueRow);

/// The summary row: the signed normalised tax, net and amount over all documents (expenses
/// subtracted, credits added), whatever the rows show. Documents in another currency without a
/// rate are left out of all three.
QVariantMap zrReportSummaryRow(const QList<ZRDocumentMoney>& documents);

/// The row after the summary that says how many documents the sums leave out; none when the
/// sums leave out nothing.
std::optional<QVariantMap> zrReportNoteRow(const QList<ZRDocumentMoney>& documents);

/// The report's one section: rows for the documents (and the summary with `showSum`, followed by
/// the note row when the sums leave documents out), each made into its shown texts (and the
/// summary given its sums) when a page first takes it, 5-point
/// column margins, page margins 20/20/40/40 (top, right, bottom, left) and the paper's portrait or
/// landscape size.
std::shared_ptr<ZRPrintDocumentSectionDefault> zrMakeReportSection(const QVariantList& configuration,
    const QList<QVariantMap>& valueRows, const QList<ZRDocumentMoney>& documents, const ZRReportOptions& options,
    const QFont& baseFont, const WTPrintPaper& paper);
/// The same with `rowCount` rows whose value rows `valueRow` gives by place when a page first
/// takes them, so the first page is laid out from the first rows read, not after every document's
/// value row was made. `valueRow` is called on the thread that lays the pages out.
std::shared_ptr<ZRPrintDocumentSectionDefault> zrMakeReportSection(const QVariantList& configuration,
    qsizetype rowCount, std::function<QVariantMap(qsizetype)> valueRow, const QList<ZRDocumentMoney>& documents,
    const ZRReportOptions& options, const QFont& baseFont, const WTPrintPaper& paper);
/// The report dialog's section: each document's value row (signed with `sign`; null documents left
/// out) read when a page first takes it, and the money of every document for the sums and the note
/// when a page first takes the summary row, so the first page of a long report reads only its own
/// rows. The documents are read on the thread that lays the pages out, and must stay.
std::shared_ptr<ZRPrintDocumentSectionDefault> zrMakeReportSection(const QVariantList& configuration,
    const QList<DocumentSchema*>& documents, bool sign, const ZRReportOptions& options, const QFont& baseFont,
    const WTPrintPaper& paper);
