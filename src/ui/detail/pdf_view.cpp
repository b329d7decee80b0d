/*
 * Shows the pages of a PDF in a scroll area, with text selection, search highlights, zoom and page
 * turning. Painting and hit testing both go through m_layout, which maps between page and widget
 * coordinates; relayout rebuilds it from the document and emits layoutDidChange so that the
 * overlays can follow. The words of a page are read on first use and kept until documentDidChange
 * drops them, and selection, search and hit testing index that same list. Page images come from
 * the render cache, which reports a finished page so that its area is painted again. Page commands
 * are passed on to the controller.
 */
#include "ui/detail/pdf_view.h"

#include "foundation/concurrency.h"
#include "foundation/log.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "pdf/smart_pdf_text.h"
#include "pdfview/pdf_render_cache.h"
#include "pdfview/pdf_search_matches.h"
#include "pdfview/pdf_value_actions.h"
#include "ui/detail/pdf_controller.h"
#include "ui/detail/pdf_pane.h"
#include "ui/toolkit/action_target_registry.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

/// The pages themselves: paints the rendered pages and the selection, takes the drags that select text,
/// and opens the context menu. The overlay buttons are its children.
class ZRPDFPagesWidget : public QWidget {
public:
    explicit ZRPDFPagesWidget(ZRPDFView* view)
        : m_view(view)
    {
        setMouseTracking(false);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        const PDFPageLayout& layout = m_view->m_layout;
        const double ratio = devicePixelRatioF();
        for (int page : layout.visiblePages(event->rect())) {
            const QRectF rect = layout.pageRect(page);
            painter.fillRect(rect.translated(1, 1), QColor(0, 0, 0, 40));
            // The image is asked for in device pixels, so that it stays sharp on dense screens: a
            // page 600 wide at a ratio of 2 needs 1200 pixels.
            const QSize pixels(int(std::lround(rect.width() * ratio)), int(std::lround(rect.height() * ratio)));
            const QImage image = m_view->m_cache->image(page, pixels);
            // No image yet: the page stands as a white sheet until pageRendered asks for a repaint
            // of its area.
            if (image.isNull())
                painter.fillRect(rect, Qt::white);
            else
                painter.drawImage(rect, image);
        }
        // Highlights and selection come after the pages, as they are blended with the pixels
        // already there.
        paintSearchHighlights(painter);
        paintSelection(painter);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        // The view takes the focus from a press on the pages only (see its focus policy).
        m_view->setFocus(Qt::MouseFocusReason);
        m_view->clearSelection();
        // Only a press on a word itself starts a selection; anchor and focus are both that word at
        // first. A press beside the text just clears the old selection.
        if (const auto word = m_view->wordAt(event->position(), false))
            m_view->selectWords(word->first, word->second, word->second);
        m_dragging = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_dragging || m_view->m_selection.page < 0)
            return;
        // While dragging, the nearest word counts, so the pointer may leave the text. The anchor
        // stays and only the focus moves. A selection keeps to one page: over another page it
        // remains as it was.
        if (const auto word = m_view->wordAt(event->position(), true); word && word->first == m_view->m_selection.page)
            m_view->selectWords(word->first, m_view->m_selection.anchor, word->second);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_dragging = false; }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu* menu = m_view->menuForPoint(event->pos(), this);
        // popup returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

