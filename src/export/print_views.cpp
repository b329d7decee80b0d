/*
 * Measures and paints the text, images, rows and frames of a page. Heights come from
 * heightForWidth, which takes a quick path for plain one-line text and a full layout otherwise;
 * drawing uses the same layoutLines, so text wraps as measured when the width is the same.
 * WTPrintView::paint walks the view tree, moving the painter to each frame and calling drawRect
 * before the subviews, so children lie on top of their parent.
 */
#include "export/print_views.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <utility>
#include <vector>

namespace {

Qt::Alignment qtAlignment(qint64 alignment)
{
    switch (alignment) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

/// Lays the text out in lines of `width`; returns the height of all lines.
double layoutLines(QTextLayout& layout, const WTAttributedString& string, double width)
{
    QTextOption option(qtAlignment(string.alignment));
    // A word wider than the line is broken inside instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    double height = 0;
    layout.beginLayout();
    // createLine gives an invalid line once the text is used up. The width is set before the
    // height is read because it decides what the line holds; three lines of 10 points stand at 0,
    // 10 and 20 and return 30.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(0.0, width));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

/// Line breaks of the text as the layout breaks lines.
QString layoutText(const QString& text)
{
    QString laid = text;
    // QTextLayout does not break at a newline, only at a line separator. The pair goes first, or
    // each "\r\n" would leave a stray carriage return behind.
    laid.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return laid;
}

/// Whether the text stays on one line of the font's own height: no line breaks or tabs, every
/// character from the font itself (a fallback font may make a line taller) and, with room to
/// spare, narrower than `width`.
bool fitsOnOneLine(const QString& text, const QFontMetricsF& metrics, double width)
{
    // Beyond this width the layout's and the metrics' measures might round apart.
    constexpr double slack = 1;
    // Control characters cover tabs and newlines. inFont looks at a single UTF-16 unit, so
    // surrogate pairs go to the full layout. Empty text passes and counts as one line.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x20 || c.isSurrogate() || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
            || !metrics.inFont(c))
            return false;
    }
    return metrics.horizontalAdvance(text) + slack < width;
}

/// The height the layout gives one line of text in the font alone, laid out once per font and
/// thread (a report uses two or three fonts).
double oneLineHeight(const QFont& font)
{
    // One list per thread, so no lock is needed.
    thread_local std::vector<std::pair<QFont, double>> heights;
    for (const auto& [known, height] : heights)
        if (known == font)
            return height;
    // Must call laidOutHeightForWidth: heightForWidth would come back here for the same font and
    // never end.
    const double height = WTAttributedString { QStringLiteral("x"), font, 0, Qt::black }.laidOutHeightForWidth(1000);
    // At most 16 fonts are kept; the one added first goes, however recently it was used.
    if (heights.size() >= 16)
        heights.erase(heights.begin());
    heights.emplace_back(font, height);
    return height;
}

} // namespace

double WTAttributedString::heightForWidth(double width) const
{
    const QFontMetricsF metrics(font);
    if (fitsOnOneLine(text, metrics, width))
        return oneLineHeight(font);
    return laidOutHeightForWidth(width);
}

double WTAttributedString::laidOutHeightForWidth(double width) const
{
    QTextLayout layout(layoutText(text), font);
    const double textHeight = layoutLines(layout, *this, width);
    return std::max(textHeight, QFontMetricsF(font).height());
}

void WTAttributedString::draw(QPainter& painter, const QRectF& rect) const
{
    QTextLayout layout(layoutText(text), font);
    layoutLines(layout, *this, rect.width());
    painter.save();
    painter.setPen(color);
    // The rectangle gives the start and the wrap width only; lines below its bottom are still
    // drawn unless the painter's clip cuts them.
    layout.draw(&painter, rect.topLeft());
    painter.restore();
}

void WTPrintView::paint(QPainter& painter) const
{
    painter.save();
    // Moved before clipping because bounds start at 0,0. A row at (20, 60) with a cell at (50, 5)
    // paints the cell from (70, 65).
    painter.translate(frame.topLeft());
    if (clipsToBounds())
        painter.setClipRect(bounds(), Qt::IntersectClip);
    drawRect(painter);
    for (const auto& subview : m_subviews)
        subview->paint(painter);
    painter.restore();
}

std::unique_ptr<WTPrintCellView> WTPrintCellView::cellViewWithFrame(
    const QRectF& frame, const QString& string, const QFont& font, qint64 alignment)
{
    auto cell = std::make_unique<WTPrintCellView>();
    cell->frame = frame;
    cell->attributedString = WTAttributedString { string, font, alignment, Qt::black };
    return cell;
}

void WTPrintCellView::drawRect(QPainter& painter) const { attributedString.draw(painter, bounds().translated(0, -1)); }

void WTPrintImageView::drawRect(QPainter& painter) const
{
    if (image.isNull())
        return;
    const QRectF area = bounds();
    QSizeF shown = image.size();
    // In an area of 100 by 50, a 400 by 100 image becomes 100 by 25 under 0 and by default; a 40
    // by 20 one keeps its size under 0 but grows to 100 by 50 by default.
    switch (imageScaling) {
    case 0: // down only, keeping the proportions
        if (shown.width() > area.width() || shown.height() > area.height())
            shown.scale(area.size(), Qt::KeepAspectRatio);
        break;
    case 1:
        shown = area.size();
        break;
    case 2:
        break;
    default:
        shown.scale(area.size(), Qt::KeepAspectRatio);
        break;
    }
    // Centred unless the alignment says otherwise. Each value has a vertical part, settled by the
    // first switch, and a horizontal part, settled by the second: 2 is top left, 1 is top and
    // centred.
    double x = area.left() + (area.width() - shown.width()) / 2;
    double y = area.top() + (area.height() - shown.height()) / 2;
    switch (imageAlignment) {
    case 1:
    case 2:
    case 3:
        y = area.top();
        break;
    case 5:
    case 6:
    case 7:
        y = area.bottom() - shown.height();
        break;
    default:
        break;
    }
    switch (imageAlignment) {
    case 2:
    case 4:
    case 6:
        x = area.left();
        break;
    case 3:
    case 7:
    case 8:
        x = area.right() - shown.width();
        break;
    default:
        break;
    }
    painter.drawImage(QRectF(QPointF(x, y), shown), image);
}

QRectF WTPrintRowView::rectForColumnIdentifier(const QString& identifier) const
{
    // Searched from the end, so the last of several columns with the same identifier wins.
    for (auto it = columns.crbegin(); it != columns.crend(); ++it)
        if ((*it)->identifier == identifier)
            return QRectF((*it)->x, 0, (*it)->width, frame.height());
    return {};
}

void WTPrintRowView::drawRect(QPainter& painter) const
{
    if (backgroundColor)
        painter.fillRect(wtIntegralRectInwards(bounds()), *backgroundColor);
}

void WTPrintFrameView::drawRect(QPainter& painter) const
{
    const QRectF aligned = wtIntegralRectInwards(bounds());
    // A pen straddles its path, so moving the path in by half the width keeps the stroke inside: a
    // 2-point line around 100 by 50 follows a path of 98 by 48.
    const double inset = lineWidth / 2;
    const QRectF stroked = aligned.adjusted(inset, inset, -inset, -inset);
    painter.save();
    QPen pen(frameColor);
    pen.setWidthF(lineWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(stroked);
    painter.restore();
}
