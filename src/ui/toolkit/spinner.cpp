/*
 * Draws a ring of spokes that fade behind a moving head. Each timer tick advances the step and
 * asks for a repaint; painting reads the step and whether the timer runs.
 */
#include "ui/toolkit/spinner.h"

#include <QPainter>

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
} // namespace

ZRSpinner::ZRSpinner(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingSpinner"));
    m_timer.setInterval(kStepMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void ZRSpinner::startAnimation() { m_timer.start(); }

void ZRSpinner::stopAnimation()
{
    m_timer.stop();
    // No tick follows to repaint, so this call replaces the fading spokes with the even, dim ring.
    update();
}

void ZRSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = palette().color(QPalette::WindowText);
    QPen pen(color, std::max(2.0, side / 12.0), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade out.
        const int age = (m_step - i + kSpokes) % kSpokes;
        // At step 2, spoke 2 has age 0 and is opaque, spoke 1 has about 0.92, and spoke 3 has age
        // 11, where 0.15 replaces 0.08.
        color.setAlphaF(isAnimating() ? std::max(0.15, 1.0 - age / double(kSpokes)) : 0.3);
        pen.setColor(color);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.45));
        painter.rotate(360.0 / kSpokes);
    }
}
