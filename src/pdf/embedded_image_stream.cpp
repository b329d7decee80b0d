/*
 * Reads image and profile bytes out of PDF streams with a cap on what is kept, and finds the frame
 * header of a JPEG. `boundedStreamBytes` and `jpegSamples` decode into a `BoundedBuffer`, which
 * keeps the first bytes and throws when the output grows far beyond them. `encodedImageBytes`
 * stops short of the last filter, leaving the codec's own data, and uses `boundedStreamBytes` when
 * other filters come before it. Failures, exceptions from qpdf included, come back as an empty
 * optional.
 */
#include "pdf/embedded_image_stream.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <stdexcept>

namespace {

// Beyond `keep`, this much more output is tolerated before the stream counts as a bomb.
constexpr std::int64_t slackBytes = 64 * 1024 * 1024;

/// Keeps the first bytes written to it and aborts the decoding once far too many arrive.
class BoundedBuffer final : public Pipeline {
public:
    BoundedBuffer(std::int64_t keep)
        : Pipeline("bounded buffer", nullptr)
        , m_keep(keep)
    {
    }

    void write(unsigned char const* data, size_t length) override
    {
        m_total += std::int64_t(length);
        // The total may reach twice `m_keep` plus the slack: with 1 MiB to keep, 66 MiB still
        // pass. An exception is needed to stop the decoding because `write` has no result to
        // report through.
        if (m_total - m_keep > m_keep + slackBytes)
            throw std::length_error("stream data past its bound");
        // With 10 bytes to keep, writes of 6 and 8 bytes store 6 and then 4, while `m_total` ends
        // at 14.
        const std::int64_t room = m_keep - std::int64_t(m_bytes.size());
        if (room > 0)
            m_bytes.append(
                reinterpret_cast<const char*>(data), qsizetype(std::min<std::int64_t>(room, std::int64_t(length))));
    }

    void finish() override { }

    // Moves the bytes out, so call it once, after decoding; `total` stays valid afterwards.
    QByteArray takeBytes() { return std::move(m_bytes); }
    std::int64_t total() const { return m_total; }

private:
    std::int64_t m_keep;
    std::int64_t m_total = 0;
    QByteArray m_bytes;
};

} // namespace

