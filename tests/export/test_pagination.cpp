/*
 * Checks how a page turns a section's columns and a list of value maps into placed rows. A section
 * is configured first, testPage makes a page from it, and addValues stacks rows downwards until
 * one does not fit or the section asks for a break, returning the rows left for the next page.
 * Single rows are also built directly with rowViewForValues to check cells and heights without
 * placing anything. Expected positions follow from the page size less its margins, which are 20
 * points a side where a test sets none.
 */
#include "print_kit_fixture.h"

#include "analysis/value_transformers.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

/// A section that records what the page asks and answers with what the test sets.
class RecordingSection : public WTPrintDocumentSection {
public:
    // Stays empty for a page without a header row.
    std::optional<QVariantMap> header;
    bool breakBeforeEveryRow = false;
    // Both hooks write to this one list, so a test can check the order in which they were called.
    QStringList calls;
    QList<qint64> rejectedIndexes;

    std::optional<QVariantMap> headersForPageIndex(WTPrintDocument*, qint64) override { return header; }
    std::optional<bool> shouldInsertPageBreakBeforeValues(
        WTPrintDocument*, const QVariantMap& values, WTPrintPageView&) override
    {
        // Logs the row's own "n" value, while "added" below logs the row's index on the page. The
        // two numbers count differently: with a header, the data row with n = 1 has index 1,
        // without one it has index 0.
        calls << QStringLiteral("before %1").arg(values.value("n").toInt());
        return breakBeforeEveryRow;
    }
    void didRejectRowView(WTPrintDocument*, WTPrintRowView& row) override { rejectedIndexes << row.index; }
    void didAddRowView(WTPrintDocument*, WTPrintRowView& row) override
    {
        calls << QStringLiteral("added %1").arg(row.index);
    }
};

/// Turns any value into "<value>!".
class MarkTransformer : public ZRValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override
    {
        // An invalid value still gives text, which lets a test show that a column with a
        // transformer gets a cell even when the row has no value for it.
        return value.isValid() ? QVariant(zrValueString(value) + QStringLiteral("!")) : QVariant("none!");
    }
};

// Names the columns c0, c1 and so on in the order of the widths. A width of 0 makes a column share
// the space the fixed ones leave.
WTPrintColumnList columnsOfWidths(std::initializer_list<double> widths)
{
    WTPrintColumnList columns;
    int i = 0;
    for (double width : widths)
        columns << WTPrintColumn::columnWithIdentifier(QStringLiteral("c%1").arg(i++), width);
    return columns;
}

} // namespace

TEST(Pagination, SharedColumnsSplitWhatFixedOnesLeave)
{
    WTPrintDocumentSection section;
    section.pageSize = QSizeF(595, 842);
    // The side margins take 40 + 20, so 595 - 60 = 535 points remain. The fixed column takes 70,
    // and the other two halve the remaining 465 into 232.5 each. The third column would start at
    // 70 + 232.5 = 302.5, which becomes 302.
    section.pageMargins = WTPrintMargins { 40, 20, 20, 20 };
    auto page = testPage(section);
    const auto laid = page->setupColumns(columnsOfWidths({ 70, 0, 0 }));
    ASSERT_EQ(laid.size(), 3);
    EXPECT_EQ(laid[0]->width, 70);
    EXPECT_EQ(laid[1]->width, 232.5);
    EXPECT_EQ(laid[2]->width, 232.5);
    EXPECT_EQ(laid[0]->x, 0);
    EXPECT_EQ(laid[1]->x, 70);
    EXPECT_EQ(laid[2]->x, 302) << "x is rounded down";
}

TEST(Pagination, FixedColumnsWiderThanThePageLeaveSharedColumnsWithoutCells)
{
    WTPrintDocumentSection section;
    section.pageSize = QSizeF(300, 400);
    // Inside the margins there are 300 - 40 = 260 points, so the fixed 400 leave the shared column
    // a width below zero. It stays in the column list and merely gets no cell.
    section.setColumns(columnsOfWidths({ 400, 0 }));
    auto page = testPage(section);
    EXPECT_LT(page->columns[1]->width, 0);
    const auto row = page->rowViewForValues({ { "c0", "fixed" }, { "c1", "shared" } }, page->columns, false);
    EXPECT_TRUE(row->cells.contains("c0"));
    EXPECT_FALSE(row->cells.contains("c1"));
}

