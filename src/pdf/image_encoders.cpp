/*
 * Encodes images as PNG, JPEG or JPEG 2000 in memory and converts between an image's stored
 * resolution and its size in points. PNG and JPEG go through Qt's image writer; for JPEG 2000 the
 * pixels are copied into an openjp2 picture, whose encoded bytes come back through stream
 * callbacks into a sink. JPEG and JPEG 2000 share the quality check, the clamping and the
 * flattening of transparent images. A failed step gives no bytes rather than partial ones.
 */
#include "pdf/image_encoders.h"

#include "foundation/log.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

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
    // Write must come first in this test, since it is what fills `bytes`.
    if (!writer.write(image) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// Only warns; the callers go on with the value from clampedQuality.
void checkQuality(double quality)
{
    if (quality < 0 || quality > 1)
        log().warn(QStringLiteral("Only values between >0 and <=1 allowed, received ") + smartDecimalText(quality));
}

// NaN is caught first because clamp would return it unchanged, and converting it to an integer is
// undefined. 1.7 becomes 1 and −0.2 becomes 0.
double clampedQuality(double quality) { return std::isnan(quality) ? 0 : std::clamp(quality, 0.0, 1.0); }

QImage flattenedOnWhite(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return flat;
    // Painting transfers pixels only, so resolution and colour space are carried over by hand;
    // without this the encoded copy would lose its size in points.
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    flat.setColorSpace(image.colorSpace());
    flat.fill(Qt::white);
    QPainter painter(&flat);
    // The explicit target rectangle maps pixels one to one. Drawn at a point, an image with device
    // pixel ratio 2 would cover only a quarter of the area.
    painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    return flat;
}

} // namespace

double smartDPI(const QImage& image)
{
    if (image.isNull() || image.dotsPerMeterX() <= 0)
        return 72;
    // Uses the horizontal resolution only. Rounding hides the whole-metre storage: 11811 dots per
    // metre is 299.9994 and gives 300.
    return std::round(image.dotsPerMeterX() * metresPerInch);
}

QSizeF smartPointSize(const QImage& image)
{
    if (image.isNull())
        return QSizeF(0, 0);
    // Each axis uses its own resolution; without one, a pixel counts as a point, which agrees with
    // the 72 of smartDPI.
    const auto points = [](int pixels, int dotsPerMeter) {
        return dotsPerMeter > 0 ? pixels * 72.0 / (dotsPerMeter * metresPerInch) : double(pixels);
    };
    return { points(image.width(), image.dotsPerMeterX()), points(image.height(), image.dotsPerMeterY()) };
}

void setSmartPointSize(QImage& image, const QSizeF& points)
{
    // Written as `!(… > 0)` so that NaN is refused as well; the image then keeps its resolution.
    if (image.isNull() || !(points.width() > 0) || !(points.height() > 0) || !std::isfinite(points.width())
        || !std::isfinite(points.height()))
        return;
    const auto dotsPerMeter = [](int pixels, double length) {
        // 2550 pixels over 612 points are 300 per inch, or 11811.02 per metre, stored as 11811;
        // smartPointSize then reads back about 612.001.
        const double value = std::round(pixels * 72.0 / length / metresPerInch);
        // Clamped while still a double, as an out-of-range conversion to int is undefined. The
        // minimum is 1 because the readers above take 0 as no resolution.
        return int(std::clamp(value, 1.0, double(std::numeric_limits<int>::max())));
    };
    image.setDotsPerMeterX(dotsPerMeter(image.width(), points.width()));
    image.setDotsPerMeterY(dotsPerMeter(image.height(), points.height()));
}

// Quality −1 asks Qt for its default compression; PNG is lossless either way.
std::optional<QByteArray> smartDataForPNGRepresentation(const QImage& image) { return encode(image, "png", -1); }

std::optional<QByteArray> smartDataForJPGRepresentation(const QImage& image, double quality)
{
    checkQuality(quality);
    if (image.isNull())
        return std::nullopt;
    // Rounded, not truncated: 0.29 * 100 is slightly below 29 in binary and would become 28.
    const int percent = int(std::round(clampedQuality(quality) * 100));
    if (!image.hasAlphaChannel())
        return encode(image, "jpeg", percent);
    // JPEG holds no alpha: what is transparent is shown on white.
    const QImage flat = flattenedOnWhite(image);
    if (flat.isNull())
        return std::nullopt;
    return encode(flat, "jpeg", percent);
}

// Marks whole numbers as decimals: 3 gives "3.0", while 0.1, 1e+20, inf and nan stay as they are.
QString smartDecimalText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QLatin1String(".0");
    return text;
}

