#include "pdf/embedded_image_bilevel.h"

#include <tiffio.h>

extern "C" {
#include <jbig2.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Decoded images hold at most this many pixels (as in the sample path of the other filters).
constexpr std::int64_t maximumPixels = 100'000'000;
// Beyond the page itself, the decoders may use this much for their tables and dictionaries.
constexpr std::int64_t decoderSlackBytes = 64 * 1024 * 1024;

std::int64_t rowBytesOf(std::int64_t width) { return (width + 7) / 8; }

bool sizeAccepted(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= maximumPixels && height <= maximumPixels
        && width * height <= maximumPixels;
}

/// Copies `rows` rows of `stride` bytes holding `sourceWidth` pixels into rows of `width` pixels,
/// `height` of them; what the source lacks is white. `invert` flips every copied bit.
QByteArray fitted(const uchar* source, std::int64_t sourceWidth, std::int64_t rows, std::int64_t stride,
    std::int64_t width, std::int64_t height, bool invert, uchar white)
{
    const std::int64_t rowBytes = rowBytesOf(width);
    QByteArray samples(qsizetype(rowBytes * height), char(white));
    const std::int64_t copiedRows = std::min(rows, height);
    const std::int64_t copiedPixels = std::min(sourceWidth, width);
    const std::int64_t wholeBytes = copiedPixels / 8;
    const int restBits = int(copiedPixels % 8);
    for (std::int64_t y = 0; y < copiedRows; ++y) {
        const uchar* in = source + y * stride;
        auto* out = reinterpret_cast<uchar*>(samples.data()) + y * rowBytes;
        for (std::int64_t x = 0; x < wholeBytes; ++x)
            out[x] = invert ? uchar(~in[x]) : in[x];
        if (restBits > 0) {
            const uchar kept = uchar(0xff00 >> restBits);
            const uchar value = invert ? uchar(~in[wholeBytes]) : in[wholeBytes];
            out[wholeBytes] = uchar((value & kept) | (white & ~kept));
        }
    }
    return samples;
}

// ---- CCITT through libtiff: the fax data become the one strip of a TIFF held in memory.

struct MemoryFile {
    QByteArray bytes;
    std::int64_t at = 0;
};

tmsize_t readMemory(thandle_t handle, void* data, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::int64_t available = std::max<std::int64_t>(0, file->bytes.size() - file->at);
    const std::int64_t count = std::min<std::int64_t>(available, size);
    std::memcpy(data, file->bytes.constData() + file->at, size_t(count));
    file->at += count;
    return tmsize_t(count);
}

tmsize_t writeMemory(thandle_t handle, void* data, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    const std::int64_t end = file->at + size;
    if (end > file->bytes.size())
        file->bytes.resize(qsizetype(end));
    std::memcpy(file->bytes.data() + file->at, data, size_t(size));
    file->at = end;
    return size;
}

toff_t seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    std::int64_t target = std::int64_t(offset);
    if (whence == SEEK_CUR)
        target += file->at;
    else if (whence == SEEK_END)
        target += file->bytes.size();
    if (target < 0)
        return toff_t(-1);
    file->at = target;
    return toff_t(target);
}

int closeMemory(thandle_t) { return 0; }
toff_t sizeOfMemory(thandle_t handle) { return toff_t(static_cast<MemoryFile*>(handle)->bytes.size()); }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) { }

// libtiff's messages name nothing of the file the user needs; the failure itself is reported.
int quietly(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TiffHandle openMemory(MemoryFile& file, const char* mode, tmsize_t maximumAllocation)
{
    std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), quietly, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), quietly, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), maximumAllocation);
    return TiffHandle(TIFFClientOpenExt("fax", mode, &file, readMemory, writeMemory, seekMemory, closeMemory,
        sizeOfMemory, mapNothing, unmapNothing, options.get()));
}

/// The libtiff compression and fax mode that read data of these parameters; none when no
/// libtiff decoder reads them.
struct FaxCoding {
    uint16_t compression = COMPRESSION_CCITTFAX4;
    uint32_t group3Options = 0;
    int mode = FAXMODE_CLASSIC;
};

std::optional<FaxCoding> faxCoding(const CcittParameters& parameters)
{
    FaxCoding coding;
    if (parameters.k < 0) {
        // libtiff's Group 4 decoder reads rows that follow each other bit by bit only.
        if (parameters.encodedByteAlign)
            return std::nullopt;
        coding.compression = COMPRESSION_CCITTFAX4;
        coding.mode = FAXMODE_NORTC;
    } else if (parameters.endOfLine) {
        // With end-of-line codes, fill bits before them (byte alignment) are skipped anyway.
        coding.compression = COMPRESSION_CCITTFAX3;
        coding.group3Options = parameters.k > 0 ? GROUP3OPT_2DENCODING : 0;
        coding.mode = FAXMODE_NORTC;
    } else if (parameters.k == 0) {
        // One-dimensional rows without end-of-line codes are TIFF's modified Huffman coding.
        coding.compression = COMPRESSION_CCITTRLE;
        coding.mode = FAXMODE_NORTC | FAXMODE_NOEOL | (parameters.encodedByteAlign ? FAXMODE_BYTEALIGN : 0);
    } else {
        // Two-dimensional Group 3 rows need their end-of-line codes for libtiff.
        return std::nullopt;
    }
    return coding;
}

// ---- JBIG2 through jbig2dec, with an allocator that refuses to grow past a bound.

struct BoundedAllocator {
    Jbig2Allocator base; // first, so that the library's pointer is this object's
    std::int64_t limit = 0;
    std::int64_t used = 0;
};

// Every block carries its size in front, so that freeing and growing can keep the count.
constexpr size_t blockHeader = alignof(std::max_align_t);