TEST(Pagination, CellsNeedMoreThanTenPointsOfInnerWidthAndAValue)
{
    WTPrintDocumentSection section;
    section.pageSize = QSizeF(595, 842);
    auto transformed = WTPrintColumn::columnWithIdentifier("t", 100, WTPrintMargins::margins(2));
    transformed->valueTransformer = std::make_shared<MarkTransformer>();
    // Margins of 2 on both sides leave 14 - 4 = 10 points, which is just too little, and 14.5 - 4
    // = 10.5, which is enough.
    section.setColumns({ WTPrintColumn::columnWithIdentifier("narrow", 14, WTPrintMargins::margins(2)),
        WTPrintColumn::columnWithIdentifier("wider", 14.5, WTPrintMargins::margins(2)),
        WTPrintColumn::columnWithIdentifier("null", 100), WTPrintColumn::columnWithIdentifier("missing", 100),
        transformed });
    auto page = testPage(section);
    // "null" holds a null pointer value and "missing" has no key at all; neither gets a cell. "t"
    // has no key either, but its transformer supplies "none!".
    const auto row = page->rowViewForValues(
        { { "narrow", "x" }, { "wider", "x" }, { "null", QVariant::fromValue(nullptr) } }, page->columns, false);
    EXPECT_FALSE(row->cells.contains("narrow"));
    EXPECT_TRUE(row->cells.contains("wider"));
    EXPECT_FALSE(row->cells.contains("null"));
    EXPECT_FALSE(row->cells.contains("missing"));
    ASSERT_TRUE(row->cells.contains("t")) << "the transformer turns no value into one";
    EXPECT_EQ(static_cast<WTPrintCellView*>(row->cells["t"])->attributedString.text, "none!");
}

TEST(Pagination, HeaderStringsAreShownUntransformedAndNumbersTransformed)
{
    WTPrintDocumentSection section;
    auto column = WTPrintColumn::columnWithIdentifier("t", 100);
    column->valueTransformer = std::make_shared<MarkTransformer>();
    section.setColumns({ column });
    auto page = testPage(section);
    // Only the pairing of header row and string skips the transformer, so a title is shown as
    // written while a number in a header is formatted like the data below it.
    const struct {
        QVariant value;
        bool header;
        QString shown;
    } cases[] = {
        { "Title", true, "Title" },
        { 12, true, "12!" },
        { "Title", false, "Title!" },
    };
    for (const auto& c : cases) {
        const auto row = page->rowViewForValues({ { "t", c.value } }, page->columns, c.header);
        ASSERT_TRUE(row->cells.contains("t"));
        EXPECT_EQ(static_cast<WTPrintCellView*>(row->cells["t"])->attributedString.text, c.shown);
    }
}

TEST(Pagination, RowHeightFollowsTheTallestCellAndIsAtLeastTenPoints)
{
    WTPrintDocumentSection section;
    auto column = WTPrintColumn::columnWithIdentifier("a", 200, WTPrintMargins::margins(3));
    column->font = pinnedTestFont(10);
    section.setColumns({ column, WTPrintColumn::columnWithIdentifier("b", 200) });
    auto page = testPage(section);
    // A row without values has no cells to measure, so the minimum height applies.
    EXPECT_EQ(page->rowViewForValues({}, page->columns, false)->frame.height(), 10);
    const auto one = page->rowViewForValues({ { "a", "one" } }, page->columns, false);
    const auto three = page->rowViewForValues({ { "a", linesOfText(3) } }, page->columns, false);
    EXPECT_GT(one->frame.height(), 10);
    // The 6 points are the cell's top and bottom margins, which do not grow with the text. The
    // factor of 2.5 instead of 3 leaves room for rounding to whole points.
    EXPECT_GT(three->frame.height(), 2.5 * (one->frame.height() - 6));
    EXPECT_EQ(three->frame.height(), std::ceil(three->frame.height())) << "rows are whole points high";
    // A cell's frame is relative to its row, so it starts at the column's margins and not at a
    // place on the page.
    EXPECT_EQ(three->cells["a"]->frame.topLeft(), QPointF(3, 3));
}

