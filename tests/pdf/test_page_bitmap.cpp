/*
 * Checks the rendering of PDF pages into bitmaps: size, orientation, background, render settings,
 * errors and limits. The pages come from markedPageDocument, with a dark mark in one corner that
 * shows which way a page was turned. smartImage returns either an image or a named error, so tests
 * check which alternative is held before using the image. Expected sizes are points × dpi ÷ 72,
 * with the sides swapped for quarter turns.
 */
#include "pdf/page_bitmap.h"

#include "marked_page_pdf.h"
#include "pdf/image_encoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Takes a grey level under 64 of 255 as the mark. The position must lie inside the image.
bool isDark(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 64; }

} // namespace

TEST(PageBitmap, PixelCountsFollowTheResolutionAndThePageAsShown)
{
    struct Case {
        int rotation;
        int dpi;
        QSize pixels;
        QSizeF points;
    };
    // Fractions of a pixel are cut off: 800 × 150 ÷ 72 = 1666.7 gives 1666. The point size still
    // reads 800, within the tolerance below, and the resolution reads back as 150.
    const Case cases[] = {
        { 0, 72, { 600, 800 }, { 600, 800 } },
        { 0, 150, { 1250, 1666 }, { 600, 800 } },
        { 90, 72, { 800, 600 }, { 800, 600 } },
        { 90, 150, { 1666, 1250 }, { 800, 600 } },
        { 180, 72, { 600, 800 }, { 600, 800 } },
        { 270, 72, { 800, 600 }, { 800, 600 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << ", " << c.dpi << " dpi");
        const std::unique_ptr<Poppler::Document> document = markedPageDocument(600, 800, c.rotation);
        ASSERT_TRUE(document);
        const auto image = smartImage(*document, 0, c.dpi);
        ASSERT_TRUE(std::holds_alternative<QImage>(image));
        const QImage& bitmap = std::get<QImage>(image);
        EXPECT_EQ(bitmap.size(), c.pixels);
        EXPECT_NEAR(smartPointSize(bitmap).width(), c.points.width(), 0.2);
        EXPECT_NEAR(smartPointSize(bitmap).height(), c.points.height(), 0.2);
        EXPECT_EQ(smartDPI(bitmap), c.dpi);
    }
}

TEST(PageBitmap, ThePageIsTurnedTheWayItIsShown)
{
    // The mark sits in the unrotated page's top-left corner; each quarter turn clockwise moves it
    // to the next corner.
    struct Case {
        int rotation;
        bool topLeft, topRight, bottomRight, bottomLeft;
    };
    const Case cases[] = {
        { 0, true, false, false, false },
        { 90, false, true, false, false },
        { 180, false, false, true, false },
        { 270, false, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
        const std::unique_ptr<Poppler::Document> document = markedPageDocument(600, 800, c.rotation);
        ASSERT_TRUE(document);
        const auto image = smartImage(*document, 0, 72);
        ASSERT_TRUE(std::holds_alternative<QImage>(image));
        const QImage& bitmap = std::get<QImage>(image);
        // At 72 dpi a pixel is a point, so each probe lies 25 points in from its corner; for a
        // width of 600 the right one is at x = 574. Probing all four corners also catches a
        // mirrored page.
        const int right = bitmap.width() - 1 - 25;
        const int bottom = bitmap.height() - 1 - 25;
        EXPECT_EQ(isDark(bitmap, 25, 25), c.topLeft);
        EXPECT_EQ(isDark(bitmap, right, 25), c.topRight);
        EXPECT_EQ(isDark(bitmap, right, bottom), c.bottomRight);
        EXPECT_EQ(isDark(bitmap, 25, bottom), c.bottomLeft);
    }
}

TEST(PageBitmap, UnpaintedAreasAreOpaqueWhite)
{
    const std::unique_ptr<Poppler::Document> document = markedPageDocument(200, 100, 0, false);
    ASSERT_TRUE(document);
    // Tells Poppler to leave out the paper colour, so the white expected below must hold even when
    // the document's own paper fill is turned off.
    document->setRenderHint(Poppler::Document::IgnorePaperColor, true);
    const auto image = smartImage(*document, 0, 72);
    ASSERT_TRUE(std::holds_alternative<QImage>(image));
    const QImage& bitmap = std::get<QImage>(image);
    ASSERT_EQ(bitmap.size(), QSize(200, 100));
    // Opposite corners and the centre; the comparison includes alpha, so a transparent white would
    // fail.
    for (const QPoint point : { QPoint(0, 0), QPoint(199, 99), QPoint(100, 50) })
        EXPECT_EQ(bitmap.pixel(point), qRgba(255, 255, 255, 255)) << point.x() << "," << point.y();
}

TEST(PageBitmap, TheDocumentsRenderSettingsArePutBack)
{
    const std::unique_ptr<Poppler::Document> document = markedPageDocument(200, 100, 0);
    ASSERT_TRUE(document);
    // The hints and the yellow paper differ from Poppler's defaults, so resetting to defaults
    // instead of restoring the caller's values would show.
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    document->setPaperColor(Qt::yellow);
    const Poppler::Document::RenderHints before = document->renderHints();
    EXPECT_TRUE(std::holds_alternative<QImage>(smartImage(*document, 0, 72)));
    // The missing page takes the failing path; the settings are compared after both calls, so
    // neither may leave a change behind.
    EXPECT_TRUE(std::holds_alternative<SmartPDFPageError>(smartImage(*document, 5, 72)));
    EXPECT_EQ(document->renderHints(), before);
    EXPECT_EQ(document->paperColor(), QColor(Qt::yellow));
}

TEST(PageBitmap, FailuresAreNamedErrors)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        double wide, high;
        std::optional<QSize> made;
    };
    // Sides are cut to whole pixels and must then lie between 1 and 10,000: 10.7 gives 10, while
    // 0.9 would give 0 and is refused. Non-finite and huge values must be refused before
    // conversion, since casting a double that does not fit an int is undefined.
    const Case cases[] = {
        { 10.7, 20.2, QSize(10, 20) },
        { 1, 10'000, QSize(1, 10'000) },
        { 0.9, 10, std::nullopt },
        { 0, 10, std::nullopt },
        { -5, 10, std::nullopt },
        { 10'001, 10, std::nullopt },
        { nan, 10, std::nullopt },
        { 10, infinity, std::nullopt },
        { 1e300, 1e300, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wide << " × " << c.high);
        const auto bitmap = emptyBitmap(c.wide, c.high);
        if (!c.made) {
            // std::get throws when the other alternative is held, so an unexpected bitmap fails
            // the test here too.
            EXPECT_EQ(std::get<SmartPDFPageError>(bitmap), SmartPDFPageError::cannotCreateBitmap);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<QImage>(bitmap));
        EXPECT_EQ(std::get<QImage>(bitmap).size(), *c.made);
        EXPECT_EQ(std::get<QImage>(bitmap).pixel(0, 0), qRgba(255, 255, 255, 255));
    }

    const std::unique_ptr<Poppler::Document> document = markedPageDocument(600, 800, 0);
    ASSERT_TRUE(document);
    // The document has one page, so the indexes 1 and -1 fall just outside on either side.
    EXPECT_EQ(std::get<SmartPDFPageError>(smartImage(*document, 1, 72)), SmartPDFPageError::cannotGetPageAndContext);
    EXPECT_EQ(std::get<SmartPDFPageError>(smartImage(*document, -1, 72)), SmartPDFPageError::cannotGetPageAndContext);
    // The page exists here, but 0 dpi leaves no pixels, so the error is about the bitmap and not
    // the page.
    EXPECT_EQ(std::get<SmartPDFPageError>(smartImage(*document, 0, 0)), SmartPDFPageError::cannotCreateBitmap);
    EXPECT_EQ(std::get<SmartPDFPageError>(smartBitmap(*document, 0, 0, 10)), SmartPDFPageError::cannotCreateBitmap);
    // The description is the enumerator's own name, which is also the text that follows "Error" in
    // the log.
    EXPECT_EQ(describe(SmartPDFPageError::cannotGetPageAndContext), QStringLiteral("cannotGetPageAndContext"));
}

