// The image helpers of the PDF engine over QImage: an image's size in points is its pixel size
// read at its resolution (QImage's dots per metre), and its encodings as PNG and JPEG.
//
// Threads: pure functions of their arguments; any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

/// The image's resolution: its horizontal dots per metre as pixels per inch, rounded to a whole
/// number (halves away from zero); 72 for a null image or one without a resolution.
double smartDPI(const QImage& image);
/// The image's size in points (pixels × 72 ÷ resolution, per axis); 0 × 0 for a null image.
QSizeF smartPointSize(const QImage& image);
/// Sets the resolution of each axis so that the image measures `points`; unchanged when the
/// image is null or `points` is not positive and finite.
void setSmartPointSize(QImage& image, const QSizeF& points);

/// PNG bytes; none when the image is null or cannot be written.
std::optional<QByteArray> smartDataForPNGRepresentation(const QImage& image);
/// JPEG bytes at `quality` (0 to 1), transparent areas on white. A quality outside 0 ... 1 is
/// logged at warning level and clamped. None when the image is null or cannot be written.
std::optional<QByteArray> smartDataForJPGRepresentation(const QImage& image, double quality);

/// A number as the image log lines write it: the shortest decimal form with at least one digit
/// after the point ("300.0", "0.5", "595.2").
QString smartDecimalText(double value);

/// JPEG 2000 bytes (a JP2 file) at `quality` (0 to 1; 1 is lossless, below it the wavelet is lossy
/// and aims at a signal-to-noise ratio from 20 dB at 0 to 50 dB just under 1), transparent areas
/// on white. A quality outside 0 ... 1 is logged at warning level and clamped. None when the image
/// is null, above 100 megapixels or cannot be written.
std::optional<QByteArray> smartDataForJPG2000(const QImage& image, double quality);
