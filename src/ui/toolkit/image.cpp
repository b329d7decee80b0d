/*
 * Flattens an image onto an opaque colour and encodes an image as PNG bytes in memory.
 */
#include "ui/toolkit/image.h"

#include <QBuffer>
#include <QPainter>

QImage imageOnColor(const QImage& image, const QColor& color)
{
    if (image.isNull())
        return {};
    QImage result(image.size(), QImage::Format_RGB32);
    // With the pixel ratio of the source, drawImage at the origin maps pixel to pixel; at a ratio
    // of 1 a 2x image would cover only a quarter of the result.
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    QColor background = color;
    background.setAlpha(255);
    result.fill(background);
    QPainter painter(&result);
    painter.drawImage(QPointF(0, 0), image);
    return result;
}

QByteArray dataForPNG(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}
