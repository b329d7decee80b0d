/*
 * Encodes small black-and-white pictures as CCITT and JBIG2 streams, wraps them in image
 * dictionaries and checks that the decoded image matches the picture pixel by pixel. A picture is
 * a list of text rows, which serves both as encoder input and as expected output. The CCITT data
 * come from libtiff through a temporary TIFF file, and the JBIG2 data from fixture files. Most
 * tests call embeddedImage on a single object and look at either its image or its error; one test
 * instead writes a PDF to memory, reads it back and goes through extractImages.
 */
#include "embedded_image_fixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <string>
#include <vector>

namespace {

// '#' is black; 13 columns, so that rows end inside a byte.
const std::vector<std::string> faxPicture = {
    "#...........#",
    ".#.........##",
    "..#.......###",
    "...#.....####",
    "....#...#####",
    "#############",
};

/// CCITT data of `picture` from libtiff's encoder, as a TIFF strip: `compression` with its
/// Group 3 options and fax mode.
QByteArray faxBytes(
    const std::vector<std::string>& picture, uint16_t compression, uint32_t group3Options = 0, int faxMode = -1)
{
    // libtiff's encoder is reached by writing a whole TIFF file, whose strip is then read back
    // undecoded. The folder and the file in it are removed when this object goes out of scope,
    // after both handles are closed.
    QTemporaryDir folder;
    const QByteArray path = folder.filePath(QStringLiteral("fax.tif")).toLocal8Bit();
    const auto width = uint32_t(picture.at(0).size()), height = uint32_t(picture.size());
    TIFF* out = TIFFOpen(path.constData(), "w");
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    // With this photometric a 0 bit is white and a 1 bit is black, which agrees with how the rows
    // are packed below.
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // One strip takes in the full height, so strip 0 read at the end holds the complete coded
    // picture. With smaller strips the returned bytes would cover just the first rows.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    // The Group 3 options tag belongs to that codec, so it is set only for it, and only after the
    // compression tag has selected the codec.
    if (compression == COMPRESSION_CCITTFAX3)
        TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, group3Options);
    // The default of -1 keeps the mode libtiff picks for the compression. A given mode replaces
    // that choice: for COMPRESSION_CCITTRLE, passing NORTC and NOEOL leaves out the byte alignment
    // that the codec otherwise applies.
    if (faxMode >= 0)
        TIFFSetField(out, TIFFTAG_FAXMODE, faxMode);
    for (uint32_t y = 0; y < height; ++y) {
        // 13 columns need (13 + 7) / 8 = 2 bytes. The three unused low bits of the second byte
        // stay 0.
        std::vector<uchar> row((width + 7) / 8, 0); // the fax encoder codes set bits as black
        // The leftmost pixel goes into the highest bit. Column 9, for example, lands in byte 1
        // with the mask 0x80 >> 1 = 0x40.
        for (uint32_t x = 0; x < width; ++x)
            if (picture[y][x] == '#')
                row[x / 8] |= uchar(0x80 >> (x % 8));
        TIFFWriteScanline(out, row.data(), y, 0);
    }
    // Closing writes out the pending strip and the directory, so this has to happen before the
    // file is opened for reading.
    TIFFClose(out);
    TIFF* in = TIFFOpen(path.constData(), "r");
    // libtiff hands out a pointer to its own array here. It is valid while the file is open, so
    // the count is used before TIFFClose.
    uint64_t* counts = nullptr;
    TIFFGetField(in, TIFFTAG_STRIPBYTECOUNTS, &counts);
    QByteArray strip(qsizetype(counts[0]), '\0');
    // The raw read copies the coded bytes as stored, where the ordinary strip read would decode
    // them back into pixels.
    TIFFReadRawStrip(in, 0, strip.data(), tmsize_t(strip.size()));
    TIFFClose(in);
    return strip;
}

// A file that cannot be opened gives an empty array and no error of its own. A test that depends
// on the contents can check for emptiness first, as the JBIG2 decoding test does.
QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(QUORVEL_TEST_FIXTURES "/jbig2/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Where the image differs from the picture ('#' black, anything else white), or success.
::testing::AssertionResult shows(const QImage& image, const std::vector<std::string>& picture)
{
    // The sizes are compared first because the loops below index the picture by the image's
    // coordinates. The width is taken from the first row, so a picture needs rows of equal length.
    if (image.size() != QSize(int(picture.at(0).size()), int(picture.size())))
        return ::testing::AssertionFailure() << "size " << image.width() << "×" << image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Reducing the pixel to grey makes the check independent of the image format. A grey
            // of 127 counts as black and 128 as white.
            const bool black = qGray(image.pixel(x, y)) < 128;
            if (black != (picture[size_t(y)][size_t(x)] == '#'))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        }
    }
    return ::testing::AssertionSuccess();
}

