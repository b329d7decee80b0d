/*
 * Checks that flippedPageBox mirrors a box vertically within a page height.
 */
#include "pdf/page_geometry.h"

#include <gtest/gtest.h>

TEST(PageGeometry, FlipsBetweenBottomLeftAndTopLeftOrigins)
{
    struct Case {
        QRectF box;
        double height;
        QRectF flipped;
    };
    // The new y is page height minus y minus box height: 792 - 700 - 12 = 80, and 100 - 0 - 5 =
    // 95.
    const Case cases[] = {
        { QRectF(72, 700, 100, 12), 792, QRectF(72, 80, 100, 12) },
        { QRectF(0, 0, 612, 792), 792, QRectF(0, 0, 612, 792) },
        { QRectF(10, 0, 5, 5), 100, QRectF(10, 95, 5, 5) },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flippedPageBox(c.box, c.height), c.flipped) << testing::PrintToString(c.box);
        EXPECT_EQ(flippedPageBox(c.flipped, c.height), c.box) << "the flip is its own inverse";
    }
}
