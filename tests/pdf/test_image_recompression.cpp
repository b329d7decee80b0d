/*
 * Checks how an image or a PDF page is lowered to a mode's resolution and encoded as PNG or JPEG,
 * whichever is smaller. sampleImage builds the inputs in memory, where the pixel size and the
 * point size together fix the resolution, and mode packs the target dpi and quality. The first
 * tests go through optimizeImage and compare the returned image, byte count and encoding, along
 * with captured log lines. The later ones call the resolution, scaling, rotation and paper-size
 * helpers directly. Several tests match exact message texts, so rewording those log lines breaks
 * them.
 */
#include "pdf/image_recompression.h"

#include "log_capture.h"
#include "marked_page_pdf.h"
#include "pdf/image_encoders.h"

#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <limits>

namespace {

// Byte count expected when no encoding was made; as the largest 64-bit value it compares above any
// real size.
constexpr std::int64_t noCount = std::numeric_limits<std::int64_t>::max();

// An image of `pixels` measuring `points`: noisy (JPEG is smaller) or one flat colour (PNG is).
QImage sampleImage(QSize pixels, QSizeF points, bool noisy)
{
    // The noise loop writes whole QRgb values into the scan lines, so it relies on this format
    // holding 32 bits per pixel.
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    if (noisy) {
        // The fixed seed gives the same noise, and so the same encoded sizes, on every run.
        QRandomGenerator random(7);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
    }
    // Sets the resolution without touching the pixels: 2500 pixels over 600 points is 2500 × 72 ÷
    // 600 = 300 dpi.
    setSmartPointSize(image, points);
    return image;
}

// The quality is a percentage, which the tests divide by 100 before handing it to the JPEG
// encoder.
SmartPDFSqueezeMode mode(int dpi, int quality, SmartPDFSqueezeColors colors = SmartPDFSqueezeColors::colors,
    SmartPDFSqueezeMethod method = SmartPDFSqueezeMethod::best)
{
    return SmartPDFSqueezeMode(dpi, quality, colors, method, QStringLiteral("test"), QStringLiteral("Test"));
}

} // namespace

TEST(ImageRecompression, WithoutAModeTheImageComesBackAsIs)
{
    const QImage image = sampleImage({ 30, 40 }, { 30, 40 }, false);
    const SmartImageMeta meta = optimizeImage(image, std::nullopt);
    EXPECT_EQ(meta.image, image);
    EXPECT_EQ(meta.count, noCount);
    EXPECT_EQ(meta.mode, SmartImageMetaMode::undefined);
}

TEST(ImageRecompression, TheSmallerEncodingWinsAndPNGOnATie)
{
    // The PNG size comes first, so 120,000 against 80,000 bytes picks JPEG.
    EXPECT_EQ(smartSmallerEncoding(120'000, 80'000), SmartImageMetaMode::jpg);
    EXPECT_EQ(smartSmallerEncoding(80'000, 120'000), SmartImageMetaMode::png);
    EXPECT_EQ(smartSmallerEncoding(5'000, 5'000), SmartImageMetaMode::png);
}

