/*
 * Turns the pointer's entry, exit and click on one found value into delegate calls that carry that
 * value. m_entered pairs the calls: an exit is reported only after an entry, either from
 * leaveEvent or from the destructor. A detached button still paints but reports nothing.
 */
#include "ui/detail/pdf_button.h"

#include "pdfview/pdf_kind_colors.h"
#include "ui/detail/pdf_pane.h"

#include <QPainter>
#include <QPainterPath>

ZRPDFButton::ZRPDFButton(QWidget* parent, const QRect& frame, std::shared_ptr<const ZRFoundElement> value, QColor color,
    bool highlighted, const QString& toolTip)
    : QAbstractButton(parent)
    , m_value(std::move(value))
    , m_color(color)
    , m_highlighted(highlighted)
{
    setGeometry(frame);
    setToolTip(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &ZRPDFButton::handleClick);
}

ZRPDFButton::~ZRPDFButton()
{
    // A button removed while the pointer is inside it still reports the exit, so the delegate's count
    // of buttons under the pointer stays true.
    if (m_entered && m_delegate)
        m_delegate->didMouseExit(m_value);
}

QColor ZRPDFButton::background() const
{
    if (m_highlighted)
        return withAlpha(m_color, 0.25);
    const bool tinted = m_delegate && m_delegate->isPointerInsideOfPDFView();
    return tinted ? withAlpha(m_color, 0.1) : QColor(Qt::transparent);
}

QColor ZRPDFButton::border() const { return m_highlighted ? withAlpha(m_color, 0.75) : QColor(Qt::transparent); }

void ZRPDFButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 1 wide and centred on the path, so an inset of 0.5 keeps the whole stroke inside
    // the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, 3, 3);
    painter.fillPath(path, isDown() ? withAlpha(m_color, 0.4) : background());
    if (m_highlighted) {
        painter.setPen(QPen(border(), 1));
        painter.drawPath(path);
    }
}

void ZRPDFButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // A second enter without a leave between them must not reach the delegate, or its count of
    // entered buttons would stay too high after the one exit.
    if (m_entered)
        return;
    m_entered = true;
    if (m_delegate)
        m_delegate->didMouseEnter(m_value);
}

void ZRPDFButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    if (!m_entered)
        return;
    m_entered = false;
    if (m_delegate)
        m_delegate->didMouseExit(m_value);
}

void ZRPDFButton::handleClick()
{
    // Without a delegate the click has no effect.
    if (m_delegate)
        m_delegate->didClick(m_value);
}
