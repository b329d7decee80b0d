/*
 * Pins down the page model and the images and pages made from it. The first tests cover a new
 * model's defaults, the settling of its original page and the sum of its rotations. The others
 * check that smartOCRImage picks the original image or renders the original page, at which size
 * pages are rendered, and that smartPageWithImage measures a page in points while keeping the
 * image's pixels.
 */
#include "pdf/page_model.h"

#include "../log_capture.h"
#include "manager_fixture.h"
#include "pdf/image_encoders.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

/// The first page of the bytes, as a page of its own.
std::shared_ptr<SmartPDFPage> firstPage(const QByteArray& pdf)
{
    // The document ends with this function, so the page has to be detached from it. Unreadable
    // bytes give null, which callers assert on.
    std::shared_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(pdf);
    return document ? smartDetachedPage(*document->smartPage(0)) : nullptr;
}

} // namespace

TEST(SmartPDFPageMeta, ANewModelHasAFreshIdentityAndEmptyFields)
{
    const SmartPDFPageMeta meta;
    const SmartPDFPageMeta other;
    // 36 characters are a UUID's 32 hex digits and four hyphens, without braces.
    EXPECT_EQ(meta.id.size(), 36);
    EXPECT_FALSE(QUuid::fromString(meta.id).isNull());
    EXPECT_NE(meta.id, other.id);
    EXPECT_TRUE(meta.fresh);
    EXPECT_FALSE(meta.originalPage);
    EXPECT_FALSE(meta.originalPageHasText);
    EXPECT_EQ(meta.originalPageRotation, 0);
    EXPECT_FALSE(meta.originalAnnotations);
    EXPECT_FALSE(meta.originalImage);
    EXPECT_FALSE(meta.foundPage);
    EXPECT_FALSE(meta.squeeze);
    EXPECT_EQ(meta.rotation, 0);
    EXPECT_EQ(meta.textRotation, 0);
    EXPECT_FALSE(meta.thumbnailImage);
}

TEST(SmartPDFPageMeta, ResolvingTakesTextAndRotationFromTheOriginalOnce)
{
    SmartPDFPageMeta meta;
    // Blanks do not count as text, while the rotation of 90 is still taken over.
    meta.originalPage = firstPage(buildTestPdf({ testPage(QRectF(0, 0, 612, 792), 90, {}, "    ") }));
    ASSERT_TRUE(meta.originalPage);
    meta.resolveOriginalPage();
    EXPECT_FALSE(meta.originalPageHasText);
    EXPECT_EQ(meta.originalPageRotation, 90);
    EXPECT_FALSE(meta.fresh);

    // Settled once: a new original is not read again.
    meta.originalPage = firstPage(labelledPdf({ QStringLiteral("Words") }));
    meta.resolveOriginalPage();
    EXPECT_FALSE(meta.originalPageHasText);
    EXPECT_EQ(meta.originalPageRotation, 90);

    SmartPDFPageMeta withText;
    // The same page that the settled model ignored does count as text in a new model, so it was
    // the settling that kept the flag false above.
    withText.originalPage = meta.originalPage;
    withText.resolveOriginalPage();
    EXPECT_TRUE(withText.originalPageHasText);

    SmartPDFPageMeta without;
    // Settling clears fresh even when there is no original to read.
    without.resolveOriginalPage();
    EXPECT_FALSE(without.fresh);
}

TEST(SmartPDFPageMeta, TextRotationIsTheSumOfBothRotations)
{
    // Sums are not brought back into one turn: 270 + 180 stays 450. The result is both stored and
    // returned.
    const struct {
        qint64 original, rotation, expected;
    } cases[] = { { 90, -90, 0 }, { 0, 90, 90 }, { 270, 180, 450 }, { 0, -360, -360 } };
    for (const auto& c : cases) {
        SmartPDFPageMeta meta;
        meta.originalPageRotation = c.original;
        meta.rotation = c.rotation;
        EXPECT_EQ(meta.updateTextRotation(), c.expected);
        EXPECT_EQ(meta.textRotation, c.expected);
    }
}

