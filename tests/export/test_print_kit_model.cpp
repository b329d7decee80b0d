/*
 * Checks the value types of the print kit without running a layout. Papers, margins, columns and
 * rows are built directly, and their derived values are compared with fixed numbers in points.
 * Margins are handled through pointers, so several checks ask whether two columns hold the same
 * margins object and not just equal numbers. The paper lookups depend on the process-wide
 * provider, which the test concerned clears first.
 */
#include "export/print_section.h"
#include "export/print_views.h"

#include <gtest/gtest.h>

TEST(PrintKitModel, RowsFromADictionaryOfColumns)
{
    // The longest list sets the number of rows, and a shorter one drops out once it is used up:
    // "b" has one entry, so rows two and three hold only "a". A plain value such as "text" gives
    // neither rows nor cells.
    const struct {
        const char* name;
        QVariantMap dictionary;
        WTPrintRows rows;
    } cases[] = {
        { "lists of different lengths",
            { { "a", QVariantList { 1, 2, 3 } }, { "b", QVariantList { "x" } }, { "c", "text" } },
            { { { "a", 1 }, { "b", "x" } }, { { "a", 2 } }, { { "a", 3 } } } },
        { "string lists count as lists", { { "s", QStringList { "p", "q" } } },
            { { { "s", "p" } }, { { "s", "q" } } } },
        { "empty", {}, {} },
        { "no lists", { { "c", "text" }, { "n", 4 } }, {} },
    };
    for (const auto& c : cases) {
        WTPrintDocumentSection section;
        // The row set beforehand must be gone afterwards, even when the dictionary yields no rows
        // at all.
        section.values = { { { "old", 1 } } };
        section.setValuesDictionary(c.dictionary);
        EXPECT_EQ(section.values, c.rows) << c.name;
    }
}

TEST(PrintKitModel, PaperKeepsPortraitAndLandscapeForms)
{
    // The smaller side becomes the portrait width whichever way round the size is given, and a
    // square stays as it is in both forms.
    const struct {
        QSizeF given;
        QSizeF portrait;
        QSizeF landscape;
    } cases[] = {
        { QSizeF(842, 595), QSizeF(595, 842), QSizeF(842, 595) },
        { QSizeF(595, 842), QSizeF(595, 842), QSizeF(842, 595) },
        { QSizeF(500, 500), QSizeF(500, 500), QSizeF(500, 500) },
    };
    for (const auto& c : cases) {
        WTPrintPaper paper;
        paper.setSize(c.given);
        EXPECT_EQ(paper.size(), c.portrait) << c.given.width();
        EXPECT_EQ(paper.landscapeSize(), c.landscape) << c.given.width();
    }
}

TEST(PrintKitModel, PrinterPapersAreKeyedByNameAndUnmeasurablePapersFail)
{
    // Two papers share the name "A4", so three entries give two papers. The later one wins, and
    // its 842 by 595 reads back in portrait form.
    const auto papers = WTPrintPaper::extractInfoFromPrinter({ ZRPaper { QSizeF(595, 842), "A4", "A4 (first)" },
        ZRPaper { QSizeF(612, 792), "Letter", "Letter" }, ZRPaper { QSizeF(842, 595), "A4", "A4 (second)" } });
    ASSERT_TRUE(papers.papers);
    EXPECT_EQ(papers.papers->size(), 2);
    EXPECT_EQ(papers.papers->value("A4").displayName, "A4 (second)");
    EXPECT_EQ(papers.papers->value("A4").size(), QSizeF(595, 842));

    // A zero height or width fails the whole extraction: the result then carries an error and no
    // papers. The error texts are compared letter for letter, so rewording them in the kit breaks
    // these checks.
    const auto noHeight = WTPrintPaper::extractInfoFromPrinter({ ZRPaper { QSizeF(595, 0), "Odd", "Odd" } });
    ASSERT_TRUE(noHeight.error);
    EXPECT_FALSE(noHeight.papers);
    EXPECT_EQ(noHeight.error->name, "Execption: Can't get paper height");
    const auto noWidth = WTPrintPaper::extractInfoFromPrinter({ ZRPaper { QSizeF(0, 842), "Odd", "Odd" } });
    ASSERT_TRUE(noWidth.error);
    EXPECT_EQ(noWidth.error->reason, "An error ocurred while getting the paper width");
}

