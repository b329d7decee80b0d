// Decoders of the two bi-level image codecs of PDF that qpdf leaves encoded: CCITT fax (through
// libtiff) and JBIG2 (through jbig2dec). Both hand back 1-bit samples in the form the other
// filters give them: rows of ceil(width / 8) bytes, the first pixel in the high bit, 0 black
// unless the fax parameters say otherwise. The input is untrusted: sizes are checked before any
// allocation, and the decoders' memory is bounded by the size of the image they are asked for.
//
// Threads: synchronous, no shared state; may run on any thread (the libraries' messages are
// taken per call, not through their process-wide handlers).
#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

/// The "DecodeParms" of a CCITTFaxDecode filter, with the PDF defaults.
struct CcittParameters {
    std::int64_t k = 0; ///< < 0: Group 4; 0: Group 3 one-dimensional; > 0: Group 3 two-dimensional
    std::int64_t columns = 1728;
    std::int64_t rows = 0; ///< 0: as many as the image's height
    bool endOfLine = false;
    bool encodedByteAlign = false;
    bool blackIs1 = false;
};

/// The samples of `height` rows of `width` pixels decoded from CCITT fax data; none when the
/// data are broken or end early, or the parameters are of a kind the decoder does not read
/// (two-dimensional Group 3 without end-of-line codes, byte-aligned Group 4 rows).
std::optional<QByteArray> ccittSamples(
    const QByteArray& encoded, const CcittParameters& parameters, std::int64_t width, std::int64_t height);

/// The samples of the JBIG2 page embedded in a PDF stream (its segments without the file
/// header), with the segments of the "JBIG2Globals" stream read first when there are any. The
/// page is cut or padded with white to `width` × `height`. None when the data are broken.
std::optional<QByteArray> jbig2Samples(
    const QByteArray& encoded, const QByteArray& globals, std::int64_t width, std::int64_t height);
