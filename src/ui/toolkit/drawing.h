// Drawing helpers for icons and images: proportional drawing that never enlarges unless asked,
// translucent and tinted copies, a three-part horizontal stretch, and a text key for a colour.
// Pure functions of their arguments on QPainter and QImage; the tint cache is main-thread only.
#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>

/// The smallest whole-number rectangle that holds `rect` (edges rounded outward); an empty
/// rectangle stays empty.
QRectF zrIntegralRect(const QRectF& rect);

/// Where an image of `imageSize` lands when drawn into `target` keeping its aspect ratio: as large
/// as fits, limited to the image's own size unless `scale`, centred, made integral.
QRectF zrProportionalRect(const QSizeF& imageSize, const QRectF& target, bool scale);

/// Draws the whole image into `target` at the place `zrProportionalRect` gives, with `mode`.
void drawProportionalInRect(QPainter& painter, const QImage& image, const QRectF& target, bool scale = false,
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

/// A copy of the image at `alpha` opacity (0 to 1), same size.
QImage imageWithAlpha(const QImage& image, qreal alpha);

/// Draws the image stretched horizontally in three parts: the left and right caps of width
/// `offset` as they are, the middle repeated whole as often as it fits, then the part of it that
/// fills the rest. An image no wider than two caps draws only the caps.
void drawTiledInRect(QPainter& painter, const QImage& image, const QRectF& target, qreal offset = 12.0);

/// "#rrggbbaa" of the colour's RGB components, each ×255 and cut toward zero.
QString colorKey(const QColor& color);

/// Tinted copies of named images by name, then by "<colorKey>-{w, h}". Never shrinks.
class WTColorImageCache {
public:
    /// The process's cache, made on first use. Main thread.
    static WTColorImageCache& sharedCache();

    /// The cached copy, or a null image.
    QImage image(const QString& name, const QString& variantKey) const;
    void insert(const QString& name, const QString& variantKey, const QImage& image);
    /// The variants cached under `name`.
    int variantCount(const QString& name) const { return m_cache.value(name).size(); }
    int nameCount() const { return m_cache.size(); }

    /// "<colorKey>-{w, h}" for a tint of an image of `size`.
    static QString variantKey(const QColor& color, const QSizeF& size);

private:
    QHash<QString, QHash<QString, QImage>> m_cache;
};

/// The image's shape filled with `color`: the colour where the image is opaque, nothing where it
/// is clear. A named image (`name`, the icon's name) is tinted once per colour and size and then
/// answered from `cache`; an unnamed one is tinted every time.
QImage imageWithColor(const QImage& image, const QColor& color, const QString& name = QString(),
    WTColorImageCache& cache = WTColorImageCache::sharedCache());
