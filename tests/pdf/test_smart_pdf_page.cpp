/*
 * Covers single pages: their geometry, copying, thumbnails, drawing with a text layer on top, and
 * the images embedded in them. Pages are built in memory, and drawing is compared pixel by pixel
 * with a direct poppler render at one pixel per point. A text layer set with setFoundPage() is
 * invisible unless debugging is on, when its boxes and text are painted over the page. Debugging
 * comes from the page's own flag or from the "debug" setting, which is shared by the whole process
 * and has to be removed again.
 */
#include "pdf/smart_pdf_page.h"

#include "log_capture.h"
#include "page_pdf_builder.h"
#include "pdf/image_encoders.h"
#include "pdf/page_bitmap.h"
#include "pdf/smart_pdf_document.h"
#include "pdf_tools.h"

#include <poppler-qt6.h>

#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<SmartPDFDocument> documentOf(const std::vector<TestPage>& pages)
{
    return SmartPDFDocument::fromData(buildTestPdf(pages));
}

SmartFoundPage fourWords()
{
    // The boxes form two rows of two on a 400 × 400 page. Their order matters, because the debug
    // colours and opacities follow it.
    return foundPage(400, 400,
        { foundItem("x", 20, 20, 100, 40), foundItem("x", 200, 20, 100, 40), foundItem("x", 20, 200, 100, 40),
            foundItem("x", 200, 200, 100, 40) });
}

QImage drawn(SmartPDFPage& page)
{
    // One pixel per point, to match the 72 dpi of popplerRender(). Both images also need the same
    // pixel format to be compared as equals.
    QImage image(page.mediaBox().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    page.draw(painter, 1);
    // The painter has to finish before the image it paints on is returned.
    painter.end();
    return image;
}

QImage popplerRender(const QByteArray& pdf)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    // Smoothed edges are part of the pixels compared, so these hints have to agree with those the
    // page is drawn with.
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document->page(0)->renderToImage(72, 72).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

TEST(SmartPDFPage, ReadsItsRotationAndMediaBox)
{
    struct Case {
        int rotate;
        int rotation;
    };
    // Rotations are brought into 0 to 270: -90 becomes 270, and 540 - 360 gives 180. An angle that
    // is not a multiple of 90 counts as 0.
    const Case cases[] = { { 0, 0 }, { 90, 90 }, { -90, 270 }, { 540, 180 }, { 45, 0 } };
    for (const Case& c : cases) {
        const auto document = documentOf({ testPage(QRectF(10, 20, 300, 400), c.rotate) });
        ASSERT_TRUE(document);
        EXPECT_EQ(document->smartPage(0)->rotation(), c.rotation) << c.rotate;
        // The box keeps its origin and is not turned: width and height stay 300 × 400 for the
        // quarter turns too.
        EXPECT_EQ(document->smartPage(0)->mediaBox(), QRectF(10, 20, 300, 400));
    }
}

TEST(SmartPDFPage, CloneIsAnIndependentCopyWithTheFieldsButNotTheId)
{
    const auto document = documentOf({ testPage(QRectF(0, 0, 400, 400)), testPage(QRectF(0, 0, 100, 50)) });
    ASSERT_TRUE(document);
    SmartPDFPage& page = *document->smartPage(1);
    page.setId(QStringLiteral("page-id"));
    page.setDebug(true);
    page.setTextRotation(-90);
    page.setFoundPage(foundPage(100, 50, { foundItem("Total", 10, 10, 50, 20) }));

    const std::shared_ptr<SmartPDFPage> copy = page.clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), &page);
    // The copy lives in a one-page document of its own. The test holds nothing but the page
    // pointer, so that pointer must keep the document alive.
    EXPECT_NE(&copy->document(), document.get());
    EXPECT_EQ(copy->document().pageCount(), 1);
    EXPECT_FALSE(copy->id());
    EXPECT_TRUE(copy->debug());
    // The text rotation is kept as it was set; unlike rotation(), it is not turned into 270.
    EXPECT_EQ(copy->textRotation(), -90);
    ASSERT_TRUE(copy->foundPage());
    EXPECT_EQ(copy->foundPage()->items->at(0).text, QStringLiteral("Total"));
    EXPECT_EQ(copy->mediaBox(), QRectF(0, 0, 100, 50));

    // Changing the copy afterwards must not reach the page it came from.
    copy->setTextRotation(0);
    EXPECT_EQ(page.textRotation(), -90);
    EXPECT_EQ(page.id(), QStringLiteral("page-id"));
}