private:
    void paintSearchHighlights(QPainter& painter)
    {
        // Multiplied, so the text under the yellow stays readable.
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        const QColor yellow = QColor::fromRgbF(
            float(pdfSearchHighlightRed), float(pdfSearchHighlightGreen), float(pdfSearchHighlightBlue));
        // In the single-page modes most matches may lie on pages that are not laid out; those have
        // no place to be painted.
        for (auto it = m_view->m_highlights.cbegin(); it != m_view->m_highlights.cend(); ++it)
            if (m_view->m_layout.isLaidOut(it.key()))
                for (const QRectF& box : it.value())
                    painter.fillRect(m_view->overlayRect(it.key(), box), yellow);
        painter.restore();
    }
    void paintSelection(QPainter& painter)
    {
        const ZRPDFView::Selection& s = m_view->m_selection;
        if (s.page < 0 || !m_view->m_document)
            return;
        const std::vector<SmartFoundItem>& words = m_view->pageWords(s.page);
        const QColor colour = withSelectionAlpha(palette().color(QPalette::Highlight));
        // A drag backwards leaves the focus before the anchor: anchor 7 and focus 3 paint the
        // words 3 to 7. The bounds also hold the loop within the page's word list.
        for (int i = std::max(0, std::min(s.anchor, s.focus));
             i <= std::max(s.anchor, s.focus) && i < int(words.size()); ++i) {
            const QRectF box = m_view->wordPageBox(s.page, words.at(size_t(i)));
            if (!box.isNull())
                painter.fillRect(m_view->overlayRect(s.page, box), colour);
        }
    }
    static QColor withSelectionAlpha(QColor colour)
    {
        colour.setAlphaF(0.35f);
        return colour;
    }

    ZRPDFView* m_view;
    bool m_dragging = false;
};

ZRPDFView::ZRPDFView(QWidget* parent)
    : QScrollArea(parent)
    , m_cache(std::make_unique<PDFRenderCache>())
    , m_pages(new ZRPDFPagesWidget(this))
{
    setWidget(m_pages);
    // relayout sets the size of the pages widget from the layout; the scroll area must not stretch
    // it to the viewport.
    setWidgetResizable(false);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundRole(QPalette::Dark);
    // Not on click: a click passes from the overlay buttons (which take no focus) up to the first
    // ancestor taking click focus, and must leave an active inspector field active.
    setFocusPolicy(Qt::TabFocus);
    setAcceptDrops(false); // drops belong to the detail pane's drop target
    connect(m_cache.get(), &PDFRenderCache::pageRendered, this,
        [this](int page) { m_pages->update(m_layout.pageRect(page).toAlignedRect()); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Pages scrolled away need not render any more.
        const QList<int> visible = m_layout.visiblePages(QRectF(widget()->visibleRegion().boundingRect()));
        if (!visible.isEmpty())
            m_cache->keepOnly(visible.first(), visible.last());
    });
    // Read once; set through the members so nothing is stored back.
    const QSettings settings;
    m_mode = pdfDisplayModeFromInt(settings.value(QLatin1String(ZRPDFDisplayModeKey), 1).toLongLong());
    m_autoScales = settings.value(QLatin1String(ZRPDFAutoScalesKey), true).toBool();
    // From here on the setters store what they change.
    m_didInit = true;
    relayout();
}

ZRPDFView::~ZRPDFView()
{
    if (ZRActionTargetRegistry* registry = zrActionTargetRegistry(m_window))
        registry->unregisterSupplementalTarget(this);
}

void ZRPDFView::setPDFController(ZRPDFController* controller) { m_pdfController = controller; }

void ZRPDFView::setDocument(std::shared_ptr<SmartPDFDocument> document)
{
    m_document = std::move(document);
    // Set before documentDidChange, whose relayout already picks the page to lay out by it.
    m_singlePage = 0;
    documentDidChange();
    verticalScrollBar()->setValue(0);
}

// Also serves edits in place: unlike setDocument it neither goes back to the first page nor
// scrolls to the top, and only renews what was derived from the pages.
void ZRPDFView::documentDidChange()
{
    clearSelection();
    // One slot per page. An unset slot means the words were not read yet; an empty list means the
    // page was read and gave none.
    m_words.assign(m_document ? size_t(m_document->pageCount()) : 0, std::nullopt);
    m_cache->setDocument(m_document ? m_document->structureData() : QByteArray());
    // Has to follow the assign above, because pageWords checks the page against the size of
    // m_words and would otherwise return words of the former content.
    findSearchString();
    relayout();
}