// The picture is taken by value, so the caller's copy stays as it was. A character other than '#'
// becomes '#', which matches how shows() reads white.
std::vector<std::string> inverted(std::vector<std::string> picture)
{
    for (std::string& row : picture)
        for (char& c : row)
            c = c == '#' ? '.' : '#';
    return picture;
}

// The text ends in a space so that a caller can append its filter entries directly. For the fax
// picture it starts with "/Width 13 /Height 6".
std::string imageEntries(const std::vector<std::string>& picture)
{
    return "/Width " + std::to_string(picture.at(0).size()) + " /Height " + std::to_string(picture.size())
        + " /BitsPerComponent 1 /ColorSpace /DeviceGray ";
}

} // namespace

// Every coding libtiff's fax encoder writes comes out as the picture, in either polarity.
TEST(EmbeddedBilevelImages, DecodesCcittFaxImages)
{
    // The same Group 4 bytes serve several cases, so those cases differ only in their dictionary
    // entries or in an added Flate layer.
    const QByteArray g4 = faxBytes(faxPicture, COMPRESSION_CCITTFAX4);
    struct Case {
        const char* what;
        QByteArray data;
        std::string entries;
        std::vector<std::string> shown;
    };
    // /K names the coding: negative for Group 4, 0 for one-dimensional rows, positive for mixed
    // rows. In /DeviceGray a 0 sample is black, and fax decoding by default also gives black as 0.
    // /BlackIs1 true turns the samples over, so the image comes out inverted, and /Decode [1 0]
    // turns them over once more, which restores the picture. The entries about end-of-line codes
    // and byte alignment have to agree with the options given to the encoder in the same case.
    const Case cases[] = {
        { "Group 4", g4, "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 13 /Rows 6 >>", faxPicture },
        { "Group 4 with the abbreviated name and no rows", g4, "/Filter /CCF /DecodeParms << /K -1 /Columns 13 >>",
            faxPicture },
        { "Group 4, black is 1", g4, "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 13 /BlackIs1 true >>",
            inverted(faxPicture) },
        { "Group 4, black is 1, inverted back by the decode array", g4,
            "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 13 /BlackIs1 true >> /Decode [1 0]", faxPicture },
        { "Group 4 behind Flate", zlibBytes(g4),
            "/Filter [/FlateDecode /CCITTFaxDecode] /DecodeParms [null << /K -1 /Columns 13 >>]", faxPicture },
        { "Group 3 one-dimensional with end-of-line codes", faxBytes(faxPicture, COMPRESSION_CCITTFAX3),
            "/Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 13 /EndOfLine true >>", faxPicture },
        { "Group 3 two-dimensional with end-of-line codes",
            faxBytes(faxPicture, COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING),
            "/Filter /CCITTFaxDecode /DecodeParms << /K 4 /Columns 13 /EndOfLine true >>", faxPicture },
        { "Group 3 with byte-aligned end-of-line codes",
            faxBytes(faxPicture, COMPRESSION_CCITTFAX3, GROUP3OPT_FILLBITS),
            "/Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 13 /EndOfLine true /EncodedByteAlign true >>",
            faxPicture },
        { "one-dimensional rows without end-of-line codes",
            faxBytes(faxPicture, COMPRESSION_CCITTRLE, 0, FAXMODE_NORTC | FAXMODE_NOEOL),
            "/Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 13 >>", faxPicture },
        { "one-dimensional byte-aligned rows", faxBytes(faxPicture, COMPRESSION_CCITTRLE),
            "/Filter /CCITTFaxDecode /DecodeParms << /K 0 /Columns 13 /EncodedByteAlign true >>", faxPicture },
    };
    ImagePage page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EmbeddedImageOutcome outcome
            = embeddedImage(QStringLiteral("Im"), page.image(imageEntries(faxPicture) + c.entries, c.data));
        // The message dereferences the error, which works because it is evaluated only when the
        // assertion fails, that is, when an error is present.
        ASSERT_FALSE(outcome.error) << describe(*outcome.error).toStdString();
        ASSERT_TRUE(outcome.image);
        EXPECT_EQ(outcome.image->kind, EmbeddedImage::Kind::raw);
        EXPECT_TRUE(shows(outcome.image->image, c.shown));
    }

    // A strip of eight vertical-mode codes over the blank line above the image, and the end of block.
    const EmbeddedImageOutcome blank = embeddedImage(QStringLiteral("Im"),
        page.image("/Width 8 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /CCITTFaxDecode "
                   "/DecodeParms << /K -1 >>",
            QByteArray("\xff\x00\x10\x01", 4)));
    // In bits, 0xff is eight single-bit codes, one for each row, and the other three bytes are
    // 000000000001 twice. No /Columns entry is given, yet the result has to be 8 pixels wide.
    ASSERT_TRUE(blank.image);
    EXPECT_TRUE(shows(blank.image->image, std::vector<std::string>(8, std::string(8, '.'))));

    // Fewer coded rows than the image has: the rest is white.
    const std::vector<std::string> top(faxPicture.begin(), faxPicture.begin() + 3);
    // Resizing keeps the three coded rows and adds three rows of 13 white pixels, which makes up
    // the 6 rows that /Height asks for.
    std::vector<std::string> padded = top;
    padded.resize(faxPicture.size(), std::string(13, '.'));
    const EmbeddedImageOutcome shortRows = embeddedImage(QStringLiteral("Im"),
        page.image(imageEntries(faxPicture) + "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 13 /Rows 3 >>",
            faxBytes(top, COMPRESSION_CCITTFAX4)));
    ASSERT_TRUE(shortRows.image);
    EXPECT_TRUE(shows(shortRows.image->image, padded));
}