// A result of exactly `keep` bytes may have been cut, which is not reported; a caller that must
// know has to treat reaching the limit as a failure, as `iccBased` does.
std::optional<QByteArray> boundedStreamBytes(
    QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::int64_t keep)
{
    if (!stream.isStream() || keep < 0)
        return std::nullopt;
    BoundedBuffer buffer(keep);
    try {
        bool filtered = false;
        const bool ok = stream.pipeStreamData(&buffer, &filtered, 0, level, true, false);
        if (!ok)
            return std::nullopt;
        // Filters that qpdf cannot undo at this level (CCITT, JBIG2, unknown names) leave the
        // whole stream encoded, and encoded data is no use to the caller.
        QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
        // Without a filter the piped bytes are already plain, so `filtered` being false is no
        // failure then. An empty filter array counts as no filter.
        const bool hasFilter = !filter.isNull() && !(filter.isArray() && filter.getArrayNItems() == 0);
        if (!filtered && hasFilter)
            return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return buffer.takeBytes();
}

std::optional<QByteArray> encodedImageBytes(QPDFObjectHandle stream, std::int64_t keep)
{
    try {
        QPDFObjectHandle dictionary = stream.getDict();
        QPDFObjectHandle filter = dictionary.getKey("/Filter");
        // With at most one filter nothing comes before the codec, so the raw bytes are the answer,
        // cut to `keep`.
        if (!filter.isArray() || filter.getArrayNItems() < 2) {
            const std::shared_ptr<Buffer> raw = stream.getRawStreamData();
            if (!raw)
                return std::nullopt;
            const size_t size = std::min<size_t>(raw->getSize(), size_t(keep));
            return QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(size));
        }
        // The filters in front of the codec are undone on a copy of the stream in a scratch
        // document, with the codec's filter taken off its lists.
        const int front = filter.getArrayNItems() - 1;
        QPDFObjectHandle parameters = dictionary.getKey("/DecodeParms");
        // Owns the copied stream, so it has to live until `boundedStreamBytes` has read the data.
        QPDF scratch;
        scratch.emptyPDF();
        QPDFObjectHandle copy = QPDFObjectHandle::newStream(&scratch, stream.getRawStreamData());
        QPDFObjectHandle filters = QPDFObjectHandle::newArray();
        QPDFObjectHandle parameterList = QPDFObjectHandle::newArray();
        for (int i = 0; i < front; ++i) {
            // Writing each item out and parsing it again gives an object without ties to the
            // source document. For [/FlateDecode /DCTDecode], `front` is 1 and only /FlateDecode
            // is copied.
            filters.appendItem(QPDFObjectHandle::parse(filter.getArrayItem(i).unparseResolved()));
            // Parameters pair with filters by position, so a missing entry is filled with null to
            // keep later ones in step.
            QPDFObjectHandle parameter = parameters.isArray() && i < parameters.getArrayNItems()
                ? parameters.getArrayItem(i)
                : QPDFObjectHandle::newNull();
            parameterList.appendItem(QPDFObjectHandle::parse(parameter.unparseResolved()));
        }
        copy.getDict().replaceKey("/Filter", filters);
        if (parameters.isArray())
            copy.getDict().replaceKey("/DecodeParms", parameterList);
        // This level also undoes run-length filters, which the generalized level leaves encoded.
        return boundedStreamBytes(copy, qpdf_dl_specialized, keep);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::pair<QByteArray, std::int64_t>> jpegSamples(const QByteArray& jpeg, std::int64_t keep)
{
    BoundedBuffer buffer(keep);
    try {
        Pl_DCT decoder("jpeg samples", &buffer);
        decoder.write(reinterpret_cast<const unsigned char*>(jpeg.constData()), size_t(jpeg.size()));
        // `Pl_DCT` collects its input in `write` and decodes in `finish`, so the buffer is filled
        // only after this call.
        decoder.finish();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The full output size, which exceeds the number of returned bytes when the samples were cut
    // to `keep`.
    const std::int64_t total = buffer.total();
    return std::pair { buffer.takeBytes(), total };
}

std::optional<JpegFrame> jpegFrame(const QByteArray& jpeg)
{
    const auto* bytes = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return std::nullopt;
    // `at` stays on the 0xff that opens a marker; the loop condition guarantees that the marker
    // and a two-byte length can be read.
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (bytes[at] != 0xff)
            return std::nullopt;
        const uchar marker = bytes[at + 1];
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) { // markers without a segment
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9) // scan data or the end, before any frame
            return std::nullopt;
        const qsizetype length = qsizetype(bytes[at + 2]) << 8 | bytes[at + 3];
        // The length counts its own two bytes but not the marker. A segment of length 16 at offset
        // 2 thus ends at 20, where the next marker is expected.
        if (length < 2 || at + 2 + length > size)
            return std::nullopt;
        // Within this range 0xc4 (Huffman tables), 0xc8 (reserved) and 0xcc (arithmetic
        // conditioning) are not frame headers.
        const bool isFrame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (isFrame) {
            if (length < 8)
                return std::nullopt;
            const uchar* frame = bytes + at + 4;
            // The frame starts with one byte of precision, then height, width and component count,
            // hence the minimum length of 2 + 6. Bytes 04 38 07 80 after the precision give height
            // 1080 and width 1920; the width is returned first.
            return JpegFrame { std::int64_t(frame[3]) << 8 | frame[4], std::int64_t(frame[1]) << 8 | frame[2],
                frame[5] };
        }
        at += 2 + length;
    }
    return std::nullopt;
}
