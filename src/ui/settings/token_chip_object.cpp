/*
 * Measures and paints the object characters that stand for tokens in a field's document. The text
 * layout asks intrinsicSize for the room a character needs and later has drawObject paint into it.
 * Both look the token up by its format and ask the field for text and arrow, so they must agree on
 * the padding and arrow constants.
 */
#include "ui/settings/token_chip_object.h"

#include "ui/settings/token_settings_field.h"

#include <QPainter>
#include <QPainterPath>

ZRTokenChipObject::ZRTokenChipObject(ZRTokenSettingsField* field)
    : QObject(field)
    , m_field(field)
{
}

QSizeF ZRTokenChipObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const ZRTokenPtr token = m_field->tokenForFormat(format);
    // A format the field knows no token for takes no room, and drawObject paints nothing for it.
    if (!token)
        return {};
    const QFontMetrics metrics(m_field->font());
    const int arrow = m_field->chipHasMenu(*token) ? kArrowWidth : 0;
    // A text 40 wide with an arrow needs 40 + 2 * 6 + 12 = 64, without one 52.
    return QSizeF(
        metrics.horizontalAdvance(m_field->chipText(*token)) + 2 * kChipPadding + arrow, metrics.height() + 4);
}

void ZRTokenChipObject::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument*, int position, const QTextFormat& format)
{
    const ZRTokenPtr token = m_field->tokenForFormat(format);
    if (!token)
        return;
    const QPalette& palette = m_field->palette();
    const bool selected = m_field->isSelected(position);
    QColor fill = palette.color(QPalette::Highlight);
    if (!selected)
        fill.setAlphaF(0.22);
    const QRectF chip = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
    painter->fillPath(capsule, fill);
    painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(m_field->font());
    const bool menu = m_field->chipHasMenu(*token);
    const QRectF text = chip.adjusted(kChipPadding, 0, -(kChipPadding + (menu ? kArrowWidth : 0)), 0);
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_field->chipText(*token));
    if (menu) {
        // With these constants the centre lies 10 left of the chip's right edge, so the triangle
        // spans 13.5 to 6.5 from it.
        const QPointF centre(chip.right() - kChipPadding - kArrowWidth / 2.0 + 2, chip.center().y());
        const QPolygonF triangle({ centre + QPointF(-3.5, -2), centre + QPointF(3.5, -2), centre + QPointF(0, 2.5) });
        painter->setBrush(painter->pen().color());
        painter->setPen(Qt::NoPen);
        painter->drawPolygon(triangle);
    }
    painter->restore();
}