void ZRPDFView::setSearchString(const QString& text)
{
    m_searchString = text;
    findSearchString();
    m_pages->update();
}

// A search reads the words of all pages, so the first one in a long document also fills the word
// lists. Blank text just removes the highlights.
void ZRPDFView::findSearchString()
{
    m_highlights.clear();
    if (!m_document || m_searchString.trimmed().isEmpty())
        return;
    for (int page = 0; page < int(m_document->pageCount()); ++page) {
        const std::vector<SmartFoundItem>& words = pageWords(page);
        // Both ends of a match are included: a match from word 4 to word 6 adds three boxes.
        for (const auto& [first, last] : pdfSearchMatches(words, m_searchString))
            for (int i = first; i <= last; ++i)
                if (const QRectF box = wordPageBox(page, words.at(size_t(i))); !box.isNull())
                    m_highlights[page].append(box);
    }
}

QRectF ZRPDFView::wordPageBox(int page, const SmartFoundItem& word) const
{
    const SmartPDFPage* smartPage = m_document ? m_document->smartPage(page) : nullptr;
    const auto box = word.box ? word.box->rect() : std::nullopt;
    if (!smartPage || !box)
        return {};
    // Word boxes are measured from the top of the page, while the layout expects them from the
    // bottom. On a page 800 high, a word from 100 to 112 becomes a box starting at 688 with the
    // height 12.
    return QRectF(box->x(), smartPage->mediaBox().height() - box->bottom(), box->width(), box->height());
}

void ZRPDFView::setDisplayMode(PDFDisplayMode mode)
{
    if (!qvIsMainThread())
        log().error(QStringLiteral("Code running outside of main thread."));
    // Read before the mode changes, since the current page is found differently in continuous and
    // single-page modes.
    const int page = currentPage();
    m_mode = mode;
    m_singlePage = page;
    if (m_didInit)
        storeSetting(ZRPDFDisplayModeKey, int(mode));
    relayout();
    // Brings a continuous mode to the page by scrolling; the other modes already took it from
    // m_singlePage in relayout.
    goToPage(page);
}

void ZRPDFView::setAutoScales(bool autoScales)
{
    if (!qvIsMainThread())
        log().error(QStringLiteral("Code running outside of main thread."));
    m_autoScales = autoScales;
    if (m_didInit)
        storeSetting(ZRPDFAutoScalesKey, autoScales);
    relayout();
}

void ZRPDFView::storeSetting(const char* key, const QVariant& value) const
{
    QSettings settings;
    settings.setValue(QLatin1String(key), value);
    // Writes the value out now instead of leaving it to a later turn of the event loop.
    settings.sync();
}

void ZRPDFView::setScaleFactor(double scale)
{
    // A scale chosen by hand ends automatic fitting, and that is stored too; otherwise the next
    // resize would replace the chosen scale.
    if (m_autoScales)
        setAutoScales(false);
    const double clamped = std::clamp(scale, 0.1, 8.0);
    // Keep the point at the viewport's centre where it is.
    const QSizeF before = m_layout.documentSize();
    // The centre is kept as a fraction of the document. With a viewport 400 high scrolled to 800
    // in a document of 2000, fy is (800 + 200) / 2000 = 0.5; if the document grows to 4000, the
    // bar goes to 0.5 * 4000 - 200 = 1800. An empty document gives 0.
    const double fx
        = before.width() > 0 ? (horizontalScrollBar()->value() + viewport()->width() / 2.0) / before.width() : 0;
    const double fy
        = before.height() > 0 ? (verticalScrollBar()->value() + viewport()->height() / 2.0) / before.height() : 0;
    m_layout = PDFPageLayout(m_layout.pages(), m_mode, clamped, m_singlePage);
    // The resize comes before the bars are set: a bar clamps its value to its range, and the range
    // follows the widget's size.
    m_pages->resize(m_layout.documentSize().toSize());
    horizontalScrollBar()->setValue(int(fx * m_layout.documentSize().width() - viewport()->width() / 2.0));
    verticalScrollBar()->setValue(int(fy * m_layout.documentSize().height() - viewport()->height() / 2.0));
    m_pages->update();
    Q_EMIT layoutDidChange();
}