// The JBIG2 fixtures (tests/fixtures/jbig2/make_fixtures.cpp tells how they were made): a
// generic region, and a halftone region drawn with the patterns of its globals.
TEST(EmbeddedBilevelImages, DecodesJbig2ImagesWithAndWithoutGlobals)
{
    const std::vector<std::string> generic = {
        "#..............#",
        ".#............##",
        "..#..........###",
        "...#........####",
        "....#......#####",
        ".....#....######",
        "......#..#######",
        "#######.########",
    };
    // This picture is 16 by 8 like the generic one, so a single set of dictionary entries
    // describes both streams.
    const std::vector<std::string> halftone = {
        "########........",
        "#......#........",
        "#.####.#........",
        "#.#..#.#........",
        "#.#..#.#........",
        "#.####.#........",
        "#......#........",
        "########........",
    };
    const QByteArray genericStream = fixture("generic.jb2");
    const QByteArray halftoneStream = fixture("halftone.jb2");
    const QByteArray globals = fixture("halftone_globals.jb2");
    // Missing fixtures stop the test here, before an empty stream could be taken for a decoding
    // problem.
    ASSERT_FALSE(genericStream.isEmpty());
    ASSERT_FALSE(halftoneStream.isEmpty());
    ASSERT_FALSE(globals.isEmpty());

    ImagePage page;
    const std::string entries = imageEntries(generic) + "/Filter /JBIG2Decode";
    const EmbeddedImageOutcome plain = embeddedImage(QStringLiteral("Im"), page.image(entries, genericStream));
    ASSERT_TRUE(plain.image);
    EXPECT_EQ(plain.image->kind, EmbeddedImage::Kind::raw);
    EXPECT_TRUE(shows(plain.image->image, generic));

    // The globals are stored compressed with their own /Filter, so this also covers undoing a
    // filter on the globals stream before its segments are used.
    QPDFObjectHandle globalStream = page.stream("<< >>", zlibBytes(globals));
    globalStream.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
    QPDFObjectHandle withGlobals = page.image(entries, halftoneStream);
    QPDFObjectHandle parameters = QPDFObjectHandle::newDictionary();
    parameters.replaceKey("/JBIG2Globals", page.pdf.makeIndirectObject(globalStream));
    // The handle refers to a shared object, so changing the dictionary changes the image that is
    // passed on in the next step.
    withGlobals.getDict().replaceKey("/DecodeParms", parameters);
    const EmbeddedImageOutcome drawn = embeddedImage(QStringLiteral("Im"), withGlobals);
    ASSERT_TRUE(drawn.image);
    EXPECT_TRUE(shows(drawn.image->image, halftone));

    // Without the globals the halftone region has no patterns to draw with.
    const EmbeddedImageOutcome missing = embeddedImage(QStringLiteral("Im"), page.image(entries, halftoneStream));
    EXPECT_FALSE(missing.image);
}

