// One page of a print document: it fills itself from the top with row views built from a
// section's rows until the next row does not fit, asking its section for every decision on the
// way, and hands back the rows that are left for the next page.
#pragma once

#include "export/print_section.h"
#include "export/print_views.h"

#include <QFont>

#include <functional>

class WTPrintDocument;

class WTPrintPageView : public WTPrintView {
public:
    WTPrintDocument* document = nullptr; ///< not owned
    WTPrintDocumentSection* section = nullptr; ///< not owned
    qint64 index = 0; ///< position among all pages of the document, counted across sections
    WTPrintColumnList columns; ///< laid-out copies of the section's columns
    QList<WTPrintRowView*> rows; ///< the rows on the page, top to bottom (subviews)
    WTPrintMargins margins;

    /// Lays as many of the rows as fit on the page and returns those left, in order. A page takes
    /// at least one data row: one that does not fit below the header goes on the page cut to the
    /// space left, so a layout always moves on.
    WTPrintRows addValues(const WTPrintRows& rows);
    /// The same with the section's own rows from index `first` on, each prepared as the page takes
    /// it (see WTPrintDocumentSection::prepareRow); the index of the first row left.
    qsizetype addSectionValues(qsizetype first);
    /// A new row view for the values with the columns; not added to the page.
    std::unique_ptr<WTPrintRowView> rowViewForValues(
        const QVariantMap& values, const WTPrintColumnList& columns, bool isHeader) const;
    /// Laid-out copies of the columns for this page: shared columns split what fixed ones leave.
    WTPrintColumnList setupColumns(const WTPrintColumnList& columns) const;

    QRectF innerRect() const;
    /// The union of the rows' frames (zero without rows).
    QRectF rowsRect() const;
    double remainingHeight() const;
    /// The height a data row of the values would have with the page's columns.
    double rowHeightForValues(const QVariantMap& values) const;
    /// `rowsRect` at the x (from the page's left edge) and width of the page column; zero when none.
    QRectF rectForColumnIdentifier(const QString& identifier) const;

    /// The font of columns without one: the document's, or the kit's default.
    QFont documentFont() const;

protected:
    void drawRect(QPainter& painter) const override;

private:
    /// The layout behind both: `dataRow(k)` gives data row k of the `dataCount()` there are (asked
    /// again after each row); answers how many data rows the page took (or dropped).
    qsizetype layRows(
        const std::function<qsizetype()>& dataCount, const std::function<QVariantMap(qsizetype)>& dataRow);
};