// The two steps are inverse, so zooming in and out again returns to the same scale, except at the
// limits: in from 8 stays at 8, and out then gives 6.4.
void ZRPDFView::zoomIn() { setScaleFactor(scaleFactor() * 1.25); }
void ZRPDFView::zoomOut() { setScaleFactor(scaleFactor() / 1.25); }

int ZRPDFView::currentPage() const
{
    if (!isContinuous(m_mode))
        return m_layout.currentPage();
    // The probe lies one margin below the top edge of the viewport. Taking the nearest page gives
    // an answer in the gap between two pages as well; without pages the result is 0.
    const QPointF top(m_layout.documentSize().width() / 2, verticalScrollBar()->value() + PDFPageLayout::margin);
    return m_layout.pageAt(top, true).value_or(0);
}

void ZRPDFView::goToPage(int page)
{
    // Callers rely on this check: paging up from page 0 asks for page -1 and is simply ignored.
    if (!m_document || page < 0 || page >= m_document->pageCount())
        return;
    if (isContinuous(m_mode)) {
        verticalScrollBar()->setValue(int(m_layout.pageRect(page).top() - PDFPageLayout::margin));
        return;
    }
    // In a two-page layout the wanted page may already be on screen beside the current one.
    if (m_layout.isLaidOut(page))
        return;
    m_singlePage = page;
    relayout();
    verticalScrollBar()->setValue(0);
}

void ZRPDFView::relayout()
{
    QList<PDFPageFrame> frames;
    if (m_document)
        for (const SmartPDFPage* page : m_document->smartPages()) {
            const QRectF media = page->mediaBox();
            // The frame starts at 0,0 whatever the origin of the media box is; only its size and
            // the rotation enter the layout.
            frames.append({ media.size(), QRectF(QPointF(0, 0), media.size()), page->rotation() });
        }
    double scale = m_layout.scale();
    if (m_autoScales) {
        // Room for the vertical bar is kept even while it is hidden. With 800 of width and a bar
        // of 15, the pages are fitted to 785; once the bar shows, the viewport itself is 785 and
        // the scale stays. Otherwise the bar could appear and vanish in turns, each time with a
        // new layout.
        const int bar = verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        scale = PDFPageLayout::fittingScale(frames, m_mode, viewport()->width() - bar);
    }
    m_layout = PDFPageLayout(frames, m_mode, scale, m_singlePage);
    // Without pages the document size can be empty; the widget keeps at least 1 by 1.
    m_pages->resize(m_layout.documentSize().toSize().expandedTo(QSize(1, 1)));
    m_pages->update();
    Q_EMIT layoutDidChange();
}

QWidget* ZRPDFView::overlayContainer() const { return m_pages; }

// In the continuous modes a page counts as visible even when scrolled out of sight. Its buttons
// are children of the pages widget and move with it, so scrolling needs no new layout.
bool ZRPDFView::isPageVisible(int page) const { return isContinuous(m_mode) || m_layout.isLaidOut(page); }

QRectF ZRPDFView::overlayRect(int page, const QRectF& pageBox) const { return m_layout.pageToView(page, pageBox); }

// The reference points into m_words and is valid only until documentDidChange renews the list. A
// page out of range gives a shared empty list.
const std::vector<SmartFoundItem>& ZRPDFView::pageWords(int page)
{
    static const std::vector<SmartFoundItem> none;
    if (!m_document || page < 0 || size_t(page) >= m_words.size())
        return none;
    std::optional<std::vector<SmartFoundItem>>& words = m_words[size_t(page)];
    if (!words) {
        const SmartPDFPage* smartPage = m_document->smartPage(page);
        words = smartPage ? foundWords(*smartPage).items.value_or(std::vector<SmartFoundItem>())
                          : std::vector<SmartFoundItem>();
    }
    return *words;
}

