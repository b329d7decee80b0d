/*
 * Builds report sections from a column configuration, value rows and document money, lays them out
 * on A4 and checks rows, frames, sums and the finished PDF. RenderedReport does the whole run in
 * its constructor, so most tests read finished pages. Rows are formatted, and in some variants
 * first read, when a page takes them; later tests compare such a section with one that got
 * everything in advance. Summary and note follow the value rows in the section's values, in that
 * order. Page helpers pick out views by type, and expectSamePages compares two layouts row by row.
 */
#include "print_kit_fixture.h"

#include "analysis/value_transformers.h"
#include "decimal_text.h"
#include "event_wait.h"
#include "export/export_columns.h"
#include "export/print_operations.h"
#include "export/report_layout.h"
#include "export_library.h"
#include "pdf_tools.h"

#include <QLocale>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace {

// Three columns are fixed and "title" is not, so the title takes the width that the others leave.
// Hiding applies to all four at once.
QVariantList configuration(bool hideAll = false)
{
    const auto column = [hideAll](const char* id, const char* title, bool fixed, int align) {
        return QVariantMap { { "id", id }, { "title", title }, { "hidden", hideAll }, { "fixed", fixed },
            { "align", align } };
    };
    return { column("date", "Date", true, 0), column("title", "Title", false, 0),
        column("exchangeRate", "Rate", true, 1), column("amount", "Amount", true, 1) };
}

ZRDocumentMoney money(const char* gross, bool credit)
{
    ZRDocumentMoney money;
    money.gross = dec(gross);
    // Without tax the net equals the gross, and with both currencies alike no rate is needed.
    // Tests change single fields of the result for other cases.
    money.tax = dec("0");
    money.currencyCode = "EUR";
    money.defaultCurrencyCode = "EUR";
    money.credit = credit;
    return money;
}

/// Value rows as the column catalogue gives them, here unsigned.
QList<QVariantMap> valueRows(int count, const QString& title = QStringLiteral("Invoice"))
{
    QList<QVariantMap> rows;
    // The day i % 28 + 1 stays between 1 and 28, so every count gives valid dates. Row 1 falls on
    // 2 March and row 28 on 1 March.
    for (int i = 1; i <= count; ++i)
        rows << QVariantMap { { "type", "row" }, { "title", QStringLiteral("%1 %2").arg(title).arg(i) },
            { "date", QDateTime(QDate(2024, 3, i % 28 + 1), QTime(12, 0)) },
            { "exchangeRate", QVariant::fromValue(dec("1.234567")) }, { "amount", QVariant::fromValue(dec("10")) } };
    return rows;
}

WTPrintPaper a4Paper()
{
    WTPrintPaper paper;
    paper.setSize(QSizeF(595, 842));
    return paper;
}

/// Documents "Doc 0", "Doc 1", … of the library, each with the facts `fill` gives it.
QList<DocumentSchema*> addDocuments(
    ExportLibrary& fixture, int count, const std::function<void(int, DocumentFacts&)>& fill)
{
    QList<DocumentSchema*> documents;
    for (int i = 0; i < count; ++i) {
        DocumentFacts facts;
        facts.title = QStringLiteral("Doc %1").arg(i);
        // Runs after the default title is set, so a caller may replace that too.
        fill(i, facts);
        documents.append(fixture.add(facts));
    }
    return documents;
}

/// What the report is given when its rows and money are read before the layout.
struct RowsAndMoney {
    QList<QVariantMap> rows;
    QList<ZRDocumentMoney> money;
};

RowsAndMoney rowsAndMoney(const QList<DocumentSchema*>& documents, bool sign)
{
    RowsAndMoney out;
    // Both lists keep the order of the documents. The sign switch goes to the rows alone; the
    // money keeps its credit flag, from which the sums get their sign.
    for (const DocumentSchema* d : documents) {
        out.rows.append(ZRColumns::valuesForDocumentSchema(*d, sign));
        out.money.append(documentMoney(*d));
    }
    return out;
}

/// A laid-out report.
struct RenderedReport {
    WTPrintDocument document;
    std::shared_ptr<ZRPrintDocumentSectionDefault> section;
    std::shared_ptr<WTPrintDocumentView> view;

