/*
 * Lays out one page of a section's table. Both addValues and addSectionValues run layRows, which
 * fixes margins and columns, places the header and then stacks data rows until the page is full or
 * the section asks for a break. Each row is measured by rowViewForValues before its place is
 * known, and the section may change its columns and height on the way. The count of rows taken
 * tells the caller where the next page starts. The geometry queries further down read the rows and
 * columns left by that pass.
 */
#include "export/print_page_view.h"

#include "analysis/value_transformers.h"
#include "export/print_document.h"

#include <QPainter>

#include <cmath>

namespace {

bool isNoValue(const QVariant& value)
{
    return !value.isValid() || value.isNull() || value.metaType().id() == QMetaType::Nullptr;
}

} // namespace

QFont WTPrintPageView::documentFont() const { return document ? document->font : WTPrintDocument::defaultFont(); }

// Works on copies, so the section's columns keep width 0 and share anew on the next page. With a
// frame of 595, side margins of 20 and fixed widths of 100 and 155, 300 points are left and two
// sharing columns get 150 each. Columns that went through here before have their widths filled and
// keep them.
WTPrintColumnList WTPrintPageView::setupColumns(const WTPrintColumnList& columns) const
{
    const double available = frame.width() - (margins.left + margins.right);
    WTPrintColumnList copies;
    copies.reserve(columns.size());
    WTPrintColumnList shared;
    float fixedSum = 0; // summed as the 32-bit key-path sum does
    for (const auto& column : columns) {
        auto copy = column->copy();
        if (copy->width == 0)
            shared.append(copy);
        else
            fixedSum += static_cast<float>(copy->width);
        copies.append(copy);
    }
    // Negative when the fixed widths exceed the page; rowViewForValues then makes no cells for the
    // sharing columns.
    const double remaining = available - fixedSum;
    for (const auto& column : shared)
        column->width = remaining / shared.size();
    double x = 0;
    for (const auto& column : copies) {
        // Floored from the unrounded running sum, so the rounding doesn't pile up: widths of 33.4
        // start at 0, 33, 66 and 100.
        column->x = std::floor(static_cast<float>(x));
        x += column->width;
    }
    return copies;
}

std::unique_ptr<WTPrintRowView> WTPrintPageView::rowViewForValues(
    const QVariantMap& values, const WTPrintColumnList& columns, bool isHeader) const
{
    auto row = std::make_unique<WTPrintRowView>();
    row->frame = QRectF(margins.left, 0, frame.width() - margins.left - margins.right, 10);
    row->values = values;
    row->isHeader = isHeader;
    const QFont fallbackFont = documentFont();
    for (const auto& column : columns) {
        QVariant value = values.value(column->identifier);
        if (isNoValue(value))
            value = QVariant();
        // Header titles are text already and must not go through a transformer meant for the
        // column's data.
        const bool headerTitle = isHeader && value.metaType().id() == QMetaType::QString;
        // Runs for a missing value too and may supply one, so the test for an empty cell comes
        // after it.
        if (column->valueTransformer && !headerTitle)
            value = column->valueTransformer->transformedValue(value);
        const double innerWidth = column->width - (column->leftMargin() + column->rightMargin());
        if (isNoValue(value) || innerWidth <= 10)
            continue;
        QRectF rowFrame = row->frame;
        if (value.metaType().id() == QMetaType::QImage) {
            const QImage image = value.value<QImage>();
            if (image.isNull() || image.height() == 0)
                continue;
            const double aspect = double(image.width()) / image.height();
            // Keeps the aspect: an image of 400 by 200 in an inner width of 100 is shown 50 high.
            const double shownHeight = innerWidth / aspect;
            auto view = std::make_unique<WTPrintImageView>();
            view->frame = QRectF(column->x + column->leftMargin(), column->topMargin(), innerWidth, shownHeight);
            view->image = image;
            view->imageAlignment = column->imageAlignment;
            view->imageScaling = column->imageScaling;
            rowFrame.setHeight(std::max(rowFrame.height(), shownHeight + column->bottomMargin() + column->topMargin()));
            row->frame = wtIntegralRectOutwards(rowFrame);
            row->cells.insert(column->identifier, row->addSubview(std::move(view)));
            continue;
        }
        WTAttributedString text;
        // An attributed string brings its own font, colour and alignment, so a bold column font
        // has no effect on it.
        if (value.metaType() == QMetaType::fromType<WTAttributedString>()) {
            text = value.value<WTAttributedString>();
        } else {
            text.text = zrValueString(value);
            text.font = column->font ? *column->font : fallbackFont;
            text.alignment = column->textAlignment;
            text.color = column->textColor;
        }
        const double textHeight = text.heightForWidth(innerWidth);
        rowFrame.setHeight(std::max(rowFrame.height(), column->topMargin() + textHeight + column->bottomMargin()));
        row->frame = wtIntegralRectOutwards(rowFrame);
        auto cell = std::make_unique<WTPrintCellView>();
        cell->frame = QRectF(column->x + column->leftMargin(), column->topMargin(), innerWidth, textHeight);
        cell->attributedString = text;
        row->cells.insert(column->identifier, row->addSubview(std::move(cell)));
    }
    row->columns = columns;
    return row;
}

WTPrintRows WTPrintPageView::addValues(const WTPrintRows& given)
{
    const qsizetype count = given.size();
    const qsizetype taken = layRows([count] { return count; }, [&given](qsizetype k) { return given.at(k); });
    // Rejected rows count as taken, so they aren't offered to the next page again.
    return WTPrintSubArrayFromIndex(given, taken);
}

