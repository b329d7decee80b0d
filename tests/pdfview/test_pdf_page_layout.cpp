// Page placement in each display mode and the mapping between page space and the view.
#include "pdfview/pdf_page_layout.h"

#include <gtest/gtest.h>

namespace {

// Checks the page layout as plain geometry, without a PDF or a widget. Page frames, a display
// mode, a scale and a current page go into a layout, and the tests compare the rectangles, the
// mapped points and the page found under a point that come out. Expected positions are written in
// terms of the margin, which lies around the pages and between them, so they follow the constant
// if it changes. Page indices start at 0.
constexpr double m = PDFPageLayout::margin;

// Every page is 100 × 200 points, chosen for easy sums.
QList<PDFPageFrame> letterPages(int count)
{
    QList<PDFPageFrame> pages;
    for (int i = 0; i < count; ++i)
        pages.append(PDFPageFrame::ofSize(QSizeF(100, 200)));
    return pages;
}

// Compares with a small tolerance, since scaling and mapping back and forth may leave rounding
// errors in the last digits.
void expectNear(const QPointF& actual, const QPointF& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

} // namespace

TEST(PDFPageLayout, PlacesThePagesOfEachDisplayMode)
{
    struct Case {
        PDFDisplayMode mode;
        int current;
        QList<int> laidOut;
        QList<QRectF> rects; // of the laid-out pages, at scale 1
        QSizeF document;
    };
    // With three pages the pairs are indices 0 and 1, then 2 alone. In a column the second page
    // starts at m + 200 + m = 200 + 2m. Side by side the second starts at 100 + 2m, and the row is
    // 200 + 3m wide. The lone third page in the continuous mode starts at (200 + 3m - 100) / 2 =
    // 50 + 1.5m, while twoUp without its partner makes the document just one page wide.
    const QList<Case> cases {
        { PDFDisplayMode::singlePage, 1, { 1 }, { QRectF(m, m, 100, 200) }, QSizeF(100 + 2 * m, 200 + 2 * m) },
        { PDFDisplayMode::singlePageContinuous, 1, { 0, 1, 2 },
            { QRectF(m, m, 100, 200), QRectF(m, 200 + 2 * m, 100, 200), QRectF(m, 400 + 3 * m, 100, 200) },
            QSizeF(100 + 2 * m, 600 + 4 * m) },
        // Two up shows the pair that holds the current page: pages 2 and 3 pair, the third page alone is
        // centred in the width of a pair.
        { PDFDisplayMode::twoUp, 1, { 0, 1 }, { QRectF(m, m, 100, 200), QRectF(100 + 2 * m, m, 100, 200) },
            QSizeF(200 + 3 * m, 200 + 2 * m) },
        { PDFDisplayMode::twoUp, 2, { 2 }, { QRectF(m, m, 100, 200) }, QSizeF(100 + 2 * m, 200 + 2 * m) },
        { PDFDisplayMode::twoUpContinuous, 0, { 0, 1, 2 },
            { QRectF(m, m, 100, 200), QRectF(100 + 2 * m, m, 100, 200), QRectF(50 + m + m / 2, 200 + 2 * m, 100, 200) },
            QSizeF(200 + 3 * m, 400 + 3 * m) },
    };
    for (const Case& c : cases) {
        const PDFPageLayout layout(letterPages(3), c.mode, 1, c.current);
        const std::string what = "mode " + std::to_string(int(c.mode)) + " current " + std::to_string(c.current);
        QList<int> laidOut;
        for (int i = 0; i < 3; ++i)
            if (layout.isLaidOut(i))
                laidOut.append(i);
        EXPECT_EQ(laidOut, c.laidOut) << what;
        // Bounded by both lists, so a case whose lists differ in length does not read past the end
        // of the shorter one.
        for (qsizetype i = 0; i < c.laidOut.size() && i < c.rects.size(); ++i)
            EXPECT_EQ(layout.pageRect(c.laidOut.at(i)), c.rects.at(i)) << what << " page " << c.laidOut.at(i);
        EXPECT_EQ(layout.documentSize(), c.document) << what;
        // An area as large as the document has to report exactly the pages laid out, in the same
        // order.
        EXPECT_EQ(layout.visiblePages(QRectF(QPointF(0, 0), c.document)), c.laidOut) << what;
    }
}

TEST(PDFPageLayout, MapsPageSpaceToTheViewForEachRotationAndMode)
{
    // A 100 × 200 page whose crop box leaves 10 points at the left and bottom; scale 2. The page point
    // (10, 10) is the crop box's bottom-left corner, (110, 210) its top-right corner.
    struct Case {
        PDFDisplayMode mode;
        int rotation;
        QPointF page;
        QPointF shown; // in points from the shown page's top-left corner
    };
    // Page space has its origin at the bottom left with y upwards, the view at the top left with y
    // downwards. For (35, 160), unturned: x = 35 - 10 = 25, y = 210 - 160 = 50. At 90 the axes
    // swap: x = 160 - 10 = 150, y = 35 - 10 = 25. At 270: x = 210 - 160 = 50, y = 110 - 35 = 75,
    // and -90 means the same turn.
    const QList<Case> cases {
        { PDFDisplayMode::singlePageContinuous, 0, { 10, 10 }, { 0, 200 } },
        { PDFDisplayMode::singlePageContinuous, 0, { 110, 210 }, { 100, 0 } },
        { PDFDisplayMode::singlePageContinuous, 0, { 35, 160 }, { 25, 50 } },
        { PDFDisplayMode::singlePage, 90, { 10, 10 }, { 0, 0 } },
        { PDFDisplayMode::singlePage, 90, { 110, 210 }, { 200, 100 } },
        { PDFDisplayMode::singlePage, 90, { 35, 160 }, { 150, 25 } },
        { PDFDisplayMode::twoUp, 180, { 10, 10 }, { 100, 0 } },
        { PDFDisplayMode::twoUp, 180, { 35, 160 }, { 75, 150 } },
        { PDFDisplayMode::twoUpContinuous, 270, { 10, 10 }, { 200, 100 } },
        { PDFDisplayMode::twoUpContinuous, 270, { 35, 160 }, { 50, 75 } },
        { PDFDisplayMode::twoUpContinuous, -90, { 35, 160 }, { 50, 75 } },
    };
    for (const Case& c : cases) {
        const PDFPageFrame frame { QSizeF(120, 220), QRectF(10, 10, 100, 200), c.rotation };
        // Page 1 is the current one, so it is laid out in the single-page mode too; the frame
        // before it makes its position differ between the modes.
        const PDFPageLayout layout({ frame, frame }, c.mode, 2, 1);
        const std::string what = "mode " + std::to_string(int(c.mode)) + " rotation " + std::to_string(c.rotation);
        ASSERT_TRUE(layout.isLaidOut(1)) << what;
        // Points are measured from the shown page's corner, so the cases do not depend on where a
        // mode places the page.
        const QPointF origin = layout.pageRect(1).topLeft();
        expectNear(layout.pageToView(1, c.page), origin + c.shown * 2, what);
        expectNear(layout.viewToPage(1, origin + c.shown * 2), c.page, what + " back");
        // At 90 and 270 the shown size has its sides swapped: 100 × 200 is shown as 200 × 100 and
        // covers 400 × 200 at scale 2.
        EXPECT_EQ(layout.pageRect(1).size(), frame.shownSize() * 2) << what;
        // A page-space rectangle comes out as the normalised view rectangle of its corners.
        const QRectF box(30, 150, 20, 10);
        const QRectF view = layout.pageToView(1, box);
        // A quarter turn swaps width and height, but the area stays 20 × 10 × 2² = 800 for every
        // rotation, so one check serves them all.
        EXPECT_NEAR(view.width() * view.height(), 20 * 10 * 4, 1e-9) << what;
        const QRectF back = layout.viewToPage(1, view);
        EXPECT_NEAR(back.x(), box.x(), 1e-9) << what;
        EXPECT_NEAR(back.y(), box.y(), 1e-9) << what;
        EXPECT_NEAR(back.width(), box.width(), 1e-9) << what;
    }
}

TEST(PDFPageLayout, FindsThePageUnderAPointOrTheNearestOne)
{
    const PDFPageLayout layout(letterPages(3), PDFDisplayMode::singlePageContinuous, 1);
    struct Case {
        QPointF point;
        bool nearest;
        std::optional<int> page;
    };
    // The gap between the first two pages runs from 200 + m to 200 + 2m. At 200 + 1.2m the first
    // page is 0.2m away and the second 0.8m, so the nearest is 0; at 200 + 1.8m it is the other
    // way round. Without the nearest search, a point outside the pages gives no page.
    const QList<Case> cases {
        { { m + 50, m + 100 }, false, 0 },
        { { m + 50, 2 * m + 250 }, false, 1 },
        { { m + 50, 200 + 1.5 * m }, false, std::nullopt }, // in the gap
        { { m + 50, 200 + 1.2 * m }, true, 0 },
        { { m + 50, 200 + 1.8 * m }, true, 1 },
        { { 1000, 10000 }, true, 2 },
        { { -5, -5 }, false, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout.pageAt(c.point, c.nearest), c.page) << c.point.x() << ", " << c.point.y();

    // The single-page mode knows only the page it shows.
    const PDFPageLayout single(letterPages(3), PDFDisplayMode::singlePage, 1, 2);
    // Page 2 now lies where the column had page 0, and the answer is its index in the document,
    // not its place on screen.
    EXPECT_EQ(single.pageAt({ m + 50, m + 100 }, false), 2);
    EXPECT_EQ(single.pageAt({ 5000, 5000 }, true), 2);
    // Without pages even the nearest search has nothing to return.
    EXPECT_EQ(PDFPageLayout().pageAt({ 0, 0 }, true), std::nullopt);
}

TEST(PDFPageLayout, FittingScaleFillsTheWidestRow)
{
    QList<PDFPageFrame> pages = letterPages(2);
    pages.append(PDFPageFrame::ofSize(QSizeF(100, 200), 90)); // shown 200 wide
    // The turned third page sets the scale although it is not the current one: (200 + 2m - 2m) /
    // 200 = 1. Margins are taken off unscaled.
    EXPECT_DOUBLE_EQ(PDFPageLayout::fittingScale(pages, PDFDisplayMode::singlePage, 200 + 2 * m), 1.0);
    // Both rows are 200 points wide, as a pair of 100s or as the turned page alone: (400 + 3m -
    // 3m) / 200 = 2.
    EXPECT_DOUBLE_EQ(PDFPageLayout::fittingScale(pages, PDFDisplayMode::twoUp, 400 + 3 * m), 2.0);
    EXPECT_DOUBLE_EQ(PDFPageLayout::fittingScale({}, PDFDisplayMode::singlePage, 500), 1.0);
    // A width too small to fit anything falls back to 1, as does an empty page list, so no caller
    // gets a zero or negative scale here.
    EXPECT_DOUBLE_EQ(PDFPageLayout::fittingScale(pages, PDFDisplayMode::singlePage, 5), 1.0);
    // A number that stands for no mode falls back to the continuous single-page mode.
    EXPECT_EQ(pdfDisplayModeFromInt(7), PDFDisplayMode::singlePageContinuous);
    EXPECT_EQ(pdfDisplayModeFromInt(2), PDFDisplayMode::twoUp);
}
