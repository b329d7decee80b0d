// The decoder of image XObjects: any image dictionary (PDF syntax, up to the first NUL byte) over
// any stream data (the bytes after it) gives an image within the pixel cap, encoded bytes, an
// error or nothing, without a fault. Object 3 0 R is a stream of the same data with /N 3, so
// dictionaries can reach ICC profiles and lookup streams.
#include "fuzz_support.h"
#include "pdf/embedded_images.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const void* end = std::memchr(text, 0, size);
    const size_t split = end ? size_t(static_cast<const char*>(end) - text) : size;
    const std::string dictionaryText(text, split);
    const std::string streamData = split < size ? std::string(text + split + 1, size - split - 1) : std::string();

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.emptyPDF();
    QPDFObjectHandle shared = pdf.newStream(streamData);
    shared.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    FUZZ_CHECK(shared.getObjGen().getObj() == 3);

    // Made before the dictionary is parsed: a reference to a huge object number stops qpdf from
    // making new objects.
    QPDFObjectHandle image = pdf.newStream(streamData);
    QPDFObjectHandle dictionary;
    try {
        dictionary = QPDFObjectHandle::parse(&pdf, dictionaryText, "fuzz input");
    } catch (const std::exception&) {
        return 0;
    }
    if (!dictionary.isDictionary())
        return 0;
    for (const std::string& key : dictionary.getKeys())
        image.getDict().replaceKey(key, dictionary.getKey(key));
    if (!image.getDict().hasKey("/Subtype"))
        image.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));

    const EmbeddedImageOutcome outcome = embeddedImage(QStringLiteral("Im"), image);
    FUZZ_CHECK(!(outcome.image && outcome.error));
    if (outcome.error)
        (void)describe(*outcome.error, true);
    if (outcome.image && outcome.image->kind == EmbeddedImage::Kind::raw) {
        const QImage& decoded = outcome.image->image;
        FUZZ_CHECK(!decoded.isNull());
        FUZZ_CHECK(std::int64_t(decoded.width()) * decoded.height() <= embeddedImageMaximumPixels);
    }
    if (outcome.image && outcome.image->kind == EmbeddedImage::Kind::jpg)
        FUZZ_CHECK(!outcome.image->bytes.isEmpty());

    // The samples as stored, without the stream's filters undone.
    const std::variant<QImage, RawDecodingError> raw = rawImage(QByteArray::fromStdString(streamData), image.getDict());
    if (const auto* decoded = std::get_if<QImage>(&raw))
        FUZZ_CHECK(
            !decoded->isNull() && std::int64_t(decoded->width()) * decoded->height() <= embeddedImageMaximumPixels);
    return 0;
}
