/*
 * Computes a rectangle in view pixels for each page the display mode shows and converts points
 * between a page's own space and the view. The constructor does the layout once: rowsOf groups
 * page indexes into rows, rowWidth measures them, and the resulting rectangles are what the hit
 * tests and conversions read later. A change of scale, mode or current page therefore needs a new
 * layout object. Rotation is handled in PDFPageFrame alone, so the layout itself works with sizes
 * and points as shown.
 */
#include "pdfview/pdf_page_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

PDFDisplayMode pdfDisplayModeFromInt(qint64 value)
{
    return value >= 0 && value <= 3 ? PDFDisplayMode(value) : PDFDisplayMode::singlePageContinuous;
}

bool isContinuous(PDFDisplayMode mode)
{
    return mode == PDFDisplayMode::singlePageContinuous || mode == PDFDisplayMode::twoUpContinuous;
}

namespace {

// The remainder keeps its sign in C++, so 4 is added before the second one: -90 gives -1, then 3,
// and 450 gives 5, then 1.
int quarterTurns(int rotation) { return ((rotation / 90) % 4 + 4) % 4; }

bool isTwoUp(PDFDisplayMode mode) { return mode == PDFDisplayMode::twoUp || mode == PDFDisplayMode::twoUpContinuous; }

/// The rows of page indexes the mode lays out.
QList<QList<int>> rowsOf(int count, PDFDisplayMode mode, int current)
{
    QList<QList<int>> rows;
    const int perRow = isTwoUp(mode) ? 2 : 1;
    // A paged mode starts at the first page of the current pair: page 5 in two-up gives 5 - 1 = 4
    // and the row 4, 5. With only five pages, page 4 stands alone because `end` is cut to the
    // count.
    const int first = isContinuous(mode) ? 0 : current - current % perRow;
    const int end = isContinuous(mode) ? count : std::min(count, first + perRow);
    for (int i = first; i < end; i += perRow) {
        QList<int> row;
        for (int j = i; j < std::min(end, i + perRow); ++j)
            row.append(j);
        rows.append(row);
    }
    return rows;
}

double rowWidth(const QList<PDFPageFrame>& pages, const QList<int>& row, double scale)
{
    // One margin before the row and one after each page: two pages of 100 points at scale 2 take 8
    // + 208 + 208 = 424 pixels. Margins are not scaled.
    double width = PDFPageLayout::margin;
    for (int i : row)
        width += pages.at(i).shownSize().width() * scale + PDFPageLayout::margin;
    return width;
}

double distance(const QRectF& rect, const QPointF& point)
{
    // Each term is positive only when the point lies beyond that side, so a point inside the
    // rectangle or on its edge has distance 0.
    const double dx = std::max({ rect.left() - point.x(), 0.0, point.x() - rect.right() });
    const double dy = std::max({ rect.top() - point.y(), 0.0, point.y() - rect.bottom() });
    return std::hypot(dx, dy);
}

} // namespace

PDFPageFrame PDFPageFrame::ofSize(const QSizeF& size, int rotation)
{
    return { size, QRectF(QPointF(0, 0), size), rotation };
}

QSizeF PDFPageFrame::shownSize() const
{
    return quarterTurns(rotation) % 2 ? cropBox.size().transposed() : cropBox.size();
}

QPointF PDFPageFrame::shownPoint(const QPointF& pagePoint) const
{
    const double u = pagePoint.x() - cropBox.x();
    const double v = pagePoint.y() - cropBox.y();
    const double w = cropBox.width();
    const double h = cropBox.height();
    // `u` and `v` count from the crop box's bottom-left corner. For a 200 by 100 box, the point u
    // = 10, v = 20 shows at (10, 80) unrotated, (20, 10) after one turn, (190, 20) after two and
    // (80, 190) after three.
    switch (quarterTurns(rotation)) {
    case 1:
        return { v, u };
    case 2:
        return { w - u, v };
    case 3:
        return { h - v, w - u };
    default:
        return { u, h - v };
    }
}

QPointF PDFPageFrame::pagePoint(const QPointF& shown) const
{
    const double w = cropBox.width();
    const double h = cropBox.height();
    double u = 0;
    double v = 0;
    // Each case solves the matching case of shownPoint for `u` and `v`, with the unrotated width
    // and height. The two switches must change together, or clicks and highlights land in
    // different places.
    switch (quarterTurns(rotation)) {
    case 1:
        u = shown.y();
        v = shown.x();
        break;
    case 2:
        u = w - shown.x();
        v = shown.y();
        break;
    case 3:
        u = w - shown.y();
        v = h - shown.x();
        break;
    default:
        u = shown.x();
        v = h - shown.y();
        break;
    }
    return { u + cropBox.x(), v + cropBox.y() };
}

