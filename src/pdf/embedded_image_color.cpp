/*
 * Builds a checked `ImageColorSpace` from a PDF object and turns decoded component values into
 * 8-bit RGB. `colorSpace` enters `colorSpaceAt`, which picks a reader by name and is called again
 * by `indexed` and `iccBased` for base and alternate spaces; an error found deeper down is handed
 * up unchanged. A non-indexed space is then used through `ImageColorConverter::make` and `toRgb`,
 * while an indexed one gets its palette from `indexedColorTable`, which sends the lookup bytes
 * through the converter of the base space. The conversion steps do not repeat the size and range
 * checks, so they rely on a space that came from `colorSpace`.
 */
#include "pdf/embedded_image_color.h"

#include "pdf/embedded_image_stream.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Profiles are a few kilobytes to a few megabytes; anything larger is not a profile.
constexpr std::int64_t maximumProfileBytes = 16 * 1024 * 1024;
// Indexed, ICC-based and their alternates nest a few levels in real files; references may loop.
constexpr int maximumNesting = 4;

RawDecodingError corrupt() { return { RawDecodingError::Case::corruptColorSpace, std::nullopt, {} }; }

RawDecodingError unknown(const std::string& pdfName)
{
    // qpdf names keep their leading slash; the payload is the name itself.
    return { RawDecodingError::Case::unkownColorSpace, std::nullopt, QByteArray::fromStdString(pdfName.substr(1)) };
}