TEST(PrintKitModel, StandardPapersStandInWithoutAPrinter)
{
    // An earlier test may have left a provider set, and the standard papers are expected only
    // without one.
    zrSetPaperProvider(nullptr);
    const auto a4 = WTPrintPaper::paperNamed("A4");
    ASSERT_TRUE(a4);
    EXPECT_EQ(a4->size(), QSizeF(595, 842));
    EXPECT_FALSE(WTPrintPaper::paperNamed("NoSuchPaper"));
    const auto lookup = WTPrintPaper::paperSizesAndNamesForPrinter("any");
    ASSERT_TRUE(lookup.error);
    EXPECT_EQ(lookup.error->name, "Exception: Can't create printer list");
}

TEST(PrintKitModel, SectionGivesColumnsWithoutMarginsItsColumnMargins)
{
    const auto own = WTPrintMargins::margins(7);
    const auto shared = WTPrintMargins::margins(5);
    WTPrintDocumentSection section;
    section.setColumnMargins(shared);
    // Column "a" brings its own margins, while "b" and "c" have none and take the section's
    // pointer at the moment they are set.
    section.setColumns({ WTPrintColumn::columnWithIdentifier("a", 0, own), WTPrintColumn::columnWithIdentifier("b"),
        WTPrintColumn::columnWithIdentifier("c") });
    EXPECT_EQ(section.columns().at(0)->margins, own);
    EXPECT_EQ(section.columns().at(1)->margins, shared);
    EXPECT_EQ(section.columns().at(2)->margins, shared);

    section.setColumnMargins(WTPrintMargins::margins(9));
    EXPECT_EQ(section.columns().at(1)->margins, shared) << "columns already set keep their margins";

    WTPrintDocumentSection plain;
    EXPECT_EQ(*plain.columnMargins(), *WTPrintMargins::margins(2));
    plain.setColumns({ WTPrintColumn::columnWithIdentifier("b"), WTPrintColumn::columnWithIdentifier("c") });
    EXPECT_EQ(*plain.columns().at(0)->margins, *WTPrintMargins::margins(2));
    // Both columns have margins of 2, as checked through the dereferenced values, but here the
    // pointers are compared: changing one column's margins must not change the other's.
    EXPECT_NE(plain.columns().at(0)->margins, plain.columns().at(1)->margins) << "a new object for each column";
}

TEST(PrintKitModel, ColumnCopyStartsAtZeroAndSharesMargins)
{
    auto column = WTPrintColumn::columnWithIdentifier("a", 40, WTPrintMargins::margins(3));
    // Gives the column a position that the copy must not take over. The margins pointer is shared
    // instead, so a change made through it shows in both columns.
    column->x = 55;
    column->textAlignment = 2;
    column->imageScaling = 1;
    column->textColor = Qt::red;
    const auto copy = column->copy();
    EXPECT_EQ(copy->x, 0);
    EXPECT_EQ(copy->margins, column->margins);
    EXPECT_EQ(copy->identifier, "a");
    EXPECT_EQ(copy->width, 40);
    EXPECT_EQ(copy->textAlignment, 2);
    EXPECT_EQ(copy->imageScaling, 1u);
    EXPECT_EQ(copy->textColor, QColor(Qt::red));
}

TEST(PrintKitModel, MarginsInMillimetresAndInches)
{
    // A point is 1/72 inch and an inch is 25.4 mm, so 10 mm are 10 * 72 / 25.4 = 28.346… points.
    EXPECT_DOUBLE_EQ(WTPrintMargins::marginsInMillimeters(10)->left, 28.34645669291339);
    EXPECT_DOUBLE_EQ(WTPrintMargins::marginsInMillimeters(10)->bottom, 28.34645669291339);
    EXPECT_DOUBLE_EQ(WTPrintMargins::marginsInInches(0.5)->top, 36);
    // Arguments and fields stand in different orders: the first argument, 1 inch, ends up as 72 in
    // the second field, and the fourth, 4 inches, as 288 in the first.
    const auto mixed = WTPrintMargins::marginsInInchesWithTop(1, 2, 3, 4);
    EXPECT_EQ(*mixed, (WTPrintMargins { 288, 72, 216, 144 }));
}

TEST(PrintKitModel, RowRectForColumnTakesTheLastColumnOfThatIdentifier)
{
    WTPrintRowView row;
    // The row's own origin (40, 100) must not show in the result, which is relative to the row: x
    // and width come from the column, the height of 18 from the row.
    row.frame = QRectF(40, 100, 500, 18);
    auto first = WTPrintColumn::columnWithIdentifier("a", 50);
    first->x = 0;
    auto second = WTPrintColumn::columnWithIdentifier("a", 80);
    second->x = 120;
    row.columns = { first, second };
    EXPECT_EQ(row.rectForColumnIdentifier("a"), QRectF(120, 0, 80, 18));
    EXPECT_EQ(row.rectForColumnIdentifier("b"), QRectF());
}