TEST(ImageRecompression, FinerImagesAreLoweredToTheModeAndNeverEnlarged)
{
    struct Case {
        const char* name;
        QSize pixels;
        QSizeF points;
        SmartPDFSqueezeMode squeeze;
        bool noisy;
        QSize result;
        SmartImageMetaMode encoding;
    };
    // The expected pixels are points × dpi ÷ 72: 600 × 144 ÷ 72 = 1200 and 800 × 144 ÷ 72 = 1600.
    // The third image has 288 × 72 ÷ 144 = 144 dpi, equal to its mode, and the fourth has 96 dpi
    // under a mode of 300, so both keep their pixels.
    const Case cases[] = {
        { "300 dpi, medium", { 2500, 3333 }, { 600, 800 }, mode(144, 50), true, { 1200, 1600 },
            SmartImageMetaMode::jpg },
        { "flat 300 dpi, medium", { 2500, 3333 }, { 600, 800 }, mode(144, 50), false, { 1200, 1600 },
            SmartImageMetaMode::png },
        { "exactly 144 dpi, medium", { 288, 144 }, { 144, 72 }, mode(144, 50), true, { 288, 144 },
            SmartImageMetaMode::jpg },
        { "96 dpi, low", { 96, 96 }, { 72, 72 }, mode(300, 75), true, { 96, 96 }, SmartImageMetaMode::jpg },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = sampleImage(c.pixels, c.points, c.noisy);
        LogCapture capture;
        const SmartImageMeta meta = optimizeImage(image, c.squeeze);
        EXPECT_EQ(meta.image.size(), c.result);
        EXPECT_NEAR(smartPointSize(meta.image).width(), c.points.width(), 0.2);
        EXPECT_NEAR(smartPointSize(meta.image).height(), c.points.height(), 0.2);
        EXPECT_EQ(meta.mode, c.encoding);

        // Rebuilds the image that should have been encoded, to measure both encodings apart from
        // the returned count. An image that keeps its pixels is encoded directly, without a pass
        // through the transform.
        const QImage img = c.result == c.pixels ? image : smartImageTransform(image, c.squeeze.dpi());
        const std::int64_t png = smartDataForPNGRepresentation(img)->size();
        const std::int64_t jpg = smartDataForJPGRepresentation(img, c.squeeze.quality() / 100.0)->size();
        EXPECT_EQ(meta.count, std::min(png, jpg));
        // Both sizes are logged whichever encoding wins, PNG first; the list comparison also fixes
        // that order.
        EXPECT_EQ(capture.messages(ZimLogLevelTrace).filter(QStringLiteral("Size ")),
            QStringList({ QStringLiteral("Size png = %1").arg(png), QStringLiteral("Size jpg = %1").arg(jpg) }));
        // The line is expected once even when the comparison in it does not hold: the fourth case
        // logs "DPI 96.0 > 300".
        EXPECT_EQ(
            capture.count(QStringLiteral("DPI %1.0 > %2").arg(smartDPI(image)).arg(c.squeeze.dpi()), ZimLogLevelInfo),
            1);
        EXPECT_EQ(capture.count(QStringLiteral("Result SmartImageMeta("), ZimLogLevelTrace), 1);
    }
}

TEST(ImageRecompression, ColourHandlingAndMethodChangeNothing)
{
    // 600 pixels over 144 points is 300 dpi, so both calls below have to lower the image, to 288 ×
    // 192, before encoding it.
    const QImage image = sampleImage({ 600, 400 }, { 144, 96 }, true);
    const SmartImageMeta plain = optimizeImage(image, mode(144, 50));
    const SmartImageMeta other
        = optimizeImage(image, mode(144, 50, SmartPDFSqueezeColors::blackAndWhite, SmartPDFSqueezeMethod::original));
    EXPECT_EQ(other.count, plain.count);
    EXPECT_EQ(other.mode, plain.mode);
    EXPECT_EQ(other.image, plain.image);
}

TEST(ImageRecompression, JPEGQualityOutsideTheRangeIsLoggedAndEncoded)
{
    struct Case {
        int quality;
        std::optional<QString> warning;
    };
    // The warning shows the quality after division by 100, so 150 appears as 1.5 and -10 as -0.1.
    // The ends 0 and 100 are expected to log nothing.
    const Case cases[] = {
        { 150, QStringLiteral("Only values between >0 and <=1 allowed, received 1.5") },
        { -10, QStringLiteral("Only values between >0 and <=1 allowed, received -0.1") },
        { 0, std::nullopt },
        { 100, std::nullopt },
    };
    // 64 pixels over 64 points is 72 dpi, the mode's own resolution, so only the quality differs
    // between the cases.
    const QImage image = sampleImage({ 64, 64 }, { 64, 64 }, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        LogCapture capture;
        const SmartImageMeta meta = optimizeImage(image, mode(72, c.quality));
        // An out-of-range quality must still end in a chosen encoding, not in the undefined result
        // of a failure.
        EXPECT_NE(meta.mode, SmartImageMetaMode::undefined);
        EXPECT_EQ(capture.messages(ZimLogLevelWarning), c.warning ? QStringList { *c.warning } : QStringList());
    }
}

