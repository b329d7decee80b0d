/*
 * Makes page images smaller by lowering their resolution and then trying PNG against JPEG. The
 * overload taking a document renders the page and hands the bitmap to the overload taking an
 * image, which redraws it through smartImageTransform when it is too fine, encodes it both ways
 * and returns the decoded winner with its byte count. The remaining functions turn an image or
 * change the size in points it claims, which follows from its dots per metre.
 */
#include "pdf/image_recompression.h"

#include "foundation/log.h"
#include "pdf/image_encoders.h"
#include "pdf/page_bitmap.h"

#include <QPainter>
#include <QTransform>

#include <cmath>
#include <utility>

namespace {

// The same ceiling as decoded embedded images: a redraw never makes more pixels than this.
constexpr double maximumPixels = 100'000'000;

SmartImageMeta logged(SmartImageMeta meta)
{
    log().trace(QStringLiteral("Result ") + describe(meta));
    return meta;
}

// The pixel count of a side of `pixels` at `dpi`, truncated toward zero. The side's length comes
// from whole dots per metre, so it is exact only to half a dot per metre: a count within that
// error of a whole number is that number (600 × 800 pt at 2500 × 3333 px gives 1600 at 144 dpi).
double pixelsAt(int pixels, int dotsPerMeter, int dpi)
{
    // Without a resolution a pixel counts as one point, so 100 pixels at 144 dpi become 200.
    if (dotsPerMeter <= 0)
        return std::trunc(pixels * dpi / 72.0);
    const double count = pixels * dpi / (dotsPerMeter * 0.0254);
    const double whole = std::round(count);
    // For 3333 pixels at 11810 dots per metre and 144 dpi the count is about 1599.98 and the
    // tolerance about 0.068, so the result is 1600 where truncation would give 1599.
    if (std::abs(count - whole) <= count * 0.5 / dotsPerMeter + 1e-9)
        return whole;
    return std::trunc(count);
}

QString pixelsText(const QImage& image) { return QStringLiteral("%1×%2 px").arg(image.width()).arg(image.height()); }

} // namespace

QString describe(SmartImageMetaMode mode)
{
    switch (mode) {
    case SmartImageMetaMode::undefined:
        return QStringLiteral("undefined");
    case SmartImageMetaMode::png:
        return QStringLiteral("png");
    case SmartImageMetaMode::jpg:
        return QStringLiteral("jpg");
    case SmartImageMetaMode::jpg2000:
        return QStringLiteral("jpg2000");
    case SmartImageMetaMode::tiff:
        return QStringLiteral("tiff");
    }
    return {};
}

QString describe(const SmartImageMeta& meta)
{
    const QSizeF points = smartPointSize(meta.image);
    return QStringLiteral("SmartImageMeta(image: %1, %2×%3 pt, count: %4, mode: %5)")
        .arg(pixelsText(meta.image), smartDecimalText(points.width()), smartDecimalText(points.height()))
        .arg(meta.count)
        .arg(describe(meta.mode));
}

SmartImageMetaMode smartSmallerEncoding(std::int64_t pngBytes, std::int64_t jpgBytes)
{
    return jpgBytes < pngBytes ? SmartImageMetaMode::jpg : SmartImageMetaMode::png;
}

SmartImageMeta optimizeImage(const QImage& image, const std::optional<SmartPDFSqueezeMode>& squeeze)
{
    if (!squeeze)
        return logged({ image });
    const double dpi = smartDPI(image);
    log().info(
        QStringLiteral("DPI ") + smartDecimalText(dpi) + QStringLiteral(" > ") + QString::number(squeeze->dpi()));
    // The test is strict, so an image at the mode's resolution or below it is encoded with its own
    // pixels and never enlarged.
    const QImage img = dpi > squeeze->dpi() ? smartImageTransform(image, squeeze->dpi()) : image;

    const std::optional<QByteArray> png = smartDataForPNGRepresentation(img);
    if (!png)
        return logged({ img });
    const std::optional<QByteArray> jpg = smartDataForJPGRepresentation(img, squeeze->quality() / 100.0);
    if (!jpg)
        return logged({ img });

    for (const auto& [mode, bytes] :
        { std::pair { SmartImageMetaMode::png, &*png }, std::pair { SmartImageMetaMode::jpg, &*jpg } })
        log().trace(QStringLiteral("Size ") + describe(mode) + QStringLiteral(" = ") + QString::number(bytes->size()));
    SmartImageMeta best { img };
    best.mode = smartSmallerEncoding(png->size(), jpg->size());
    const QByteArray& bestBytes = best.mode == SmartImageMetaMode::png ? *png : *jpg;
    best.count = bestBytes.size();
    // Decoding the chosen bytes makes the returned pixels show the loss of that encoding. If it
    // fails, count and mode still describe the encoding while the image stays the one that was
    // encoded.
    QImage decoded = QImage::fromData(bestBytes, best.mode == SmartImageMetaMode::png ? "png" : "jpeg");
    if (decoded.isNull())
        return logged(best);
    // The decoded pixels keep the size in points of the image they were made from.
    decoded.setDotsPerMeterX(img.dotsPerMeterX());
    decoded.setDotsPerMeterY(img.dotsPerMeterY());
    best.image = std::move(decoded);
    return logged(best);
}

