/*
 * Gives the report table its look by answering what a page asks while it lays out its rows. The
 * page takes the margins first, then the header values and, row by row, columns and a height; a
 * placed row then gets its background. Title, footer and hairlines are drawn from the page's final
 * margins and rows. A row's kind is read from its values map alone.
 */
#include "export/print_document_section_default.h"

#include "export/print_page_view.h"

bool ZRPrintDocumentSectionDefault::isSummaryRow(const QVariantMap& values)
{
    return values.value(QStringLiteral("summary")).toBool();
}

bool ZRPrintDocumentSectionDefault::isNoteRow(const QVariantMap& values)
{
    // The header map carries "type", so a table with a column called "note" does not get its
    // header taken for a note row.
    return values.contains(QStringLiteral("note")) && !values.contains(QStringLiteral("type"));
}

bool ZRPrintDocumentSectionDefault::isHeaderRow(const QVariantMap& values)
{
    return values.value(QStringLiteral("type")).toString() == QLatin1String("header");
}

std::optional<WTPrintMargins> ZRPrintDocumentSectionDefault::pageMarginsForPageIndex(WTPrintDocument*, qint64 pageIndex)
{
    WTPrintMargins margins = pageMargins;
    if (pageIndex == 0 && !titleString.isEmpty())
        margins.top += titleHeight;
    return margins;
}

std::optional<QVariantMap> ZRPrintDocumentSectionDefault::headersForPageIndex(WTPrintDocument*, qint64)
{
    return headers;
}

std::optional<WTPrintColumnList> ZRPrintDocumentSectionDefault::headerColumnsForPageIndex(WTPrintDocument*, qint64)
{
    WTPrintColumnList bold;
    for (const auto& column : columns()) {
        // Columns are held by pointer, so a bold font set on the originals would spread to the
        // data rows.
        auto copy = column->copy();
        copy->font = wtBoldFont(copy->font.value_or(baseFont));
        bold.append(copy);
    }
    return bold;
}

std::optional<WTPrintColumnList> ZRPrintDocumentSectionDefault::columnsForValues(
    WTPrintDocument*, QVariantMap& values, WTPrintPageView& page)
{
    if (isNoteRow(values)) {
        // Width 0 marks a column that shares the leftover space; as the sole column it gets the
        // whole width between the margins.
        auto note = WTPrintColumn::columnWithIdentifier(QStringLiteral("note"), 0, columnMargins());
        note->font = baseFont;
        return WTPrintColumnList { note };
    }
    if (isSummaryRow(values)) {
        // The summary is the report's last table row (only a note follows, in a column of its
        // own), so no later row of the page sees these fonts.
        for (const auto& column : page.columns)
            column->font = wtBoldFont(baseFont);
    }
    return page.columns;
}

std::optional<double> ZRPrintDocumentSectionDefault::heightForRowView(WTPrintDocument*, WTPrintRowView& row)
{
    return std::min(row.frame.height(), maximumRowHeight);
}

void ZRPrintDocumentSectionDefault::didAddRowView(WTPrintDocument*, WTPrintRowView& row)
{
    if (isSummaryRow(row.values) || isHeaderRow(row.values) || isNoteRow(row.values))
        return;
    // The index counts the header as row 0, so a page's first data row is 1 and gets the darker
    // 0.9, the second 0.98.
    const double white = row.index % 2 == 1 ? 0.9 : 0.98;
    row.backgroundColor = QColor::fromRgbF(float(white), float(white), float(white), 1.0f);
}

void ZRPrintDocumentSectionDefault::didAddPageView(WTPrintDocument*, WTPrintPageView& page)
{
    const QRectF inner = page.innerRect();
    if (page.index == 0 && !titleString.isEmpty()) {
        const QRectF titleRect(inner.x(), inner.y() - titleHeight, inner.width(), titleHeight);
        page.addSubview(WTPrintCellView::cellViewWithFrame(titleRect, titleString, wtFontWithSize(baseFont, 16)));
    }
    QString footer = pageFormat;
    footer.replace(QStringLiteral("%@"), QString::number(page.index + 1));
    // Lies 30 to 10 points above the page's lower edge, so the bottom margin must be at least 30
    // to keep rows off it.
    const QRectF footerRect(inner.x(), page.frame.height() - 30, inner.width(), 20);
    page.addSubview(WTPrintCellView::cellViewWithFrame(footerRect, footer, baseFont, 1));
    const QList<WTPrintRowView*> rows = page.rows;
    for (const WTPrintRowView* row : rows) {
        if (isSummaryRow(row->values) || isNoteRow(row->values))
            continue;
        auto line = std::make_unique<WTPrintFrameView>();
        line->frame = QRectF(row->frame.x(), row->frame.bottom(), row->frame.width(), 0.2);
        line->lineWidth = 0.2;
        line->frameColor = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
        page.addSubview(std::move(line));
    }
}
