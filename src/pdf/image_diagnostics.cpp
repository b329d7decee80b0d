/*
 * Logs the size, pixels and resolution of one image with the size of its PNG and JPEG encodings,
 * and formats byte counts for those lines. The encoded sizes are measured, not estimated: each
 * call encodes the image twice in memory and keeps only the lengths. A failed encoding has no
 * count and is shown as "Zero KB".
 */
#include "pdf/image_diagnostics.h"

#include "foundation/log.h"
#include "pdf/image_encoders.h"

#include <array>
#include <cmath>

namespace {

void logLine(const QString& message, int line)
{
    // One function name for every line of the dump, so the lines read as one block.
    ZimLog::sharedObject().logLevel(
        ZimLogLevelInfo, __FILE__, "dumpImageInfo(image:quality:)", line, std::nullopt, message);
}

std::optional<std::int64_t> byteCount(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    return bytes->size();
}

// Sizes in points are shown to the hundredth: the resolution a QImage keeps is whole dots per
// metre, so the size read back from it is only that exact.
QString pointsText(double points) { return smartDecimalText(std::round(points * 100) / 100); }

} // namespace

QString byteCountString(std::optional<std::int64_t> count)
{
    const std::int64_t value = count.value_or(0);
    if (value == 0)
        return QStringLiteral("Zero KB");
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // Converted before taking the absolute value, since the smallest 64-bit integer has no
    // positive counterpart.
    const double magnitude = std::abs(double(value));
    if (magnitude < 1000)
        return sign + QString::number(std::int64_t(magnitude))
            + (magnitude == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));

    struct Unit {
        const char* name;
        int digits;
    };
    const std::array<Unit, 6> units { { { "KB", 0 }, { "MB", 1 }, { "GB", 2 }, { "TB", 2 }, { "PB", 2 },
        { "EB", 2 } } };
    double scaled = magnitude / 1000;
    std::size_t unit = 0;
    double shown = 0;
    // The limit is tested on the rounded value, so "1000 KB" cannot appear: 999,600 bytes scale to
    // 999.6, round to 1000, move on to MB as 0.9996 and come out as "1 MB". The test for the last
    // unit keeps the index inside the array.
    for (;;) {
        const double factor = std::pow(10.0, units[unit].digits);
        shown = std::round(scaled * factor) / factor;
        if (shown < 1000 || unit + 1 == units.size())
            break;
        scaled /= 1000;
        ++unit;
    }
    QString number = QString::number(shown, 'f', units[unit].digits);
    // Only zeros after a decimal point go: "1.50" becomes "1.5" and "2.00" becomes "2", while
    // "120" keeps its zero.
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return sign + number + QLatin1Char(' ') + QLatin1String(units[unit].name);
}

void dumpImageInfo(const std::optional<QImage>& image, double quality)
{
    if (!image)
        return;
    const QSizeF points = smartPointSize(*image);
    logLine(
        QStringLiteral("\n\nImage visual size=(%1, %2)").arg(pointsText(points.width()), pointsText(points.height())),
        __LINE__);
    // One encoder family here: QImage's writers over libpng and libjpeg.
    const QString png = byteCountString(byteCount(smartDataForPNGRepresentation(*image)));
    const QString jpg = byteCountString(byteCount(smartDataForJPGRepresentation(*image, quality)));
    logLine(QStringLiteral("  QImage    PNG=%1, JPG/%2=%3").arg(png, smartDecimalText(quality), jpg), __LINE__);
    // A null image has reached the lines above as size (0.0, 0.0) with "Zero KB" for both
    // encodings.
    if (!image->isNull()) {
        // The first arg call fills %1 and %2 together; each later one fills the lowest number
        // left, so the order of the chain matters.
        logLine(QStringLiteral("  Representation visual size=(%1, %2), pixels=(%3, %4); dpi=%5")
                    .arg(pointsText(points.width()), pointsText(points.height()))
                    .arg(image->width())
                    .arg(image->height())
                    .arg(smartDecimalText(smartDPI(*image))),
            __LINE__);
    }
    logLine(QStringLiteral("\n\n"), __LINE__);
}
