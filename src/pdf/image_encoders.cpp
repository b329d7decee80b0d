#include "pdf/image_encoders.h"

#include "foundation/zim_log.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double metresPerInch = 0.0254;

std::optional<QByteArray> encode(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

double smartDPI(const QImage& image)
{
    if (image.isNull() || image.dotsPerMeterX() <= 0)
        return 72;
    return std::round(image.dotsPerMeterX() * metresPerInch);
}

QSizeF smartPointSize(const QImage& image)
{
    if (image.isNull())
        return QSizeF(0, 0);
    const auto points = [](int pixels, int dotsPerMeter) {
        return dotsPerMeter > 0 ? pixels * 72.0 / (dotsPerMeter * metresPerInch) : double(pixels);
    };
    return { points(image.width(), image.dotsPerMeterX()), points(image.height(), image.dotsPerMeterY()) };
}

void setSmartPointSize(QImage& image, const QSizeF& points)
{
    if (image.isNull() || !(points.width() > 0) || !(points.height() > 0) || !std::isfinite(points.width())
        || !std::isfinite(points.height()))
        return;
    const auto dotsPerMeter = [](int pixels, double length) {
        const double value = std::round(pixels * 72.0 / length / metresPerInch);
        return int(std::clamp(value, 1.0, double(std::numeric_limits<int>::max())));
    };
    image.setDotsPerMeterX(dotsPerMeter(image.width(), points.width()));
    image.setDotsPerMeterY(dotsPerMeter(image.height(), points.height()));
}

std::optional<QByteArray> smartDataForPNGRepresentation(const QImage& image) { return encode(image, "png", -1); }

std::optional<QByteArray> smartDataForJPGRepresentation(const QImage& image, double quality)
{
    if (quality < 0 || quality > 1)
        log().warn(QStringLiteral("Only values between >0 and <=1 allowed, received ") + smartDecimalText(quality));
    if (image.isNull())
        return std::nullopt;
    const int percent = std::isnan(quality) ? 0 : int(std::round(std::clamp(quality, 0.0, 1.0) * 100));
    if (!image.hasAlphaChannel())
        return encode(image, "jpeg", percent);
    // JPEG holds no alpha: what is transparent is shown on white.
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return std::nullopt;
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    flat.setColorSpace(image.colorSpace());
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    return encode(flat, "jpeg", percent);
}

QString smartDecimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}
