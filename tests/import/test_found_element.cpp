// Found values: the sort weight of dates, the nearness of boxes, feature scores and the keyed form.
#include "import/found_element.h"
#include "zimkit/decimal.h"

#include <gtest/gtest.h>

namespace {

// Checks the value types that hold what was found on a page, using hand-computed numbers and no
// PDF. The first three tests cover calculations on positions and scores: ordering dates, measuring
// how near two boxes are, and recording feature scores. The last one sends values through encode
// and decode into fresh objects, to fix which fields survive.
TEST(FoundDate, SortWeightPutsEarlierPagesFirst)
{
    // The weights fit 100'000'000'000 - page * 10'000'000 + y * 10'000 + x. Page 0 at y 700, x 50
    // adds 7'000'000 and 50; page 1 at the same spot is 10'000'000 lower. In the third case y 0.5
    // still counts as 5'000, while x 12.9 is cut to 12.
    const struct {
        qint64 page;
        QRectF box;
        qint64 weight;
    } cases[] {
        { 0, QRectF(50, 700, 10, 10), 100'007'000'050 },
        { 1, QRectF(50, 700, 10, 10), 99'997'000'050 },
        { 0, QRectF(12.9, 0.5, 1, 1), 100'000'005'012 },
    };
    for (const auto& c : cases) {
        ZRFoundDate date;
        date.page = c.page;
        date.bbox = c.box;
        EXPECT_EQ(date.sortWeight(), c.weight) << c.page << " " << c.box.x();
    }
}

TEST(FoundElement, NearnessOfBoxesInRowsAndColumns)
{
    const QRectF pageBox(0, 0, 600, 800);
    const QRectF value(100, 100, 50, 10);
    // Nearness is 1 minus the gap divided by the page size in that direction. From the right edge
    // 150 to 450 is 300 of 600, giving 0.5; from 110 to 310 is 200 of 800, giving 0.75. A gap of
    // 750 is held at 0, because -1 is reserved for boxes sharing neither row nor column. Touching
    // boxes have no gap and score 1, and a page of zero width gives 1 instead of a division by
    // zero.
    const struct {
        const char* what;
        QRectF pageBox;
        QRectF rect;
        double nearness;
    } cases[] {
        { "same row, half a page width to the right", pageBox, QRectF(450, 102, 20, 6), 0.5 },
        { "same row, a whole page width away", pageBox, QRectF(750, 100, 20, 10), 0.0 },
        { "same row, farther than a page width", pageBox, QRectF(900, 100, 20, 10), 0.0 },
        { "same column, a quarter page height below", pageBox, QRectF(110, 310, 20, 10), 0.75 },
        { "neither row nor column", pageBox, QRectF(300, 300, 20, 10), -1.0 },
        { "overlapping", pageBox, QRectF(140, 105, 40, 10), 1.0 },
        { "touching side by side", pageBox, QRectF(150, 100, 40, 10), 1.0 },
        { "touching one above the other", pageBox, QRectF(100, 90, 50, 10), 1.0 },
        { "the same box", pageBox, value, 1.0 },
        { "same row on a page without width", QRectF(0, 0, 0, 800), QRectF(450, 100, 20, 10), 1.0 },
    };
    for (const auto& c : cases) {
        ZRFoundElement element;
        element.bbox = value;
        element.pageBox = c.pageBox;
        EXPECT_DOUBLE_EQ(element.normalizedDistanceToRect(c.rect), c.nearness) << c.what;
    }
}

TEST(FoundNumber, ValidateFeatureRecordsScoresOnlyWhenAsked)
{
    ZRFoundNumber number(1250, 2);
    // The result is value times factor, 0.5 * 2 = 1.0, whether or not it is recorded.
    EXPECT_DOUBLE_EQ(number.validateFeature(QStringLiteral("label"), 0.5, 2), 1.0);
    EXPECT_FALSE(number.features.has_value());

    // An empty map, unlike an unset optional, switches recording on; value, factor and their
    // product are then stored under separate keys.
    number.features = QVariantMap();
    EXPECT_DOUBLE_EQ(number.validateFeature(QStringLiteral("label"), 0.5, 2), 1.0);
    EXPECT_EQ(*number.features,
        QVariantMap({ { QStringLiteral("1-label-value"), 0.5 }, { QStringLiteral("1-label-factor"), 2.0 },
            { QStringLiteral("1-label-weight"), 1.0 } }));
}

TEST(FoundValues, KeyedFormKeepsOnlyTheArchivedFields)
{
    // Fields that should be lost get values too, such as 2 decimal places and weight 3; otherwise
    // a dropped field would look the same as a kept one.
    ZRFoundNumber number(1250, 2);
    number.page = 2;
    number.bbox = QRectF(1, 2, 3, 4);
    number.pageBox = QRectF(0, 0, 595, 842);
    number.string = QStringLiteral("12,50");
    number.key = QStringLiteral("gross");
    number.numberString = QStringLiteral("12,50 €");
    number.debugInfo = QVariantMap { { QStringLiteral("why"), QStringLiteral("label") } };
    number.currencyCode = QStringLiteral("EUR");
    number.grossWeight = 3;
    number.features = QVariantMap();
    number.bold = true;
    QVariantMap coder;
    number.encode(coder);
    // Decoding into a new object leaves the fields that are not archived at their defaults.
    ZRFoundNumber read;
    read.decode(coder);
    EXPECT_EQ(read.page, 2);
    EXPECT_EQ(read.bbox, number.bbox);
    EXPECT_EQ(read.pageBox, number.pageBox);
    EXPECT_EQ(read.string, number.string);
    EXPECT_EQ(read.key, number.key);
    EXPECT_EQ(read.integerValue(), 1250);
    EXPECT_EQ(read.numberString, number.numberString);
    EXPECT_EQ(read.debugInfo, number.debugInfo);
    EXPECT_EQ(read.decimalPlaces, 0u);
    EXPECT_TRUE(read.currencyCode.isEmpty());
    EXPECT_EQ(read.grossWeight, 0);
    EXPECT_FALSE(read.features.has_value());
    EXPECT_FALSE(read.bold);
    // The amount is rebuilt from the integer 1250 even though decimalPlaces is back at 0, so
    // losing that field does not change the value.
    EXPECT_EQ(read.value().value<Decimal>(), decimalNumberWithAmountInteger(1250));

    ZRFoundDate date(QDateTime(QDate(2024, 3, 12), QTime(0, 0)));
    date.dateString = QStringLiteral("12.03.2024");
    QVariantMap dateCoder;
    date.encode(dateCoder);
    ZRFoundDate readDate;
    readDate.decode(dateCoder);
    EXPECT_EQ(readDate.date, date.date);
    EXPECT_EQ(readDate.dateString, date.dateString);

    ZRFoundTerm term(QStringLiteral("Summe"));
    term.termInfo = 7;
    QVariantMap termCoder;
    term.encode(termCoder);
    ZRFoundTerm readTerm;
    readTerm.decode(termCoder);
    EXPECT_EQ(readTerm.string, QStringLiteral("Summe"));
    // termInfo is not archived, so the 7 set above is gone after decoding while the string
    // remains.
    EXPECT_FALSE(readTerm.termInfo.isValid());

    const ZRFoundIBAN iban(QStringLiteral("DE89370400440532013000"));
    // An IBAN has no separate value; readers must take it from string.
    EXPECT_FALSE(iban.value().isValid());
    EXPECT_EQ(iban.string, QStringLiteral("DE89370400440532013000"));
}

} // namespace
