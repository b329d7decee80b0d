/*
 * Keeps an on/off state and paints it from two sets of colours. The mouse handlers flip the state
 * through setOn, which calls animateColor; animatePart then gives a part its target, and the
 * part's animation writes the shown colour and asks for a repaint. Setters that affect colours run
 * the same path again for the current state. Title, images, size and font lead to
 * positionTitleAndImage, which stores the rectangles that paintContent reads. Painting goes from
 * fill to glow to content to border.
 */
#include "ui/toolkit/flat_button.h"

#include "ui/toolkit/drawing.h"
#include "ui/toolkit/view.h"
#include "zimkit/ib_key.h"
#include "zimkit/value.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Halves away from zero, as the layout's positions are rounded.
qreal nearest(qreal value) { return std::round(value); }

QColor systemGray(qreal white) { return QColor::fromRgbF(white, white, white); }

// A box blur run three times over the alpha channel, close to a Gaussian of the radius.
QImage blurredAlpha(const QImage& source, int radius)
{
    // One byte per pixel, so a scan line can be indexed directly by column below.
    QImage alpha = source.convertToFormat(QImage::Format_Alpha8);
    if (radius < 1)
        return alpha;
    const int w = alpha.width();
    const int h = alpha.height();
    // The box reaches this far to each side: a radius of 10 gives 5, a window of 11 pixels.
    const int box = qMax(1, radius / 2);
    std::vector<int> line(size_t(qMax(w, h)));
    const auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w;
        const int inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            const auto at = [&](int i) -> uchar& { return horizontal ? alpha.scanLine(o)[i] : alpha.scanLine(i)[o]; };
            // The row or column is copied first, because the results overwrite it while the
            // running sum still needs the old values.
            for (int i = 0; i < inner; ++i)
                line[size_t(i)] = at(i);
            // The sum for the first pixel. Places beyond the edge count as clear, so the blur
            // fades out towards the image's borders.
            int sum = 0;
            for (int i = -box; i <= box; ++i)
                sum += (i >= 0 && i < inner) ? line[size_t(i)] : 0;
            // The window slides by adding the pixel that enters and taking off the one that
            // leaves, so the cost per pixel doesn't grow with the radius. With a box of 1, the
            // values 0, 90, 0 have a sum of 90 at each step and become 30, 30, 30.
            for (int i = 0; i < inner; ++i) {
                at(i) = uchar(sum / (2 * box + 1));
                const int leaving = i - box;
                const int entering = i + box + 1;
                sum += (entering < inner ? line[size_t(entering)] : 0) - (leaving >= 0 ? line[size_t(leaving)] : 0);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    return alpha;
}

} // namespace

FlatButton::FlatButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // The order has to match ColorRole, whose values index this array: border, button, icon and
    // text, each off and then on.
    m_colors = { systemGray(1.0 / 3.0), QColor(Qt::white), QColor(Qt::white), QColor(Qt::white), systemGray(0.5),
        QColor(Qt::black), systemGray(0.5), systemGray(0.5) };
    // What a part shows before any colour is applied: no fill and no icon, a black border, a white
    // title and a clear glow.
    m_parts[size_t(Part::Border)].value = QColor(Qt::black);
    m_parts[size_t(Part::Glow)].value = QColor(Qt::transparent);
    m_titleColor = QColor(Qt::white);
    for (PartState& part : m_parts) {
        part.shown = part.value;
        part.animation = new QVariantAnimation(this);
        // The reference to the part stays valid because the array lives inside the button, which
        // is a QObject and can't be copied or moved.
        connect(part.animation, &QVariantAnimation::valueChanged, this, [this, &part](const QVariant& value) {
            // Just the shown colour moves during an animation; value already holds the end colour.
            part.shown = value.value<QColor>();
            update();
        });
    }
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setupTitle();
    setupImage();
}