    RenderedReport(const QList<QVariantMap>& rows, const QList<ZRDocumentMoney>& documents, ZRReportOptions options,
        const QVariantList& columns = configuration())
    {
        section = zrMakeReportSection(columns, rows, documents, options, pinnedTestFont(8), a4Paper());
        document.setSections({ section });
        view = document.documentView();
        // A layout that doesn't finish is recorded as a failure but doesn't end the test, so
        // callers check the number of pages before they index into them.
        EXPECT_TRUE(waitUntil([&] { return view->completed(); }, 60000));
    }
    QList<WTPrintPageView*> pages() const { return view->pages(); }
};

// Looks at the direct subviews of the page and keeps their order. The pointers belong to the page
// and are good only as long as it lives.
QList<WTPrintFrameView*> hairlines(const WTPrintPageView& page)
{
    QList<WTPrintFrameView*> lines;
    for (const auto& subview : page.subviews())
        if (auto* line = dynamic_cast<WTPrintFrameView*>(subview.get()))
            lines << line;
    return lines;
}

// Finds text placed straight on the page, such as the title and the page number. The cells of a
// row are reached through the row instead.
QList<WTPrintCellView*> pageCells(const WTPrintPageView& page)
{
    QList<WTPrintCellView*> cells;
    for (const auto& subview : page.subviews())
        if (auto* cell = dynamic_cast<WTPrintCellView*>(subview.get()))
            cells << cell;
    return cells;
}

/// Two layouts of one report: as many pages, each with as many rows in the same frames (and, with
/// `values`, the same shown values), and at least `least` pages.
void expectSamePages(
    const QList<WTPrintPageView*>& a, const QList<WTPrintPageView*>& b, qsizetype least, bool values = true)
{
    // A failed size check leaves this function only, which also keeps the loops in range. Callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop their test as well.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GE(a.size(), least);
    for (qsizetype p = 0; p < a.size(); ++p) {
        const auto& x = a[p]->rows;
        const auto& y = b[p]->rows;
        ASSERT_EQ(x.size(), y.size()) << "page " << p;
        for (qsizetype r = 0; r < x.size(); ++r) {
            if (values) {
                EXPECT_EQ(x[r]->values, y[r]->values) << "page " << p << " row " << r;
            }
            EXPECT_EQ(x[r]->frame, y[r]->frame) << "page " << p << " row " << r;
        }
    }
}

} // namespace

TEST(ReportSection, TheSummaryRowComesOnlyWithTheSwitchAndAlwaysHoldsSignedSums)
{
    // The expense of 100 counts as negative and the credit of 30 as positive, which gives -70.
    const QList<ZRDocumentMoney> documents { money("100", false), money("30", true) };
    for (bool showSum : { false, true }) {
        ZRReportOptions options;
        options.showSum = showSum;
        RenderedReport report(valueRows(2), documents, options);
        EXPECT_EQ(report.section->values.size(), showSum ? 3 : 2);
        if (!showSum)
            continue;
        const QVariantMap summary = report.section->values.last();
        // QVariantMap returns its keys sorted, so the expected names stand in alphabetical order.
        EXPECT_EQ(summary.keys(), (QStringList { "amount", "netNorm", "summary", "taxNorm" }));
        // The expected text goes through the same transformer as the report, so the check holds
        // under any locale.
        const QString expected = zrTransformedValue<ZRAmountTransformer>(QVariant::fromValue(dec("-70"))).toString();
        EXPECT_EQ(summary.value("amount").toString(), expected) << "the expense is subtracted from the credit";
        const QString shownAmount = report.section->values.first().value("amount").toString();
        EXPECT_EQ(shownAmount, zrTransformedValue<ZRAmountTransformer>(QVariant::fromValue(dec("10"))).toString())
            << "the rows stay as given (unsigned)";
    }
}

