// The images a PDF page embeds as image XObjects, taken out without rendering the page: either
// the stored JPEG or JPEG 2000 bytes, still encoded, or an image decoded from the samples with
// the PDF colour space. Everything read here comes from an untrusted file: every length and size
// product is checked before anything is allocated, and decoded images are capped at 100 megapixels.
//
// Threads: the functions are synchronous and keep no shared state; they may run on any thread,
// but a QPDF and the handles into it must not be used from two threads at once.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QPDFObjectHandle;
class QPDFPageObjectHelper;

/// One image found in a page's resources.
struct EmbeddedImage {
    enum class Kind {
        jpg, ///< `bytes` holds the JPEG or JPEG 2000 bytes, still encoded
        raw, ///< `image` holds the decoded image
    };
    Kind kind = Kind::raw;
    QByteArray bytes;
    QImage image;

    static EmbeddedImage jpg(QByteArray encoded) { return { Kind::jpg, std::move(encoded), {} }; }
    static EmbeddedImage raw(QImage decoded) { return { Kind::raw, {}, std::move(decoded) }; }
};

/// Failures of reading the page's structure or a stream.
enum class PDFReadError {
    couldNotGetPageReference, ///< the page helper has no page object behind it
    couldNotOpenPageDictionary, ///< the page object is not a dictionary
    couldNotReadResources, ///< the page dictionary has no "Resources" dictionary of its own
    cannotCopyData, ///< the bytes of an image stream cannot be had (an unsupported or broken filter)
};

/// Failures of turning one image stream into an image.
struct RawDecodingError {
    enum class Case {
        noColorSpace, ///< payload `filterNames`: a stream decoded to samples has no "ColorSpace"
        unkownColorSpace, ///< payload `colorSpaceName`: a colour space that is not supported
        cannotConstructImage, ///< the samples cannot be wrapped as an image (sizes, lengths, cap)
        cannotReadSize, ///< "Width" or "Height" missing or not an integer
        cannotReadBitsPerComponent, ///< "BitsPerComponent" missing or not an integer
        corruptColorSpace, ///< a supported colour space whose parts are missing or malformed
        noLookupTable, ///< an "Indexed" lookup table that is neither a string nor a stream
    };
    Case errorCase = Case::cannotConstructImage;
    std::optional<QStringList> filterNames;
    QByteArray colorSpaceName;

    bool operator==(const RawDecodingError&) const = default;
};

using EmbeddedImageError = std::variant<PDFReadError, RawDecodingError>;

/// The case name, then the payload in parentheses when there is one. Names that are not among
/// the standard PDF filter and colour-space names are shown only as their length; `escaped`
/// shows them in full, escaped, for trace-level lines.
QString describe(PDFReadError error);
QString describe(const RawDecodingError& error, bool escaped = false);
QString describe(const EmbeddedImageError& error, bool escaped = false);

/// Receives each delivered image with its resource name (the key in the page's "XObject"
/// dictionary, without the slash). Runs on the caller's thread, inside the walk; the image is
/// valid for the call only (QImage and QByteArray are shared, so copying them is cheap).
using EmbeddedImageHandler = std::function<void(const EmbeddedImage& image, const QString& name)>;

/// Calls `handler` once for each image XObject of the page's own "Resources" (no lookup in the
/// page tree; form XObjects are not entered) that yields an image, in key order. Errors of single
/// images are logged at warning level and skipped; the page-level errors come back before any
/// handler call. A page without an "XObject" dictionary calls nothing and succeeds.
std::optional<PDFReadError> extractImages(QPDFPageObjectHelper page, const EmbeddedImageHandler& handler);

/// The outcome for one entry of an "XObject" dictionary: an image, or an error, or neither
/// (the entry is not an image stream).
struct EmbeddedImageOutcome {
    std::optional<EmbeddedImage> image;
    std::optional<EmbeddedImageError> error;
};

/// Turns one "XObject" entry into an image: JPEG and JPEG 2000 streams give their encoded bytes,
/// except a JPEG whose "ColorSpace" can be built, which is decoded and given that colour space;
/// every other stream is decoded to samples (qpdf undoes the filters, libtiff CCITT fax and
/// jbig2dec JBIG2) and wrapped by `rawImage`.
EmbeddedImageOutcome embeddedImage(const QString& name, QPDFObjectHandle object);

/// Wraps decoded samples in an image according to the image dictionary `dictionary`.
std::variant<QImage, RawDecodingError> rawImage(const QByteArray& samples, QPDFObjectHandle dictionary);

/// Bytes per row of samples: ceil(width × bitsPerComponent × components / 8); none when an
/// argument is not positive or the product leaves 64-bit arithmetic.
std::optional<std::int64_t> imageRowBytes(std::int64_t width, std::int64_t bitsPerComponent, std::int64_t components);

/// The names under "Filter" of an image dictionary: a name gives a list of one, an array the
/// names among its elements; anything else or no entry gives none.
std::optional<QStringList> filterNames(QPDFObjectHandle dictionary);

/// The numbers of a PDF array, in order; none when the object is not an array of numbers only.
std::optional<std::vector<double>> numbers(QPDFObjectHandle array);

/// Decoded images hold at most this many pixels.
inline constexpr std::int64_t embeddedImageMaximumPixels = 100'000'000;