bool FlatButton::setIBValue(const QString& key, const QVariant& value)
{
    // A text that can't be read as a colour gives no value, and the role then keeps its present
    // colour.
    const auto colorValue = [&value]() -> std::optional<QColor> {
        if (value.typeId() == QMetaType::QColor)
            return value.value<QColor>();
        return ZRView::colorFromHexString(toString(value), 1.0);
    };
    const auto setColorValue = [&](ColorRole role) {
        if (const auto color = colorValue())
            setColor(role, *color);
    };
    return handleIBKey(key,
        {
            { { "momentary" }, [&] { setMomentary(toBool(value)); } },
            { { "onanimationduration" }, [&] { setOnAnimationDuration(toDouble(value)); } },
            { { "offanimationduration" }, [&] { setOffAnimationDuration(toDouble(value)); } },
            { { "glowradius" }, [&] { setGlowRadius(toDouble(value)); } },
            { { "glowopacity" }, [&] { setGlowOpacity(toFloat(value)); } },
            { { "cornerradius" }, [&] { setCornerRadius(toDouble(value)); } },
            { { "borderwidth" }, [&] { setBorderWidth(toDouble(value)); } },
            { { "bordercolor" }, [&] { setColorValue(ColorRole::Border); } },
            { { "activebordercolor" }, [&] { setColorValue(ColorRole::ActiveBorder); } },
            { { "buttoncolor" }, [&] { setColorValue(ColorRole::Button); } },
            { { "activebuttoncolor" }, [&] { setColorValue(ColorRole::ActiveButton); } },
            { { "iconcolor" }, [&] { setColorValue(ColorRole::Icon); } },
            { { "activeiconcolor" }, [&] { setColorValue(ColorRole::ActiveIcon); } },
            { { "textcolor" }, [&] { setColorValue(ColorRole::Text); } },
            { { "activetextcolor" }, [&] { setColorValue(ColorRole::ActiveText); } },
        });
}

void FlatButton::setMomentary(bool momentary)
{
    m_momentary = momentary;
    refreshColors();
}

void FlatButton::setGlowRadius(double radius)
{
    // A repaint alone would not do: animateColor skips the glow while its radius or opacity is
    // zero, so turning the glow on has to set its colour here.
    m_glowRadius = radius;
    refreshColors();
}

void FlatButton::setGlowOpacity(float opacity)
{
    m_glowOpacity = opacity;
    refreshColors();
}

void FlatButton::setCornerRadius(double radius)
{
    // The radius is read while painting and touches no colour, so a repaint is enough.
    m_cornerRadius = radius;
    update();
}

void FlatButton::setBorderWidth(double width)
{
    m_borderWidth = width;
    update();
}

void FlatButton::setColor(ColorRole role, const QColor& color)
{
    // A colour of the set that isn't showing is stored without visible effect until the state
    // changes, since no part's target differs.
    m_colors[size_t(role)] = color;
    refreshColors();
}

void FlatButton::setImage(const QImage& image)
{
    m_image = image;
    setupImage();
}

void FlatButton::setAlternateImage(const QImage& image)
{
    m_alternateImage = image;
    setupImage();
}

void FlatButton::setImagePosition(FlatButtonImagePosition position)
{
    m_imagePosition = position;
    positionTitleAndImage();
}

void FlatButton::setTitle(const QString& title)
{
    setText(title);
    setupTitle();
}

void FlatButton::setOn(bool on)
{
    // Setting the same state again leaves running animations alone.
    if (on == m_on)
        return;
    m_on = on;
    animateColor(on);
}

void FlatButton::animateColor(bool on)
{
    removeAnimations();
    const double seconds = on ? m_onDuration : m_offDuration;
    animatePart(Part::Fill, color(on ? ColorRole::ActiveButton : ColorRole::Button), seconds);
    animatePart(Part::Border, color(on ? ColorRole::ActiveBorder : ColorRole::Border), seconds);
    // The title's colour isn't animated and switches at once.
    m_titleColor = color(on ? ColorRole::ActiveText : ColorRole::Text);
    if (m_alternateImage.isNull()) {
        animatePart(Part::Icon, color(on ? ColorRole::ActiveIcon : ColorRole::Icon), seconds);
    } else {
        // With an alternate image the two icons cross-fade: going on, the icon fades to clear
        // while the alternate takes the active icon colour.
        animatePart(Part::Icon, on ? QColor(Qt::transparent) : color(ColorRole::Icon), seconds);
        animatePart(Part::AlternateIcon, on ? color(ColorRole::ActiveIcon) : QColor(Qt::transparent), seconds);
    }
    if (m_glowRadius > 0 && m_glowOpacity > 0)
        animatePart(Part::Glow, on ? color(ColorRole::ActiveIcon) : QColor(Qt::transparent), seconds);
    // Needed for the title's colour and for parts with a duration of zero, which change without
    // any signal from an animation.
    update();
}

void FlatButton::removeAnimations()
{
    // The fill and border belong to the button itself and the glow to the content's container;
    // the icons keep their animations, and a new one of the same part replaces it.
    for (Part part : { Part::Fill, Part::Border, Part::Glow }) {
        PartState& state = m_parts[size_t(part)];
        state.animation->stop();
        // The part jumps to its end colour, so the next animation starts from there and not from a
        // colour halfway.
        state.shown = state.value;
    }
}

