/*
 * Feeds hand-made image dictionaries to embeddedImage and checks the three possible results:
 * decoded pixels, the coded bytes handed over, or a named error. The tests are tables of cases
 * that are turned into image objects and run through the same checks. Colour spaces that need
 * streams are built as objects and put into the dictionary afterwards, while the others are
 * written as text. Smaller tests cover the helpers for row sizes, error descriptions, filter names
 * and number arrays.
 */
#include "embedded_image_fixtures.h"

#include "pdf/embedded_image_color.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// One expected sample of a decoded image. A case lists a few of these, placed where a wrong bit
// order, row length or channel order would show.
struct Pixel {
    int x;
    int y;
    QRgb color;
};

/// Channels may differ by `tolerance` (colour management and JPEG are not exact).
::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance)
{
    // The three colour channels are compared one by one against the same limit, and alpha is
    // ignored.
    if (std::abs(qRed(actual) - qRed(expected)) <= tolerance && std::abs(qGreen(actual) - qGreen(expected)) <= tolerance
        && std::abs(qBlue(actual) - qBlue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    // Masking removes the alpha byte, so the opaque green 0xff00ff00 is printed as #00ff00, padded
    // to six digits.
    return ::testing::AssertionFailure() << QStringLiteral("#%1 instead of #%2")
                                                .arg(actual & 0xffffff, 6, 16, QLatin1Char('0'))
                                                .arg(expected & 0xffffff, 6, 16, QLatin1Char('0'))
                                                .toStdString();
}

// An even colour comes through JPEG coding almost unchanged, which lets the cases using it work
// with a small tolerance.
QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace

TEST(EmbeddedImages, RowBytesFromWidthBitsAndComponents)
{
    struct Case {
        std::int64_t width, bits, components;
        std::optional<std::int64_t> rowBytes;
    };
    // The expected value is width × bits × components, rounded up to full bytes: 5 × 4 × 1 = 20
    // bits need 3 bytes, and 7 × 2 × 3 = 42 bits need 6. Zero or negative input has no row size.
    // The large values overflow at different steps: 2^60 × 16 in the first product, 2^59 × 4 × 4
    // in the second, and INT64_MAX when it is rounded up.
    const Case cases[] = {
        { 10, 1, 1, 2 }, // 1-bit grey
        { 3, 8, 3, 9 }, // 8-bit RGB
        { 5, 4, 1, 3 }, // 4-bit indexed
        { 1, 16, 4, 8 }, { 7, 2, 3, 6 }, { 0, 8, 1, std::nullopt }, { 8, 0, 1, std::nullopt },
        { 8, 8, -1, std::nullopt }, { std::int64_t(1) << 60, 16, 1, std::nullopt }, // width × bits leaves 64 bits
        { std::int64_t(1) << 59, 4, 4, std::nullopt }, { INT64_MAX, 1, 1, std::nullopt }, // the rounding up overflows
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageRowBytes(c.width, c.bits, c.components), c.rowBytes)
            << c.width << " " << c.bits << " " << c.components;
}

// Each colour space turns its samples into the image with the expected pixels.
TEST(EmbeddedImages, DecodesSamplesWithTheirColourSpace)
{
    ImagePage page;
    // The argument selects the profile: false gives a colour profile, used here with 3 components,
    // and true a grey one, used with 1.
    QPDFObjectHandle srgb = page.pdf.newStream(iccProfile(false));
    srgb.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    QPDFObjectHandle grayProfile = page.pdf.newStream(iccProfile(true));
    grayProfile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(1));
    grayProfile.getDict().replaceKey("/Alternate", QPDFObjectHandle::newName("/DeviceGray"));
    // The six bytes are two RGB entries, blue at index 0 and yellow at index 1. The explicit
    // length is needed because the data start with zero bytes.
    QPDFObjectHandle lookupStream = page.pdf.newStream(std::string("\x00\x00\xff\xff\xff\x00", 6));

    struct Case {
        const char* what;
        // The colour space is held as an object, because some of them refer to streams that the
        // text entries could not express.
        QPDFObjectHandle colorSpace;
        std::string entries;
        // Rows start on a byte boundary. In the first case a row of 10 one-bit pixels takes 2
        // bytes, so A0 40 is the first row and 00 C0 the second. Pixel 9 of the first row is the
        // second bit of 0x40, which is set and therefore white.
        QByteArray samples;
        // The format follows from the colour space: grey samples stay 8-bit grey, indexed ones
        // keep their palette, and the others become RGB. A grey ICC profile also ends up as RGB,
        // unlike /DeviceGray.
        QImage::Format format;
        QSize size;
        std::vector<Pixel> pixels;
        // This is 0 where the conversion is plain arithmetic and larger where a colour profile,
        // Lab or JPEG is involved.
        int tolerance;
    };
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    // Samples are scaled to the range 0 to 255. The 2-bit byte 0x1B holds 0, 1, 2 and 3, which
    // become 0, 85, 170 and 255. In the 16-bit case 0x8000 becomes 128. With /Decode [1 0] a set
    // bit is black instead of white. The 4-bit indexed bytes 01 23 00 read as the indices 0, 1, 2,
    // 3, 0, and the last half byte is padding. With a highest index of 1, the sample 7 is treated
    // as 1 and gives yellow.
    const Case cases[] = {
        { "1-bit grey, rows of 2 bytes", QPDFObjectHandle::newName("/DeviceGray"),
            "/Width 10 /Height 2 /BitsPerComponent 1", QByteArray("\xA0\x40\x00\xC0", 4), QImage::Format_Grayscale8,
            { 10, 2 },
            { { 0, 0, white }, { 1, 0, black }, { 2, 0, white }, { 9, 0, white }, { 8, 1, white }, { 0, 1, black } },
            0 },
        { "1-bit grey inverted by its decode array", QPDFObjectHandle::newName("/DeviceGray"),
            "/Width 10 /Height 1 /BitsPerComponent 1 /Decode [1 0]", QByteArray("\x80\x00", 2),
            QImage::Format_Grayscale8, { 10, 1 }, { { 0, 0, black }, { 1, 0, white } }, 0 },
        { "2-bit grey", QPDFObjectHandle::newName("/DeviceGray"), "/Width 4 /Height 1 /BitsPerComponent 2",
            QByteArray("\x1B", 1), QImage::Format_Grayscale8, { 4, 1 },
            { { 0, 0, black }, { 1, 0, qRgb(85, 85, 85) }, { 2, 0, qRgb(170, 170, 170) }, { 3, 0, white } }, 0 },
        { "8-bit RGB, rows of 9 bytes", QPDFObjectHandle::newName("/DeviceRGB"),
            "/Width 3 /Height 2 /BitsPerComponent 8",
            QByteArray("\xff\x00\x00\x00\xff\x00\x00\x00\xff"
                       "\x10\x20\x30\x40\x50\x60\x70\x80\x90",
                18),
            QImage::Format_RGB888, { 3, 2 },
            { { 0, 0, qRgb(255, 0, 0) }, { 1, 0, qRgb(0, 255, 0) }, { 2, 0, qRgb(0, 0, 255) },
                { 2, 1, qRgb(0x70, 0x80, 0x90) } },
            0 },
        { "16-bit RGB keeps the high bytes", QPDFObjectHandle::newName("/DeviceRGB"),
            "/Width 1 /Height 1 /BitsPerComponent 16", QByteArray("\xff\xff\x80\x00\x00\x00", 6), QImage::Format_RGB888,
            { 1, 1 }, { { 0, 0, qRgb(255, 128, 0) } }, 1 },
        { "8-bit CMYK", QPDFObjectHandle::newName("/DeviceCMYK"), "/Width 3 /Height 1 /BitsPerComponent 8",
            QByteArray("\xff\x00\x00\x00\x00\x00\x00\xff\x00\x00\x00\x00", 12), QImage::Format_RGB888, { 3, 1 },
            { { 0, 0, qRgb(0, 255, 255) }, { 1, 0, black }, { 2, 0, white } }, 0 },
        { "4-bit indexed over RGB, rows of 3 bytes",
            QPDFObjectHandle::parse("[/Indexed /DeviceRGB 3 <ff000000ff000000ffffffff>]"),
            "/Width 5 /Height 1 /BitsPerComponent 4", QByteArray("\x01\x23\x00", 3), QImage::Format_Indexed8, { 5, 1 },
            { { 0, 0, qRgb(255, 0, 0) }, { 1, 0, qRgb(0, 255, 0) }, { 2, 0, qRgb(0, 0, 255) }, { 3, 0, white },
                { 4, 0, qRgb(255, 0, 0) } },
            0 },
        { "indexed with its lookup in a stream and an index past hival",
            QPDFObjectHandle::newArray({ QPDFObjectHandle::newName("/Indexed"), QPDFObjectHandle::newName("/DeviceRGB"),
                QPDFObjectHandle::newInteger(1), lookupStream }),
            "/Width 3 /Height 1 /BitsPerComponent 8", QByteArray("\x00\x01\x07", 3), QImage::Format_Indexed8, { 3, 1 },
            { { 0, 0, qRgb(0, 0, 255) }, { 1, 0, qRgb(255, 255, 0) }, { 2, 0, qRgb(255, 255, 0) } }, 0 },
        { "ICC-based sRGB", QPDFObjectHandle::newArray({ QPDFObjectHandle::newName("/ICCBased"), srgb }),
            "/Width 2 /Height 1 /BitsPerComponent 8", QByteArray("\xff\x00\x00\x80\x80\x80", 6), QImage::Format_RGB888,
            { 2, 1 }, { { 0, 0, qRgb(255, 0, 0) }, { 1, 0, qRgb(128, 128, 128) } }, 6 },
        { "ICC-based grey with an alternate",
            QPDFObjectHandle::newArray({ QPDFObjectHandle::newName("/ICCBased"), grayProfile }),
            "/Width 2 /Height 1 /BitsPerComponent 8", QByteArray("\x00\xff", 2), QImage::Format_RGB888, { 2, 1 },
            { { 0, 0, black }, { 1, 0, white } }, 6 },
        { "Lab", QPDFObjectHandle::parse("[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>]"),
            "/Width 2 /Height 1 /BitsPerComponent 8", QByteArray("\xff\x80\x80\x00\x80\x80", 6), QImage::Format_RGB888,
            { 2, 1 }, { { 0, 0, white }, { 1, 0, black } }, 8 },
        { "Flate-compressed samples", QPDFObjectHandle::newName("/DeviceGray"),
            "/Width 2 /Height 1 /BitsPerComponent 8 /Filter /FlateDecode", zlibBytes(QByteArray("\x00\x80", 2)),
            QImage::Format_Grayscale8, { 2, 1 }, { { 0, 0, black }, { 1, 0, qRgb(128, 128, 128) } }, 0 },
        { "JPEG with a colour space", QPDFObjectHandle::newName("/DeviceRGB"),
            "/Width 16 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode", jpegBytes(filled(16, 8, QColor(200, 40, 40))),
            QImage::Format_RGB888, { 16, 8 }, { { 0, 0, qRgb(200, 40, 40) }, { 15, 7, qRgb(200, 40, 40) } }, 8 },
        { "grey JPEG with the grey colour space", QPDFObjectHandle::newName("/DeviceGray"),
            "/Width 8 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode",
            jpegBytes(filled(8, 8, QColor(90, 90, 90)).convertToFormat(QImage::Format_Grayscale8)),
            QImage::Format_Grayscale8, { 8, 8 }, { { 3, 3, qRgb(90, 90, 90) } }, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPDFObjectHandle image = page.image(c.entries, c.samples);
        // The entries leave out /ColorSpace, so this adds the key before the image is decoded.
        image.getDict().replaceKey("/ColorSpace", c.colorSpace);
        const EmbeddedImageOutcome outcome = embeddedImage(QStringLiteral("Im"), image);
        ASSERT_FALSE(outcome.error) << describe(*outcome.error).toStdString();
        ASSERT_TRUE(outcome.image);
        // Only a raw result has pixels to look at, so the remaining checks stop here for another
        // kind.
        ASSERT_EQ(outcome.image->kind, EmbeddedImage::Kind::raw);
        const QImage& decoded = outcome.image->image;
        EXPECT_EQ(decoded.format(), c.format);
        EXPECT_EQ(decoded.size(), c.size);
        // Reading through pixel() resolves palette indices to colours, so indexed images can be
        // compared like the others.
        for (const Pixel& p : c.pixels)
            EXPECT_TRUE(near(decoded.pixel(p.x, p.y), p.color, c.tolerance)) << "at " << p.x << "," << p.y;
    }
}

// JPEG and JPEG 2000 streams that are not decoded are handed over with their stored bytes.
TEST(EmbeddedImages, HandsOverCodedBytes)
{
    ImagePage page;
    const QByteArray rgbJpeg = jpegBytes(filled(16, 8, Qt::darkCyan));
    const QByteArray j2k = j2kBytes(filled(8, 8, Qt::darkRed));
    // An empty stream would make the JPEG 2000 cases below meaningless, so the test ends here if
    // encoding gave nothing.
    ASSERT_FALSE(j2k.isEmpty());
    // The same JPEG with a frame header (and a dictionary) claiming 20,000 × 20,000 pixels.
    QByteArray hugeJpeg = rgbJpeg;
    // 0xFF 0xC0 marks the frame header of a baseline JPEG, which holds the size.
    const qsizetype frame = hugeJpeg.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(frame, 0);
    // After the two marker bytes come two for the length and one for the precision, so height and
    // width begin at offset 5 with two bytes each. 0x4E20 is 20,000, and the pixel data are left
    // as they were.
    hugeJpeg.replace(frame + 5, 4, QByteArray("\x4e\x20\x4e\x20", 4));
    struct Case {
        const char* what;
        std::string entries;
        QByteArray stored;
        // This differs from the stored bytes when another filter lies around the image coding: the
        // Flate layer is undone and the JPEG inside is kept as it is.
        QByteArray handedOver;
    };
    // The JPEG cases each give a different reason not to decode: no colour space, an unsupported
    // one, a component count or a size that disagrees, or too many pixels. 20,000 × 20,000 is 400
    // megapixels, above the limit of 100. In those cases the image is still delivered, and no
    // error is set. JPEG 2000 is handed over with or without a colour space.
    const Case cases[] = {
        { "JPEG without a colour space", "/Width 16 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode", rgbJpeg,
            rgbJpeg },
        { "JPEG with a colour space that is not supported",
            "/Width 16 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode /ColorSpace [/CalRGB << /WhitePoint [0.95 1 "
            "1.09] >>]",
            rgbJpeg, rgbJpeg },
        { "JPEG whose colour space has fewer components than the JPEG",
            "/Width 16 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode /ColorSpace /DeviceGray", rgbJpeg, rgbJpeg },
        { "JPEG whose size differs from the dictionary's",
            "/Width 17 /Height 8 /BitsPerComponent 8 /Filter /DCTDecode /ColorSpace /DeviceRGB", rgbJpeg, rgbJpeg },
        { "JPEG over 100 megapixels",
            "/Width 20000 /Height 20000 /BitsPerComponent 8 /Filter /DCTDecode /ColorSpace /DeviceRGB", hugeJpeg,
            hugeJpeg },
        { "JPEG behind a Flate filter",
            "/Width 16 /Height 8 /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode] /DecodeParms [null null]",
            zlibBytes(rgbJpeg), rgbJpeg },
        { "JPEG 2000 without a colour space", "/Width 8 /Height 8 /Filter /JPXDecode", j2k, j2k },
        { "JPEG 2000 with a colour space",
            "/Width 8 /Height 8 /BitsPerComponent 8 /Filter /JPXDecode /ColorSpace "
            "/DeviceRGB",
            j2k, j2k },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EmbeddedImageOutcome outcome = embeddedImage(QStringLiteral("Im"), page.image(c.entries, c.stored));
        ASSERT_FALSE(outcome.error) << describe(*outcome.error).toStdString();
        ASSERT_TRUE(outcome.image);
        EXPECT_EQ(outcome.image->kind, EmbeddedImage::Kind::jpg);
        // The comparison is exact, so decoding the JPEG and encoding it again would not pass.
        EXPECT_EQ(outcome.image->bytes, c.handedOver);
    }
}

// Broken or unsupported dictionaries end in the named error, without reading past any buffer.
TEST(EmbeddedImages, RefusesBrokenImageDictionaries)
{
    ImagePage page;
    // The entries name no colour space, which each case using them adds for itself, either as text
    // or as an object. The trailing space keeps the appended key separate.
    const std::string gray8 = "/Width 2 /Height 1 /BitsPerComponent 8 ";
    // Two bytes fill a 2 by 1 image of 8-bit grey exactly. Cases that use them with a larger size
    // or more components rely on being refused.
    const QByteArray two("\x00\xff", 2);
    // A G4 strip of 8 white rows of 8 pixels and its end-of-block.
    const QByteArray ccitt("\xff\x00\x10\x01", 4);
    // The dictionary claims 3 components, but the bytes are plain text, so the profile cannot be
    // opened.
    QPDFObjectHandle badProfile = page.pdf.newStream(std::string("not a profile"));
    badProfile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    QPDFObjectHandle grayProfile = page.pdf.newStream(iccProfile(true));
    // The profile itself is valid, but it describes grey while /N says 3, and that mismatch is
    // what the case is about.
    grayProfile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    QPDFObjectHandle looping = page.pdf.newStream(iccProfile(false));
    looping.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
    // The array has to be an indirect object so that the stream can point back to it. The colour
    // space then names the profile stream, whose alternate is the same colour space again.
    // Following alternates without a stop would never end.
    QPDFObjectHandle loop
        = page.pdf.makeIndirectObject(QPDFObjectHandle::newArray({ QPDFObjectHandle::newName("/ICCBased"), looping }));
    looping.getDict().replaceKey("/Alternate", loop);
    struct Case {
        const char* what;
        std::string entries;
        QByteArray samples;
        QString error;
        // Most cases give their colour space as text and leave this empty. It is filled where the
        // colour space refers to a stream made above.
        std::optional<QPDFObjectHandle> colorSpace = std::nullopt;
    };
    // The cases go from the colour space over the dictionary's numbers to the sample data, with
    // one thing wrong in each. Some are wrong by size: a lookup with highest index 1 over RGB
    // needs 2 × 3 = 6 bytes and gets 3, and a 2 by 2 grey image needs 4 bytes and gets 2. 10,001 ×
    // 10,000 is just over 100 megapixels, and the widest image has 2^62 pixels, so its row size
    // does not fit into 64 bits.
    const Case cases[] = {
        { "a CCITT image mask", "/Width 8 /Height 8 /ImageMask true /Filter /CCITTFaxDecode /DecodeParms << /K -1 >>",
            ccitt, "noColorSpace([CCITTFaxDecode])" },
        { "an image mask without a filter", "/Width 8 /Height 1 /ImageMask true", "\x0f", "noColorSpace(none)" },
        { "a CalRGB image", gray8 + "/ColorSpace [/CalRGB << /WhitePoint [0.95 1 1.09] >>]", two,
            "unkownColorSpace(CalRGB)" },
        { "an inline-image abbreviation", gray8 + "/ColorSpace /G", two, "unkownColorSpace(G)" },
        { "a colour space of a name of its own", gray8 + "/ColorSpace /Secret", two,
            "unkownColorSpace(<name of 6 bytes>)" },
        { "a Separation image", gray8 + "/ColorSpace [/Separation /Gold /DeviceCMYK << >>]", two,
            "unkownColorSpace(Separation)" },
        { "a colour space of another type", gray8 + "/ColorSpace 7", two, "corruptColorSpace" },
        { "an array not led by a name", gray8 + "/ColorSpace [1 /DeviceRGB]", two, "corruptColorSpace" },
        { "indexed without a base", gray8 + "/ColorSpace [/Indexed]", two, "corruptColorSpace" },
        { "indexed over an unknown base", gray8 + "/ColorSpace [/Indexed /CalGray 1 <0000>]", two,
            "unkownColorSpace(CalGray)" },
        { "indexed with hival 256", gray8 + "/ColorSpace [/Indexed /DeviceGray 256 <00>]", two, "corruptColorSpace" },
        { "indexed with a negative hival", gray8 + "/ColorSpace [/Indexed /DeviceGray -1 <00>]", two,
            "corruptColorSpace" },
        { "indexed with a real hival", gray8 + "/ColorSpace [/Indexed /DeviceGray 1.0 <0000>]", two,
            "corruptColorSpace" },
        { "indexed with a lookup that is a number", gray8 + "/ColorSpace [/Indexed /DeviceRGB 1 5]", two,
            "noLookupTable" },
        { "indexed without a lookup", gray8 + "/ColorSpace [/Indexed /DeviceRGB 1]", two, "noLookupTable" },
        { "indexed with a short lookup", gray8 + "/ColorSpace [/Indexed /DeviceRGB 1 <ff0000>]", two,
            "corruptColorSpace" },
        { "indexed over indexed", gray8 + "/ColorSpace [/Indexed [/Indexed /DeviceGray 1 <00ff>] 1 <00ff>]", two,
            "corruptColorSpace" },
        { "indexed with 16 bits", "/Width 1 /Height 1 /BitsPerComponent 16 /ColorSpace [/Indexed /DeviceGray 1 <00ff>]",
            two, "cannotConstructImage" },
        { "ICC-based without a stream", gray8 + "/ColorSpace [/ICCBased 3]", two, "corruptColorSpace" },
        { "ICC-based with bytes that are no profile", gray8, two, "corruptColorSpace",
            QPDFObjectHandle::newArray({ QPDFObjectHandle::newName("/ICCBased"), badProfile }) },
        { "ICC-based with a grey profile for 3 components", gray8, two, "corruptColorSpace",
            QPDFObjectHandle::newArray({ QPDFObjectHandle::newName("/ICCBased"), grayProfile }) },
        { "ICC-based whose alternate is itself", gray8, two, "corruptColorSpace", loop },
        { "Lab without a white point", gray8 + "/ColorSpace [/Lab << >>]", two, "corruptColorSpace" },
        { "Lab with a short white point", gray8 + "/ColorSpace [/Lab << /WhitePoint [1 1] >>]", two,
            "corruptColorSpace" },
        { "Lab with a short range", gray8 + "/ColorSpace [/Lab << /WhitePoint [0.95 1 1.09] /Range [0 1 0] >>]", two,
            "corruptColorSpace" },
        { "no bits per component", "/Width 2 /Height 1 /ColorSpace /DeviceGray", two, "cannotReadBitsPerComponent" },
        { "no height", "/Width 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", two, "cannotReadSize" },
        { "a real width", "/Width 2.0 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", two, "cannotReadSize" },
        { "3 bits per component", "/Width 2 /Height 1 /BitsPerComponent 3 /ColorSpace /DeviceGray", two,
            "cannotConstructImage" },
        { "a zero width", "/Width 0 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", two,
            "cannotConstructImage" },
        { "samples shorter than the rows", "/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray", two,
            "cannotConstructImage" },
        { "a decode array of the wrong length", gray8 + "/ColorSpace /DeviceGray /Decode [0 1 0 1]", two,
            "cannotConstructImage" },
        { "an empty decode array", gray8 + "/ColorSpace /DeviceGray /Decode []", two, "cannotConstructImage" },
        { "a decode array with a name", gray8 + "/ColorSpace /DeviceGray /Decode [0 /One]", two,
            "cannotConstructImage" },
        { "more than 100 megapixels", "/Width 10001 /Height 10000 /BitsPerComponent 1 /ColorSpace /DeviceGray", two,
            "cannotConstructImage" },
        { "a row size past 64 bits", "/Width 4611686018427387904 /Height 1 /BitsPerComponent 16 /ColorSpace /DeviceRGB",
            two, "cannotConstructImage" },
        { "a broken Flate stream", gray8 + "/ColorSpace /DeviceGray /Filter /FlateDecode", "no zlib here",
            "cannotCopyData" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPDFObjectHandle image = page.image(c.entries, c.samples);
        // The key is replaced only when a case brings an object. Otherwise the colour space in the
        // text entries, or its absence, stays in place.
        if (c.colorSpace)
            image.getDict().replaceKey("/ColorSpace", *c.colorSpace);
        const EmbeddedImageOutcome outcome = embeddedImage(QStringLiteral("Im"), image);
        EXPECT_FALSE(outcome.image);
        // The error is asserted before the next line dereferences it.
        ASSERT_TRUE(outcome.error);
        // The description is compared as text, so the detail in brackets is checked as well. A
        // name such as /Secret appears there only by its length, while CalRGB is spelled out.
        EXPECT_EQ(describe(*outcome.error), c.error);
    }
}

TEST(EmbeddedImages, EscapesNamesForTraceLines)
{
    // The name has 9 bytes, counting the space and the number sign.
    const RawDecodingError error { RawDecodingError::Case::unkownColorSpace, std::nullopt, QByteArray("My Space#") };
    EXPECT_EQ(describe(error), QStringLiteral("unkownColorSpace(<name of 9 bytes>)"));
    // With the second argument set, the name itself is written out. The space becomes #20, and the
    // number sign becomes #23, so that it cannot be mistaken for the start of an escape.
    EXPECT_EQ(describe(error, true), QStringLiteral("unkownColorSpace(My#20Space#23)"));
}

TEST(EmbeddedImages, FilterNamesAndNumbers)
{
    struct Case {
        std::string dictionary;
        // An empty list and no value are different answers: the first stands for an empty filter
        // array, the second for an entry that is missing or of the wrong type.
        std::optional<QStringList> names;
    };
    // A single name gives a list of one. Inside an array, an element that is not a name is left
    // out and the names around it keep their order.
    const Case cases[] = {
        { "<< /Filter /CCITTFaxDecode >>", QStringList { QStringLiteral("CCITTFaxDecode") } },
        { "<< /Filter [/FlateDecode 3 /DCTDecode] >>",
            QStringList { QStringLiteral("FlateDecode"), QStringLiteral("DCTDecode") } },
        { "<< /Filter [] >>", QStringList {} },
        { "<< /Filter 3 >>", std::nullopt },
        { "<< >>", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(filterNames(QPDFObjectHandle::parse(c.dictionary)), c.names) << c.dictionary;

    // Integers and reals are both accepted and come out as doubles.
    EXPECT_EQ(numbers(QPDFObjectHandle::parse("[0 1.5 -2]")), (std::vector<double> { 0, 1.5, -2 }));
    // One element that is not a number makes the whole result empty, whereas filterNames merely
    // skips such an element. A value that is not an array has no result either.
    EXPECT_EQ(numbers(QPDFObjectHandle::parse("[0 /One]")), std::nullopt);
    EXPECT_EQ(numbers(QPDFObjectHandle::parse("5")), std::nullopt);
}
