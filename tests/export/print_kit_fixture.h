// Small builders for print-layout kit tests: a pinned font, so measured heights do not depend on
// the desktop's font settings, and sections that record the decisions the kit asks of them.
#pragma once

#include "export/print_document.h"
#include "export/print_page_view.h"

#include <QStringList>

#include <memory>

/// The font the layout tests measure with.
inline QFont pinnedTestFont(double points = 10) { return wtFont({ QStringLiteral("DejaVu Sans") }, points); }

/// A page of the section's page size, laid out with the section's columns, not yet filled.
inline std::unique_ptr<WTPrintPageView> testPage(WTPrintDocumentSection& section, WTPrintDocument* document = nullptr)
{
    auto page = std::make_unique<WTPrintPageView>();
    page->frame = QRectF(QPointF(0, 0), section.pageSize);
    page->section = &section;
    page->document = document;
    page->margins = section.pageMargins;
    page->columns = page->setupColumns(section.columns());
    return page;
}

/// A text of `lines` lines.
inline QString linesOfText(int lines)
{
    QStringList all;
    for (int i = 0; i < lines; ++i)
        all << QStringLiteral("line %1").arg(i + 1);
    return all.join(QLatin1Char('\n'));
}

/// Rows with the numbers 1 … count under "n".
inline WTPrintRows numberedRows(int count, const QString& key = QStringLiteral("n"))
{
    WTPrintRows rows;
    for (int i = 1; i <= count; ++i)
        rows.append(QVariantMap { { key, i } });
    return rows;
}