std::optional<std::pair<int, int>> ZRPDFView::wordAt(const QPointF& point, bool nearest)
{
    const std::optional<int> page = m_layout.pageAt(point, nearest);
    if (!page || !m_document)
        return std::nullopt;
    const SmartPDFPage* smartPage = m_document->smartPage(*page);
    if (!smartPage)
        return std::nullopt;
    const QPointF p = m_layout.viewToPage(*page, point);
    // Turned over to match the word boxes, which count from the top: on a page 800 high, y = 690
    // becomes 110.
    const QPointF topLeft(p.x(), smartPage->mediaBox().height() - p.y());
    const std::vector<SmartFoundItem>& words = pageWords(*page);
    std::optional<int> best;
    // Without `nearest` the point has to be in the word's row and less than 0.5 beside it, as any
    // real vertical distance is multiplied far beyond this limit.
    double bestDistance = nearest ? std::numeric_limits<double>::infinity() : 0.5;
    for (int i = 0; i < int(words.size()); ++i) {
        const auto box = words.at(size_t(i)).box ? words.at(size_t(i)).box->rect() : std::nullopt;
        if (!box)
            continue;
        // The distance is 0 inside the box and otherwise the gap to the closer edge: for a word
        // from 50 to 80, both x = 40 and x = 90 give 10.
        const double dx = std::max({ box->left() - topLeft.x(), 0.0, topLeft.x() - box->right() });
        const double dy = std::max({ box->top() - topLeft.y(), 0.0, topLeft.y() - box->bottom() });
        // The nearest row first, then the nearest word in it, so a drag past the end of a line stays on
        // that line.
        const double d = dy * 1.0e6 + dx;
        // Of two words at the same distance the earlier one in the list wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best ? std::optional(std::pair(*page, *best)) : std::nullopt;
}

void ZRPDFView::selectWords(int page, int first, int last)
{
    m_selection = { page, first, last };
    m_pages->update();
}

void ZRPDFView::clearSelection()
{
    m_selection = {};
    m_pages->update();
}

QString ZRPDFView::selectionString() const
{
    // Being const, this reads the stored words directly and does not load them. A selection made
    // through wordAt has its page loaded already.
    if (m_selection.page < 0 || size_t(m_selection.page) >= m_words.size() || !m_words[size_t(m_selection.page)])
        return {};
    const std::vector<SmartFoundItem>& words = *m_words[size_t(m_selection.page)];
    QStringList texts;
    for (int i = std::min(m_selection.anchor, m_selection.focus);
         i <= std::max(m_selection.anchor, m_selection.focus) && i < int(words.size()); ++i)
        if (i >= 0)
            texts.append(words.at(size_t(i)).text.value_or(QString()));
    return texts.join(QLatin1Char(' '));
}

QString ZRPDFView::normalizedSelectionString() const { return pdfNormalizedSelection(selectionString()); }

void ZRPDFView::copySelection() const
{
    // Copying with nothing selected leaves the clipboard as it is.
    if (!isCurrentSelectionEmpty())
        QApplication::clipboard()->setText(selectionString());
}

void ZRPDFView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // With a fixed scale the layout does not depend on the viewport's size, so the overlays can
    // stay.
    if (m_autoScales)
        relayout();
}