TEST(ReportSection, TheSumsLeaveOutDocumentsWithoutARateAndANoteSaysHowMany)
{
    // Pounds and francs differ from the default currency and have no rate, so these are the two
    // documents the note counts. The dollars have one: 20 * 0.9 = 18.
    ZRDocumentMoney pounds = money("50", false);
    pounds.currencyCode = "GBP";
    ZRDocumentMoney francs = money("30", true);
    francs.currencyCode = "CHF";
    ZRDocumentMoney dollars = money("20", false);
    dollars.currencyCode = "USD";
    dollars.exchangeRate = dec("0.9");
    dollars.amount = dec("18");
    ZRDocumentMoney unknown = money("5", false);
    unknown.currencyCode.clear(); // no code counts as the default currency
    const QList<ZRDocumentMoney> documents { money("100", false), pounds, francs, dollars, unknown };

    ZRReportOptions options;
    options.showSum = true;
    RenderedReport report(valueRows(5), documents, options);
    // Five value rows are followed by the summary at index 5 and the note at index 6.
    ASSERT_EQ(report.section->values.size(), 5 + 2);
    const auto text
        = [](const char* v) { return zrTransformedValue<ZRAmountTransformer>(QVariant::fromValue(dec(v))).toString(); };
    const QVariantMap summary = report.section->values.at(5);
    EXPECT_EQ(summary.value("amount").toString(), text("-118")) << "EUR 100 and USD 20 at 0.9; no pounds or francs";
    EXPECT_EQ(summary.value("netNorm").toString(), text("-123")) << "100 + 18 + 5 net";
    const QVariantMap note = report.section->values.last();
    EXPECT_EQ(note.value("note").toString(), "2 documents in other currencies without a rate are not included");

    // The note is drawn across the last page without a background or a line under it.
    const WTPrintPageView* page = report.pages().last();
    const WTPrintRowView* noteRow = page->rows.last();
    EXPECT_EQ(noteRow->values, note);
    EXPECT_FALSE(noteRow->backgroundColor);
    ASSERT_TRUE(noteRow->cells.contains("note"));
    EXPECT_EQ(hairlines(*page).size(), page->rows.size() - 2) << "none under the summary and the note";
    const auto pdf = wtPagesPDF(report.pages());
    ASSERT_TRUE(pdf);
    // The note may be broken across lines in the PDF; simplified() turns line breaks into single
    // spaces so that the phrase still matches.
    EXPECT_TRUE(pdftotextOf(*pdf).simplified().contains("2 documents in other currencies without a rate"));

    // Sums that leave nothing out carry no note.
    RenderedReport plain(valueRows(2), { money("100", false), dollars }, options);
    // Two value rows and the summary. The dollars have a rate, so nothing is left out and the
    // summary is the last row.
    EXPECT_EQ(plain.section->values.size(), 3);
    EXPECT_TRUE(ZRPrintDocumentSectionDefault::isSummaryRow(plain.section->values.last()));
}

TEST(ReportSection, ValuesAreShownAsAmountsRatesAndShortDates)
{
    RenderedReport report(valueRows(1), {}, {});
    const QVariantMap row = report.section->values.first();
    const QLocale locale;
    // The rate 1.234567 is shown with five decimals and so rounds up to 1.23457.
    EXPECT_EQ(row.value("exchangeRate").toString(), locale.toString(1.23457, 'f', 5));
    EXPECT_EQ(row.value("amount").toString(), locale.toString(10.0, 'f', 2));
    EXPECT_EQ(row.value("date").toString(),
        zrTransformedValue<ZRShortDateTransformer>(QDateTime(QDate(2024, 3, 2), QTime(12, 0))).toString());
}