TEST(Pagination, RowsGoOnThePageUntilTheNextDoesNotFit)
{
    RecordingSection section;
    section.pageSize = QSizeF(200, 100); // 60 points inside the margins: six rows of 10
    section.setColumns({ WTPrintColumn::columnWithIdentifier("n", 0) });
    section.setColumnMargins(WTPrintMargins::margins(0));
    auto page = testPage(section);
    // Empty rows are 10 points high; this one ends exactly at the bottom limit.
    const WTPrintRows rows(8, QVariantMap {});
    // Rows run from 20 to 80 in steps of 10, so six fit and the other two are handed back in
    // order.
    const auto left = page->addValues(rows);
    EXPECT_EQ(page->rows.size(), 6);
    EXPECT_EQ(left.size(), 2);
    EXPECT_EQ(page->rows.last()->frame.bottom(), 80) << "a row ending at the bottom margin fits";
    EXPECT_EQ(page->rowsRect(), QRectF(20, 20, 160, 60));
    EXPECT_EQ(page->remainingHeight(), 0);
}

TEST(Pagination, AnOverTallRowIsDroppedAndTheNextTakesItsPlace)
{
    RecordingSection section;
    // Leaves 80 points inside the margins, too few for twenty lines of text even on an empty page.
    // Handing such a row on would only repeat the problem on the next page, so it is dropped and
    // is not among the rows returned.
    section.pageSize = QSizeF(300, 120);
    auto column = WTPrintColumn::columnWithIdentifier("n", 0);
    column->font = pinnedTestFont(10);
    section.setColumns({ column });
    auto page = testPage(section);
    const auto left = page->addValues({ { { "n", "1" } }, { { "n", linesOfText(20) } }, { { "n", "3" } } });
    EXPECT_TRUE(left.isEmpty());
    EXPECT_EQ(section.rejectedIndexes, QList<qint64> { 1 });
    ASSERT_EQ(page->rows.size(), 2);
    EXPECT_EQ(page->rows[1]->values.value("n"), "3");
    // The dropped row leaves no gap: the third row starts where the first one ends.
    EXPECT_EQ(page->rows[1]->frame.top(), page->rows[0]->frame.bottom());
}

// A section that always wants a break would otherwise never get a data row onto any page. The
// first one is therefore placed without asking, and the answer for the second ends the page.
TEST(Pagination, BreakBeforeIsNeverAskedForThePagesFirstDataRow)
{
    const struct {
        bool header;
        QStringList calls;
        qint64 firstDataIndex;
    } cases[] = {
        { false, { "added 0", "before 2" }, 0 },
        { true, { "added 0", "added 1", "before 2" }, 1 },
    };
    for (const auto& c : cases) {
        RecordingSection section;
        section.breakBeforeEveryRow = true;
        if (c.header)
            section.header = QVariantMap { { "n", "N" } };
        section.setColumns({ WTPrintColumn::columnWithIdentifier("n", 0) });
        auto page = testPage(section);
        const auto left = page->addValues(numberedRows(3));
        EXPECT_EQ(section.calls, c.calls) << c.header;
        // Two of the three rows remain in both cases. The header comes from the section for each
        // page, so returning it would turn it into data.
        EXPECT_EQ(left, WTPrintSubArrayFromIndex(numberedRows(3), 1)) << "the header is never handed on";
        EXPECT_EQ(page->rows.last()->index, c.firstDataIndex);
        EXPECT_EQ(page->rows.last()->values.value("n"), 1);
    }
}

TEST(Pagination, AnEmptyListOnAPageWithAHeaderGivesOnlyTheHeader)
{
    RecordingSection section;
    section.header = QVariantMap { { "n", "N" } };
    section.setColumns({ WTPrintColumn::columnWithIdentifier("n", 0) });
    auto page = testPage(section);
    // Having no data does not suppress the header, which is still placed as row 0.
    EXPECT_TRUE(page->addValues({}).isEmpty());
    ASSERT_EQ(page->rows.size(), 1);
    EXPECT_EQ(page->rows[0]->index, 0);
    EXPECT_TRUE(page->rows[0]->isHeader);
}

