/*
 * Checks the drawing helpers by computing rectangles and keys or by painting into small in-memory
 * images and reading single pixels, without a window. Canvases start white, so untouched pixels
 * can be told from painted ones, and painters end before the pixels are read. The steps of the
 * tint cache test build on each other, as they share one cache; the other tests stand alone.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/drawing.h"

#include <QPainter>

namespace {

QImage filledImage(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size alone has undefined content, so it has to be filled.
    image.fill(color);
    return image;
}

TEST(ZRDrawing, ProportionalPlacement)
{
    // `scale` only permits enlarging; an image too big for its target shrinks either way.
    struct Case {
        QSizeF image;
        QRectF target;
        bool scale;
        QRectF expected;
    };
    // In the first case the factor is the smaller of 40/100 and 40/50, so 0.4. That gives 40 by
    // 20, centred at y = (40 - 20) / 2 = 10. The second case keeps its size and is only centred,
    // at (400 - 100) / 2 = 150. A target without width gives an empty rectangle.
    const Case cases[] = {
        { { 100, 50 }, { 0, 0, 40, 40 }, false, { 0, 10, 40, 20 } },
        { { 100, 50 }, { 0, 0, 400, 400 }, false, { 150, 175, 100, 50 } },
        { { 100, 50 }, { 0, 0, 400, 400 }, true, { 0, 100, 400, 200 } },
        { { 50, 100 }, { 10, 10, 40, 40 }, false, { 20, 10, 20, 40 } },
        { { 100, 50 }, { 0, 0, 41, 41 }, false, { 0, 10, 41, 21 } }, // 10.25 … 30.75 rounds outward
        { { 100, 50 }, { 0, 0, 0, 40 }, false, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrProportionalRect(c.image, c.target, c.scale), c.expected)
            << testing::PrintToString(c.image) << " into " << testing::PrintToString(c.target) << " scale " << c.scale;
    // The edges 0.5 to 1.5 and 0.25 to 1.25 both widen to 0 to 2.
    EXPECT_EQ(zrIntegralRect(QRectF(0.5, 0.25, 1, 1)), QRectF(0, 0, 2, 2));
}

TEST(ZRDrawing, ProportionalDrawingLeavesTheRestUntouched)
{
    QImage canvas = filledImage({ 40, 40 }, Qt::white);
    {
        QPainter painter(&canvas);
        drawProportionalInRect(painter, filledImage({ 100, 50 }, Qt::blue), QRectF(0, 0, 40, 40));
    }
    // The image is scaled to 40 by 20 and fills rows 10 to 29, so rows 9 and 30 are the nearest
    // that must stay white.
    EXPECT_EQ(canvas.pixelColor(20, 9), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(20, 10), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(20, 29), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(20, 30), QColor(Qt::white));
}

TEST(ZRDrawing, ColorKeys)
{
    QColor halfRed(Qt::red);
    halfRed.setAlphaF(0.5);
    // A key is red, green, blue and alpha, in that order, with two lower-case hex digits each.
    const struct {
        QColor color;
        const char* key;
    } cases[] = {
        { QColor(Qt::red), "#ff0000ff" },
        { halfRed, "#ff00007f" }, // 127.5 is cut, not rounded
        { QColor::fromHsv(0, 0, 255), "#ffffffff" }, // other colour models are converted
        { QColor(Qt::transparent), "#00000000" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorKey(c.color), QString::fromLatin1(c.key)) << c.key;
}

TEST(ZRDrawing, TintedCopiesAreCachedByName)
{
    WTColorImageCache cache;
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    // The temporary painter ends with this statement, so the icon is free to be read. The square
    // covers 4 to 11 both ways: (8, 8) lies inside it and (1, 1) outside.
    QPainter(&icon).fillRect(4, 4, 8, 8, Qt::black);

    const QImage white = imageWithColor(icon, Qt::white, QStringLiteral("list-add"), cache);
    EXPECT_EQ(white.pixelColor(8, 8), QColor(Qt::white));
    EXPECT_EQ(white.pixelColor(1, 1).alpha(), 0) << "the colour only where the image is opaque";
    // The same name with another colour must give a new variant, not the white copy.
    const QImage red = imageWithColor(icon, Qt::red, QStringLiteral("list-add"), cache);
    EXPECT_EQ(red.pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(cache.variantCount(QStringLiteral("list-add")), 2);
    // The variant key joins colour key and size, so one name can hold several of both.
    EXPECT_FALSE(cache.image(QStringLiteral("list-add"), QStringLiteral("#ffffffff-{16, 16}")).isNull());
    // Equal cacheKey values mean that both images share the same data.
    EXPECT_EQ(imageWithColor(icon, Qt::white, QStringLiteral("list-add"), cache).cacheKey(), white.cacheKey())
        << "white again is the cached copy";

    const QImage unnamed = imageWithColor(icon, Qt::green, QString(), cache);
    EXPECT_EQ(unnamed.pixelColor(8, 8), QColor(Qt::green));
    EXPECT_EQ(cache.nameCount(), 1) << "an unnamed image is never cached";
    EXPECT_NE(imageWithColor(icon, Qt::green, QString(), cache).cacheKey(), unnamed.cacheKey());
}

TEST(ZRDrawing, TranslucentCopy)
{
    const QImage half = imageWithAlpha(filledImage({ 4, 4 }, Qt::red), 0.5);
    EXPECT_EQ(half.size(), QSize(4, 4));
    // Eight-bit alpha cannot hold exactly 0.5: 127/255 is 0.498 and 128/255 is 0.502.
    EXPECT_NEAR(half.pixelColor(1, 1).alphaF(), 0.5, 0.01);
}

TEST(ZRDrawing, ThreePartStretch)
{
    // A source of 40 one-pixel stripes whose red value names their column.
    QImage stripes(40, 8, QImage::Format_ARGB32);
    // The largest red is 39 * 5 = 195, so no stripe can be taken for the white canvas with its
    // 255.
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 8; ++y)
            stripes.setPixelColor(x, y, QColor(x * 5, 100, 0));
    QImage canvas = filledImage({ 100, 20 }, Qt::white);
    {
        QPainter painter(&canvas);
        drawTiledInRect(painter, stripes, QRectF(0, 0, 100, 20));
    }
    // Offset 12: the middle is 16 wide and fits 4 times into 76, leaving 12.
    const auto sourceColumn = [](int x) {
        if (x < 12)
            return x; // left cap
        if (x < 76)
            return 12 + (x - 12) % 16; // whole middle boxes
        if (x < 88)
            return 12 + (x - 76); // the rest: the middle's first part
        return 28 + (x - 88); // right cap
    };
    // The first and last rows show that the 8-pixel-high source is stretched over the full height
    // of 20.
    for (int x = 0; x < 100; ++x)
        for (int y : { 0, 19 })
            ASSERT_EQ(canvas.pixelColor(x, y).red(), sourceColumn(x) * 5) << "column " << x << " row " << y;

    // An image no wider than its two caps draws only the caps.
    QImage narrow = filledImage({ 100, 20 }, Qt::white);
    {
        QPainter painter(&narrow);
        // 24 columns are just two caps of 12, which leaves no middle to repeat.
        drawTiledInRect(painter, stripes.copy(0, 0, 24, 8), QRectF(0, 0, 100, 20));
    }
    EXPECT_EQ(narrow.pixelColor(50, 10), QColor(Qt::white));
    // The right cap starts at column 88, so column 95 shows source column 12 + 7 = 19.
    EXPECT_EQ(narrow.pixelColor(95, 10).red(), (12 + 7) * 5);
}

} // namespace