TEST(ReportSection, FixedColumnsAreSeventyPointsAndHiddenOnesLeaveNoCells)
{
    RenderedReport shown(valueRows(1), {}, {});
    const auto& columns = shown.pages().first()->columns;
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(columns[0]->width, 70);
    // The table is 595 - 60 = 535 points wide. The three fixed columns take 3 * 70 = 210 of them,
    // which leaves 325 for the title.
    EXPECT_EQ(columns[1]->width, 595 - 60 - 210);
    EXPECT_EQ(columns[3]->textAlignment, 1);
    EXPECT_EQ(*columns[0]->margins, *WTPrintMargins::margins(5));

    RenderedReport hidden(valueRows(3), {}, {}, configuration(true));
    const auto rows = hidden.pages().first()->rows;
    // The header counts as a row, so three value rows make four.
    ASSERT_EQ(rows.size(), 4);
    for (const WTPrintRowView* row : rows) {
        // A row without cells still has a height of 10, so it takes up room on the page.
        EXPECT_EQ(row->frame.height(), 10);
        EXPECT_TRUE(row->cells.isEmpty());
    }
    // The column titles are gone as well; what is left is the entry that marks the row as a
    // header.
    EXPECT_EQ(hidden.section->headers, (QVariantMap { { "type", "header" } }));
}

TEST(ReportSection, ATitleMovesTheFirstPagesTableDownAndSitsAboveIt)
{
    for (const QString& title : { QString(), QStringLiteral("Quarter") }) {
        ZRReportOptions options;
        options.title = title;
        RenderedReport report(valueRows(150), {}, options);
        const auto pages = report.pages();
        ASSERT_GE(pages.size(), 2);
        const double firstTop = pages[0]->rows.first()->frame.top();
        // The title cell is 30 points high and starts at the top margin of 20, so the first table
        // begins at 50.
        EXPECT_EQ(firstTop, title.isEmpty() ? 20 : 50) << title.toStdString();
        // The room for the title is taken from the first page only.
        EXPECT_EQ(pages[1]->rows.first()->frame.top(), 20);
        const auto cells = pageCells(*pages[0]);
        const bool hasTitleCell = std::any_of(cells.begin(), cells.end(), [&](const WTPrintCellView* cell) {
            return cell->attributedString.text == title && cell->frame == QRectF(40, 20, 535, 30)
                && wtFontSize(cell->attributedString.font) == 16;
        });
        EXPECT_EQ(hasTitleCell, !title.isEmpty());
    }
}

TEST(ReportSection, PagesCarryAHeaderAFooterAndAlternatingGreys)
{
    ZRReportOptions options;
    options.showSum = true;
    // 200 rows fill at least three pages, so there is a middle page and the summary isn't on the
    // first one.
    RenderedReport report(valueRows(200), { money("1", false) }, options);
    const auto pages = report.pages();
    ASSERT_GE(pages.size(), 3);
    for (const WTPrintPageView* page : pages) {
        ASSERT_FALSE(page->rows.isEmpty());
        EXPECT_TRUE(page->rows.first()->isHeader);
        EXPECT_EQ(page->rows.first()->values.value("date"), "Date");
        EXPECT_TRUE(page->rows.first()->columns.first()->font->bold());
        EXPECT_FALSE(page->rows.first()->backgroundColor);
    }
    const auto footer = pageCells(*pages[2]);
    ASSERT_FALSE(footer.isEmpty());
    // The footer is the last text placed on a page. Its number counts from 1, so the page at index
    // 2 reads "Page 3".
    EXPECT_EQ(footer.last()->attributedString.text, "Page 3");
    EXPECT_EQ(footer.last()->attributedString.alignment, 1);
    // The footer starts 30 points above the lower edge and is 20 high, which leaves 10 points
    // below it. It spans the same 535 points as the table.
    EXPECT_EQ(footer.last()->frame, QRectF(40, 842 - 30, 535, 20));

    const auto& rows = pages[0]->rows;
    // Row 0 is the header and has no background to read, so the alternation is checked from row 1,
    // which gets the darker grey.
    const QList<double> greys { rows[1]->backgroundColor->redF(), rows[2]->backgroundColor->redF(),
        rows[3]->backgroundColor->redF(), rows[4]->backgroundColor->redF() };
    EXPECT_NEAR(greys[0], 0.9, 0.001);
    EXPECT_NEAR(greys[1], 0.98, 0.001);
    EXPECT_NEAR(greys[2], 0.9, 0.001);
    EXPECT_NEAR(greys[3], 0.98, 0.001);
    EXPECT_EQ(hairlines(*pages[0]).size(), rows.size()) << "the header has a hairline too";
    // The line starts exactly at the lower edge of its row and lies outside the row's frame.
    EXPECT_EQ(hairlines(*pages[0]).first()->frame, QRectF(rows[0]->frame.x(), rows[0]->frame.bottom(), 535, 0.2));

    const WTPrintPageView* last = pages.last();
    const WTPrintRowView* summary = last->rows.last();
    ASSERT_TRUE(summary->values.value("summary").toBool());
    EXPECT_FALSE(summary->backgroundColor);
    // The summary is the one row without a line. There is no note here, since the only document is
    // in the default currency.
    EXPECT_EQ(hairlines(*last).size(), last->rows.size() - 1);
    ASSERT_TRUE(summary->cells.contains("amount"));
    EXPECT_TRUE(static_cast<WTPrintCellView*>(summary->cells["amount"])->attributedString.font.bold());
    // The summary row has no value for the title, and a column without a value gets no cell.
    EXPECT_FALSE(summary->cells.contains("title"));
}

