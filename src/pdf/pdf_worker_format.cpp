/*
 * Turns a rendered image, or a pair of text records, into bytes and back, so that they can cross
 * from one process to another. Each reader mirrors its writer field by field, so a change of
 * layout has to be made in both. The readers check magic, ranges and lengths before they use them,
 * and return none unless the bytes are used up exactly. All numbers are converted to and from
 * little-endian explicitly.
 */
#include "pdf/pdf_worker_format.h"

#include "pdf/page_bitmap.h"

#include <QtEndian>

#include <array>
#include <cstring>

namespace {

// Written in little-endian order, the value comes out as the bytes 51 56 50 57, which read as the
// letters in this order.
constexpr quint32 kImageMagic = 0x57505651; // "QVPW"
constexpr int kImageFields = 5;

void appendUInt64(QByteArray& out, quint64 value)
{
    const quint64 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// The next length-prefixed part of `data` from `offset`; none when it runs past the end.
std::optional<QByteArrayView> nextPart(const QByteArray& data, qsizetype& offset)
{
    if (data.size() - offset < qsizetype(sizeof(quint64)))
        return std::nullopt;
    const quint64 length = qFromLittleEndian<quint64>(data.constData() + offset);
    offset += sizeof(quint64);
    // The length is compared unsigned with what is left, before any cast or addition, so a huge
    // value can neither turn negative nor overflow the offset. With 20 bytes of data and 8 taken
    // by the prefix, a length of 12 passes and 13 does not.
    if (length > quint64(data.size() - offset))
        return std::nullopt;
    // This is a view into `data`, not a copy, so it is valid only while `data` lives unchanged.
    const QByteArrayView part(data.constData() + offset, qsizetype(length));
    offset += qsizetype(length);
    return part;
}

} // namespace

QByteArray pdfWorkerImageData(const QImage& image)
{
    const std::array<qint32, kImageFields> header { qint32(kImageMagic), image.width(), image.height(),
        qint32(image.format()), qint32(image.bytesPerLine()) };
    QByteArray out;
    out.reserve(qsizetype(sizeof header) + image.sizeInBytes());
    for (const qint32 field : header) {
        const qint32 little = qToLittleEndian(field);
        out.append(reinterpret_cast<const char*>(&little), sizeof little);
    }
    // Rows go out whole, padding included, which is why the header carries the bytes per line.
    for (int y = 0; y < image.height(); ++y)
        out.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.bytesPerLine());
    return out;
}

std::optional<QImage> pdfWorkerImageFromData(const QByteArray& data)
{
    constexpr qsizetype headerSize = kImageFields * sizeof(qint32);
    if (data.size() < headerSize)
        return std::nullopt;
    std::array<qint32, kImageFields> field {};
    for (int i = 0; i < kImageFields; ++i)
        field[size_t(i)] = qFromLittleEndian<qint32>(data.constData() + i * sizeof(qint32));
    const auto [magic, width, height, format, bytesPerLine] = field;
    // These checks come before the image is allocated, so a false header cannot ask for unbounded
    // memory or cast to a format outside the enum. The product is taken as double because 100000 ×
    // 100000 would overflow an int.
    if (quint32(magic) != kImageMagic || width < 1 || height < 1 || format <= QImage::Format_Invalid
        || format >= QImage::NImageFormats || double(width) * height > pageRenderMaximumPixels * 1.01)
        return std::nullopt;
    QImage image(width, height, QImage::Format(format));
    // The stride must equal the one Qt chose, since the copy below fills each row by that length.
    // For 10 × 2 pixels at 40 bytes a line, the data must be exactly 20 + 80 = 100 bytes.
    if (image.isNull() || image.bytesPerLine() != bytesPerLine
        || data.size() != headerSize + qsizetype(bytesPerLine) * height)
        return std::nullopt;
    for (int y = 0; y < height; ++y)
        std::memcpy(
            image.scanLine(y), data.constData() + headerSize + qsizetype(y) * bytesPerLine, size_t(bytesPerLine));
    return image;
}

std::optional<QByteArray> pdfWorkerTextData(const ZRWorkerText& text)
{
    const std::optional<QByteArray> words = text.words.toData(false);
    const std::optional<QByteArray> lines = text.lines.toData(false);
    if (!words || !lines)
        return std::nullopt;
    QByteArray out;
    appendUInt64(out, quint64(words->size()));
    out += *words;
    appendUInt64(out, quint64(lines->size()));
    out += *lines;
    return out;
}

std::optional<ZRWorkerText> pdfWorkerTextFromData(const QByteArray& data)
{
    qsizetype offset = 0;
    const std::optional<QByteArrayView> words = nextPart(data, offset);
    const std::optional<QByteArrayView> lines = words ? nextPart(data, offset) : std::nullopt;
    // `lines` is none when `words` was, so one test covers both; bytes left over after the second
    // part are refused.
    if (!lines || offset != data.size())
        return std::nullopt;
    std::optional<SmartFoundDocument> wordsRecord = SmartFoundDocument::fromJsonData(*words);
    std::optional<SmartFoundDocument> linesRecord = SmartFoundDocument::fromJsonData(*lines);
    if (!wordsRecord || !linesRecord)
        return std::nullopt;
    return ZRWorkerText { std::move(*wordsRecord), std::move(*linesRecord) };
}
