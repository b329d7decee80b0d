// The report's section: a title above the table on the first page, a bold header row on every
// page, the page number in the footer, alternating grey rows with hairlines, a bold summary row,
// a note row across the table's width and rows of at most 160 points.
#pragma once

#include "export/print_section.h"

#include <QFont>
#include <QString>
#include <QVariantMap>

class ZRPrintDocumentSectionDefault : public WTPrintDocumentSection {
public:
    QFont baseFont;
    QString titleString; ///< empty for none
    QVariantMap headers; ///< "type" = "header" and each visible column's title
    /// The footer's text; its one placeholder "%@" takes the page number.
    QString pageFormat = QStringLiteral("Page %@");

    /// Space the title takes above page 0's table, and the tallest row.
    static constexpr double titleHeight = 30;
    static constexpr double maximumRowHeight = 160;

    static bool isSummaryRow(const QVariantMap& values);
    /// A row of one text under "note", drawn across the whole width without background or line.
    static bool isNoteRow(const QVariantMap& values);
    static bool isHeaderRow(const QVariantMap& values);

    std::optional<WTPrintMargins> pageMarginsForPageIndex(WTPrintDocument* document, qint64 pageIndex) override;
    std::optional<QVariantMap> headersForPageIndex(WTPrintDocument* document, qint64 pageIndex) override;
    std::optional<WTPrintColumnList> headerColumnsForPageIndex(WTPrintDocument* document, qint64 pageIndex) override;
    std::optional<WTPrintColumnList> columnsForValues(
        WTPrintDocument* document, QVariantMap& values, WTPrintPageView& page) override;
    std::optional<double> heightForRowView(WTPrintDocument* document, WTPrintRowView& row) override;
    void didAddRowView(WTPrintDocument* document, WTPrintRowView& row) override;
    void didAddPageView(WTPrintDocument* document, WTPrintPageView& page) override;
};