TEST(ReportSection, RowsAreAtMostOneHundredSixtyPointsHigh)
{
    RenderedReport report(valueRows(1, linesOfText(25)), {}, {});
    const auto rows = report.pages().first()->rows;
    ASSERT_EQ(rows.size(), 2);
    // Only the row's frame is capped at 160; the cell keeps the full height of its 25 lines. This
    // check also makes sure that the cap is really reached.
    ASSERT_GT(rows[1]->cells["title"]->frame.height(), 160) << "the text needs more";
    EXPECT_EQ(rows[1]->frame.height(), 160);
}

TEST(ReportSection, ASixtyDocumentReportSavesAsASoundPDFWithHeaderAndPageNumberOnEveryPage)
{
    ZRReportOptions options;
    options.showSum = true;
    options.title = "Spring";
    QList<ZRDocumentMoney> documents;
    // 30 credits and 30 expenses of 10 each cancel out, so the report also has to cope with sums
    // of zero.
    for (int i = 0; i < 60; ++i)
        documents << money("10", i % 2 == 0);
    RenderedReport report(valueRows(60, linesOfText(3)), documents, options);
    const auto pages = report.pages();
    ASSERT_GE(pages.size(), 2);
    const auto pdf = wtPagesPDF(pages);
    ASSERT_TRUE(pdf);
    // qpdf checks the structure of the file. Its output is searched for warnings as well as the
    // exit code being checked.
    const auto check = qpdfCheck(*pdf);
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains("WARNING"));
    // The same number for -f and -l limits pdftotext to one page, counted from 1. A header or page
    // number on another page therefore can't satisfy the check.
    for (int n = 1; n <= pages.size(); ++n) {
        const QString text = pdftotextOf(*pdf, { "-f", QString::number(n), "-l", QString::number(n) });
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1").arg(n))) << n;
        EXPECT_TRUE(text.contains("Amount")) << n;
    }
    EXPECT_TRUE(pdftotextOf(*pdf, { "-f", "1", "-l", "1" }).contains("Spring"));
}

TEST(ReportSection, RowsReadAsPagesTakeThemLayOutAsTheRowsGivenAtOnce)
{
    // The dialog's section reads each document's value row when a page first takes it: nothing
    // before the layout, each row once, and the same rows, pages and frames as rows given at once.
    ZRReportOptions options;
    options.showSum = true;
    QList<ZRDocumentMoney> documents;
    for (int i = 0; i < 130; ++i)
        documents << money(i % 3 ? "10" : "25.5", i % 4 == 0);
    QList<QVariantMap> rows = valueRows(130);
    // One taller row among equal ones moves the rows after it, so a row read or measured
    // differently would shift the frames compared below.
    rows[7].insert("title", linesOfText(4));
    // One counter per row, changed from inside the reader. The reader refers to this list and to
    // the rows, so both must live until the layout is done.
    std::vector<int> reads(size_t(rows.size()), 0);
    const WTPrintPaper paper = a4Paper();
    auto read = zrMakeReportSection(
        configuration(), rows.size(),
        [&](qsizetype place) {
            ++reads[size_t(place)];
            return rows.at(place);
        },
        documents, options, pinnedTestFont(8), paper);
    // All counters are still 0: making the section needs the number of rows but none of their
    // values.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 0), rows.size());
    WTPrintDocument document;
    document.setSections({ read });
    auto view = document.documentView();
    ASSERT_TRUE(waitUntil([&] { return view->completed(); }, 60000));
    // After the layout every counter is exactly 1. A row measured again for the next page must
    // come from the section's values, not from another read.
    EXPECT_EQ(std::count(reads.begin(), reads.end(), 1), rows.size());

    RenderedReport given(rows, documents, options);
    // Covers the formatted rows and the summary. The frames are compared separately below, over at
    // least three pages.
    EXPECT_EQ(read->values, given.section->values);
    ASSERT_NO_FATAL_FAILURE(expectSamePages(view->pages(), given.pages(), 3));
}

