/*
 * Turns the image XObjects of a PDF page into still-encoded bytes or decoded QImages.
 * extractImages collects the resource entries and passes each to embeddedImage, which chooses a
 * path by the last filter of the stream: JPEG and JPEG 2000 bytes are kept encoded unless a JPEG
 * can be decoded in its colour space, while other streams become samples that buildImage
 * assembles. The layout has to be read before the samples are decoded, because sampleBytes derives
 * the limit on the decoded length from it. rawImage enters the same layout and build steps with
 * samples the caller already holds. Failures travel as values, and the entry points turn
 * exceptions met while reading the PDF into such values too.
 */
#include "pdf/embedded_images.h"

#include "foundation/log.h"
#include "pdf/embedded_image_bilevel.h"
#include "pdf/embedded_image_color.h"
#include "pdf/embedded_image_stream.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Encoded images are handed over whole; this only stops a stream from exhausting memory.
constexpr std::int64_t maximumEncodedBytes = 512 * 1024 * 1024;

// For cases without payload; sampleLayout builds noColorSpace in place because that one carries
// the filter names.
RawDecodingError failure(RawDecodingError::Case errorCase) { return { errorCase, std::nullopt, {} }; }

/// A PDF name in the PDF's own escaped form: bytes outside the printable ASCII range as #xx.
QString escapedName(const QByteArray& name)
{
    QString text;
    for (const char c : name) {
        const auto byte = uchar(c);
        // A space is not above 0x20 and becomes #20; the '#' itself becomes #23, so an escape in
        // the result cannot be confused with a literal character.
        if (byte > 0x20 && byte < 0x7f && byte != '#')
            text += QLatin1Char(c);
        else
            text += QStringLiteral("#%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return text;
}

/// Filter and colour-space names of the PDF standard may appear in warnings; any other name
/// is PDF content and appears only as its length there.
QString shownName(const QString& name, bool escaped)
{
    // Holds both the full filter names and their short forms, such as FlateDecode and Fl, because
    // either may stand in a file.
    static const QSet<QString> standard = { QStringLiteral("ASCIIHexDecode"), QStringLiteral("ASCII85Decode"),
        QStringLiteral("LZWDecode"), QStringLiteral("FlateDecode"), QStringLiteral("RunLengthDecode"),
        QStringLiteral("CCITTFaxDecode"), QStringLiteral("JBIG2Decode"), QStringLiteral("DCTDecode"),
        QStringLiteral("JPXDecode"), QStringLiteral("Crypt"), QStringLiteral("AHx"), QStringLiteral("A85"),
        QStringLiteral("LZW"), QStringLiteral("Fl"), QStringLiteral("RL"), QStringLiteral("CCF"), QStringLiteral("DCT"),
        QStringLiteral("DeviceGray"), QStringLiteral("DeviceRGB"), QStringLiteral("DeviceCMYK"),
        QStringLiteral("CalGray"), QStringLiteral("CalRGB"), QStringLiteral("Lab"), QStringLiteral("ICCBased"),
        QStringLiteral("Indexed"), QStringLiteral("Pattern"), QStringLiteral("Separation"), QStringLiteral("DeviceN"),
        QStringLiteral("G"), QStringLiteral("RGB"), QStringLiteral("CMYK"), QStringLiteral("I") };
    if (escaped)
        return escapedName(name.toUtf8());
    if (standard.contains(name))
        return name;
    // The length counts UTF-8 bytes, not characters: a name of one "é" is shown as 2 bytes.
    return QStringLiteral("<name of %1 bytes>").arg(name.toUtf8().size());
}

// Drops the leading slash that qpdf keeps in names, so "/Im0" gives "Im0". The string must hold at
// least that slash.
QString nameOf(const std::string& pdfName)
{
    return QString::fromUtf8(pdfName.data() + 1, qsizetype(pdfName.size()) - 1);
}

std::optional<std::int64_t> integerKey(QPDFObjectHandle dictionary, const char* key)
{
    // qpdf answers a missing key with a null object, so a missing entry and one of another type
    // both end as none. A real number such as 8.0 is not an integer either.
    QPDFObjectHandle value = dictionary.getKey(key);
    if (!value.isInteger())
        return std::nullopt;
    return std::int64_t(value.getIntValue());
}

/// What the image dictionary says about the samples, before any sample is read.
struct SampleLayout {
    ImageColorSpace space;
    // The three sizes are kept just as the dictionary gives them, so they may be zero, negative or
    // huge until sampleBytes and buildImage have checked them.
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bitsPerComponent = 0;
    // Read together with hasDecode: no value while hasDecode is true means a malformed array,
    // which buildImage refuses; no value while it is false means the default ranges of the colour
    // space apply.
    std::optional<std::vector<double>> decode;
    bool hasDecode = false;
};

// The checks run in a fixed order, so a dictionary with several defects reports the first one:
// colour space, then size, then bits per component. A malformed "Decode" is only recorded here and
// fails later in buildImage.
std::variant<SampleLayout, RawDecodingError> sampleLayout(QPDFObjectHandle dictionary)
{
    QPDFObjectHandle colorSpaceObject = dictionary.getKey("/ColorSpace");
    // The filter names go along as payload, so the log can tell which kind of stream came without
    // a colour space.
    if (colorSpaceObject.isNull())
        return RawDecodingError { RawDecodingError::Case::noColorSpace, filterNames(dictionary), {} };
    std::variant<ImageColorSpace, RawDecodingError> space = colorSpace(colorSpaceObject);
    if (auto* error = std::get_if<RawDecodingError>(&space))
        return *error;
    SampleLayout layout;
    layout.space = std::get<ImageColorSpace>(std::move(space));
    const std::optional<std::int64_t> width = integerKey(dictionary, "/Width");
    const std::optional<std::int64_t> height = integerKey(dictionary, "/Height");
    if (!width || !height)
        return failure(RawDecodingError::Case::cannotReadSize);
    const std::optional<std::int64_t> bits = integerKey(dictionary, "/BitsPerComponent");
    if (!bits)
        return failure(RawDecodingError::Case::cannotReadBitsPerComponent);
    layout.width = *width;
    layout.height = *height;
    layout.bitsPerComponent = *bits;
    QPDFObjectHandle decode = dictionary.getKey("/Decode");
    layout.hasDecode = !decode.isNull();
    if (layout.hasDecode)
        layout.decode = numbers(decode);
    return layout;
}

/// Bytes of samples the layout needs; none when a size is out of range or the image too large.
std::optional<std::int64_t> sampleBytes(
    std::int64_t width, std::int64_t height, std::int64_t bits, std::int64_t components)
{
    // Each side is compared with the cap before the two are multiplied: with both at most
    // 100,000,000 the product is at most 10^16, which fits 64 bits.
    if (width <= 0 || height <= 0 || width > embeddedImageMaximumPixels || height > embeddedImageMaximumPixels
        || width * height > embeddedImageMaximumPixels)
        return std::nullopt;
    // Rows start on a byte boundary, so the total is the rounded row length times the height: 10 x
    // 3 pixels of three 1-bit components need 4 bytes per row and 12 in all.
    const std::optional<std::int64_t> row = imageRowBytes(width, bits, components);
    std::int64_t total = 0;
    if (!row || __builtin_mul_overflow(*row, height, &total))
        return std::nullopt;
    return total;
}

/// Reads sample `index` of a row of `bits`-bit samples.
inline unsigned sampleAt(const uchar* row, std::int64_t index, std::int64_t bits)
{
    switch (bits) {
    case 8:
        return row[index];
    case 16:
        // PDF stores 16-bit samples with the high byte first: 0x12 0x34 reads as 0x1234.
        return unsigned(row[2 * index]) << 8 | row[2 * index + 1];
    default: {
        // Meant for 1, 2 and 4 bits, where a sample never crosses a byte boundary; the first
        // sample sits in the highest bits. With 2 bits, index 5 starts at bit 10, so byte 1 is
        // shifted right by 8 - 2 - 2 = 4 and masked with 3.
        const std::int64_t bit = index * bits;
        const unsigned shift = unsigned(8 - bits - (bit & 7));
        return (row[bit >> 3] >> shift) & ((1u << bits) - 1);
    }
    }
}

// Checks the layout itself instead of relying on the caller, since rawImage passes dictionary
// values that nothing has tested. Each failure return comes before the row loop, so an image is
// never given back half filled.
std::variant<QImage, RawDecodingError> buildImage(const QByteArray& samples, const SampleLayout& layout)
{
    const ImageColorSpace& space = layout.space;
    const std::int64_t bits = layout.bitsPerComponent;
    const bool isIndexed = space.family == ImageColorSpace::Family::indexed;
    // The depth is settled before anything is computed from it: the shift that gives the highest
    // sample value and the unpacking in sampleAt both depend on it being one of these values.
    const bool bitsSupported = bits == 1 || bits == 2 || bits == 4 || bits == 8 || (bits == 16 && !isIndexed);
    const std::optional<std::int64_t> needed
        = bitsSupported ? sampleBytes(layout.width, layout.height, bits, space.components) : std::nullopt;
    // Too few bytes fail the image, since the row loop reads every row in full; surplus bytes are
    // ignored.
    if (!needed || samples.size() < *needed)
        return failure(RawDecodingError::Case::cannotConstructImage);
    const int components = space.components;
    if (layout.hasDecode) {
        const std::vector<double>* decode = layout.decode ? &*layout.decode : nullptr;
        // There must be one minimum and one maximum per component, so RGB needs exactly 6 numbers.
        // The indexing into the array below relies on this test.
        if (!decode || decode->size() != size_t(2 * components)
            || !std::all_of(decode->begin(), decode->end(), [](double v) { return std::isfinite(v); }))
            return failure(RawDecodingError::Case::cannotConstructImage);
    }

    // The value each sample stands for, per component.
    const unsigned highest = (1u << bits) - 1;
    std::vector<std::pair<double, double>> ranges;
    for (int c = 0; c < components; ++c) {
        ranges.push_back(layout.decode
                ? std::pair { (*layout.decode)[size_t(2 * c)], (*layout.decode)[size_t(2 * c + 1)] }
                : space.defaultDecode(c, int(bits)));
    }
    // One table per component, with at most 256 entries. For 16-bit samples the tables stay empty
    // and the row loop does the same interpolation for each sample.
    std::vector<std::vector<double>> lookup(static_cast<size_t>(components));
    if (bits <= 8) {
        for (int c = 0; c < components; ++c) {
            lookup[size_t(c)].resize(highest + 1);
            // Maps 0 to the start of the range and the highest sample to its end. With 2 bits and
            // the range 0 to 1, sample 1 becomes 1/3; with 1 bit and the range 1 to 0, the two
            // values swap.
            for (unsigned s = 0; s <= highest; ++s)
                lookup[size_t(c)][s]
                    = ranges[size_t(c)].first + (ranges[size_t(c)].second - ranges[size_t(c)].first) * s / highest;
        }
    }

    // The casts lose nothing, because sampleBytes has already limited both sides to
    // embeddedImageMaximumPixels.
    const int width = int(layout.width);
    const int height = int(layout.height);
    // This has a value: sampleBytes made the same call with the same arguments and would have
    // returned none otherwise.
    const std::int64_t rowBytes = *imageRowBytes(layout.width, bits, components);
    QImage image;
    QList<QRgb> table;
    std::unique_ptr<ImageColorConverter> converter;
    if (isIndexed) {
        // The samples stay palette indexes in the finished image; Qt looks up the colours through
        // this table.
        table = indexedColorTable(space);
        if (table.isEmpty())
            return failure(RawDecodingError::Case::cannotConstructImage);
        image = QImage(width, height, QImage::Format_Indexed8);
        image.setColorTable(table);
    } else if (space.family == ImageColorSpace::Family::deviceGray) {
        image = QImage(width, height, QImage::Format_Grayscale8);
    } else {
        converter = ImageColorConverter::make(space);
        if (!converter)
            return failure(RawDecodingError::Case::cannotConstructImage);
        image = QImage(width, height, QImage::Format_RGB888);
    }
    // QImage reports a failed allocation by being null, so this has to come before the first
    // scanLine call.
    if (image.isNull())
        return failure(RawDecodingError::Case::cannotConstructImage);

    // 8-bit grey and RGB without a decode array are copied as they are.
    const bool copyRows = bits == 8 && !layout.decode
        && (space.family == ImageColorSpace::Family::deviceGray || space.family == ImageColorSpace::Family::deviceRGB);
    // Scratch space for one row, components interleaved, reused for each row; it stays empty when
    // rows are copied directly.
    std::vector<double> values(copyRows ? 0 : size_t(width) * size_t(components));
    for (int y = 0; y < height; ++y) {
        // Source rows are packed to whole bytes, while QImage pads its rows to 4 bytes: 5 RGB
        // pixels take 15 bytes here and 16 in the image. The two therefore need separate row
        // addresses and cannot be copied as one block.
        const auto* row = reinterpret_cast<const uchar*>(samples.constData()) + std::int64_t(y) * rowBytes;
        uchar* out = image.scanLine(y);
        if (copyRows) {
            std::memcpy(out, row, size_t(width) * size_t(components));
            continue;
        }
        // Counts samples, not pixels: with 3 components, i = 7 is component 1 of pixel 2.
        for (std::int64_t i = 0; i < std::int64_t(width) * components; ++i) {
            const auto c = size_t(i % components);
            const unsigned sample = sampleAt(row, i, bits);
            values[size_t(i)] = bits <= 8 ? lookup[c][sample]
                                          : ranges[c].first + (ranges[c].second - ranges[c].first) * sample / highest;
        }
        if (isIndexed) {
            for (int x = 0; x < width; ++x) {
                const double v = values[size_t(x)];
                // Written as !(v > 0) so that NaN as well as negative values give index 0. Values
                // at or above hival are held at hival, so with hival 15 a value of 20 gives 15,
                // and only what lies between is rounded.
                out[x] = !(v > 0) ? 0 : v >= space.hival ? uchar(space.hival) : uchar(std::lround(v));
            }
        } else if (space.family == ImageColorSpace::Family::deviceGray) {
            for (int x = 0; x < width; ++x) {
                const double v = values[size_t(x)];
                // Grey runs from 0 to 1 and is clamped before the conversion to a byte: 0.5 gives
                // lround(127.5) = 128.
                out[x] = !(v > 0) ? 0 : v >= 1 ? 255 : uchar(std::lround(v * 255));
            }
        } else {
            converter->toRgb(values.data(), width, out);
        }
    }
    return image;
}

/// The last element of "Filter": the codec that the stored bytes are in.
QString lastFilter(QPDFObjectHandle dictionary)
{
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    // Filters are undone in array order, so the last entry is the one that yields the samples:
    // [/FlateDecode /DCTDecode] gives DCTDecode. An empty array stays an array, fails the name
    // test below and gives an empty string.
    if (filter.isArray() && filter.getArrayNItems() > 0)
        filter = filter.getArrayItem(filter.getArrayNItems() - 1);
    return filter.isName() ? nameOf(filter.getName()) : QString();
}

/// The "DecodeParms" entry that belongs to the last filter, or null.
QPDFObjectHandle lastFilterParameters(QPDFObjectHandle dictionary)
{
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    QPDFObjectHandle parameters = dictionary.getKey("/DecodeParms");
    if (parameters.isArray()) {
        // The parameter array runs parallel to the filter array. Two filters select entry 1 and a
        // single filter name selects entry 0; an empty filter array gives -1, which ends as null,
        // as does a parameter array that is too short.
        const int last = filter.isArray() ? filter.getArrayNItems() - 1 : 0;
        return last >= 0 && last < parameters.getArrayNItems() ? parameters.getArrayItem(last)
                                                               : QPDFObjectHandle::newNull();
    }
    // One dictionary beside several filters does not say which filter it belongs to, so it is not
    // applied to the last one.
    if (filter.isArray() && filter.getArrayNItems() > 1)
        return QPDFObjectHandle::newNull();
    return parameters;
}

CcittParameters ccittParameters(QPDFObjectHandle parameters)
{
    CcittParameters read;
    // Without a dictionary the initial values of CcittParameters stand.
    if (!parameters.isDictionary())
        return read;
    // A missing entry or one that is not an integer keeps the initial value of the field, whereas
    // a missing flag reads as false.
    const auto integer
        = [&](const char* key, std::int64_t fallback) { return integerKey(parameters, key).value_or(fallback); };
    const auto flag = [&](const char* key) {
        QPDFObjectHandle value = parameters.getKey(key);
        return value.isBool() && value.getBoolValue();
    };
    read.k = integer("/K", read.k);
    read.columns = integer("/Columns", read.columns);
    read.rows = integer("/Rows", read.rows);
    read.endOfLine = flag("/EndOfLine");
    read.encodedByteAlign = flag("/EncodedByteAlign");
    read.blackIs1 = flag("/BlackIs1");
    return read;
}

// Matches the full filter name and its short form, as the codec string is taken from the file
// unchanged.
bool isFax(const QString& codec) { return codec == QLatin1String("CCITTFaxDecode") || codec == QLatin1String("CCF"); }

/// The 1-bit samples of a CCITT or JBIG2 image: the filters in front of the codec are undone
/// by qpdf, the codec by its own library.
std::optional<QByteArray> bilevelSamples(
    QPDFObjectHandle stream, const QString& codec, std::int64_t width, std::int64_t height)
{
    // Only the filters in front are undone here: for [/FlateDecode /CCITTFaxDecode] the result is
    // still fax data. An empty result counts as a failure, so neither codec is called without
    // input.
    const std::optional<QByteArray> encoded = encodedImageBytes(stream, maximumEncodedBytes);
    if (!encoded || encoded->isEmpty())
        return std::nullopt;
    QPDFObjectHandle parameters = lastFilterParameters(stream.getDict());
    if (isFax(codec))
        return ccittSamples(*encoded, ccittParameters(parameters), width, height);
    QByteArray globals;
    // JBIG2 segments shared between images sit in a stream of their own. Having none is normal and
    // leaves the globals empty, but one that is named and cannot be read fails the image.
    if (parameters.isDictionary() && parameters.hasKey("/JBIG2Globals")) {
        std::optional<QByteArray> read
            = boundedStreamBytes(parameters.getKey("/JBIG2Globals"), qpdf_dl_specialized, maximumEncodedBytes);
        if (!read)
            return std::nullopt;
        globals = std::move(*read);
    }
    return jbig2Samples(*encoded, globals, width, height);
}

/// A JPEG given the colour space of its dictionary, or none when any step fails.
std::optional<QImage> decodedJpeg(const QByteArray& jpeg, QPDFObjectHandle dictionary)
{
    // Returning none is not an error for the caller: embeddedImage then hands out the encoded
    // bytes. The steps here can therefore give up at the first doubt without losing the image.
    QPDFObjectHandle colorSpaceObject = dictionary.getKey("/ColorSpace");
    if (colorSpaceObject.isNull())
        return std::nullopt;
    std::variant<ImageColorSpace, RawDecodingError> space = colorSpace(colorSpaceObject);
    if (std::holds_alternative<RawDecodingError>(space))
        return std::nullopt;
    SampleLayout layout;
    layout.space = std::get<ImageColorSpace>(std::move(space));
    // Fixed because jpegSamples delivers 8 bits per component; the dictionary's own entry is not
    // consulted.
    layout.bitsPerComponent = 8;
    // A missing or mistyped size becomes 0, which sampleBytes refuses.
    layout.width = integerKey(dictionary, "/Width").value_or(0);
    layout.height = integerKey(dictionary, "/Height").value_or(0);
    const std::optional<std::int64_t> needed = sampleBytes(layout.width, layout.height, 8, layout.space.components);
    if (!needed)
        return std::nullopt;
    // The JPEG must have the dictionary's size and the colour space's component count; its own
    // header is checked first, so the decoder allocates no more than the dictionary allows.
    const std::optional<JpegFrame> frame = jpegFrame(jpeg);
    if (!frame || frame->width != layout.width || frame->height != layout.height
        || frame->components != layout.space.components)
        return std::nullopt;
    const std::optional<std::pair<QByteArray, std::int64_t>> samples = jpegSamples(jpeg, *needed);
    // The second member is the length of the whole decoded image, while the bytes themselves are
    // cut at the limit; comparing it also catches an image that decodes to more than needed. A 100
    // x 50 RGB image must come to exactly 15000.
    if (!samples || samples->second != *needed)
        return std::nullopt;
    std::variant<QImage, RawDecodingError> image = buildImage(samples->first, layout);
    if (auto* built = std::get_if<QImage>(&image))
        return std::move(*built);
    return std::nullopt;
}

} // namespace

QString describe(PDFReadError error)
{
    switch (error) {
    case PDFReadError::couldNotGetPageReference:
        return QStringLiteral("couldNotGetPageReference");
    case PDFReadError::couldNotOpenPageDictionary:
        return QStringLiteral("couldNotOpenPageDictionary");
    case PDFReadError::couldNotReadResources:
        return QStringLiteral("couldNotReadResources");
    case PDFReadError::cannotCopyData:
        return QStringLiteral("cannotCopyData");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

QString describe(const RawDecodingError& error, bool escaped)
{
    using Case = RawDecodingError::Case;
    switch (error.errorCase) {
    case Case::noColorSpace: {
        // No filter entry at all prints as "none", while a filter array without names prints as
        // "noColorSpace([])".
        if (!error.filterNames)
            return QStringLiteral("noColorSpace(none)");
        QStringList shown;
        for (const QString& name : *error.filterNames)
            shown.append(shownName(name, escaped));
        return QStringLiteral("noColorSpace([%1])").arg(shown.join(QStringLiteral(", ")));
    }
    case Case::unkownColorSpace:
        return QStringLiteral("unkownColorSpace(%1)").arg(shownName(QString::fromUtf8(error.colorSpaceName), escaped));
    case Case::cannotConstructImage:
        return QStringLiteral("cannotConstructImage");
    case Case::cannotReadSize:
        return QStringLiteral("cannotReadSize");
    case Case::cannotReadBitsPerComponent:
        return QStringLiteral("cannotReadBitsPerComponent");
    case Case::corruptColorSpace:
        return QStringLiteral("corruptColorSpace");
    case Case::noLookupTable:
        return QStringLiteral("noLookupTable");
    }
    return {};
}

QString describe(const EmbeddedImageError& error, bool escaped)
{
    // The escaped flag matters only for the other alternative, since a PDFReadError carries no
    // names.
    if (const auto* read = std::get_if<PDFReadError>(&error))
        return describe(*read);
    return describe(std::get<RawDecodingError>(error), escaped);
}

std::optional<std::int64_t> imageRowBytes(std::int64_t width, std::int64_t bitsPerComponent, std::int64_t components)
{
    if (width <= 0 || bitsPerComponent <= 0 || components <= 0)
        return std::nullopt;
    std::int64_t bitsPerPixel = 0;
    std::int64_t bits = 0;
    // Each step is checked for overflow, the final addition included. Adding 7 makes the division
    // round up: 10 pixels of three 1-bit components are 30 bits, and 37 / 8 gives 4 bytes.
    if (__builtin_mul_overflow(bitsPerComponent, components, &bitsPerPixel)
        || __builtin_mul_overflow(width, bitsPerPixel, &bits) || __builtin_add_overflow(bits, 7, &bits))
        return std::nullopt;
    return bits / 8;
}

std::optional<QStringList> filterNames(QPDFObjectHandle dictionary)
{
    // Anything but a dictionary is replaced by an empty handle, which is neither a name nor an
    // array, so the result is none.
    QPDFObjectHandle filter = dictionary.isDictionary() ? dictionary.getKey("/Filter") : QPDFObjectHandle();
    if (filter.isName())
        return QStringList { nameOf(filter.getName()) };
    if (!filter.isArray())
        return std::nullopt;
    QStringList names;
    for (QPDFObjectHandle element : filter.aitems()) {
        // Elements that are not names are left out, so positions in the list need not match
        // positions in the PDF array.
        if (element.isName())
            names.append(nameOf(element.getName()));
    }
    return names;
}

std::optional<std::vector<double>> numbers(QPDFObjectHandle array)
{
    if (!array.isArray())
        return std::nullopt;
    std::vector<double> values;
    for (QPDFObjectHandle element : array.aitems()) {
        // One wrong element rejects the whole array; skipping it would shift the later values and
        // pair them wrongly. Integers and reals are both accepted.
        if (!element.isNumber())
            return std::nullopt;
        values.push_back(element.getNumericValue());
    }
    return values;
}

std::variant<QImage, RawDecodingError> rawImage(const QByteArray& samples, QPDFObjectHandle dictionary)
{
    try {
        // Runs the same two steps as embeddedImage but decodes nothing; buildImage checks that the
        // caller's samples are long enough for the dictionary.
        std::variant<SampleLayout, RawDecodingError> layout = sampleLayout(dictionary);
        if (auto* error = std::get_if<RawDecodingError>(&layout))
            return *error;
        return buildImage(samples, std::get<SampleLayout>(layout));
    } catch (const std::exception&) {
        // qpdf throws while resolving objects of a damaged file.
        return failure(RawDecodingError::Case::cannotConstructImage);
    }
}

EmbeddedImageOutcome embeddedImage(const QString& name, QPDFObjectHandle object)
{
    try {
        // An entry that is not an image gives neither image nor error, so extractImages passes
        // over it without a log line.
        if (!object.isStream())
            return {};
        QPDFObjectHandle dictionary = object.getDict();
        QPDFObjectHandle subtype = dictionary.getKey("/Subtype");
        if (!subtype.isName() || subtype.getName() != "/Image")
            return {};
        log().trace(QStringLiteral("Image XObject %1").arg(escapedName(name.toUtf8())));

        const QString codec = lastFilter(dictionary);
        if (codec == QLatin1String("DCTDecode") || codec == QLatin1String("DCT")
            || codec == QLatin1String("JPXDecode")) {
            std::optional<QByteArray> encoded = encodedImageBytes(object, maximumEncodedBytes);
            if (!encoded || encoded->isEmpty())
                return { std::nullopt, PDFReadError::cannotCopyData };
            // JPEG 2000 never decodes as JPEG, so it always goes out encoded.
            if (codec != QLatin1String("JPXDecode")) {
                // decodedJpeg only reads the encoded bytes, so they are still intact for the
                // return below when it gives none.
                if (std::optional<QImage> decoded = decodedJpeg(*encoded, dictionary))
                    return { EmbeddedImage::raw(std::move(*decoded)), std::nullopt };
            }
            return { EmbeddedImage::jpg(std::move(*encoded)), std::nullopt };
        }

        // The layout is read first: it bounds the decoding, and its errors come before any of it.
        std::variant<SampleLayout, RawDecodingError> layout = sampleLayout(dictionary);
        if (auto* error = std::get_if<RawDecodingError>(&layout))
            return { std::nullopt, *error };
        const SampleLayout& known = std::get<SampleLayout>(layout);
        // The bit depth has not been validated yet, so it is clamped just to obtain a limit: 32 is
        // reckoned as 16 and 0 as 1. An unsupported depth such as 3 passes through unchanged and
        // is refused by buildImage.
        const std::optional<std::int64_t> keep = sampleBytes(
            known.width, known.height, std::clamp<std::int64_t>(known.bitsPerComponent, 1, 16), known.space.components);
        if (!keep)
            return { std::nullopt, failure(RawDecodingError::Case::cannotConstructImage) };
        const bool bilevel = isFax(codec) || codec == QLatin1String("JBIG2Decode");
        // Both codecs code one bit of one component per pixel.
        if (bilevel && (known.bitsPerComponent != 1 || known.space.components != 1))
            return { std::nullopt, failure(RawDecodingError::Case::cannotConstructImage) };
        // The specialized level undoes the general filters and run-length coding but leaves lossy
        // codecs alone. The bilevel path is given the pixel size instead of the byte limit.
        const std::optional<QByteArray> samples = bilevel ? bilevelSamples(object, codec, known.width, known.height)
                                                          : boundedStreamBytes(object, qpdf_dl_specialized, *keep);
        if (!samples || samples->isEmpty())
            return { std::nullopt, PDFReadError::cannotCopyData };
        std::variant<QImage, RawDecodingError> image = buildImage(*samples, std::get<SampleLayout>(layout));
        if (auto* error = std::get_if<RawDecodingError>(&image))
            return { std::nullopt, *error };
        return { EmbeddedImage::raw(std::get<QImage>(std::move(image))), std::nullopt };
    } catch (const std::exception&) {
        // qpdf throws while resolving objects of a damaged file.
        return { std::nullopt, PDFReadError::cannotCopyData };
    }
}

std::optional<PDFReadError> extractImages(QPDFPageObjectHelper page, const EmbeddedImageHandler& handler)
{
    // Declared outside the try block so that the handler runs outside it too: an exception thrown
    // by the handler reaches the caller instead of being reported as unreadable resources.
    std::map<std::string, QPDFObjectHandle> entries;
    try {
        QPDFObjectHandle pageObject = page.getObjectHandle();
        if (!pageObject.isInitialized() || pageObject.isNull())
            return PDFReadError::couldNotGetPageReference;
        if (!pageObject.isDictionary())
            return PDFReadError::couldNotOpenPageDictionary;
        QPDFObjectHandle resources = pageObject.getKey("/Resources");
        if (!resources.isDictionary())
            return PDFReadError::couldNotReadResources;
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary())
            return std::nullopt;
        // The map holds handles, not image data, and its ordering by key fixes the order of the
        // handler calls.
        entries = xobjects.getDictAsMap();
    } catch (const std::exception&) {
        return PDFReadError::couldNotReadResources;
    }
    for (const auto& [key, object] : entries) {
        const QString name = nameOf(key);
        EmbeddedImageOutcome outcome = embeddedImage(name, object);
        if (outcome.error) {
            // The warning shows non-standard names only as lengths; the full, escaped names go to
            // the trace line alone. The error ends here, and the walk goes on with the next entry.
            log().warn(QStringLiteral("Error ") + describe(*outcome.error));
            log().trace(QStringLiteral("Error %1 in image XObject %2")
                            .arg(describe(*outcome.error, true), escapedName(name.toUtf8())));
            continue;
        }
        // Both members are empty for an entry that is not an image, so the handler is not called
        // for it.
        if (outcome.image)
            handler(*outcome.image, name);
    }
    return std::nullopt;
}
