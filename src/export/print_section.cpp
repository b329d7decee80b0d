/*
 * Keeps one table's rows, columns and page geometry, and turns a row into its shown form when it
 * is first asked for. Rows are set directly or rebuilt from column lists by setValuesDictionary;
 * preparedRow then runs prepareRow on a row and marks it in m_prepared, which is indexed like
 * values. The virtual hooks at the end do nothing or answer none, so a subclass overrides just the
 * decisions it wants.
 */
#include "export/print_section.h"

#include "export/print_document.h"

WTPrintDocumentSection::WTPrintDocumentSection()
    : pageSize(WTPrintPaper::defaultPaper().size())
{
}

WTPrintDocumentSection::~WTPrintDocumentSection() = default;

// Null before setDocument and again once the document is destroyed, since the member is a
// QPointer.
WTPrintDocument* WTPrintDocumentSection::document() const { return m_document; }
void WTPrintDocumentSection::setDocument(WTPrintDocument* document) { m_document = document; }

void WTPrintDocumentSection::setColumns(const WTPrintColumnList& columns)
{
    // The margins are set on the column objects passed in, not on copies. Null entries are skipped
    // but stay in the list. Column margins set after this call do not reach these columns.
    for (const auto& column : columns)
        if (column && !column->margins)
            column->margins = m_columnMargins ? m_columnMargins : WTPrintMargins::margins(2);
    m_columns = columns;
}

std::shared_ptr<WTPrintMargins> WTPrintDocumentSection::columnMargins() const
{
    return m_columnMargins ? m_columnMargins : WTPrintMargins::margins(2);
}

namespace {

bool isList(const QVariant& value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

} // namespace

void WTPrintDocumentSection::setValuesDictionary(const QVariantMap& dictionary)
{
    // The longest list sets the row count, and a shorter one leaves its key out of the later rows:
    // lists a of 3 and b of 1 give {a0, b0}, {a1}, {a2}.
    qsizetype count = 0;
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        if (isList(*it))
            count = std::max(count, it->toList().size());
    WTPrintRows rows;
    rows.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QVariantMap row;
        for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it) {
            if (!isList(*it))
                continue;
            const QVariantList list = it->toList();
            if (list.size() > i)
                row.insert(it.key(), list.at(i));
        }
        rows.append(row);
    }
    values = rows;
}

QRectF WTPrintDocumentSection::innerRect() const
{
    return QRectF(pageMargins.left, pageMargins.top, pageSize.width() - pageMargins.left - pageMargins.right,
        pageSize.height() - pageMargins.top - pageMargins.bottom);
}

const QVariantMap& WTPrintDocumentSection::preparedRow(qsizetype index)
{
    if (!prepareRow)
        return values.at(index);
    // Rows that a prepared row appended (a row that follows from the rows before it) start
    // unprepared and the others keep their mark; any other change of the rows starts over.
    if (m_prepared.size() < size_t(values.size()))
        m_prepared.resize(size_t(values.size()), false);
    else if (m_prepared.size() != size_t(values.size()))
        m_prepared.assign(size_t(values.size()), false);
    // Rows that prepareRow appends lie beyond m_prepared until the next call grows it, so they are
    // still prepared in their turn.
    if (!m_prepared[size_t(index)]) {
        prepareRow(values[index], index);
        m_prepared[size_t(index)] = true;
    }
    // Looked up again because an append in prepareRow can move the rows; for the same reason the
    // reference holds only until values next changes.
    return values.at(index);
}

void WTPrintDocumentSection::prepareAllRows()
{
    // The size is read anew on each pass, so rows appended on the way are prepared as well.
    for (qsizetype i = 0; i < values.size(); ++i)
        preparedRow(i);
}

std::optional<WTPrintMargins> WTPrintDocumentSection::pageMarginsForPageIndex(WTPrintDocument*, qint64)
{
    return std::nullopt;
}
void WTPrintDocumentSection::didAddPageView(WTPrintDocument*, WTPrintPageView&) { }
void WTPrintDocumentSection::willAddRowView(WTPrintDocument*, WTPrintRowView&) { }
void WTPrintDocumentSection::didAddRowView(WTPrintDocument*, WTPrintRowView&) { }
void WTPrintDocumentSection::didRejectRowView(WTPrintDocument*, WTPrintRowView&) { }
std::optional<double> WTPrintDocumentSection::heightForRowView(WTPrintDocument*, WTPrintRowView&)
{
    return std::nullopt;
}
std::optional<WTPrintColumnList> WTPrintDocumentSection::columnsForValues(
    WTPrintDocument*, QVariantMap&, WTPrintPageView&)
{
    return std::nullopt;
}
std::optional<bool> WTPrintDocumentSection::shouldInsertPageBreakBeforeValues(
    WTPrintDocument*, const QVariantMap&, WTPrintPageView&)
{
    return std::nullopt;
}
std::optional<bool> WTPrintDocumentSection::shouldInsertPageBreakAfterValues(
    WTPrintDocument*, const QVariantMap&, WTPrintPageView&)
{
    return std::nullopt;
}
std::optional<WTPrintColumnList> WTPrintDocumentSection::headerColumnsForPageIndex(WTPrintDocument*, qint64)
{
    return std::nullopt;
}
std::optional<QVariantMap> WTPrintDocumentSection::headersForPageIndex(WTPrintDocument*, qint64)
{
    return std::nullopt;
}
void WTPrintDocumentSection::didFinishRenderingPages(WTPrintDocument*, const QList<WTPrintPageView*>&) { }