// `unique_ptr` runs its deleter for non-null handles only, so a failed open needs no special care.
struct ProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// Null when lcms2 cannot read the bytes; both callers test for that before they use the handle.
Profile openProfile(const QByteArray& bytes)
{
    return Profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

// The result 0 matches no accepted component count, since `iccBased` admits 1, 3 or 4. A profile
// whose data space is Lab is therefore refused even when /N is 3.
int componentsOfProfile(cmsHPROFILE profile)
{
    switch (cmsGetColorSpace(profile)) {
    case cmsSigGrayData:
        return 1;
    case cmsSigRgbData:
        return 3;
    case cmsSigCmykData:
        return 4;
    default:
        return 0;
    }
}

// Extra numbers are dropped rather than refused: with `count` 3, an array of four numbers gives
// the first three, and an array of two gives none.
std::optional<std::vector<double>> leadingNumbers(QPDFObjectHandle array, int count)
{
    const std::optional<std::vector<double>> values = numbers(array);
    if (!values || int(values->size()) < count)
        return std::nullopt;
    return std::vector<double>(values->begin(), values->begin() + count);
}

// Declared ahead because `indexed` and `iccBased` call back into it for nested spaces.
std::variant<ImageColorSpace, RawDecodingError> colorSpaceAt(QPDFObjectHandle object, int depth);

std::variant<ImageColorSpace, RawDecodingError> indexed(QPDFObjectHandle array, int depth)
{
    if (array.getArrayNItems() < 2)
        return corrupt();
    // The base is built before the table is read because the table's size depends on the base's
    // component count.
    std::variant<ImageColorSpace, RawDecodingError> base = colorSpaceAt(array.getArrayItem(1), depth + 1);
    if (auto* error = std::get_if<RawDecodingError>(&base))
        return *error;
    ImageColorSpace space;
    space.family = ImageColorSpace::Family::indexed;
    space.components = 1;
    space.base = std::make_shared<const ImageColorSpace>(std::get<ImageColorSpace>(std::move(base)));
    // An indexed base would only lead to further indexes, and `ImageColorConverter::make` gives no
    // converter for one.
    if (space.base->family == ImageColorSpace::Family::indexed)
        return corrupt();

    QPDFObjectHandle hival = array.getArrayNItems() > 2 ? array.getArrayItem(2) : QPDFObjectHandle::newNull();
    // The bound is the highest index an 8-bit sample can hold, and it keeps the table to 256
    // entries at most.
    if (!hival.isInteger() || hival.getIntValue() < 0 || hival.getIntValue() > 255)
        return corrupt();
    space.hival = int(hival.getIntValue());
    // An RGB base with a hival of 15 needs 16 × 3 = 48 bytes.
    const qsizetype needed = qsizetype(space.hival + 1) * space.base->components;

    QPDFObjectHandle lookup = array.getArrayNItems() > 3 ? array.getArrayItem(3) : QPDFObjectHandle::newNull();
    if (lookup.isString()) {
        const std::string bytes = lookup.getStringValue();
        // A longer table is cut to `needed`, here and by the bound of the stream read below.
        // Together with the final size check this leaves `lookup` with exactly the length that
        // `indexedColorTable` indexes into.
        space.lookup = QByteArray(bytes.data(), qsizetype(std::min<size_t>(bytes.size(), size_t(needed))));
    } else if (lookup.isStream()) {
        std::optional<QByteArray> bytes = boundedStreamBytes(lookup, qpdf_dl_generalized, needed);
        if (!bytes)
            return corrupt();
        space.lookup = std::move(*bytes);
    } else {
        return RawDecodingError { RawDecodingError::Case::noLookupTable, std::nullopt, {} };
    }
    // A short table would make the highest indexes read past its end.
    if (space.lookup.size() < needed)
        return corrupt();
    return space;
}

std::variant<ImageColorSpace, RawDecodingError> iccBased(QPDFObjectHandle array, int depth)
{
    QPDFObjectHandle stream = array.getArrayNItems() > 1 ? array.getArrayItem(1) : QPDFObjectHandle::newNull();
    if (!stream.isStream())
        return corrupt();
    QPDFObjectHandle dictionary = stream.getDict();
    QPDFObjectHandle n = dictionary.getKey("/N");
    if (!n.isInteger())
        return corrupt();
    ImageColorSpace space;
    space.family = ImageColorSpace::Family::iccBased;
    const long long components = n.getIntValue();
    // Compared as a `long long` before the narrowing to int, so a huge /N cannot wrap round to an
    // accepted count.
    if (components != 1 && components != 3 && components != 4)
        return corrupt();
    space.components = int(components);

    std::optional<QByteArray> profile = boundedStreamBytes(stream, qpdf_dl_generalized, maximumProfileBytes);
    // `boundedStreamBytes` cuts at its limit without saying so. A profile that fills the limit may
    // thus be incomplete, and is refused like an empty one.
    if (!profile || profile->isEmpty() || profile->size() >= maximumProfileBytes)
        return corrupt();
    space.profile = std::move(*profile);

    QPDFObjectHandle alternate = dictionary.getKey("/Alternate");
    if (!alternate.isNull()) {
        // An alternate that is present has to be valid: its error fails the whole space, even if
        // the profile itself could be used.
        std::variant<ImageColorSpace, RawDecodingError> built = colorSpaceAt(alternate, depth + 1);
        if (auto* error = std::get_if<RawDecodingError>(&built))
            return *error;
        space.alternate = std::make_shared<const ImageColorSpace>(std::get<ImageColorSpace>(std::move(built)));
        if (space.alternate->components != space.components)
            return corrupt();
    }

    // Opened here just to compare it with /N; the handle closes on return and `make` opens the
    // kept bytes again. With a mismatch, the pixel format that `make` picks from `components`
    // would not fit the profile.
    const Profile opened = openProfile(space.profile);
    if (!opened || componentsOfProfile(opened.get()) != space.components)
        return corrupt();
    return space;
}

std::variant<ImageColorSpace, RawDecodingError> lab(QPDFObjectHandle array)
{
    QPDFObjectHandle dictionary = array.getArrayNItems() > 1 ? array.getArrayItem(1) : QPDFObjectHandle::newNull();
    if (!dictionary.isDictionary())
        return corrupt();
    QPDFObjectHandle whitePoint = dictionary.getKey("/WhitePoint");
    if (!whitePoint.isArray())
        return corrupt();
    ImageColorSpace space;
    space.family = ImageColorSpace::Family::lab;
    space.components = 3;
    const std::optional<std::vector<double>> white = leadingNumbers(whitePoint, 3);
    // `make` converts the white point to chromaticities, which divides by X + Y + Z, so zero,
    // negative and non-finite values are refused.
    if (!white || !std::all_of(white->begin(), white->end(), [](double v) { return std::isfinite(v) && v > 0; }))
        return corrupt();
    std::copy(white->begin(), white->end(), space.whitePoint.begin());

    QPDFObjectHandle blackPoint = dictionary.getKey("/BlackPoint");
    // The black point is checked for its form but not kept; the conversion does without it.
    if (!blackPoint.isNull() && !leadingNumbers(blackPoint, 3))
        return corrupt();
    QPDFObjectHandle range = dictionary.getKey("/Range");
    if (!range.isNull()) {
        const std::optional<std::vector<double>> values = leadingNumbers(range, 4);
        // `toRgb` hands these pairs to `std::clamp`, whose behaviour is undefined when the low
        // bound is above the high one. Equal ends pass. Without a /Range the defaults of the
        // struct, −100 … 100, stay in place.
        if (!values || !std::all_of(values->begin(), values->end(), [](double v) { return std::isfinite(v); })
            || (*values)[0] > (*values)[1] || (*values)[2] > (*values)[3])
            return corrupt();
        std::copy(values->begin(), values->end(), space.range.begin());
    }
    return space;
}

std::variant<ImageColorSpace, RawDecodingError> colorSpaceAt(QPDFObjectHandle object, int depth)
{
    // The outermost space has depth 0, so depths 0 to 4 are read and a loop of references ends at
    // depth 5 as corrupt.
    if (depth > maximumNesting)
        return corrupt();
    if (object.isName()) {
        const std::string name = object.getName();
        ImageColorSpace space;
        if (name == "/DeviceGray") {
            space.family = ImageColorSpace::Family::deviceGray;
            space.components = 1;
        } else if (name == "/DeviceRGB") {
            space.family = ImageColorSpace::Family::deviceRGB;
            space.components = 3;
        } else if (name == "/DeviceCMYK") {
            space.family = ImageColorSpace::Family::deviceCMYK;
            space.components = 4;
        } else {
            return unknown(name);
        }
        return space;
    }
    if (!object.isArray() || object.getArrayNItems() < 1 || !object.getArrayItem(0).isName())
        return corrupt();
    const std::string family = object.getArrayItem(0).getName();
    if (family == "/Indexed")
        return indexed(object, depth);
    if (family == "/ICCBased")
        return iccBased(object, depth);
    if (family == "/Lab")
        return lab(object);
    // Well-formed arrays of other families, such as /Separation or /CalRGB, end here and are
    // reported by name rather than as corrupt.
    return unknown(family);
}

} // namespace

