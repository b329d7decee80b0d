/*
 * Shows a print document's pages in a scroll area and follows the document as it changes. The
 * scroll area passes the document's current view to an inner widget, which sizes itself to the
 * view's frame and paints the pages that meet the exposed area. Both drop the connections to their
 * old source before they take a new one, so an earlier document or view no longer reaches them.
 * The view is held by shared ownership, the document through a guarded pointer.
 */
#include "ui/export/print_preview.h"

#include "export/print_document.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

WTPrintDocumentWidget::WTPrintDocumentWidget(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void WTPrintDocumentWidget::setDocumentView(std::shared_ptr<WTPrintDocumentView> view)
{
    // The old view may live on with another holder, such as a running save, so letting go of the
    // pointer alone would not stop its signals.
    if (m_view)
        m_view->disconnect(this);
    m_view = std::move(view);
    if (m_view) {
        connect(m_view.get(), &WTPrintDocumentView::frameRefreshed, this, &WTPrintDocumentWidget::refresh);
        // Pages between frame refreshes are painted as they come, within the current size.
        connect(m_view.get(), &WTPrintDocumentView::hasPagesChanged, this, qOverload<>(&QWidget::update));
    }
    refresh();
}

QSize WTPrintDocumentWidget::sizeHint() const
{
    if (!m_view)
        return QSize(0, 0);
    const QRectF frame = m_view->frame();
    // Rounded up, so a frame 595.3 points wide gets 596 pixels and its last part is not cut off.
    return QSize(int(std::ceil(frame.width())), int(std::ceil(frame.height())));
}

void WTPrintDocumentWidget::refresh()
{
    // The scroll area leaves the widget's size alone, so it is set here. The repaint is asked for
    // separately because a resize to the same size triggers none.
    resize(sizeHint());
    update();
}

void WTPrintDocumentWidget::paintEvent(QPaintEvent* event)
{
    if (!m_view)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF visible = event->rect();
    const WTPrintDocument* document = m_view->document();
    const WTPrintShadow shadow = document ? document->documentShadow : WTPrintShadow {};
    bool seenVisible = false;
    for (const WTPrintPageView* page : m_view->pages()) {
        // The shadow's vertical offset counts upwards: with a blur of 4 and an offset of -3, the
        // bottom edge grows by 4 + 3 = 7.
        const QRectF frame = page->frame;
        // The shadow grows the page by its blur; pages below the visible area end the walk.
        const QRectF shadowed = frame.adjusted(
            -shadow.blurRadius, -shadow.blurRadius, shadow.blurRadius, shadow.blurRadius - shadow.offset.y());
        if (!shadowed.intersects(visible)) {
            // The flag tells pages above the exposed area, which are passed over, from the first
            // one below it.
            if (seenVisible)
                break;
            continue;
        }
        seenVisible = true;
        // A soft shadow: rings of falling opacity around the page, shifted down by the offset.
        const QRectF base = frame.translated(shadow.offset.x(), -shadow.offset.y());
        const int rings = std::max(1, int(std::lround(shadow.blurRadius)));
        for (int ring = rings; ring >= 1; --ring) {
            // The rings overlap, so the shadow darkens towards the page: with 4 rings each has a
            // fifth of the shadow's opacity, and the outermost band gets one layer, the page's
            // edge four.
            QColor color = shadow.color;
            color.setAlphaF(shadow.color.alphaF() / (rings + 1));
            painter.fillRect(base.adjusted(-ring, -ring, ring, ring), color);
        }
        painter.save();
        // Keeps a page's drawing off its shadow and its neighbours; the restore lifts the clip for
        // the next shadow.
        painter.setClipRect(frame);
        page->paint(painter);
        painter.restore();
    }
}

void WTPrintDocumentWidget::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

WTPrintPreview::WTPrintPreview(QWidget* parent)
    : QScrollArea(parent)
    , m_widget(new WTPrintDocumentWidget)
{
    setObjectName(QStringLiteral("WTPrintPreview"));
    setWidgetResizable(false);
    // Smaller than the visible area, the pages sit in its middle.
    setAlignment(Qt::AlignCenter);
    setWidget(m_widget);
    setFocusProxy(m_widget);
}

void WTPrintPreview::setPrintDocument(WTPrintDocument* document)
{
    if (m_document)
        m_document->disconnect(this);
    m_document = document;
    if (m_document) {
        QPalette palette = viewport()->palette();
        palette.setColor(QPalette::Window, m_document->backgroundColor);
        viewport()->setPalette(palette);
        viewport()->setAutoFillBackground(true);
        connect(m_document, &WTPrintDocument::documentViewChanged, this, &WTPrintPreview::showDocumentView);
    }
    showDocumentView();
}

void WTPrintPreview::showDocumentView()
{
    // Without a document the widget gets a null view and shrinks to 0 x 0.
    m_widget->setDocumentView(m_document ? m_document->documentView() : nullptr);
}