std::optional<SmartImageMeta> optimizeImage(
    Poppler::Document& document, int pageIndex, const SmartPDFSqueezeMode& squeeze)
{
    std::variant<QImage, SmartPDFPageError> rendered = smartImage(document, pageIndex, squeeze.dpi());
    if (const SmartPDFPageError* error = std::get_if<SmartPDFPageError>(&rendered)) {
        log().warn(QStringLiteral("Error ") + describe(*error));
        return std::nullopt;
    }
    return optimizeImage(std::get<QImage>(rendered), squeeze);
}

QImage smartImageTransform(const QImage& image, int dpi)
{
    // Read from the source and put back on the result, so truncated pixel counts shift the
    // resolution slightly and not the measured size.
    const QSizeF points = smartPointSize(image);
    const double wide = pixelsAt(image.width(), image.dotsPerMeterX(), dpi);
    const double high = pixelsAt(image.height(), image.dotsPerMeterY(), dpi);
    // The product is taken in doubles, so two large sides cannot overflow before they meet the
    // ceiling. A side that truncates to zero rules out both ways of drawing.
    const bool drawable = !image.isNull() && wide >= 1 && high >= 1 && wide * high <= maximumPixels;
    QImage redrawn;
    if (drawable)
        redrawn = image.convertToFormat(QImage::Format_RGBX8888)
                      .scaled(int(wide), int(high), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!redrawn.isNull()) {
        setSmartPointSize(redrawn, points);
        return redrawn;
    }
    log().info(QStringLiteral("Error getting the image"));
    if (image.isNull())
        return image;
    // Second way: paint the pixels into a bitmap of the target size.
    QImage painted;
    if (drawable)
        painted = QImage(int(wide), int(high), QImage::Format_ARGB32_Premultiplied);
    // Null both when the target size was ruled out above and when the bitmap could not be
    // allocated.
    if (painted.isNull()) {
        log().info(QStringLiteral("Error getting the image Plan B"));
        return image;
    }
    // A new QImage holds uninitialised pixels, which would show through transparent parts of the
    // source.
    painted.fill(Qt::transparent);
    {
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, wide, high), image);
    }
    setSmartPointSize(painted, points);
    return painted;
}

QImage smartImageWithRotation(const QImage& image, int degrees)
{
    // Remainder and division truncate toward zero and keep the sign: 450 gives 1, -45 gives 0, and
    // -90 gives -1, the same turn as 270.
    const int level = (degrees % 360) / 90;
    log().trace(QStringLiteral("level ") + QString::number(level));
    int orientation = 1;
    int clockwise = 0;
    switch (level) {
    case 1:
    case -3:
        log().trace(QStringLiteral("right"));
        orientation = 6;
        clockwise = 90;
        break;
    case 2:
    case -2:
        log().trace(QStringLiteral("down"));
        orientation = 3;
        clockwise = 180;
        break;
    case 3:
    case -1:
        log().trace(QStringLiteral("left"));
        orientation = 8;
        clockwise = 270;
        break;
    default:
        return image;
    }
    log().trace(QStringLiteral("orientation ") + QString::number(orientation));
    if (image.isNull())
        return image;
    QImage turned = image.transformed(QTransform().rotate(clockwise));
    if (turned.isNull())
        return image;
    setSmartPointSize(turned, QSizeF(turned.size()));
    return turned;
}

QImage imageToSize(const QImage& image, const QSizeF& size)
{
    if (image.isNull()) {
        log().warn(QStringLiteral("No representation found"));
        return image;
    }
    QImage sized = image;
    setSmartPointSize(sized, size);
    return sized;
}

QImage imageToPaperSize(const QImage& image, double widthMm, double heightMm)
{
    const QSizeF points = smartPointSize(image);
    QSizeF paper(widthMm * 72 / 25.4, heightMm * 72 / 25.4);
    // The paper is expected upright, with its width not above its height: the swap looks at the
    // image's shape alone, and a square image counts as wide.
    if (!(points.height() > points.width()))
        paper.transpose();
    // An image of 612 × 792 pt on A4 (about 595.28 × 841.89 pt) gives the smaller of 0.973 and
    // 1.063, so it shrinks to about 595.28 × 770.4 pt.
    const double factor = std::min(paper.width() / points.width(), paper.height() / points.height());
    // A null image measures 0 × 0, which makes the factor infinite and returns it here. Rounding
    // to whole percents leaves an image alone when it is barely too large: 0.997 counts as 100.
    if (!std::isfinite(factor) || std::round(factor * 100) >= 100)
        return image;
    return imageToSize(image, points * factor);
}

// The casts keep the ratio fractional: 144 to 72 gives 0.5, where integer division would give 0.
QSizeF scaleSize(const QSizeF& size, int from, int to) { return size * (double(to) / double(from)); }