std::variant<ImageColorSpace, RawDecodingError> colorSpace(QPDFObjectHandle object)
{
    return colorSpaceAt(std::move(object), 0);
}

// The bit depth matters to indexed spaces alone: their decoded values are the indexes themselves,
// so 4 bits give 0 … 15. Lab components keep their natural units, and the other families run from
// 0 to 1.
std::pair<double, double> ImageColorSpace::defaultDecode(int component, int bitsPerComponent) const
{
    switch (family) {
    case Family::indexed:
        return { 0, double((1 << bitsPerComponent) - 1) };
    case Family::lab:
        if (component == 0)
            return { 0, 100 };
        return component == 1 ? std::pair { range[0], range[1] } : std::pair { range[2], range[3] };
    default:
        return { 0, 1 };
    }
}

// Copies the few fields that `toRgb` reads, so the converter does not depend on `space` after
// `make` returns. The transform is still null at this point.
ImageColorConverter::ImageColorConverter(const ImageColorSpace& space)
    : m_family(space.family)
    , m_components(space.components)
    , m_range(space.range)
{
}

ImageColorConverter::~ImageColorConverter()
{
    // Null for device spaces, and for a converter that `make` drops because a profile or the
    // transform failed.
    if (m_transform)
        cmsDeleteTransform(m_transform);
}

