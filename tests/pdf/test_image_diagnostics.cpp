/*
 * Checks the text of byte counts and the lines that dumpImageInfo logs for an absent, a null and a
 * real image. The dump test uses byteCountString and the encoders to build its own expected text,
 * so it relies on the first test for the wording of sizes.
 */
#include "pdf/image_diagnostics.h"

#include "log_capture.h"
#include "pdf/image_encoders.h"

#include <gtest/gtest.h>

TEST(ImageDiagnostics, ByteCountsAreFileSizesInDecimalUnits)
{
    struct Case {
        std::optional<std::int64_t> count;
        const char* text;
    };
    // The unit is chosen after rounding: 999,499 is 999 KB, but 999,500 would round to 1000 KB and
    // so becomes 1 MB. KB has no decimals, MB up to one and GB up to two, with trailing zeros
    // dropped.
    const Case cases[] = {
        { std::nullopt, "Zero KB" },
        { 0, "Zero KB" },
        { 1, "1 byte" },
        { 999, "999 bytes" },
        { 1000, "1 KB" },
        { 1499, "1 KB" },
        { 1500, "2 KB" },
        { 120'000, "120 KB" },
        { 999'499, "999 KB" },
        { 999'500, "1 MB" },
        { 1'234'567, "1.2 MB" },
        { 1'000'000, "1 MB" },
        { 1'234'567'890, "1.23 GB" },
        { -2'000, "-2 KB" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(byteCountString(c.count), QLatin1String(c.text)) << c.text;
}

TEST(ImageDiagnostics, DumpLogsSizesEncodingsAndResolution)
{
    QImage scan(2480, 3508, QImage::Format_RGB32);
    scan.fill(Qt::white);
    // 2480 pixels over 595.2 points is 2480 × 72 / 595.2 = 300 dpi; the height gives the same.
    setSmartPointSize(scan, QSizeF(595.2, 841.92));
    const QString png = byteCountString(smartDataForPNGRepresentation(scan)->size());
    const QString jpg = byteCountString(smartDataForJPGRepresentation(scan, 0.5)->size());

    struct Case {
        const char* name;
        std::optional<QImage> image;
        QStringList lines;
    };
    const Case cases[] = {
        { "no image", std::nullopt, {} },
        { "a null image: its encoders fail and count 0", QImage(),
            { QStringLiteral("\n\nImage visual size=(0.0, 0.0)"),
                QStringLiteral("  QImage    PNG=Zero KB, JPG/0.5=Zero KB"), QStringLiteral("\n\n") } },
        { "a 300-dpi page scan", scan,
            { QStringLiteral("\n\nImage visual size=(595.2, 841.92)"),
                QStringLiteral("  QImage    PNG=%1, JPG/0.5=%2").arg(png, jpg),
                QStringLiteral("  Representation visual size=(595.2, 841.92), pixels=(2480, 3508); dpi=300.0"),
                QStringLiteral("\n\n") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        dumpImageInfo(c.image, 0.5);
        const QList<ZimLogLine> lines = capture.lines();
        EXPECT_EQ(capture.messages(ZimLogLevelInfo), c.lines);
        // Compares lines of every level, so an extra warning would fail here.
        EXPECT_EQ(lines.size(), c.lines.size());
        for (const ZimLogLine& line : lines)
            EXPECT_EQ(line.function, QStringLiteral("dumpImageInfo(image:quality:)"));
    }
}
