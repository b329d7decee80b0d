// Recompressing page images for a compression mode: an image finer than the mode is lowered to
// the mode's resolution, encoded as PNG and as JPEG at the mode's quality, and the smaller
// encoding is kept. A PDF page is first rendered at the mode's resolution. Beside it sit the
// quarter-turn and resizing helpers of the engine's images.
//
// Threads: pure functions on the caller's thread; a Poppler::Document must not be used from two
// threads at once.
#pragma once

#include "pdf/squeeze_mode.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

namespace Poppler {
class Document;
}

enum class SmartImageMetaMode { undefined, png, jpg, jpg2000, tiff };

/// The case name ("jpg").
QString describe(SmartImageMetaMode mode);

/// The result of recompressing one image.
struct SmartImageMeta {
    QImage image;
    /// Byte length of the encoding chosen for `image`; the largest value when none was chosen.
    std::int64_t count = std::numeric_limits<std::int64_t>::max();
    SmartImageMetaMode mode = SmartImageMetaMode::undefined;
};

/// "SmartImageMeta(image: W×H px, w×h pt, count: N, mode: png)": sizes only, for the log.
QString describe(const SmartImageMeta& meta);

/// The smaller of the two encodings by byte length; PNG on equal lengths.
SmartImageMetaMode smartSmallerEncoding(std::int64_t pngBytes, std::int64_t jpgBytes);

/// Recompresses `image` for `squeeze`; without a mode the image comes back as is (count the
/// largest value, mode undefined). An encoder failure keeps the image it had, mode undefined.
SmartImageMeta optimizeImage(const QImage& image, const std::optional<SmartPDFSqueezeMode>& squeeze);

/// Renders page `pageIndex` at the mode's resolution and recompresses the result; none (logged
/// at warning level) when the page does not render.
std::optional<SmartImageMeta> optimizeImage(
    Poppler::Document& document, int pageIndex, const SmartPDFSqueezeMode& squeeze);

/// The image redrawn at `dpi` with its size in points kept (high-quality interpolation, no
/// alpha); the image itself, with an info line, when it cannot be redrawn. Never enlarges past
/// 100 megapixels.
QImage smartImageTransform(const QImage& image, int dpi);

/// The image turned clockwise by whole quarter turns of `degrees` (the remainder of a partial
/// turn is ignored; 0 and 45 give the image itself). The turned image measures one point per
/// pixel.
QImage smartImageWithRotation(const QImage& image, int degrees);

/// The image measuring `size` points (its pixels unchanged); a null image comes back with a
/// warning.
QImage imageToSize(const QImage& image, const QSizeF& size);
/// The image shrunk to fit a paper of `widthMm` × `heightMm` millimetres, the paper turned to
/// the image's orientation; never enlarged.
QImage imageToPaperSize(const QImage& image, double widthMm, double heightMm);
/// `size` multiplied by to ÷ from.
QSizeF scaleSize(const QSizeF& size, int from, int to);