// The images survive being written into a PDF file and read back by the page walk.
TEST(EmbeddedBilevelImages, ComeOutOfAWrittenPdf)
{
    ImagePage page;
    page.add("Fax",
        page.image(imageEntries(faxPicture) + "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 13 >>",
            faxBytes(faxPicture, COMPRESSION_CCITTFAX4)));
    page.add("Jbig",
        page.image("/Width 16 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode",
            fixture("generic.jb2")));
    QPDFWriter writer(page.pdf);
    // The memory target has to be chosen before write(), and the buffer can be fetched only after
    // it.
    writer.setOutputMemory();
    writer.write();
    // The reread document works on this buffer without taking ownership of it. The buffer is
    // declared first and therefore outlives the document.
    const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
    QPDF reread;
    reread.processMemoryFile("written", reinterpret_cast<const char*>(written->getBuffer()), written->getSize());
    std::vector<QString> names;
    std::optional<PDFReadError> error = extractImages(
        QPDFPageDocumentHelper(reread).getAllPages().at(0), [&](const EmbeddedImage& image, const QString& name) {
            EXPECT_EQ(image.kind, EmbeddedImage::Kind::raw);
            names.push_back(name);
            // The fax image is compared pixel by pixel. For the JBIG2 image, the kind and the name
            // are checked.
            if (name == QLatin1String("Fax")) {
                EXPECT_TRUE(shows(image.image, faxPicture));
            }
        });
    EXPECT_FALSE(error);
    // Comparing the complete list catches an image that is missing, delivered twice or delivered
    // in another order.
    EXPECT_EQ(names, (std::vector<QString> { QStringLiteral("Fax"), QStringLiteral("Jbig") }));
}

// Broken data and codings the decoders do not read skip the image with the named error.
TEST(EmbeddedBilevelImages, RefusesBrokenOrUnreadableData)
{
    const QByteArray g4 = faxBytes(faxPicture, COMPRESSION_CCITTFAX4);
    // Cut inside the page information, so that there is no page.
    const QByteArray truncatedJbig2 = fixture("generic.jb2").left(20);
    struct Case {
        const char* what;
        std::string entries;
        QByteArray data;
        QString error;
    };
    // Where a case is about parameters, its data are otherwise valid, so the refusal has to come
    // from the dictionary entry it names.
    const Case cases[] = {
        { "fax data that are no fax code", "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 13 >>",
            QByteArray(8, '\0'), "cannotCopyData" },
        { "byte-aligned Group 4 rows",
            "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 13 /EncodedByteAlign true >>", g4,
            "cannotCopyData" },
        { "two-dimensional Group 3 without end-of-line codes",
            "/Filter /CCITTFaxDecode /DecodeParms << /K 2 /Columns 13 >>", g4, "cannotCopyData" },
        { "a JBIG2 stream cut before its page", "/Filter /JBIG2Decode", truncatedJbig2, "cannotCopyData" },
        { "JBIG2 globals that are not a stream", "/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 5 >>",
            fixture("generic.jb2"), "cannotCopyData" },
    };
    ImagePage page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EmbeddedImageOutcome outcome
            = embeddedImage(QStringLiteral("Im"), page.image(imageEntries(faxPicture) + c.entries, c.data));
        // A refusal shows on both sides of the outcome: the image is absent and the error is set.
        EXPECT_FALSE(outcome.image);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(describe(*outcome.error), c.error);
    }

    // Fax data that end early give what they hold; the rows they lack are white.
    const EmbeddedImageOutcome cut = embeddedImage(QStringLiteral("Im"),
        page.image(
            imageEntries(faxPicture) + "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 13 >>", g4.left(3)));
    ASSERT_TRUE(cut.image);
    ASSERT_EQ(cut.image->image.size(), QSize(13, 6));
    // How many rows the three bytes yield is left open. The last row is black across its full
    // width in the picture, so a white pixel in its middle shows that the row was filled in.
    EXPECT_EQ(qGray(cut.image->image.pixel(6, 5)), 255) << "the black last row was not in the data";

    // A JBIG2 region that is cut short is not drawn: the page stays white.
    const EmbeddedImageOutcome cutRegion = embeddedImage(QStringLiteral("Im"),
        page.image("/Width 16 /Height 8 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /JBIG2Decode",
            fixture("generic.jb2").chopped(10)));
    // Here the page information is intact and only the end of the data is missing, so an image
    // still results. The 20-byte cut above loses the page itself and gives an error.
    ASSERT_TRUE(cutRegion.image);
    EXPECT_TRUE(shows(cutRegion.image->image, std::vector<std::string>(8, std::string(16, '.'))));

    // A fax image must have one 1-bit component.
    const EmbeddedImageOutcome rgb = embeddedImage(QStringLiteral("Im"),
        page.image("/Width 13 /Height 6 /BitsPerComponent 1 /ColorSpace /DeviceRGB /Filter /CCITTFaxDecode "
                   "/DecodeParms << /K -1 /Columns 13 >>",
            g4));
    // The fax data and the size are valid. The three components of /DeviceRGB are what the image
    // is refused for.
    ASSERT_TRUE(rgb.error);
    EXPECT_EQ(describe(*rgb.error), QStringLiteral("cannotConstructImage"));
}