TEST(ImageRecompression, AFailingEncoderKeepsTheImage)
{
    // A null image has no pixels to encode, so the result must look the same as the one without a
    // mode.
    const SmartImageMeta meta = optimizeImage(QImage(), mode(72, 50));
    EXPECT_TRUE(meta.image.isNull());
    EXPECT_EQ(meta.count, noCount);
    EXPECT_EQ(meta.mode, SmartImageMetaMode::undefined);
}

TEST(ImageRecompression, PagesAreRenderedAtTheModesResolution)
{
    const std::unique_ptr<Poppler::Document> document = markedPageDocument(600, 800, 90);
    ASSERT_TRUE(document);
    const std::optional<SmartImageMeta> meta = optimizeImage(*document, 0, mode(72, 25));
    ASSERT_TRUE(meta);
    // The 600 × 800 page is turned by 90 degrees and rendered as shown, so at 72 dpi it is 800
    // pixels wide and 600 high.
    EXPECT_EQ(meta->image.size(), QSize(800, 600));
    EXPECT_EQ(smartDPI(meta->image), 72);
    EXPECT_NE(meta->mode, SmartImageMetaMode::undefined);

    LogCapture capture;
    // A page that cannot be rendered gives an empty optional and one warning naming the error,
    // unlike a failed encoding, which still returns a meta value.
    EXPECT_FALSE(optimizeImage(*document, 3, mode(72, 25)));
    EXPECT_EQ(capture.messages(ZimLogLevelWarning), QStringList { QStringLiteral("Error cannotGetPageAndContext") });
}

TEST(ImageRecompression, ResolutionIsTheWidthsPixelsPerInch)
{
    struct Case {
        QSize pixels;
        QSizeF points;
        double dpi;
    };
    // The result is rounded: 139 × 72 ÷ 100 = 100.08 gives 100. The last image has 108 dpi across
    // but only 7.2 down, which shows that the height is ignored.
    const Case cases[] = {
        { { 139, 10 }, { 100, 10 }, 100 },
        { { 2480, 3508 }, { 595.2, 841.92 }, 300 },
        { { 600, 800 }, { 600, 800 }, 72 },
        { { 150, 10 }, { 100, 100 }, 108 },
    };
    for (const Case& c : cases) {
        QImage image(c.pixels, QImage::Format_RGB32);
        setSmartPointSize(image, c.points);
        EXPECT_EQ(smartDPI(image), c.dpi) << c.pixels.width() << " px over " << c.points.width() << " pt";
    }
    // A null image has no width to divide by and falls back to 72.
    EXPECT_EQ(smartDPI(QImage()), 72);
}

TEST(ImageRecompression, LoweringTheResolutionKeepsThePointSize)
{
    const QImage image = sampleImage({ 2500, 3333 }, { 600, 800 }, false);
    const QImage lowered = smartImageTransform(image, 144);
    EXPECT_EQ(lowered.size(), QSize(1200, 1600));
    EXPECT_FALSE(lowered.hasAlphaChannel());
    EXPECT_EQ(smartDPI(lowered), 144);
    // The point (600, 800) is the centre of the lowered image as (1250, 1666) is of the source.
    // The source is one flat colour, so scaling must not shift it.
    EXPECT_EQ(lowered.pixel(600, 800), image.pixel(1250, 1666));

    LogCapture capture;
    // No image can be made at 0 dpi; the input comes back unchanged after both attempts have been
    // logged.
    EXPECT_EQ(smartImageTransform(image, 0), image);
    EXPECT_EQ(capture.messages(ZimLogLevelInfo),
        QStringList({ QStringLiteral("Error getting the image"), QStringLiteral("Error getting the image Plan B") }));
}

