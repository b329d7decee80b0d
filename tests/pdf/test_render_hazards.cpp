/*
 * Checks two judgements made about a PDF before it is drawn: whether it is too dangerous to draw
 * at all, and whether it is costly enough to need the worker process. The first gives a message
 * naming the page and the bound passed, the second compares a measured cost with limits. They are
 * independent: a file can be free of hazards and still be sent to the worker. The rows sit on both
 * sides of the limits, so changing a limit may mean changing rows here.
 */
#include "hostile_pdfs.h"
#include "page_pdf_builder.h"
#include "pdf/render_hazards.h"

#include <gtest/gtest.h>

TEST(RenderHazards, HugeImagesAndContentThatExpandsTooFarAreFoundBeforeAnythingIsDrawn)
{
    struct Case {
        const char* name;
        std::vector<HostilePage> pages;
        const char* hazard; ///< empty: none
    };
    // The largest accepted image has 10,000 × 10,000 = 100 million pixels; 30,000 × 30,000 is
    // already 900 million. In the last row each page stays under 256 MiB, but 5 × 250 = 1250 MiB
    // passes the document's 1024.
    const std::vector<Case> cases {
        { "a normal page", { { 800, 600, false, 0 } }, "" },
        { "an image of the largest size", { { 10'000, 10'000, false, 0 } }, "" },
        { "a million by a million pixels", { { 1'000'000, 1'000'000, false, 0 } },
            "page 1 draws an image of 1000000 × 1000000 pixels" },
        { "30000 square, on page 2", { {}, { 30'000, 30'000, false, 0 } },
            "page 2 draws an image of 30000 × 30000 pixels" },
        { "an image drawn by a form", { { 1'000'000, 1'000'000, true, 0 } },
            "page 1 draws an image of 1000000 × 1000000 pixels" },
        { "content of 300 MiB", { { 0, 0, false, 300 } }, "the content of page 1 expands to more than 256 MiB" },
        // One stream of 250 MiB drawn by five pages: within the bound alone, past it together.
        { "content shared by five pages",
            { { 0, 0, false, 250 }, { 0, 0, false, 250 }, { 0, 0, false, 250 }, { 0, 0, false, 250 },
                { 0, 0, false, 250 } },
            "the content of pages 1 to 5 expands to more than 1024 MiB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray pdf = hostilePdf(c.pages);
        if (c.name == std::string("a million by a million pixels")) {
            // So small a file cannot hold the pixels it declares: the hazard has to be found from
            // the stated width and height, without decoding.
            EXPECT_LT(pdf.size(), 2000) << "small on disk";
        }
        // No hazard becomes an empty string, which equals the empty text of the harmless rows. The
        // expected text is read as UTF-8 because of the × sign.
        EXPECT_EQ(smartRenderHazard(pdf).value_or(QString()), QString::fromUtf8(c.hazard));
    }
    // A PDF of the test builder's, and bytes that are no PDF at all, are left to the readers.
    EXPECT_EQ(smartRenderHazard(buildTestPdf({ testPage(QRectF(0, 0, 200, 100), 0, {}, "Total 12") })), std::nullopt);
    EXPECT_EQ(smartRenderHazard(QByteArray("%PDF-1.4 garbage")), std::nullopt);
}

TEST(RenderHazards, OnlyAPdfCostlyToDrawOrReadIsSentToTheWorker)
{
    const std::vector<HostilePage> sixtyFivePages(65, HostilePage {});
    // Image rows lie around the limit: 5000 × 5000 is 25 million pixels and stays in process, 6000
    // × 6000 is 36 million and does not. For page counts the limit is exact, with 64 allowed and
    // 65 too many.
    const struct {
        const char* name;
        QByteArray pdf;
        bool worker;
    } cases[] = {
        { "a text page", buildTestPdf({ testPage(QRectF(0, 0, 200, 100), 0, {}, "Total 12") }), false },
        { "an image of 25 megapixels", hostilePdf({ { 5000, 5000, false, 0 } }), false },
        { "an image of 36 megapixels, drawn by a form", hostilePdf({ { 6000, 6000, true, 0 } }), true },
        { "a page of 1 MiB of content", hostilePdf({ { 0, 0, false, 1 } }), true },
        { "64 empty pages", hostilePdf(std::vector<HostilePage>(64, HostilePage {})), false },
        { "65 empty pages", hostilePdf(sixtyFivePages), true },
        { "bytes qpdf cannot read", QByteArray("%PDF-1.4 garbage"), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SmartRenderCheck check = smartRenderCheck(c.pdf);
        // Even the unreadable bytes report no hazard; they are sent to the worker by their cost
        // alone.
        EXPECT_EQ(check.hazard, std::nullopt);
        EXPECT_EQ(smartRenderNeedsWorker(check.cost), c.worker);
        // The notice's shorter walk, which stops at the first bound passed, agrees.
        EXPECT_EQ(smartCheapToRender(c.pdf), !c.worker);
    }
    // A stream two pages draw counts for each.
    const SmartRenderCost shared = smartRenderCheck(hostilePdf({ { 0, 0, false, 1 }, { 0, 0, false, 1 } })).cost;
    EXPECT_EQ(shared.pages, 2);
    // With 1 MiB on each page, the largest page counts 1,048,576 bytes and the document 2,097,152.
    EXPECT_EQ(shared.contentBytes, 2 * shared.largestPageContentBytes);
    EXPECT_EQ(shared.largestPageContentBytes, qint64(1) << 20);
}
