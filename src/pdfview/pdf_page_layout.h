// Where the pages of a PDF stand in the view, and the mapping between a page's own space and the view.
//
// Page space: PDF points with the origin at the bottom-left corner of the page's media box, y upwards,
// the page unrotated (as the text layer and the overlay analysis give their boxes). The view shows the
// crop box turned by the page's rotation, scaled by the layout's scale, in view pixels with the origin
// at the top-left corner of the whole laid-out document and y downwards.
//
// Display modes keep the numbers the display-mode setting stores: single page, one page continuous,
// two pages side by side, two pages continuous. The single-page modes lay out only the current page
// (or the current pair); the continuous modes stack every page.
//
// Threads: plain values; any thread.
#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

enum class PDFDisplayMode { singlePage = 0, singlePageContinuous = 1, twoUp = 2, twoUpContinuous = 3 };

/// The display mode stored as `value`; one page continuous for a value outside 0 ... 3.
PDFDisplayMode pdfDisplayModeFromInt(qint64 value);
/// True for the modes that stack every page.
bool isContinuous(PDFDisplayMode mode);

/// One page's boxes as the view needs them.
struct PDFPageFrame {
    QSizeF mediaSize; ///< width and height of the media box, in points
    QRectF cropBox; ///< the crop box relative to the media box's bottom-left corner, y upwards
    int rotation = 0; ///< clockwise quarter turns in degrees: 0, 90, 180 or 270

    /// A page whose crop box is its media box.
    static PDFPageFrame ofSize(const QSizeF& size, int rotation = 0);
    /// The crop box's size as shown (width and height exchanged for a quarter turn).
    QSizeF shownSize() const;
    /// A page-space point in the shown page, in points from its top-left corner.
    QPointF shownPoint(const QPointF& pagePoint) const;
    /// The inverse of shownPoint.
    QPointF pagePoint(const QPointF& shownPoint) const;
};

class PDFPageLayout {
public:
    /// Gap in view pixels around and between the pages.
    static constexpr double margin = 8.0;

    PDFPageLayout() = default;
    /// The pages laid out in `mode` at `scale` view pixels per point; `currentPage` chooses the page (or
    /// the pair holding it) that the single-page modes show, clamped to the pages.
    PDFPageLayout(QList<PDFPageFrame> pages, PDFDisplayMode mode, double scale, int currentPage = 0);

    /// The scale at which the widest row of pages fits `viewportWidth` pixels with its margins; 1 when
    /// there are no pages or no room.
    static double fittingScale(const QList<PDFPageFrame>& pages, PDFDisplayMode mode, double viewportWidth);

    PDFDisplayMode mode() const { return m_mode; }
    double scale() const { return m_scale; }
    int pageCount() const { return int(m_pages.size()); }
    /// The page the single-page modes show (the first of its pair in two-up); 0 without pages.
    int currentPage() const { return m_currentPage; }
    const QList<PDFPageFrame>& pages() const { return m_pages; }

    /// The size of the whole laid-out document in view pixels.
    QSizeF documentSize() const { return m_documentSize; }
    /// True when the page has a place in this layout.
    bool isLaidOut(int index) const;
    /// The page's rectangle in the view; empty when it is not laid out.
    QRectF pageRect(int index) const;
    /// The laid-out pages whose rectangles meet `viewRect`, in page order.
    QList<int> visiblePages(const QRectF& viewRect) const;
    /// The laid-out page under `viewPoint`; with `nearest`, the laid-out page closest to it when none is
    /// under it. None without a laid-out page.
    std::optional<int> pageAt(const QPointF& viewPoint, bool nearest) const;

    /// Page space of page `index` into the view and back; meaningful only for a laid-out page.
    QPointF pageToView(int index, const QPointF& pagePoint) const;
    QPointF viewToPage(int index, const QPointF& viewPoint) const;
    QRectF pageToView(int index, const QRectF& pageRect) const;
    QRectF viewToPage(int index, const QRectF& viewRect) const;

private:
    QList<PDFPageFrame> m_pages;
    QList<QRectF> m_rects; ///< per page; empty when not laid out
    PDFDisplayMode m_mode = PDFDisplayMode::singlePageContinuous;
    double m_scale = 1;
    int m_currentPage = 0;
    QSizeF m_documentSize;
};