TEST(PageBitmap, RendersAreCappedByLoweringTheResolution)
{
    // 8000 points at 100 dpi would be 11,111 pixels high.
    const std::unique_ptr<Poppler::Document> document = markedPageDocument(100, 8000, 0);
    ASSERT_TRUE(document);
    const auto image = smartImage(*document, 0, 100);
    ASSERT_TRUE(std::holds_alternative<QImage>(image));
    const QImage& bitmap = std::get<QImage>(image);
    EXPECT_EQ(bitmap.height(), pageRenderMaximumSide);
    // The height is capped at 10,000 pixels for 8000 points, which is 10,000 × 72 ÷ 8000 = 90 dpi;
    // the width follows at 100 × 90 ÷ 72 = 125. Both sides shrink together, so the page keeps its
    // proportions.
    EXPECT_EQ(bitmap.width(), 125);
    EXPECT_NEAR(smartPointSize(bitmap).height(), 8000, 1);
    EXPECT_EQ(smartDPI(bitmap), 90);

    // 8000 points square at 100 dpi: within the side cap at 72 dpi, 10,000² pixels past the
    // pixel budget; the square is kept.
    const std::unique_ptr<Poppler::Document> large = markedPageDocument(8000, 8000, 0);
    ASSERT_TRUE(large);
    const auto budgeted = smartImage(*large, 0, 100);
    ASSERT_TRUE(std::holds_alternative<QImage>(budgeted));
    const QImage& square = std::get<QImage>(budgeted);
    EXPECT_LE(double(square.width()) * square.height(), pageRenderMaximumPixels);
    // The lower bound guards against lowering too far: the render has to use over 99% of the pixel
    // budget.
    EXPECT_GT(double(square.width()) * square.height(), 0.99 * pageRenderMaximumPixels);
    EXPECT_EQ(square.width(), square.height());
    // Fewer pixels must not make the page smaller; it still measures 8000 points.
    EXPECT_NEAR(smartPointSize(square).width(), 8000, 1);
}