TEST(SmartPDFPage, AClonedPageIsWrittenWithItsTextLayerOnce)
{
    const auto document = documentOf({ testPage(QRectF(0, 0, 300, 200)) });
    ASSERT_TRUE(document);
    document->smartPage(0)->setFoundPage(foundPage(300, 200, { foundItem("Kontoauszug", 20, 20, 150, 20) }));
    const std::shared_ptr<SmartPDFPage> copy = document->smartPage(0)->clone();
    SmartPDFDocument target;
    ASSERT_TRUE(target.insertPage(*copy, 0));
    // The layer becomes part of the page's text when the document is written. A count of 0 would
    // mean that cloning or inserting lost it, 2 that it was written into the page and then added
    // again.
    EXPECT_EQ(pdftotextOf(target.dataRepresentation()).count(QStringLiteral("Kontoauszug")), 1);
}

TEST(SmartPDFPage, SinglePageDocumentHoldsACopyOfThePage)
{
    const auto document = documentOf({ testPage(QRectF(0, 0, 400, 400)), testPage(QRectF(0, 0, 100, 50)) });
    ASSERT_TRUE(document);
    document->smartPage(1)->setTextRotation(180);
    const std::unique_ptr<SmartPDFDocument> single = document->smartPage(1)->singlePageDocument();
    ASSERT_EQ(single->pageCount(), 1);
    EXPECT_EQ(single->smartPage(0)->mediaBox(), QRectF(0, 0, 100, 50));
    // The fields travel with the page, and the source document still has both of its pages.
    EXPECT_EQ(single->smartPage(0)->textRotation(), 180);
    EXPECT_EQ(document->pageCount(), 2);
}

TEST(SmartPDFPage, ThumbnailHasOnePixelPerPointAtEveryScreenScale)
{
    struct Case {
        double scale;
        QSizeF size;
        QSize pixels;
    };
    // The page is 400 × 800 points: the thumbnail fits the size, keeping the page's shape.
    const Case cases[] = {
        { 1, { 200, 300 }, { 150, 300 } },
        { 2, { 200, 300 }, { 150, 300 } },
        { 2, { 100, 400 }, { 100, 200 } },
    };
    const auto document = documentOf({ testPage(QRectF(0, 0, 400, 800)) });
    ASSERT_TRUE(document);
    for (const Case& c : cases) {
        // The smaller of the two ratios sets the scale. For 200 × 300 that is min(200/400,
        // 300/800) = 0.375, giving 150 × 300; for 100 × 400 it is 0.25, giving 100 × 200. The
        // screen scale has no effect.
        const QImage thumbnail = document->smartPage(0)->thumbnail72DPI(c.size, c.scale);
        EXPECT_EQ(thumbnail.size(), c.pixels) << c.scale;
        EXPECT_EQ(thumbnail.devicePixelRatio(), 1.0);
        EXPECT_EQ(smartDPI(thumbnail), 72);
        // Resolutions are whole dots per metre, so the point size is a pixel count up to rounding.
        EXPECT_NEAR(smartPointSize(thumbnail).width(), c.pixels.width(), 0.1);
        // For example, 72 dpi is 2834.6 dots per metre, stored as 2835, so 300 pixels measure
        // about 299.96 points.
        EXPECT_NEAR(smartPointSize(thumbnail).height(), c.pixels.height(), 0.1);
    }
    // The offscreen platform has a screen of ratio 1.
    EXPECT_EQ(document->smartPage(0)->thumbnail72DPI({ 200, 300 }).size(), QSize(150, 300));

    // The largest page a PDF may have, asked for at 300 dpi as text recognition asks: the render
    // keeps to the pixel budget.
    const auto largest = documentOf({ testPage(QRectF(0, 0, 14400, 14400)) });
    ASSERT_TRUE(largest);
    // 14400 points are 200 inches, which at 300 dpi makes 60,000 pixels a side, or 3.6 billion in
    // all.
    const QImage render = largest->smartPage(0)->thumbnail72DPI({ 60000, 60000 }, 1.0);
    // A null image has no pixels and would pass the budget check below.
    ASSERT_FALSE(render.isNull());
    // The product is taken as a double because an int could overflow at such sizes.
    EXPECT_LE(double(render.width()) * render.height(), pageRenderMaximumPixels);
}