TEST(ReportSection, TheDialogsSectionOfDocumentsHoldsTheirRowsSumsAndNote)
{
    // Made from the documents, read as pages take them, the section must hold what the rows and
    // money read before the layout give: each value row shown, the sums, the note of the foreign
    // receipt without a rate; null documents are left out.
    ExportLibrary fixture;
    // The six documents vary in amount, sign and currency: the even ones have a gross of 100 and
    // the odd ones 19.99, number 2 is a credit, and number 5 is the one without a usable rate.
    const QList<DocumentSchema*> documents = addDocuments(fixture, 6, [](int i, DocumentFacts& facts) {
        facts.date = QDateTime(QDate(2024, 2, 1 + i), QTime(9, 0));
        facts.gross = dec(i % 2 ? "19.99" : "100");
        facts.tax = dec("3.19");
        facts.credit = i == 2;
        facts.document = i == 4;
        if (i == 5)
            facts.currency = QStringLiteral("USD"); // no rate: left out of the sums
    });
    ZRReportOptions options;
    options.showSum = true;
    const WTPrintPaper paper = a4Paper();
    const QVariantList columns = ZRColumns::defaultColumns(fixture.library);
    for (const bool sign : { false, true }) {
        const RowsAndMoney before = rowsAndMoney(documents, sign);
        auto given = zrMakeReportSection(columns, before.rows, before.money, options, pinnedTestFont(8), paper);
        QList<DocumentSchema*> withNull = documents;
        // The null goes into the middle, so a place counted with it included would shift the
        // documents from index 3 onwards against their rows.
        withNull.insert(3, nullptr);
        auto read = zrMakeReportSection(columns, withNull, sign, options, pinnedTestFont(8), paper);
        // Fills in all rows without a layout, so that the values of both sections can be compared
        // in full.
        given->prepareAllRows();
        read->prepareAllRows();
        EXPECT_EQ(read->values, given->values) << "signed " << sign;
        // Six documents, the sums and the note make eight. A row for the null would make nine.
        ASSERT_EQ(read->values.size(), documents.size() + 2) << "the rows, the sums and the note";
        EXPECT_TRUE(ZRPrintDocumentSectionDefault::isNoteRow(read->values.last()));
    }
}

