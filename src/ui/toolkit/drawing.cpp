/*
 * Places, slices and tints images for painting. Placement runs from zrProportionalRect, which fits
 * and centres the image, through zrIntegralRect to drawProportionalInRect. Tinting runs through
 * imageWithColor, which looks up a named image in the cache under a key built from colorKey and
 * the size, and paints and stores a copy on a miss. Sizes are in device-independent units; new
 * images take over the source's pixel ratio, so the same coordinates fit both.
 */
#include "ui/toolkit/drawing.h"

#include <cmath>

QRectF zrIntegralRect(const QRectF& rect)
{
    // A negative width or height also counts as empty, and the result is a default rectangle at
    // the origin, so the position is lost.
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    // Both edges are rounded before the width is taken: left 1.5 and right 3.7 give 1 and 4, a
    // width of 3, where rounding the width 2.2 alone would miss part of the right edge.
    const qreal left = std::floor(rect.left());
    const qreal top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

QRectF zrProportionalRect(const QSizeF& imageSize, const QRectF& target, bool scale)
{
    if (imageSize.isEmpty() || target.isEmpty())
        return {};
    // Compared in single precision, so ratios that differ only in far digits count as equal.
    const float imageRatio = float(imageSize.width() / imageSize.height());
    const float targetRatio = float(target.width() / target.height());
    // The tighter side decides. A 200x100 image (ratio 2) in a 100x100 target (ratio 1) takes the
    // full width and becomes 100x50.
    QSizeF size = targetRatio < imageRatio ? QSizeF(target.width(), target.width() / imageRatio)
                                           : QSizeF(imageRatio * target.height(), target.height());
    // Both sizes have the same ratio, so the two sides are cut together and the shape is kept: a
    // 10x10 image in a 100x50 target goes from 50x50 back to 10x10.
    if (!scale)
        size = size.boundedTo(imageSize);
    const QPointF origin(
        target.x() + (target.width() - size.width()) / 2, target.y() + (target.height() - size.height()) / 2);
    // Outward rounding can add to the size: an image 5 wide centred in 10 runs from 2.5 to 7.5 and
    // lands on 2 to 8.
    return zrIntegralRect(QRectF(origin, size));
}

void drawProportionalInRect(
    QPainter& painter, const QImage& image, const QRectF& target, bool scale, QPainter::CompositionMode mode)
{
    const QRectF placed = zrProportionalRect(image.deviceIndependentSize(), target, scale);
    if (placed.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(mode);
    // Replaces any opacity the caller has set; the restore below brings it back.
    painter.setOpacity(1.0);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(placed, image);
    painter.restore();
}

QImage imageWithAlpha(const QImage& image, qreal alpha)
{
    if (image.isNull())
        return {};
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode over the clear fill leaves each pixel as the image's pixel times alpha.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(alpha);
    painter.drawImage(QPointF(0, 0), image);
    return result;
}

void drawTiledInRect(QPainter& painter, const QImage& image, const QRectF& target, qreal offset)
{
    if (image.isNull())
        return;
    const QSizeF size = image.deviceIndependentSize();
    const qreal iw = size.width();
    const qreal ih = size.height();
    const qreal o = offset;
    const qreal x = target.x();
    const qreal y = target.y();
    const qreal h = target.height();
    // Source rectangles are in the image's pixels.
    const qreal ratio = image.devicePixelRatio();
    const auto source
        = [ratio, ih](qreal from, qreal width) { return QRectF(from * ratio, 0, width * ratio, ih * ratio); };
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawImage(QRectF(x, y, o, h), image, source(0, o));
    // For an image 30 wide with caps of 12 the middle is 6. A target 40 wide leaves 16 between the
    // caps: two whole repeats and a rest of 4.
    const qreal step = iw - 2 * o;
    // Without a middle part there is nothing to repeat (and the count would divide by zero).
    if (step > 0) {
        // Single precision keeps a quotient a hair below a whole number from losing a repeat. A
        // target narrower than both caps gives a count and a rest of zero or less, so no middle is
        // drawn.
        const int count = int(float(target.width() - 2 * o) / float(step));
        qreal left = x + o;
        for (int i = 0; i < count; ++i, left += step)
            painter.drawImage(QRectF(left, y, step, h), image, source(o, step));
        const qreal rest = target.width() - 2 * o - count * step;
        if (rest > 0)
            painter.drawImage(QRectF(left, y, rest, h), image, source(o, rest));
    }
    painter.drawImage(QRectF(x + target.width() - o, y, o, h), image, source(iw - o, o));
    painter.restore();
}

QString colorKey(const QColor& color)
{
    // Colours held in another model, such as HSV, are converted first, so equal RGB values share a
    // key.
    const QColor rgb = color.toRgb();
    // 0.5 gives 127 and "7f"; the zero padding keeps small values at two digits, so 5 is "05".
    const auto part
        = [](float component) { return QStringLiteral("%1").arg(int(component * 255), 2, 16, QLatin1Char('0')); };
    return QLatin1Char('#') + part(rgb.redF()) + part(rgb.greenF()) + part(rgb.blueF()) + part(rgb.alphaF());
}

WTColorImageCache& WTColorImageCache::sharedCache()
{
    static WTColorImageCache cache;
    return cache;
}

QImage WTColorImageCache::image(const QString& name, const QString& variantKey) const
{
    // A lookup adds no entry for an unknown name, which keeps nameCount to names that were
    // inserted.
    const auto byName = m_cache.constFind(name);
    return byName == m_cache.constEnd() ? QImage() : byName->value(variantKey);
}

void WTColorImageCache::insert(const QString& name, const QString& variantKey, const QImage& image)
{
    m_cache[name].insert(variantKey, image);
}

QString WTColorImageCache::variantKey(const QColor& color, const QSizeF& size)
{
    // Opaque red at 16x16 gives "#ff0000ff-{16, 16}".
    return QStringLiteral("%1-{%2, %3}")
        .arg(colorKey(color), QString::number(size.width()), QString::number(size.height()));
}

QImage imageWithColor(const QImage& image, const QColor& color, const QString& name, WTColorImageCache& cache)
{
    if (image.isNull())
        return {};
    const QString key
        = name.isEmpty() ? QString() : WTColorImageCache::variantKey(color, image.deviceIndependentSize());
    if (!name.isEmpty()) {
        const QImage cached = cache.image(name, key);
        if (!cached.isNull())
            return cached;
    }
    QImage tinted(image.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.setDevicePixelRatio(image.devicePixelRatio());
    tinted.fill(Qt::transparent);
    {
        // The painter's block ends before the image is cached and returned, so painting is
        // finished by then.
        QPainter painter(&tinted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area(QPointF(0, 0), image.deviceIndependentSize());
        painter.fillRect(area, color);
        // Keeps the colour where the image is opaque and takes the image's transparency elsewhere.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationAtop);
        // Under an opaque colour, a pixel of alpha 0.5 ends as that colour at 0.5. Under a
        // translucent colour, the image's own colours show through by the remainder.
        painter.drawImage(area, image);
    }
    if (!name.isEmpty())
        cache.insert(name, key, tinted);
    return tinted;
}