qsizetype WTPrintPageView::addSectionValues(qsizetype first)
{
    // Counted anew for every row: preparing a row may append more.
    const auto count = [this, first] { return std::max<qsizetype>(0, section->values.size() - first); };
    // The result is an index into the section's values: the row the next page begins with.
    return first + layRows(count, [this, first](qsizetype k) { return section->preparedRow(first + k); });
}

qsizetype WTPrintPageView::layRows(
    const std::function<qsizetype()>& dataCount, const std::function<QVariantMap(qsizetype)>& dataRow)
{
    // Margins come first because setupColumns, rowViewForValues and innerRect read them.
    margins = section->pageMargins;
    if (auto answer = section->pageMarginsForPageIndex(document, index))
        margins = *answer;
    columns = setupColumns(section->columns());
    double y = margins.top;
    const std::optional<QVariantMap> header = section->headersForPageIndex(document, index);
    const bool hasHeader = header.has_value();
    // Row i counts the header as row 0 when there is one; data row k is row k + firstDataRow.
    const qsizetype firstDataRow = hasHeader ? 1 : 0;
    const double innerHeight = innerRect().height();
    const double bottomLimit = frame.height() - margins.bottom;
    bool dataRowAdded = false;
    qsizetype i = 0;
    while (i < dataCount() + firstDataRow) {
        const bool isHeader = hasHeader && i == 0;
        QVariantMap values = isHeader ? *header : dataRow(i - firstDataRow);
        WTPrintColumnList rowColumns;
        if (isHeader) {
            auto answer = section->headerColumnsForPageIndex(document, index);
            rowColumns = answer ? setupColumns(*answer) : columns;
        } else {
            // The first data row isn't asked about: a break before it would leave the page without
            // data, and the next page would stop at the same row.
            if (i != firstDataRow
                && section->shouldInsertPageBreakBeforeValues(document, values, *this).value_or(false))
                return i - firstDataRow;
            // The section gets values by reference, so changes it makes here show in the row built
            // below.
            auto answer = section->columnsForValues(document, values, *this);
            rowColumns = answer ? setupColumns(*answer) : columns;
        }
        auto row = rowViewForValues(values, rowColumns, isHeader);
        row->pageView = this;
        row->index = i;
        double height = row->frame.height();
        if (auto answer = section->heightForRowView(document, *row))
            height = *answer;
        row->frame = QRectF(row->frame.x(), y, row->frame.width(), height);
        section->willAddRowView(document, *row);
        // Taller than the page's inner area even without a header. The row is not added but counts
        // as taken, so the layout moves on past it.
        if (height > innerHeight) {
            section->didRejectRowView(document, *row);
            ++i;
            continue;
        }
        const bool fits = y + height <= bottomLimit;
        // The first data row of a page goes on it even when it does not fit below the header, cut
        // to the space left; otherwise every later page would stop at the same row.
        const bool forced = !fits && !isHeader && !dataRowAdded;
        if (!fits && !forced)
            break;
        // With 700 inner points and a header of 20, a first row of 690 is not rejected but is cut
        // to the 680 left.
        if (forced)
            row->frame.setHeight(std::max(0.0, bottomLimit - y));
        height = row->frame.height();
        WTPrintRowView* added = addSubview(std::move(row));
        rows.append(added);
        section->didAddRowView(document, *added);
        y += height;
        ++i;
        if (!isHeader)
            dataRowAdded = true;
        if (forced)
            break;
        // Asked for the header row too; a yes there ends the page before any data row.
        if (section->shouldInsertPageBreakAfterValues(document, added->values, *this).value_or(false))
            break;
    }
    // If the loop stopped at the header, i is still 0; the max turns that into 0 data rows instead
    // of -1.
    return std::max(i, firstDataRow) - firstDataRow;
}

QRectF WTPrintPageView::innerRect() const
{
    return QRectF(margins.left, margins.top, frame.width() - margins.left - margins.right,
        frame.height() - margins.top - margins.bottom);
}

QRectF WTPrintPageView::rowsRect() const
{
    QRectF united;
    for (const WTPrintRowView* row : rows)
        united = united.isNull() ? row->frame : united.united(row->frame);
    return united;
}

double WTPrintPageView::remainingHeight() const
{
    return frame.height() - (rowsRect().height() + margins.top + margins.bottom);
}

double WTPrintPageView::rowHeightForValues(const QVariantMap& values) const
{
    // Leaves out the section's columnsForValues and heightForRowView, so a height cap set there
    // doesn't show. Before layRows has filled the columns the answer is the starting height of 10.
    return rowViewForValues(values, columns, false)->frame.height();
}

QRectF WTPrintPageView::rectForColumnIdentifier(const QString& identifier) const
{
    // Searched from the end, so the last of several columns with the same identifier wins.
    for (auto it = columns.crbegin(); it != columns.crend(); ++it) {
        if ((*it)->identifier == identifier) {
            QRectF rect = rowsRect();
            // Moving x keeps the right edge in place and so changes the width, which is why the
            // width is set after it.
            rect.setX((*it)->x + margins.left);
            rect.setWidth((*it)->width);
            return rect;
        }
    }
    return {};
}

void WTPrintPageView::drawRect(QPainter& painter) const { painter.fillRect(bounds(), Qt::white); }