TEST(ReportSection, RowsShownAsPagesTakeThemLayOutAsTheRowsShownAllAtOnce)
{
    // The report formats its rows as pages take them; the same rows formatted before the layout
    // must give the same pages: the first page's rows and cells, every page's rows, the count.
    ZRReportOptions options;
    options.showSum = true;
    options.title = "Year";
    QList<ZRDocumentMoney> documents;
    for (int i = 0; i < 130; ++i)
        documents << money(i % 3 ? "10" : "25.5", i % 4 == 0);
    QList<QVariantMap> rows = valueRows(130);
    rows[7].insert("title", linesOfText(4));
    RenderedReport lazy(rows, documents, options);

    const WTPrintPaper paper = a4Paper();
    auto eager = zrMakeReportSection(configuration(), rows, documents, options, pinnedTestFont(8), paper);
    eager->prepareAllRows();
    // The hook is emptied after the rows have been formatted, so the layout below takes them as
    // they stand. Emptying it earlier would take away the formatting this section is meant to
    // have.
    eager->prepareRow = {};
    WTPrintDocument document;
    document.setSections({ eager });
    auto view = document.documentView();
    ASSERT_TRUE(waitUntil([&] { return view->completed(); }, 60000));

    EXPECT_EQ(lazy.section->values, eager->values);
    const auto lazyPages = lazy.pages();
    const auto eagerPages = view->pages();
    ASSERT_NO_FATAL_FAILURE(expectSamePages(lazyPages, eagerPages, 3));
    // Collects the text placed on the page first and then that of the row cells. Cells of another
    // type are passed over by the cast.
    const auto texts = [](const WTPrintPageView& page) {
        QStringList all;
        for (const WTPrintCellView* cell : pageCells(page))
            all << cell->attributedString.text;
        for (const WTPrintRowView* row : page.rows)
            for (const auto* cell : row->cells)
                if (const auto* text = dynamic_cast<const WTPrintCellView*>(cell))
                    all << text->attributedString.text;
        return all;
    };
    // The first page carries the title and the last one the summary, so comparing these two covers
    // the parts that differ from ordinary rows.
    EXPECT_EQ(texts(*lazyPages.first()), texts(*eagerPages.first()));
    EXPECT_EQ(texts(*lazyPages.last()), texts(*eagerPages.last()));
}

TEST(ReportSection, TheDialogsSumsAddUpTheDocumentsAsTheirRowsShowThem)
{
    // The dialog's section reads the rows as pages take them, and the sums when a page takes the
    // summary row: a document changed after the section was made shows its new amount in its row
    // and in the sums alike. The note of the sums then follows the summary on its page, and the
    // pages are those of the same rows, sums and note given at once.
    ExportLibrary fixture;
    // 70 documents take up at least two pages, so the summary is reached well after the first rows
    // were read. Every fifth one is a credit, which mixes the signs in the sums.
    const QList<DocumentSchema*> documents = addDocuments(fixture, 70, [](int i, DocumentFacts& facts) {
        facts.date = QDateTime(QDate(2024, 3, 1 + i % 28), QTime(9, 0));
        facts.gross = dec(i % 3 ? "12.50" : "40");
        facts.tax = dec("2");
        facts.credit = i % 5 == 0;
        if (i == 9)
            facts.currency = QStringLiteral("CHF"); // no rate: left out, and the note says so
    });
    ZRReportOptions options;
    options.showSum = true;
    const WTPrintPaper paper = a4Paper();
    const QVariantList columns = ZRColumns::defaultColumns(fixture.library);
    auto read = zrMakeReportSection(columns, documents, true, options, pinnedTestFont(8), paper);
    // Falls between making the section and laying it out. Document 0 is a credit that had 40; a
    // sum taken when the section was made would still count the 40 while the row shows 1000.
    documents.first()->setValue(QStringLiteral("gross"), QVariant::fromValue(dec("1000")));
    WTPrintDocument document;
    document.setSections({ read });
    auto view = document.documentView();
    ASSERT_TRUE(waitUntil([&] { return view->completed(); }, 60000));

    // Read after the change, so the expected rows and sums hold the new amount.
    const auto [rows, money] = rowsAndMoney(documents, true);
    const QVariantMap summary = zrReportSummaryRow(money);
    ASSERT_EQ(read->values.size(), documents.size() + 2);
    // The section holds shown values, so the sums are compared as text.
    for (const char* key : { "amount", "netNorm", "taxNorm" })
        EXPECT_EQ(read->values.at(documents.size()).value(key).toString(), summary.value(key).toString())
            << key << ": the sum of what the rows show";
    EXPECT_TRUE(ZRPrintDocumentSectionDefault::isNoteRow(read->values.last()));

    // Uses the library's default columns again, because other columns would give other widths and
    // so other row heights.
    RenderedReport given(rows, money, options, columns);
    EXPECT_TRUE(read->values == given.section->values);
    const auto readPages = view->pages();
    // The values were compared as a whole just above, so only the page breaks and frames are left
    // to check here.
    ASSERT_NO_FATAL_FAILURE(expectSamePages(readPages, given.pages(), 2, false));
    EXPECT_EQ(readPages.last()->rows.last()->values, read->values.last()) << "the note on the summary's page";
}