TEST(SmartOCRImage, AnOriginalImageIsTurnedByTheModelsRotation)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixelColor(0, 0, Qt::red); // top-left
    SmartPDFPageMeta meta;
    meta.originalImage = image;
    meta.rotation = 90;
    LogCapture capture;
    const std::optional<QImage> turned = smartOCRImage(meta);
    ASSERT_TRUE(turned);
    // The sides swap, and a pixel at x, y moves to 19 - y, x, so the red one at 0, 0 ends at 19,
    // 0.
    EXPECT_EQ(turned->size(), QSize(20, 40));
    // A quarter turn to the right brings the top-left corner to the top-right.
    EXPECT_EQ(turned->pixelColor(19, 0), QColor(Qt::red));
    EXPECT_TRUE(capture.contains(QStringLiteral("Use original image with dpi="), ZimLogLevelTrace));
}

TEST(SmartOCRImage, AnOriginalPageIsRenderedTurnedAndKeepsItsOwnRotation)
{
    SmartPDFPageMeta meta;
    meta.originalPage = firstPage(buildTestPdf({ testPage(QRectF(0, 0, 612, 792), 90) }));
    ASSERT_TRUE(meta.originalPage);
    meta.rotation = 90;
    const std::optional<QImage> image = smartOCRImage(meta);
    ASSERT_TRUE(image);
    // 90 + 90 shows the page upright: the long side is its height.
    EXPECT_NEAR(image->height(), 4267, 1);
    // 792 points are scaled up to 1024, and 612 along with them to about 791.3; at 300 dpi that is
    // 791.3 * 300 / 72, or about 3297 pixels.
    EXPECT_NEAR(image->width(), 3297, 1);
    // Rendering with the extra turn must leave the model's page as it was.
    EXPECT_EQ(meta.originalPage->rotation(), 90);
}

TEST(SmartOCRImage, AModelWithoutOriginalGivesNoImage)
{
    LogCapture capture;
    EXPECT_FALSE(smartOCRImage(SmartPDFPageMeta()));
    EXPECT_TRUE(capture.contains(QStringLiteral("No matching original found!"), ZimLogLevelWarning));
}

TEST(SmartRenderedImage, TheLongSideIsAtLeast1024PointsAt300DpiAndTheShortSideFollows)
{
    // The 1024 points are a lower bound, not a fixed size: 1800 exceeds it, so that page keeps its
    // scale and 1800 * 300 / 72 gives 7500. A side of 792 is raised to 1024.
    const struct {
        QSizeF page, expected;
    } cases[] = {
        { { 612, 792 }, { 612 * 1024.0 / 792 * 300 / 72, 1024.0 * 300 / 72 } },
        { { 792, 612 }, { 1024.0 * 300 / 72, 612 * 1024.0 / 792 * 300 / 72 } },
        { { 1200, 1800 }, { 5000, 7500 } },
        { { 500, 500 }, { 1024.0 * 300 / 72, 1024.0 * 300 / 72 } },
    };
    for (const auto& c : cases) {
        const QSizeF size = smartRenderedSize(c.page);
        EXPECT_NEAR(size.width(), c.expected.width(), 1e-6) << c.page.width();
        EXPECT_NEAR(size.height(), c.expected.height(), 1e-6) << c.page.width();
    }

    const std::shared_ptr<SmartPDFPage> letter = firstPage(labelledPdf({ QStringLiteral("Letter") }));
    ASSERT_TRUE(letter);
    const QImage image = smartRenderedImage(*letter);
    EXPECT_NEAR(image.width(), 3297, 1);
    EXPECT_NEAR(image.height(), 4267, 1);
}

TEST(SmartPageWithImage, ThePageMeasuresTheImageInPoints)
{
    QImage image(2400, 3300, QImage::Format_Grayscale8);
    image.fill(200);
    // 2400 pixels over 576 points are 300 dpi. The page takes the points, and the embedded image
    // must keep its pixels.
    setSmartPointSize(image, QSizeF(576, 792));
    const std::shared_ptr<SmartPDFPage> page = smartPageWithImage(image);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->mediaBox(), QRectF(0, 0, 576, 792));
    EXPECT_EQ(page->rotation(), 0);
    const QList<QImage> embedded = page->extractEmbeddedImages();
    ASSERT_EQ(embedded.size(), 1);
    EXPECT_EQ(embedded[0].size(), QSize(2400, 3300));

    // A null image gives no page at all, not an empty one.
    EXPECT_FALSE(smartPageWithImage(QImage()));
}