TEST(Pagination, AFirstDataRowThatDoesNotFitBelowTheHeaderIsCutToThePage)
{
    RecordingSection section;
    section.header = QVariantMap { { "n", linesOfText(3) } };
    section.pageSize = QSizeF(300, 120); // 80 points inside
    auto column = WTPrintColumn::columnWithIdentifier("n", 0);
    column->font = pinnedTestFont(10);
    section.setColumns({ column });
    auto page = testPage(section);
    // Three header lines and four row lines each fit into 80 points alone, but not together.
    const WTPrintRows rows { { { "n", linesOfText(4) } }, { { "n", "next" } } };
    // Building a row this way only measures it. The page stays empty, which is why it holds just
    // two rows after addValues.
    const double headerHeight = page->rowViewForValues(*section.header, page->columns, true)->frame.height();
    const double rowHeight = page->rowViewForValues(rows[0], page->columns, false)->frame.height();
    ASSERT_LE(rowHeight, 80);
    ASSERT_GT(headerHeight + rowHeight, 80) << "the case needs a header and row too tall together";

    const auto left = page->addValues(rows);
    ASSERT_EQ(page->rows.size(), 2);
    // The limit is 120 - 20 = 100. Moving the row on uncut would not help, since a next page with
    // the same header would have no more room for it.
    EXPECT_EQ(page->rows[1]->frame.bottom(), 100) << "cut at the bottom margin";
    EXPECT_EQ(left, WTPrintRows { rows[1] }) << "the layout moves on";
}

TEST(Pagination, RectForColumnIsMeasuredFromThePageEdge)
{
    WTPrintDocumentSection section;
    section.pageSize = QSizeF(300, 300);
    section.setColumns(columnsOfWidths({ 60, 0 }));
    auto page = testPage(section);
    page->addValues(WTPrintRows(2, QVariantMap {}));
    // The left edge is the margin plus the first column, 20 + 60 = 80, and the width is what
    // remains of 260 points, 200. The height spans the two empty rows of 10 points each.
    EXPECT_EQ(page->rectForColumnIdentifier("c1"), QRectF(80, 20, 200, 20));
    // An unknown identifier gives an empty rectangle.
    EXPECT_EQ(page->rectForColumnIdentifier("zz"), QRectF());
    EXPECT_EQ(page->rowHeightForValues({}), 10);
}

TEST(Pagination, ACellsHeightIsTheFullLayoutsForTextsNearTheEdgeOfOneLine)
{
    // Short one-line texts are measured without a layout; these are the texts where that could go
    // wrong: at the width where they start to wrap, with marks from fallback fonts, breaks and tabs.
    const QFont font = pinnedTestFont(8);
    const QFontMetricsF metrics(font);
    const QStringList texts { QString(), QStringLiteral("Invoice 12"), QStringLiteral("1.234.567,89"),
        QStringLiteral("trailing blanks   "), QStringLiteral("Übergrößenträger Straße"),
        QStringLiteral("東京都 領収書"), QStringLiteral("فاتورة رقم 12"), QStringLiteral("receipt 🧾 paid"),
        QStringLiteral("tab\there"), QStringLiteral("two\nlines"), QStringLiteral("a\u2028b"),
        QStringLiteral("Wordwithoutanyplacetobreakatall"), QStringLiteral("many short words that wrap twice or more") };
    for (const QString& text : texts) {
        const WTAttributedString string { text, font, 0, Qt::black };
        const double natural = metrics.horizontalAdvance(text);
        // The widths crowd around the text's natural width, where a tiny difference decides
        // between one line and two; 5 and 30 force wrapping in longer texts, and 400 leaves plenty
        // of room. For the empty text the natural width is 0, so some widths are negative, and
        // both ways of measuring must agree there too.
        for (const double width : { 5.0, 30.0, natural - 1, natural - 0.01, natural, natural + 0.5, natural + 1,
                 natural + 1.01, natural + 2, 400.0 }) {
            // Compared without tolerance, because the quick measurement has to give the same
            // height as the full layout and not just a close one.
            EXPECT_EQ(string.heightForWidth(width), string.laidOutHeightForWidth(width))
                << text.toStdString() << " at " << width;
        }
    }
}