void* boundedAlloc(Jbig2Allocator* allocator, size_t size)
{
    auto* bounded = reinterpret_cast<BoundedAllocator*>(allocator);
    if (size > size_t(bounded->limit - bounded->used))
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(size + blockHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    bounded->used += std::int64_t(size);
    return block + blockHeader;
}

void boundedFree(Jbig2Allocator* allocator, void* pointer)
{
    if (!pointer)
        return;
    auto* bounded = reinterpret_cast<BoundedAllocator*>(allocator);
    char* block = static_cast<char*>(pointer) - blockHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    bounded->used -= std::int64_t(size);
    std::free(block);
}

void* boundedRealloc(Jbig2Allocator* allocator, void* pointer, size_t size)
{
    if (!pointer)
        return boundedAlloc(allocator, size);
    char* block = static_cast<char*>(pointer) - blockHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    auto* bounded = reinterpret_cast<BoundedAllocator*>(allocator);
    if (size > old && size - old > size_t(bounded->limit - bounded->used))
        return nullptr;
    auto* grown = static_cast<char*>(std::realloc(block, size + blockHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    bounded->used += std::int64_t(size) - std::int64_t(old);
    return grown + blockHeader;
}

/// Marks the decoding failed on a fatal message; warnings about odd but readable data pass.
void noteFatal(void* data, const char*, Jbig2Severity severity, uint32_t)
{
    if (severity == JBIG2_SEVERITY_FATAL)
        *static_cast<bool*>(data) = true;
}

} // namespace

std::optional<QByteArray> ccittSamples(
    const QByteArray& encoded, const CcittParameters& parameters, std::int64_t width, std::int64_t height)
{
    const std::int64_t columns = parameters.columns;
    const std::int64_t rows = parameters.rows > 0 ? std::min(parameters.rows, height) : height;
    if (encoded.isEmpty() || !sizeAccepted(width, height) || !sizeAccepted(columns, rows) || columns > UINT32_MAX)
        return std::nullopt;
    const std::optional<FaxCoding> coding = faxCoding(parameters);
    if (!coding)
        return std::nullopt;
    const std::int64_t stripBytes = rowBytesOf(columns) * rows;
    const tmsize_t allocationBound = tmsize_t(std::max<std::int64_t>(stripBytes, encoded.size()) + decoderSlackBytes);

    MemoryFile file;
    {
        TiffHandle writer = openMemory(file, "w", allocationBound);
        if (!writer)
            return std::nullopt;
        TIFF* tif = writer.get();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(columns));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(rows));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, coding->compression);
        if (coding->compression == COMPRESSION_CCITTFAX3)
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, coding->group3Options);
        if (TIFFWriteRawStrip(tif, 0, const_cast<char*>(encoded.constData()), tmsize_t(encoded.size())) < 0
            || !TIFFWriteDirectory(tif))
            return std::nullopt;
    }
    file.at = 0;
    TiffHandle reader = openMemory(file, "rm", allocationBound);
    if (!reader)
        return std::nullopt;
    TIFFSetField(reader.get(), TIFFTAG_FAXMODE, coding->mode);
    QByteArray strip(qsizetype(stripBytes), '\0');
    if (TIFFReadEncodedStrip(reader.get(), 0, strip.data(), tmsize_t(stripBytes)) != tmsize_t(stripBytes))
        return std::nullopt;
    // libtiff sets the bits of black pixels; PDF's fax samples are 0 for black unless BlackIs1.
    const bool invert = !parameters.blackIs1;
    const uchar white = parameters.blackIs1 ? 0x00 : 0xff;
    return fitted(reinterpret_cast<const uchar*>(strip.constData()), columns, rows, rowBytesOf(columns), width, height,
        invert, white);
}

std::optional<QByteArray> jbig2Samples(
    const QByteArray& encoded, const QByteArray& globals, std::int64_t width, std::int64_t height)
{
    if (encoded.isEmpty() || !sizeAccepted(width, height))
        return std::nullopt;
    BoundedAllocator allocator;
    allocator.base = { boundedAlloc, boundedFree, boundedRealloc };
    // The page may be declared larger than the image, so the bound leaves room for a page of
    // twice the image besides the decoder's own tables.
    allocator.limit
        = 2 * rowBytesOf(width) * height + 2 * std::int64_t(encoded.size() + globals.size()) + decoderSlackBytes;
    bool fatal = false;

    Jbig2GlobalCtx* global = nullptr;
    if (!globals.isEmpty()) {
        Jbig2Ctx* globalReader = jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, noteFatal, &fatal);
        if (!globalReader)
            return std::nullopt;
        const int read = jbig2_data_in(
            globalReader, reinterpret_cast<const unsigned char*>(globals.constData()), size_t(globals.size()));
        global = jbig2_make_global_ctx(globalReader);
        if (read < 0 || fatal || !global) {
            if (global)
                jbig2_global_ctx_free(global);
            return std::nullopt;
        }
    }
    std::optional<QByteArray> samples;
    if (Jbig2Ctx* context = jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, global, noteFatal, &fatal)) {
        const int read = jbig2_data_in(
            context, reinterpret_cast<const unsigned char*>(encoded.constData()), size_t(encoded.size()));
        // PDF leaves the end-of-page segment out, so the page is closed here.
        if (read >= 0 && !fatal)
            jbig2_complete_page(context);
        if (Jbig2Image* page = jbig2_page_out(context)) {
            if (!fatal && page->data && page->width > 0 && page->height > 0)
                // JBIG2 sets the bits of black pixels; PDF's samples are 0 for black.
                samples = fitted(page->data, page->width, page->height, page->stride, width, height, true, 0xff);
            jbig2_release_page(context, page);
        }
        jbig2_ctx_free(context);
    }
    if (global)
        jbig2_global_ctx_free(global);
    return samples;
}