PDFPageLayout::PDFPageLayout(QList<PDFPageFrame> pages, PDFDisplayMode mode, double scale, int currentPage)
    : m_pages(std::move(pages))
    , m_mode(mode)
    , m_scale(scale > 0 && std::isfinite(scale) ? scale : 1)
    , m_currentPage(m_pages.isEmpty() ? 0 : std::clamp(currentPage, 0, int(m_pages.size()) - 1))
{
    // Every page gets an entry, so page indexes work directly; those the mode leaves out keep an
    // empty rectangle, which isLaidOut tests for.
    m_rects = QList<QRectF>(m_pages.size());
    const QList<QList<int>> rows = rowsOf(int(m_pages.size()), m_mode, m_currentPage);
    // Two-up reports the first page of the pair, so a requested page 5 becomes 4.
    if (!isContinuous(m_mode) && !rows.isEmpty())
        m_currentPage = rows.first().first();
    // The widest row has to be known before any page is placed, since the rows are centred against
    // it.
    double width = 0;
    for (const QList<int>& row : rows)
        width = std::max(width, rowWidth(m_pages, row, m_scale));
    double y = margin;
    for (const QList<int>& row : rows) {
        double height = 0;
        for (int i : row)
            height = std::max(height, m_pages.at(i).shownSize().height() * m_scale);
        // In a 424 pixel layout, a single page 200 pixels wide has a row width of 216 and starts
        // at 104 + 8 = 112, which puts its middle at 212.
        double x = (width - rowWidth(m_pages, row, m_scale)) / 2 + margin;
        for (int i : row) {
            const QSizeF size = m_pages.at(i).shownSize() * m_scale;
            // A page lower than its neighbour is centred on the height of the row.
            m_rects[i] = QRectF(QPointF(x, y + (height - size.height()) / 2), size);
            x += size.width() + margin;
        }
        y += height + margin;
    }
    m_documentSize = rows.isEmpty() ? QSizeF() : QSizeF(width, y);
}

double PDFPageLayout::fittingScale(const QList<PDFPageFrame>& pages, PDFDisplayMode mode, double viewportWidth)
{
    double widest = 0;
    int gaps = 0;
    // The continuous variant is used even for the paged modes, so the scale covers all pages and
    // stays the same while turning them.
    for (const QList<int>& row : rowsOf(int(pages.size()),
             isTwoUp(mode) ? PDFDisplayMode::twoUpContinuous : PDFDisplayMode::singlePageContinuous, 0)) {
        double points = 0;
        for (int i : row)
            points += pages.at(i).shownSize().width();
        if (points > widest) {
            widest = points;
            gaps = int(row.size()) + 1;
        }
    }
    // Margins come off before dividing because they do not scale: two pages of 300 points in 1224
    // pixels leave 1224 - 24 = 1200, which gives scale 2.
    const double room = viewportWidth - gaps * margin;
    return widest > 0 && room > 0 ? room / widest : 1;
}

bool PDFPageLayout::isLaidOut(int index) const
{
    return index >= 0 && index < m_rects.size() && !m_rects.at(index).isEmpty();
}

QRectF PDFPageLayout::pageRect(int index) const { return isLaidOut(index) ? m_rects.at(index) : QRectF(); }

QList<int> PDFPageLayout::visiblePages(const QRectF& viewRect) const
{
    QList<int> visible;
    for (int i = 0; i < m_rects.size(); ++i)
        if (isLaidOut(i) && m_rects.at(i).intersects(viewRect))
            visible.append(i);
    return visible;
}

std::optional<int> PDFPageLayout::pageAt(const QPointF& viewPoint, bool nearest) const
{
    std::optional<int> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (int i = 0; i < m_rects.size(); ++i) {
        if (!isLaidOut(i))
            continue;
        const double d = distance(m_rects.at(i), viewPoint);
        if (d == 0)
            return i;
        // The strict comparison lets the lower page index win when two pages are equally near.
        if (nearest && d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

QPointF PDFPageLayout::pageToView(int index, const QPointF& pagePoint) const
{
    if (index < 0 || index >= m_pages.size())
        return {};
    // A page that is not laid out has its rectangle at the origin, so the result is a point but
    // not a place in the view.
    return m_rects.at(index).topLeft() + m_pages.at(index).shownPoint(pagePoint) * m_scale;
}

QPointF PDFPageLayout::viewToPage(int index, const QPointF& viewPoint) const
{
    if (index < 0 || index >= m_pages.size())
        return {};
    return m_pages.at(index).pagePoint((viewPoint - m_rects.at(index).topLeft()) / m_scale);
}

QRectF PDFPageLayout::pageToView(int index, const QRectF& pageRect) const
{
    // The y axis points the other way in the view, so the mapped corners swap and quarter turns
    // can swap x as well; normalized() makes width and height positive again.
    return QRectF(pageToView(index, pageRect.topLeft()), pageToView(index, pageRect.bottomRight())).normalized();
}

QRectF PDFPageLayout::viewToPage(int index, const QRectF& viewRect) const
{
    return QRectF(viewToPage(index, viewRect.topLeft()), viewToPage(index, viewRect.bottomRight())).normalized();
}