void ZRPDFView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A usual wheel notch is 120 units and scales by 1.1; two notches give 1.21, and half a
        // notch from a touchpad about 1.05. A purely horizontal turn gives 0 steps but is still
        // consumed.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0)
            setScaleFactor(scaleFactor() * std::pow(1.1, steps));
        event->accept();
        return;
    }
    // In the single-page modes scrolling past the page's end turns the page.
    if (!isContinuous(m_mode) && m_document) {
        QScrollBar* bar = verticalScrollBar();
        const int step = m_mode == PDFDisplayMode::twoUp ? 2 : 1;
        // The page turns only when the bar is already at its end, so a page taller than the
        // viewport is scrolled through first. In two-up mode with 4 pages, 2 + 2 < 4 fails on page
        // 2 and the view stays.
        if (event->angleDelta().y() < 0 && bar->value() == bar->maximum()
            && m_layout.currentPage() + step < m_document->pageCount()) {
            goToPage(m_layout.currentPage() + step);
            return;
        }
        if (event->angleDelta().y() > 0 && bar->value() == bar->minimum() && m_layout.currentPage() > 0) {
            goToPage(m_layout.currentPage() - 1);
            // Going back continues at the lower end of the page. This must follow goToPage, which
            // scrolls to the top.
            bar->setValue(bar->maximum());
            return;
        }
    }
    QScrollArea::wheelEvent(event);
}

void ZRPDFView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy))
        return copySelection();
    if (event->matches(QKeySequence::ZoomIn))
        return zoomIn();
    if (event->matches(QKeySequence::ZoomOut))
        return zoomOut();
    if (!isContinuous(m_mode) && (event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp)) {
        const int step = m_mode == PDFDisplayMode::twoUp ? 2 : 1;
        // Steps beyond the first or last page need no check here; goToPage ignores them.
        return goToPage(m_layout.currentPage() + (event->key() == Qt::Key_PageDown ? step : -1));
    }
    QScrollArea::keyPressEvent(event);
}

// The pointer's entry and exit only change the buttons' tint: making buttons here would show new ones
// under the pointer, whose own entry reaches the view again, without end.
void ZRPDFView::enterEvent(QEnterEvent* event)
{
    QScrollArea::enterEvent(event);
    if (m_viewController)
        m_viewController->setPointerInsideOfPDFView(true);
    // The buttons ask the delegate for the pointer's state while they paint, so it is told first,
    // and the update then repaints them along with the pages.
    m_pages->update();
}

void ZRPDFView::leaveEvent(QEvent* event)
{
    QScrollArea::leaveEvent(event);
    if (m_viewController)
        m_viewController->setPointerInsideOfPDFView(false);
    m_pages->update();
}

void ZRPDFView::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Only a window that has a registry is remembered; in any other window the view is not
    // registered.
    QWidget* window = zrActionTargetRegistry(this->window()) ? this->window() : nullptr;
    if (window == m_window)
        return;
    // The view may have moved to another window, so it leaves the former registry before joining
    // the new one.
    if (ZRActionTargetRegistry* registry = zrActionTargetRegistry(m_window))
        registry->unregisterSupplementalTarget(this);
    m_window = window;
    if (ZRActionTargetRegistry* registry = zrActionTargetRegistry(m_window))
        registry->registerSupplementalTarget(this);
}

void ZRPDFView::hideEvent(QHideEvent* event)
{
    QScrollArea::hideEvent(event);
    if (ZRActionTargetRegistry* registry = zrActionTargetRegistry(m_window))
        registry->unregisterSupplementalTarget(this);
    // Forgotten, so that the next showEvent sees a different window and registers again instead of
    // returning early.
    m_window = nullptr;
}

// The page commands reach the view as the target registered with the window. It passes them to the
// controller, which does the edits and stores them; without a controller they do nothing.
void ZRPDFView::doPDFPageRotateLeft()
{
    if (m_pdfController)
        m_pdfController->doPDFPageRotateLeft();
}

void ZRPDFView::doPDFPageRotateRight()
{
    if (m_pdfController)
        m_pdfController->doPDFPageRotateRight();
}

void ZRPDFView::doPDFPageRemove()
{
    if (m_pdfController)
        m_pdfController->doPDFPageRemove();
}

void ZRPDFView::doPDFAppend()
{
    if (m_pdfController)
        m_pdfController->doPDFAppend();
}

void ZRPDFView::doPDFRemove()
{
    if (m_pdfController)
        m_pdfController->doPDFRemove();
}
