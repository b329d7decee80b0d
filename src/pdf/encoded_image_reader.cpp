/*
 * Decodes the bytes of an encoded image file into a QImage. readEncodedImage looks at the first
 * bytes and sends JPEG 2000 to openjp2 and everything else to QImageReader. On both paths the size
 * is taken from the header and compared with embeddedImageMaximumPixels before any pixel is
 * decoded. openjp2 fetches its input through three callbacks that share the offset in one
 * MemorySource. Failures come back as a null QImage.
 */
#include "pdf/encoded_image_reader.h"

#include "pdf/embedded_images.h"

#include <QBuffer>
#include <QImageReader>

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

bool isJpeg2000(const QByteArray& bytes)
{
    static const char codeStream[] = { '\xff', '\x4f', '\xff', '\x51' };
    static const char jp2Signature[] = { 0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', '\x87', '\n' };
    // The lengths are passed explicitly because the second signature begins with zero bytes and
    // would count as empty if read as a C string.
    return bytes.startsWith(QByteArrayView(codeStream, sizeof codeStream))
        || bytes.startsWith(QByteArrayView(jp2Signature, sizeof jp2Signature));
}

/// Reads the bytes from memory for openjp2.
struct MemorySource {
    // Not owned: the byte array must outlive the stream that reads through this source.
    const QByteArray* bytes;
    qsizetype offset = 0;
};

OPJ_SIZE_T readMemory(void* buffer, OPJ_SIZE_T size, void* user)
{
    auto* source = static_cast<MemorySource*>(user);
    const qsizetype left = source->bytes->size() - source->offset;
    // openjp2 takes -1, not 0, as the end of the data. With 10 bytes left and 64 asked for, one
    // call returns 10 and the next one -1.
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const qsizetype count = std::min<qsizetype>(left, qsizetype(size));
    std::memcpy(buffer, source->bytes->constData() + source->offset, size_t(count));
    source->offset += count;
    return OPJ_SIZE_T(count);
}

OPJ_OFF_T skipMemory(OPJ_OFF_T count, void* user)
{
    auto* source = static_cast<MemorySource*>(user);
    const qsizetype target = std::clamp<qsizetype>(source->offset + qsizetype(count), 0, source->bytes->size());
    const OPJ_OFF_T skipped = OPJ_OFF_T(target - source->offset);
    source->offset = target;
    return skipped;
}

OPJ_BOOL seekMemory(OPJ_OFF_T position, void* user)
{
    auto* source = static_cast<MemorySource*>(user);
    // The position just behind the last byte is allowed; a refused seek leaves the offset as it
    // was.
    if (position < 0 || position > source->bytes->size())
        return OPJ_FALSE;
    source->offset = qsizetype(position);
    return OPJ_TRUE;
}

// The three deleters let unique_ptr release the openjp2 objects on each early return of
// readJpeg2000.
struct CodecCloser {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamCloser {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageCloser {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

/// Component `c` at pixel (x, y) in 8 bits; components may be subsampled.
uchar componentAt(const opj_image_comp_t& component, OPJ_UINT32 x, OPJ_UINT32 y)
{
    // A component with dx = 2 has one column for two pixels, so x = 5 reads column 2; the outer
    // min keeps edge pixels inside the data. The width and height must not be 0, as subtracting 1
    // would wrap; readJpeg2000 checks that.
    const OPJ_UINT32 cx = std::min(x / std::max<OPJ_UINT32>(component.dx, 1), component.w - 1);
    const OPJ_UINT32 cy = std::min(y / std::max<OPJ_UINT32>(component.dy, 1), component.h - 1);
    long long value = component.data[size_t(cy) * component.w + cx];
    // Signed samples are moved up to start at 0: with 8 bits, -128 becomes 0 and 127 becomes 255.
    if (component.sgnd)
        value += 1LL << (component.prec - 1);
    const long long highest = (1LL << component.prec) - 1;
    value = std::clamp(value, 0LL, highest);
    // Adding half the divisor rounds to nearest: a 4-bit 7 gives (1785 + 7) / 15 = 119.
    return uchar(component.prec == 8 ? value : (value * 255 + highest / 2) / highest);
}

QImage readJpeg2000(const QByteArray& bytes)
{
    // Two bytes are enough here, since isJpeg2000 has already matched one of the two full
    // signatures.
    const bool codeStream = bytes.startsWith("\xff\x4f");
    std::unique_ptr<opj_codec_t, CodecCloser> codec(opj_create_decompress(codeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    // openjp2 prints its messages unless given handlers; these drop them.
    const opj_msg_callback quiet = [](const char*, void*) {};
    opj_set_error_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return {};

    // Declared before the stream, so it is destroyed after it; being a local, it needs no free
    // function in the call that registers it.
    MemorySource source { &bytes };
    std::unique_ptr<opj_stream_t, StreamCloser> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(bytes.size()));
    opj_stream_set_read_function(stream.get(), readMemory);
    opj_stream_set_skip_function(stream.get(), skipMemory);
    opj_stream_set_seek_function(stream.get(), seekMemory);

    opj_image_t* header = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &header))
        return {};
    std::unique_ptr<opj_image_t, ImageCloser> image(header);
    // The coordinates are unsigned, so they are widened first: a reversed extent then comes out
    // negative and is refused instead of wrapping to a large size.
    const std::int64_t width = std::int64_t(image->x1) - image->x0;
    const std::int64_t height = std::int64_t(image->y1) - image->y0;
    // The header's size is checked before the decoder allocates the samples.
    if (width <= 0 || height <= 0 || width * height > embeddedImageMaximumPixels)
        return {};
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return {};

    const OPJ_UINT32 count = image->numcomps;
    if (count != 1 && count != 3 && count != 4)
        return {};
    for (OPJ_UINT32 c = 0; c < count; ++c) {
        const opj_image_comp_t& component = image->comps[c];
        // componentAt relies on these tests: it subtracts 1 from the sizes and shifts by the
        // precision.
        if (!component.data || component.w == 0 || component.h == 0 || component.prec < 1 || component.prec > 31)
            return {};
    }
    QImage decoded(int(width), int(height), count == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (decoded.isNull())
        return {};
    for (OPJ_UINT32 y = 0; y < OPJ_UINT32(height); ++y) {
        uchar* out = decoded.scanLine(int(y));
        for (OPJ_UINT32 x = 0; x < OPJ_UINT32(width); ++x) {
            if (count == 1) {
                out[x] = componentAt(image->comps[0], x, y);
                continue;
            }
            // The fourth slot holds K until it is mixed into the other three: C = 55 with K = 55
            // gives 200 * 200 / 255 = 156. Only the first three bytes reach the image.
            uchar rgb[4];
            for (OPJ_UINT32 c = 0; c < count; ++c)
                rgb[c] = componentAt(image->comps[c], x, y);
            if (count == 4) {
                // CMYK without a profile: the plain complement.
                for (int c = 0; c < 3; ++c)
                    rgb[c] = uchar((255 - rgb[c]) * (255 - rgb[3]) / 255);
            }
            std::memcpy(out + 3 * x, rgb, 3);
        }
    }
    return decoded;
}

} // namespace

QImage readEncodedImage(const QByteArray& bytes)
{
    if (isJpeg2000(bytes))
        return readJpeg2000(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The product is formed in 64 bits, as 65536 x 65536 would already overflow an int. A format
    // whose size cannot be read up front is refused.
    if (!size.isValid() || std::int64_t(size.width()) * size.height() > embeddedImageMaximumPixels)
        return {};
    return reader.read();
}
