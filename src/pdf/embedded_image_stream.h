// Reading the bytes of an untrusted stream with a bound: a compressed stream may inflate to far
// more than its image needs, so decoding stops once it has produced more than the bound allows.
#pragma once

#include <QByteArray>

#include <qpdf/Constants.h>

#include <cstdint>
#include <optional>
#include <utility>

class QPDFObjectHandle;

/// The bytes of `stream` with its filters undone down to `level`, keeping at most `keep` bytes
/// (what follows is dropped: an image ignores trailing samples). None when a filter is not
/// supported or fails, or when the decoded data run past `keep` by more than a generous slack.
std::optional<QByteArray> boundedStreamBytes(
    QPDFObjectHandle stream, qpdf_stream_decode_level_e level, std::int64_t keep);

/// The still-encoded bytes of a stream whose last filter is an image codec (DCT, JPX): the
/// filters in front of it are undone, the codec's own is kept. None when a filter in front
/// fails or is not supported.
std::optional<QByteArray> encodedImageBytes(QPDFObjectHandle stream, std::int64_t keep);

/// What a JPEG's frame header says: the size and the component count, read before decoding so
/// that the decoder's allocations can be bounded.
struct JpegFrame {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int components = 0;
};

/// The frame header of a JPEG; none when the markers before it are broken or it has no frame.
std::optional<JpegFrame> jpegFrame(const QByteArray& jpeg);

/// The samples of a JPEG (components interleaved, 8 bits each), at most `keep` bytes of them,
/// and the number of bytes the whole image decodes to. None when the JPEG cannot be decoded or
/// runs far past `keep`.
std::optional<std::pair<QByteArray, std::int64_t>> jpegSamples(const QByteArray& jpeg, std::int64_t keep);