TEST(SmartPDFPage, DrawsLikeTheRenderUnlessDebugging)
{
    const QByteArray pdf = buildTestPdf({ testPage(QRectF(0, 0, 400, 400), 0, {}, "Betrag") });
    const auto document = SmartPDFDocument::fromData(pdf);
    ASSERT_TRUE(document);
    SmartPDFPage& page = *document->smartPage(0);
    const QImage plain = popplerRender(pdf);
    EXPECT_EQ(drawn(page), plain) << "no text layer";
    page.setFoundPage(fourWords());
    EXPECT_EQ(drawn(page), plain) << "an invisible text layer";

    page.setDebug(true);
    const QImage debug = drawn(page);
    // Boxes alternate green and cyan with rising opacity; sampled at a box's lower-left corner,
    // below the text. Layer boxes are top-left based, so the bottom is y + h.
    struct Sample {
        QPoint at;
        QColor colour;
        double opacity;
    };
    // Each point lies 2 pixels inside the left and bottom edges: the first box starts at 20, 20
    // and is 40 high, so its bottom is at 60 and the sample at 58.
    const Sample samples[] = {
        { { 22, 58 }, QColor(0, 255, 0), 0.1 },
        { { 202, 58 }, QColor(0, 255, 255), 0.3 },
        { { 22, 238 }, QColor(0, 255, 0), 0.5 },
        { { 202, 238 }, QColor(0, 255, 255), 0.7 },
    };
    for (const Sample& s : samples) {
        const QColor pixel = debug.pixelColor(s.at);
        // This is plain blending over white. Cyan at 0.3 gives red 255 × 0.7 = 178.5 and leaves
        // green and blue at 255; the tolerance of 3 allows for rounding.
        const auto over = [&](int channel) { return 255 * (1 - s.opacity) + channel * s.opacity; };
        EXPECT_NEAR(pixel.red(), over(s.colour.red()), 3) << s.opacity;
        EXPECT_NEAR(pixel.green(), over(s.colour.green()), 3) << s.opacity;
        EXPECT_NEAR(pixel.blue(), over(s.colour.blue()), 3) << s.opacity;
    }
    // Red text is painted inside the first box.
    bool red = false;
    for (int x = 20; x < 120 && !red; ++x) {
        for (int y = 20; y < 60 && !red; ++y) {
            const QColor pixel = debug.pixelColor(x, y);
            // The box's green tint lowers red below green, so a pixel where red leads by more than
            // 40 cannot come from the box.
            red = pixel.red() > pixel.green() + 40;
        }
    }
    EXPECT_TRUE(red);
}

TEST(SmartPDFPage, TheDebugDefaultSwitchesDebuggingOnForGood)
{
    const auto document = documentOf({ testPage(QRectF(0, 0, 400, 400)) });
    ASSERT_TRUE(document);
    SmartPDFPage& page = *document->smartPage(0);
    page.setFoundPage(fourWords());
    const QImage plain = drawn(page);
    QSettings().setValue(QStringLiteral("debug"), true);
    // Drawing reads the setting and turns on the page's own flag. That is why the page still draws
    // its boxes after the setting goes back to false.
    EXPECT_NE(drawn(page), plain);
    EXPECT_TRUE(page.debug());
    QSettings().setValue(QStringLiteral("debug"), false);
    EXPECT_NE(drawn(page), plain);
    EXPECT_TRUE(page.debug());
    // The setting would otherwise reach pages drawn by later tests. Only EXPECT checks follow the
    // first setValue(), so a failed one cannot skip this removal.
    QSettings().remove(QStringLiteral("debug"));
}

TEST(SmartPDFPage, ExtractsItsImagesTakingDecodedOnesAs300Dpi)
{
    QImage scan(1000, 500, QImage::Format_RGB32);
    scan.fill(Qt::gray);
    const auto document = documentOf({ testPage(QRectF(0, 0, 240, 120), 0, scan), testPage(QRectF(0, 0, 100, 100)) });
    ASSERT_TRUE(document);
    const QList<QImage> images = document->smartPage(0)->extractEmbeddedImages();
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(images[0].size(), QSize(1000, 500));
    // Decoded samples carry no resolution and are taken as 300 dpi: 1000 / 300 × 72 = 240 points,
    // and 500 pixels give 120.
    EXPECT_NEAR(smartPointSize(images[0]).width(), 240, 0.1);
    EXPECT_NEAR(smartPointSize(images[0]).height(), 120, 0.1);
    EXPECT_EQ(images[0].pixelColor(10, 10), QColor(Qt::gray));

    EXPECT_TRUE(document->smartPage(1)->extractEmbeddedImages().isEmpty()) << "no images";

    // JPEG bytes are decoded as they are stored, beside the decoded samples, in the walk's key order.
    TestPage both = testPage(QRectF(0, 0, 100, 100), 0, scan);
    both.jpeg = QImage(64, 32, QImage::Format_RGB32);
    both.jpeg.fill(Qt::blue);
    const auto withJpeg = documentOf({ both });
    ASSERT_TRUE(withJpeg);
    const QList<QImage> two = withJpeg->smartPage(0)->extractEmbeddedImages();
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].size(), QSize(1000, 500));
    EXPECT_EQ(two[1].size(), QSize(64, 32));
    // JPEG is lossy, so the blue is tested against a threshold and not for an exact colour.
    EXPECT_GT(two[1].pixelColor(5, 5).blue(), 200);

    LogCapture capture;
    // This changes the open document's page directly, so it comes after the checks that still need
    // the first page's image. The capture starts earlier to catch the warning.
    document->smartPage(0)->pageObject().getObjectHandle().removeKey("/Resources");
    EXPECT_TRUE(document->smartPage(0)->extractEmbeddedImages().isEmpty());
    EXPECT_EQ(capture.startingWith(QStringLiteral("Error couldNotReadResources"), ZimLogLevelWarning).size(), 1);
}
