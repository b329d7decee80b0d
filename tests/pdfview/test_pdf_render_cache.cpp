// Pages rendered on the cache's worker thread from a real PDF, held within the budget, and dropped
// when the bytes change.
#include "event_wait.h"
#include "import/receipt_pdf.h"
#include "pdfview/pdf_render_cache.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(PDFRenderCache, RendersOnTheWorkerAndHoldsTheImage)
{
    PDFRenderCache cache;
    QSignalSpy rendered(&cache, &PDFRenderCache::pageRendered);
    cache.setDocument(receiptPdf({ "Total|119,00 EUR", "\f", "Page two" }));
    const QSize size(120, 170);
    EXPECT_TRUE(cache.image(1, size).isNull()) << "nothing is held before the worker answers";
    cache.image(1, size); // asking again queues no second render
    ASSERT_TRUE(waitUntil([&] { return cache.contains(1, size); }));
    EXPECT_EQ(rendered.count(), 1);
    EXPECT_EQ(rendered.first().first().toInt(), 1);
    const QImage image = cache.image(1, size);
    EXPECT_EQ(image.size(), size);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));

    // Another size answers with the held image at once, to be stretched until its own render arrives.
    const QSize larger(240, 340);
    EXPECT_EQ(cache.image(1, larger).size(), size);
    ASSERT_TRUE(waitUntil([&] { return cache.contains(1, larger); }));
    EXPECT_EQ(cache.image(1, larger).size(), larger);
    EXPECT_EQ(cache.heldBytes(), image.sizeInBytes() + cache.image(1, larger).sizeInBytes());

    // No such page: nothing arrives for it, and the cache goes on with later requests.
    EXPECT_TRUE(cache.image(9, size).isNull());
    cache.image(0, size);
    ASSERT_TRUE(waitUntil([&] { return cache.contains(0, size); }));
    EXPECT_FALSE(cache.contains(9, size));
}

TEST(PDFRenderCache, NewBytesDropTheImagesAndLateAnswers)
{
    PDFRenderCache cache;
    QSignalSpy rendered(&cache, &PDFRenderCache::pageRendered);
    const QByteArray pdf = receiptPdf({ "One" });
    cache.setDocument(pdf);
    const QSize size(60, 85);
    cache.image(0, size);
    cache.setDocument(pdf); // the answer for the first bytes is stale when it arrives
    cache.image(0, QSize(61, 86));
    ASSERT_TRUE(waitUntil([&] { return cache.contains(0, QSize(61, 86)); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(cache.contains(0, size));
    EXPECT_EQ(rendered.count(), 1);
}

TEST(PDFRenderCache, KeepsTheNewestImagesWithinTheBudget)
{
    const QSize size(100, 100);
    const qint64 oneImage = QImage(size, QImage::Format_ARGB32).sizeInBytes();
    PDFRenderCache cache(nullptr, 2 * oneImage);
    cache.setDocument(receiptPdf({ "1", "\f", "2", "\f", "3" }));
    for (int page = 0; page < 3; ++page) {
        cache.image(page, size);
        ASSERT_TRUE(waitUntil([&] { return cache.contains(page, size); })) << page;
    }
    EXPECT_FALSE(cache.contains(0, size));
    EXPECT_TRUE(cache.contains(1, size));
    EXPECT_TRUE(cache.contains(2, size));
    EXPECT_LE(cache.heldBytes(), 2 * oneImage);
}
