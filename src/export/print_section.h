// One table of a print document: its rows, columns and page geometry, and the decisions the kit
// asks of it while it lays pages out. Every decision is optional: the base answers "not
// implemented" (none), and the kit then takes its own behaviour; subclasses answer what they need.
#pragma once

#include "export/print_column.h"
#include "export/print_geometry.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class WTPrintDocument;
class WTPrintPageView;
class WTPrintRowView;

using WTPrintRows = QList<QVariantMap>;

class WTPrintDocumentSection {
public:
    WTPrintDocumentSection();
    virtual ~WTPrintDocumentSection();
    WTPrintDocumentSection(const WTPrintDocumentSection&) = delete;
    WTPrintDocumentSection& operator=(const WTPrintDocumentSection&) = delete;

    /// The document the section belongs to; set by the document.
    WTPrintDocument* document() const;
    void setDocument(WTPrintDocument* document);

    WTPrintRows values; ///< each row maps column identifiers to values
    /// Turns a row as given (with its index in `values`) into the row as shown. The render applies it to each row when
    /// a page first takes it, in place in `values`, so the first page of a long table shows without the other rows
    /// being formatted. A later render applies it again, so it must leave a row it prepared as it is. It may append
    /// rows to `values` (after `row` is set: an append can move the rows); the page being laid out takes them too.
    /// Empty: rows are shown as given.
    std::function<void(QVariantMap& row, qsizetype index)> prepareRow;
    WTPrintMargins pageMargins { 20, 20, 20, 20 };
    QList<WTPrintPageView*> pages; ///< appended by the render; the document's preview owns them
    QSizeF pageSize; ///< the default paper's portrait size

    const WTPrintColumnList& columns() const { return m_columns; }
    /// Stores the columns; those without margins get the section's column margins (one shared
    /// object when set, a new 2-point object each otherwise). Later margin changes leave them.
    void setColumns(const WTPrintColumnList& columns);
    /// The stored column margins, or new 2-point margins when none are stored.
    std::shared_ptr<WTPrintMargins> columnMargins() const;
    void setColumnMargins(std::shared_ptr<WTPrintMargins> margins) { m_columnMargins = std::move(margins); }

    /// Rows from a dictionary of columns: row i holds element i of every list longer than i;
    /// values that are not lists are left out.
    void setValuesDictionary(const QVariantMap& dictionary);
    /// The page inside the page margins.
    QRectF innerRect() const;

    /// Row `index` of `values` as shown: prepared in place the first time it is asked for.
    const QVariantMap& preparedRow(qsizetype index);
    /// Prepares every row not prepared yet, so `values` holds the rows as shown.
    void prepareAllRows();
    /// Forgets which rows were prepared (a render starts over with the values as they are now).
    void resetPreparedRows() { m_prepared.clear(); }

    // The decisions a section may take over from the kit (the first argument is the page's document).
    // An empty answer leaves the decision to the kit's own rule; the base class answers empty.
    /// 1: margins of the page with this index.
    virtual std::optional<WTPrintMargins> pageMarginsForPageIndex(WTPrintDocument* document, qint64 pageIndex);
    /// 2: the page has taken its rows.
    virtual void didAddPageView(WTPrintDocument* document, WTPrintPageView& page);
    /// 3: a row view was built and placed, before the fit test.
    virtual void willAddRowView(WTPrintDocument* document, WTPrintRowView& row);
    /// 4: a row view went on its page.
    virtual void didAddRowView(WTPrintDocument* document, WTPrintRowView& row);
    /// 5: a row taller than the page's inner rectangle was dropped.
    virtual void didRejectRowView(WTPrintDocument* document, WTPrintRowView& row);
    /// 6: the row's height instead of the one its content needs.
    virtual std::optional<double> heightForRowView(WTPrintDocument* document, WTPrintRowView& row);
    /// 7: the columns of a data row (the values may be changed; the row is built from them).
    virtual std::optional<WTPrintColumnList> columnsForValues(
        WTPrintDocument* document, QVariantMap& values, WTPrintPageView& page);
    /// 8: end the page before this row (never asked for a page's first data row).
    virtual std::optional<bool> shouldInsertPageBreakBeforeValues(
        WTPrintDocument* document, const QVariantMap& values, WTPrintPageView& page);
    /// 9: end the page after this row.
    virtual std::optional<bool> shouldInsertPageBreakAfterValues(
        WTPrintDocument* document, const QVariantMap& values, WTPrintPageView& page);
    /// 10: the columns of the header row.
    virtual std::optional<WTPrintColumnList> headerColumnsForPageIndex(WTPrintDocument* document, qint64 pageIndex);
    /// 11: the header row's values; none for no header row.
    virtual std::optional<QVariantMap> headersForPageIndex(WTPrintDocument* document, qint64 pageIndex);
    /// 12: the render has laid out every section.
    virtual void didFinishRenderingPages(WTPrintDocument* document, const QList<WTPrintPageView*>& pages);

private:
    QPointer<WTPrintDocument> m_document;
    WTPrintColumnList m_columns;
    std::shared_ptr<WTPrintMargins> m_columnMargins;
    std::vector<bool> m_prepared; ///< by row of `values`; sized on first use
};