namespace {

// openjp2 writes through callbacks; this one appends to a byte array and allows seeking back.
struct Jpeg2000Sink {
    QByteArray bytes;
    qint64 position = 0;
};

OPJ_SIZE_T sinkWrite(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* sink = static_cast<Jpeg2000Sink*>(user);
    const qint64 end = sink->position + qint64(count);
    // Grows only when the write passes the end: 8 bytes written at position 0 of 100 replace the
    // first 8 and leave the size at 100.
    if (end > sink->bytes.size())
        sink->bytes.resize(end);
    std::memcpy(sink->bytes.data() + sink->position, buffer, count);
    sink->position = end;
    return count;
}

OPJ_OFF_T sinkSkip(OPJ_OFF_T count, void* user)
{
    auto* sink = static_cast<Jpeg2000Sink*>(user);
    if (sink->position + count < 0)
        return -1;
    sink->position += count;
    if (sink->position > sink->bytes.size())
        sink->bytes.resize(sink->position);
    return count;
}

// Needed because openjp2 goes back to fill in the length of the code stream's box once it is
// known, then returns to the end.
OPJ_BOOL sinkSeek(OPJ_OFF_T position, void* user)
{
    auto* sink = static_cast<Jpeg2000Sink*>(user);
    if (position < 0)
        return OPJ_FALSE;
    sink->position = position;
    if (sink->position > sink->bytes.size())
        sink->bytes.resize(sink->position);
    return OPJ_TRUE;
}

} // namespace

std::optional<QByteArray> smartDataForJPG2000(const QImage& image, double quality)
{
    checkQuality(quality);
    // Widened before multiplying, since 50,000 × 50,000 overflows an int. The limit matches the
    // one readEncodedImage states.
    if (image.isNull() || qint64(image.width()) * image.height() > 100'000'000)
        return std::nullopt;
    const QImage rgb
        = (image.hasAlphaChannel() ? flattenedOnWhite(image) : image).convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return std::nullopt;

    opj_image_cmptparm_t components[3];
    std::memset(components, 0, sizeof components);
    for (opj_image_cmptparm_t& component : components) {
        component.dx = 1;
        component.dy = 1;
        component.w = OPJ_UINT32(rgb.width());
        component.h = OPJ_UINT32(rgb.height());
        component.prec = 8;
        component.sgnd = 0;
    }
    const std::unique_ptr<opj_image_t, decltype(&opj_image_destroy)> picture(
        opj_image_create(3, components, OPJ_CLRSPC_SRGB), &opj_image_destroy);
    if (!picture)
        return std::nullopt;
    // opj_image_create leaves the picture's extent unset, and the encoder takes the image size
    // from it.
    picture->x0 = 0;
    picture->y0 = 0;
    picture->x1 = OPJ_UINT32(rgb.width());
    picture->y1 = OPJ_UINT32(rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        // The planes have no row padding, but QImage pads rows to 4 bytes, so the source is read
        // by scan line. At width 5, pixel (2, 1) is line bytes 6 to 8 and plane index 7.
        const std::size_t row = std::size_t(y) * std::size_t(rgb.width());
        for (int x = 0; x < rgb.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                picture->comps[c].data[row + std::size_t(x)] = line[3 * x + c];
        }
    }

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    // Makes the encoder aim at the signal-to-noise ratio in tcp_distoratio instead of a
    // compression rate.
    parameters.cp_fixed_quality = 1;
    const double q = clampedQuality(quality);
    if (q < 1) {
        parameters.irreversible = 1;
        // The target in decibels: quality 0 gives 20, 0.5 gives 35, and values just below 1
        // approach 50.
        parameters.tcp_distoratio[0] = float(20 + 30 * q);
    } else {
        parameters.tcp_distoratio[0] = 0; // lossless
    }
    // Fewer wavelet levels for small images: each level halves the smallest side.
    int resolutions = 1;
    // A smallest side of 5 goes 5, 2, 1 and gives 3 resolutions; 1 gives 1, and 32 or more reaches
    // the cap of 6.
    for (int side = std::min(rgb.width(), rgb.height()); side >= 2 && resolutions < 6; side /= 2)
        ++resolutions;
    parameters.numresolution = resolutions;

    const std::unique_ptr<opj_codec_t, decltype(&opj_destroy_codec)> codec(
        opj_create_compress(OPJ_CODEC_JP2), &opj_destroy_codec);
    if (!codec || !opj_setup_encoder(codec.get(), &parameters, picture.get()))
        return std::nullopt;
    const std::unique_ptr<opj_stream_t, decltype(&opj_stream_destroy)> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE), &opj_stream_destroy);
    if (!stream)
        return std::nullopt;
    Jpeg2000Sink sink;
    // No free function is passed: the sink is a local that the stream must not release.
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), sinkWrite);
    opj_stream_set_skip_function(stream.get(), sinkSkip);
    opj_stream_set_seek_function(stream.get(), sinkSeek);
    // The three calls must run in this order, and the chain stops at the first failure. The file
    // is complete only after opj_end_compress.
    if (!opj_start_compress(codec.get(), picture.get(), stream.get()) || !opj_encode(codec.get(), stream.get())
        || !opj_end_compress(codec.get(), stream.get()) || sink.bytes.isEmpty())
        return std::nullopt;
    return sink.bytes;
}
