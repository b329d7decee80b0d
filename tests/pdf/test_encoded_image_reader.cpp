/*
 * Feeds the JPEG and JPEG 2000 bytes of one 12 × 6 single-colour picture, along with oversized,
 * cut, foreign and empty input, to readEncodedImage. Input it refuses must come back as an image
 * of size 0 × 0, while a decoded picture must keep its size and, within 6 levels per channel, its
 * colour.
 */
#include "embedded_image_fixtures.h"

#include "pdf/encoded_image_reader.h"

#include <gtest/gtest.h>

namespace {

// Works on its own copy, so j2k stays valid for the other cases; 20000 goes in as 00 00 4E 20.
QByteArray withBigEndian32(QByteArray bytes, qsizetype offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char(value >> (24 - 8 * i));
    return bytes;
}

} // namespace

TEST(EncodedImageReader, ReadsJpegAndJpeg2000AndRefusesTheRest)
{
    QImage picture(12, 6, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 90));
    const QByteArray j2k = j2kBytes(picture);
    ASSERT_FALSE(j2k.isEmpty());
    // The size fields of the code stream's SIZ segment (image and tile), set to 20,000 × 20,000.
    QByteArray huge = j2k;
    for (qsizetype offset : { 8, 12, 24, 28 })
        huge = withBigEndian32(huge, offset, 20000);

    struct Case {
        const char* what;
        QByteArray bytes;
        QSize size;
    };
    const Case cases[] = {
        { "JPEG", jpegBytes(picture), { 12, 6 } },
        { "JPEG 2000 code stream", j2k, { 12, 6 } },
        { "JPEG 2000 over 100 megapixels", huge, QSize(0, 0) },
        { "a cut JPEG 2000 code stream", j2k.left(20), QSize(0, 0) },
        { "bytes of no image", QByteArray("no image here"), QSize(0, 0) },
        { "no bytes", QByteArray(), QSize(0, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QImage image = readEncodedImage(c.bytes);
        EXPECT_EQ(image.size(), c.size);
        // Refused input gives a null image, which has no pixel to look at.
        if (!c.size.isEmpty()) {
            const QRgb pixel = image.pixel(5, 3);
            EXPECT_NEAR(qRed(pixel), 30, 6);
            EXPECT_NEAR(qGreen(pixel), 160, 6);
            EXPECT_NEAR(qBlue(pixel), 90, 6);
        }
    }
}
