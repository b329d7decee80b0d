// Colour spaces of image XObjects: read from the PDF object, checked, and turned into a
// converter of decoded component values to 8-bit RGB (ICC profiles and Lab through lcms2).
#pragma once

#include "pdf/embedded_images.h"

#include <QByteArray>

#include <array>
#include <memory>
#include <utility>
#include <variant>

class QPDFObjectHandle;

/// A colour space as an image dictionary gives it, with every part checked.
struct ImageColorSpace {
    enum class Family { deviceGray, deviceRGB, deviceCMYK, indexed, iccBased, lab };
    Family family = Family::deviceGray;
    int components = 1; ///< samples per pixel (1 for indexed)

    std::shared_ptr<const ImageColorSpace> base; ///< indexed: the space of the lookup entries
    int hival = 0; ///< indexed: the highest index
    QByteArray lookup; ///< indexed: exactly (hival + 1) × base components bytes

    QByteArray profile; ///< ICC-based: the profile, accepted by lcms2 for `components`
    std::shared_ptr<const ImageColorSpace> alternate; ///< ICC-based: when the dictionary names one

    std::array<double, 3> whitePoint { 0.9505, 1.0, 1.089 }; ///< Lab, as XYZ
    std::array<double, 4> range { -100, 100, -100, 100 }; ///< Lab: a min, a max, b min, b max

    /// The values that sample 0 and the highest sample stand for when there is no "Decode" array.
    std::pair<double, double> defaultDecode(int component, int bitsPerComponent) const;
};

/// Builds the colour space of a PDF colour-space object (a name or an array).
std::variant<ImageColorSpace, RawDecodingError> colorSpace(QPDFObjectHandle object);

/// Turns decoded component values (in the ranges of `defaultDecode`) into 8-bit RGB pixels.
/// Not for indexed spaces, whose images carry a colour table made by `indexedColorTable`.
class ImageColorConverter {
public:
    /// None when lcms2 refuses to build the transform.
    static std::unique_ptr<ImageColorConverter> make(const ImageColorSpace& space);
    ~ImageColorConverter();
    ImageColorConverter(const ImageColorConverter&) = delete;
    ImageColorConverter& operator=(const ImageColorConverter&) = delete;

    /// `values` holds `pixels` × components numbers; `rgb` receives 3 × `pixels` bytes.
    void toRgb(const double* values, qsizetype pixels, uchar* rgb) const;

private:
    explicit ImageColorConverter(const ImageColorSpace& space);

    ImageColorSpace::Family m_family;
    int m_components;
    std::array<double, 4> m_range;
    void* m_transform = nullptr; // cmsHTRANSFORM
};

/// The colour table of an indexed space: one opaque colour per index 0 … hival. Empty when the
/// base cannot be converted.
QList<QRgb> indexedColorTable(const ImageColorSpace& indexed);