std::unique_ptr<ImageColorConverter> ImageColorConverter::make(const ImageColorSpace& space)
{
    if (space.family == ImageColorSpace::Family::indexed)
        return nullptr;
    std::unique_ptr<ImageColorConverter> converter(new ImageColorConverter(space));
    // Device spaces are computed directly in `toRgb` and need no transform.
    if (space.family != ImageColorSpace::Family::iccBased && space.family != ImageColorSpace::Family::lab)
        return converter;

    // Both profile handles close when this function returns; an lcms2 transform stays usable after
    // its profiles are closed.
    const Profile output(cmsCreate_sRGBProfile());
    Profile input;
    cmsUInt32Number inputFormat = 0;
    if (space.family == ImageColorSpace::Family::lab) {
        cmsCIEXYZ xyz { space.whitePoint[0], space.whitePoint[1], space.whitePoint[2] };
        cmsCIExyY white;
        cmsXYZ2xyY(&white, &xyz);
        input = Profile(cmsCreateLab4Profile(&white));
        // The input format fixes what `toRgb` has to supply: doubles in Lab units for this family,
        // one byte per component for ICC profiles.
        inputFormat = TYPE_Lab_DBL;
    } else {
        input = openProfile(space.profile);
        inputFormat = space.components == 1 ? TYPE_GRAY_8 : space.components == 3 ? TYPE_RGB_8 : TYPE_CMYK_8;
    }
    if (!input || !output)
        return nullptr;
    // Stored in the converter at once, so that its destructor owns the release. The flag turns off
    // lcms2's one-pixel cache, so no colour is remembered from one pixel to the next.
    converter->m_transform
        = cmsCreateTransform(input.get(), inputFormat, output.get(), TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    if (!converter->m_transform)
        return nullptr;
    return converter;
}

namespace {

uchar toByte(double unit)
{
    // Written as a negation so that NaN also gives 0; a test for `unit <= 0` would let it through
    // to `lround`. Halves round up: 0.5 becomes 127.5 and then 128.
    if (!(unit > 0))
        return 0;
    return unit >= 1 ? 255 : uchar(std::lround(unit * 255));
}

} // namespace

void ImageColorConverter::toRgb(const double* values, qsizetype pixels, uchar* rgb) const
{
    switch (m_family) {
    case ImageColorSpace::Family::deviceGray:
        for (qsizetype i = 0; i < pixels; ++i)
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = toByte(values[i]);
        return;
    case ImageColorSpace::Family::deviceRGB:
        for (qsizetype i = 0; i < 3 * pixels; ++i)
            rgb[i] = toByte(values[i]);
        return;
    case ImageColorSpace::Family::deviceCMYK:
        // Without a profile, the plain complement: each ink takes away its share of white.
        for (qsizetype i = 0; i < pixels; ++i) {
            const double* cmyk = values + 4 * i;
            // Clamped before multiplying, as two negative factors would otherwise give a positive
            // colour. With C 0.2, M 0, Y 0 and K 0.5, `white` is 0.5, red is 0.8 × 0.5 = 0.4 or
            // byte 102, and green and blue are 0.5 or byte 128.
            const double white = 1 - std::clamp(cmyk[3], 0.0, 1.0);
            for (int c = 0; c < 3; ++c)
                rgb[3 * i + c] = toByte((1 - std::clamp(cmyk[c], 0.0, 1.0)) * white);
        }
        return;
    case ImageColorSpace::Family::lab: {
        // Works on a copy because the caller's values are const and have to be clamped to the
        // space's ranges before lcms2 sees them.
        std::vector<double> lab(values, values + 3 * pixels);
        for (qsizetype i = 0; i < pixels; ++i) {
            lab[3 * i] = std::clamp(lab[3 * i], 0.0, 100.0);
            lab[3 * i + 1] = std::clamp(lab[3 * i + 1], m_range[0], m_range[1]);
            lab[3 * i + 2] = std::clamp(lab[3 * i + 2], m_range[2], m_range[3]);
        }
        cmsDoTransform(m_transform, lab.data(), rgb, cmsUInt32Number(pixels));
        return;
    }
    case ImageColorSpace::Family::iccBased: {
        // The transform was made for 8-bit input, so each value is rounded to a byte first; the
        // interleaved component order stays the same.
        std::vector<uchar> samples(size_t(pixels * m_components));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = toByte(values[i]);
        cmsDoTransform(m_transform, samples.data(), rgb, cmsUInt32Number(pixels));
        return;
    }
    // Writes nothing to `rgb`. `make` returns no converter for this family, so a call does not get
    // here through it.
    case ImageColorSpace::Family::indexed:
        return;
    }
}

// Treats the palette as a single row of hival + 1 pixels in the base space, so its colours come
// out as they would for an image in that space.
QList<QRgb> indexedColorTable(const ImageColorSpace& indexed)
{
    if (indexed.family != ImageColorSpace::Family::indexed || !indexed.base)
        return {};
    const ImageColorSpace& base = *indexed.base;
    const std::unique_ptr<ImageColorConverter> converter = ImageColorConverter::make(base);
    if (!converter)
        return {};
    // Lookup bytes span each component's whole default range (0 … 255 stands for 0 … 1, for
    // Lab for 0 … 100 and the a and b ranges).
    const int entries = indexed.hival + 1;
    std::vector<double> values(size_t(entries * base.components));
    for (int e = 0; e < entries; ++e) {
        for (int c = 0; c < base.components; ++c) {
            // The bit depth given here has no effect, since `indexed` refuses a base that is
            // itself indexed.
            const auto [low, high] = base.defaultDecode(c, 8);
            // The cast keeps bytes above 127 positive where char is signed. Entry 2, component 1
            // of an RGB base reads byte 2 × 3 + 1 = 7; a byte of 128 there becomes about 0.502,
            // and as the L of a Lab base about 50.2.
            const uchar byte = uchar(indexed.lookup[e * base.components + c]);
            values[size_t(e * base.components + c)] = low + (high - low) * byte / 255.0;
        }
    }
    std::vector<uchar> rgb(size_t(entries * 3));
    converter->toRgb(values.data(), entries, rgb.data());
    QList<QRgb> table;
    table.reserve(entries);
    for (int e = 0; e < entries; ++e)
        table.append(qRgb(rgb[size_t(3 * e)], rgb[size_t(3 * e + 1)], rgb[size_t(3 * e + 2)]));
    return table;
}