TEST(ImageRecompression, QuarterTurnsFollowTheRemainderOfTheAngle)
{
    // A 3 × 2 image whose top-left pixel is red; a clockwise quarter turn moves it to the top right.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    // 0.72 points over 3 pixels is 300 dpi, so the 72 dpi expected after a turn cannot be left
    // over from the source.
    setSmartPointSize(image, QSizeF(0.72, 0.48));
    struct Case {
        int degrees;
        std::optional<int> orientation;
        QSize size;
        QPoint red;
    };
    // Angles a full turn apart must agree: 450 - 360 and -270 + 360 are both 90. An angle that is
    // no quarter turn, such as 45, leaves the image as it is, as 0 does.
    const Case cases[] = {
        { 90, 6, { 2, 3 }, { 1, 0 } },
        { -270, 6, { 2, 3 }, { 1, 0 } },
        { 450, 6, { 2, 3 }, { 1, 0 } },
        { 180, 3, { 3, 2 }, { 2, 1 } },
        { -180, 3, { 3, 2 }, { 2, 1 } },
        { 270, 8, { 2, 3 }, { 0, 2 } },
        { -90, 8, { 2, 3 }, { 0, 2 } },
        { 0, std::nullopt, { 3, 2 }, { 0, 0 } },
        { 45, std::nullopt, { 3, 2 }, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        LogCapture capture;
        const QImage turned = smartImageWithRotation(image, c.degrees);
        EXPECT_EQ(turned.size(), c.size);
        EXPECT_EQ(turned.pixel(c.red), qRgb(255, 0, 0));
        if (c.orientation) {
            EXPECT_TRUE(capture.contains(QStringLiteral("orientation %1").arg(*c.orientation), ZimLogLevelTrace));
            EXPECT_EQ(smartDPI(turned), 72) << "one point per pixel";
        } else {
            EXPECT_EQ(turned, image);
        }
    }
}

TEST(ImageRecompression, ImagesShrinkToFitAPaperSize)
{
    struct Case {
        QSizeF points;
        QSizeF fitted;
    };
    // The paper of 210 × 297 mm is about 595.3 × 841.9 points. 1000 × 2000 shrinks by 841.9 ÷ 2000
    // to 420.9 × 841.9. The wide 2000 × 1000 is fitted to the paper laid on its side, since
    // upright paper would limit it to 595.3 across. 500 × 700 already fits and is not enlarged.
    const Case cases[] = {
        { { 1000, 2000 }, { 420.9, 841.9 } },
        { { 500, 700 }, { 500, 700 } },
        { { 2000, 1000 }, { 841.9, 420.9 } },
        { { 1000, 1000 }, { 595.3, 595.3 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points.width() << " × " << c.points.height());
        QImage image(c.points.toSize(), QImage::Format_RGB32);
        setSmartPointSize(image, c.points);
        const QImage fitted = imageToPaperSize(image, 210, 297);
        EXPECT_EQ(fitted.size(), image.size()) << "the pixels stay";
        EXPECT_NEAR(smartPointSize(fitted).width(), c.fitted.width(), 0.2);
        EXPECT_NEAR(smartPointSize(fitted).height(), c.fitted.height(), 0.2);
    }
    LogCapture capture;
    EXPECT_TRUE(imageToSize(QImage(), QSizeF(10, 10)).isNull());
    EXPECT_EQ(capture.messages(ZimLogLevelWarning), QStringList { QStringLiteral("No representation found") });
    // Converts a size between resolutions: 144 ÷ 72 doubles both sides.
    EXPECT_EQ(scaleSize(QSizeF(100, 50), 72, 144), QSizeF(200, 100));
}