void FlatButton::animatePart(Part part, const QColor& target, double seconds)
{
    PartState& state = m_parts[size_t(part)];
    // Nothing to do when the target stays the same. An icon's running animation thus carries on
    // through a refresh, while the fill, border and glow have already been finished by
    // removeAnimations.
    if (state.value.isValid() && state.value == target)
        return;
    // A part without a colour so far fades in from clear.
    const QColor from = state.value.isValid() ? state.value : QColor(Qt::transparent);
    state.animation->stop();
    state.value = target;
    state.animation->setStartValue(from);
    state.animation->setEndValue(target);
    // Rounded to whole milliseconds: 0.1 s gives 100, while 0.0004 s or a negative duration gives
    // 0 and switches at once.
    const int milliseconds = qMax(0, int(std::lround(seconds * 1000)));
    if (milliseconds == 0) {
        state.shown = target;
        return;
    }
    state.animation->setDuration(milliseconds);
    state.shown = from;
    state.animation->start();
}

void FlatButton::setupTitle() { positionTitleAndImage(); }

void FlatButton::setupImage()
{
    if (m_image.isNull())
        return;
    // Only the transparency of an image counts: it is painted in the state's colour.
    m_iconMask = m_image;
    // The rectangle starts again at the origin in the image's own size; positionTitleAndImage then
    // moves it, except in the modes that leave the icon where it is.
    m_iconRect = QRectF(QPointF(0, 0), m_image.deviceIndependentSize());
    // An alternate image given before the icon is picked up here, once setImage brings the icon.
    if (!m_alternateImage.isNull())
        m_alternateMask = m_alternateImage;
    positionTitleAndImage();
}

void FlatButton::positionTitleAndImage()
{
    const qreal w = width();
    const qreal h = height();
    const QFontMetricsF metrics(font());
    const qreal tw = metrics.horizontalAdvance(text());
    const qreal th = metrics.height();
    const qreal iw = m_iconRect.width();
    const qreal ih = m_iconRect.height();
    // The free space is cut into three and one share goes outside the icon. With a width of 100,
    // an icon of 16 and a title of 42, the share is 14. The value turns negative when the content
    // is wider than the button.
    const qreal sx = nearest((w - (iw + tw)) / 3);
    const qreal sy = nearest((h - (ih + th)) / 3);
    QPointF icon = m_iconRect.topLeft();
    QPointF title;
    switch (m_imagePosition) {
    // In that example the icon starts at 14 and the title at 100 - 42 - 6 = 52. The title keeps a
    // fixed margin from its edge, so the gap between the two takes up what is left.
    case FlatButtonImagePosition::ImageLeft:
        icon = { sx, nearest((h - ih) / 2) };
        title = { w - tw - 6, nearest((h - th) / 2) };
        break;
    case FlatButtonImagePosition::ImageRight:
        icon = { w - iw - sx, nearest((h - ih) / 2) };
        title = { 2, nearest((h - th) / 2) };
        break;
    // The vertical share lies between the icon and the bottom edge, with the title 2 below the
    // top.
    case FlatButtonImagePosition::ImageBelow:
        icon = { nearest((w - iw) / 2), h - sy - ih };
        title = { nearest((w - tw) / 2), 2 };
        break;
    case FlatButtonImagePosition::ImageAbove:
        icon = { nearest((w - iw) / 2), sy };
        title = { nearest((w - tw) / 2), h - th - 2 };
        break;
    // The icon keeps the position it was read with above.
    default:
        title = { nearest((w - tw) / 2), nearest((h - th) / 2) };
        break;
    }
    // The alternate icon always takes the primary icon's place and size.
    m_iconRect = QRectF(icon, QSizeF(iw, ih));
    m_alternateIconRect = m_iconRect;
    m_titleRect = QRectF(title, QSizeF(tw, th));
    update();
}

void FlatButton::paintContent(QPainter& painter) const
{
    const auto paintIcon = [&painter](const QImage& mask, const QRectF& frame, const QColor& color, bool ownSize) {
        if (mask.isNull() || !color.isValid() || color.alpha() == 0 || frame.isEmpty())
            return;
        painter.save();
        // An alternate image larger than the icon's frame is cut off at the frame.
        painter.setClipRect(frame);
        // The alternate icon keeps its own size inside the primary icon's frame.
        const QRectF target = ownSize ? QRectF(frame.topLeft(), mask.deviceIndependentSize()) : frame;
        // No name is passed, so the tint stays out of the shared cache; otherwise each step of a
        // colour animation could add another entry.
        painter.drawImage(target, imageWithColor(mask, color));
        painter.restore();
    };
    paintIcon(m_iconMask, m_iconRect, shownColor(Part::Icon), false);
    paintIcon(m_alternateMask, m_alternateIconRect, shownColor(Part::AlternateIcon), true);
    if (!text().isEmpty() && m_titleColor.isValid()) {
        painter.setPen(m_titleColor);
        painter.setFont(font());
        // The rectangle is just the measured text size, so glyphs that reach past it are allowed
        // to show.
        painter.drawText(m_titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text());
    }
}

void FlatButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alphaValue());
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    const QColor fill = shownColor(Part::Fill);
    if (fill.isValid())
        painter.fillPath(outline, fill);

    const QColor glow = shownColor(Part::Glow);
    if (m_glowRadius > 0 && m_glowOpacity > 0 && glow.isValid() && glow.alpha() > 0) {
        // The glow is the content's shadow: its shape, blurred, in the glow colour.
        const qreal ratio = devicePixelRatioF();
        // The buffer is in screen pixels, which keeps the glow sharp on dense displays; its ratio
        // lets paintContent use the same coordinates as on the button.
        QImage content(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        content.setDevicePixelRatio(ratio);
        content.fill(Qt::transparent);
        {
            QPainter contentPainter(&content);
            contentPainter.setRenderHint(QPainter::Antialiasing);
            paintContent(contentPainter);
        }
        // The radius is scaled to pixels too: 4 at a ratio of 2 blurs by 8.
        QImage shadow = blurredAlpha(content, int(std::lround(m_glowRadius * ratio)));
        shadow.setDevicePixelRatio(ratio);
        painter.save();
        // setOpacity replaces the earlier value instead of multiplying, so the disabled state's
        // half is counted in again: 0.5 with a glow opacity of 0.6 gives 0.3.
        painter.setOpacity(alphaValue() * qBound(0.0f, m_glowOpacity, 1.0f));
        painter.drawImage(QPointF(0, 0), imageWithColor(shadow, glow));
        painter.restore();
    }
    paintContent(painter);

    const QColor border = shownColor(Part::Border);
    if (m_borderWidth > 0 && border.isValid()) {
        // The border lies inside the bounds, over the content.
        const qreal inset = m_borderWidth / 2;
        QPainterPath edge;
        edge.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), qMax(0.0, m_cornerRadius - inset),
            qMax(0.0, m_cornerRadius - inset));
        painter.strokePath(edge, QPen(border, m_borderWidth));
    }
}

void FlatButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    positionTitleAndImage();
}

void FlatButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabled, it lets clicks through to what lies behind it.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        // A press under way is dropped, so its release emits no clicked.
        if (!isEnabled())
            m_mouseDown = false;
        update();
    } else if (event->type() == QEvent::FontChange) {
        setupTitle();
    }
}

void FlatButton::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the parent widget.
    if (!isEnabled() || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    m_mouseDown = true;
    // Set directly, since pointerEntered would flip the state a second time while the mouse is
    // down.
    m_pointerInside = true;
    // The state flips on the press already. The base class handler isn't called, so its own
    // pressed and checked handling doesn't run alongside.
    setOn(!m_on);
}

void FlatButton::mouseMoveEvent(QMouseEvent* event)
{
    // While pressed the button holds the mouse, so leaving and coming back show as moves.
    if (!m_mouseDown) {
        event->ignore();
        return;
    }
    const bool inside = rect().contains(event->position().toPoint());
    // The stored flag limits this to real crossings of the edge; moves that stay on one side do
    // nothing.
    if (inside && !m_pointerInside)
        pointerEntered();
    else if (!inside && m_pointerInside)
        pointerLeft();
}

void FlatButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_mouseDown) {
        event->ignore();
        return;
    }
    event->accept();
    // Cleared before the signal, so a slot finds the press finished.
    m_mouseDown = false;
    // A momentary button flips back: off, on at the press, off at the release, so clicked carries
    // false. A toggle keeps the new state, and clicked carries true.
    if (m_momentary)
        setOn(!m_on);
    Q_EMIT clicked(m_on);
}

void FlatButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    pointerEntered();
}

void FlatButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    pointerLeft();
}

void FlatButton::pointerEntered()
{
    m_pointerInside = true;
    // Without a press, hovering is merely noted.
    if (m_mouseDown)
        setOn(!m_on);
}

void FlatButton::pointerLeft()
{
    m_pointerInside = false;
    if (!m_mouseDown)
        return;
    // Leaving takes back the flip made by the press and ends the tracking, so a release outside
    // the button emits no clicked.
    setOn(!m_on);
    m_mouseDown = false;
}
