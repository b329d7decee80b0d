// The overlay analysis of real PDFs made here: which pages are read, what the answer becomes, and that
// the cache analyses a file once; the button decisions for each found kind.
#include "event_wait.h"
#include "foundation/concurrency.h"
#include "import/receipt_pdf.h"
#include "pdfview/pdf_kind_colors.h"
#include "pdfview/pdf_overlay_analysis.h"
#include "pdfview/pdf_overlay_kinds.h"
#include "zimkit/date.h"

#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// A bar splits a row into a left and a right cell that are drawn separately. The first row has one
// cell and the others two, so the cells are numbered 0 to 8 and the total's amount is the last.
const QStringList receiptRows { QStringLiteral("ACME Office Supplies"), QStringLiteral("Invoice date|12.03.2024"),
    QStringLiteral("Chairs|100,00 EUR"), QStringLiteral("VAT 19 %|19,00 EUR"), QStringLiteral("Total|119,00 EUR") };

// Returns the first match as a pointer into `values`, which must outlive it, or null. Values are
// compared as doubles, and text that is no number converts to 0, so this suits amounts and days
// but not IBANs or identifiers.
const PDFFoundValue* findValue(const QList<PDFFoundValue>& values, const QString& type, const QVariant& value)
{
    for (const PDFFoundValue& v : values)
        if (v.type == type && v.value.toDouble() == value.toDouble())
            return &v;
    return nullptr;
}

// Wraps `found` in the smallest answer that is accepted: a true `success` and an `info` map with
// the list.
QVariantMap answer(const QVariantList& found)
{
    return { { "success", true }, { "info", QVariantMap { { "found", found } } } };
}

// The type and the box are variants so that a test can pass malformed ones, such as the number 7
// as a type.
QVariantMap element(const QVariant& type, const QVariant& box, const QVariant& value = 1)
{
    return { { "type", type }, { "box", box }, { "value", value } };
}

const QVariantMap box { { "x", 1 }, { "y", 2 }, { "w", 3 }, { "h", 4 } };

} // namespace

// The receipt also holds 100,00 and 19,00, so finding 119 shows that the total is among the values
// read. The day is looked up as a day number, and the missing time of the `QDateTime` counts as
// midnight.
TEST(PDFOverlayAnalysis, FindsTheDateAndTotalOfAReceiptInPageSpace)
{
    QList<DrawnCell> drawn;
    const QByteArray pdf = receiptPdf(receiptRows, {}, &drawn);
    const auto pages = analysePdfPages(pdf, std::nullopt);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), 1);
    const PDFFoundValue* total = findValue(pages->first(), "amount", 119.0);
    const PDFFoundValue* date = findValue(pages->first(), "day", double(days(QDateTime(QDate(2024, 3, 12), QTime()))));
    ASSERT_TRUE(total);
    ASSERT_TRUE(date);
    // Page space: y upwards from the bottom of the A4 page, so the total's baseline (drawn 124 points from
    // the top) lies inside its box measured from the bottom.
    const double height = QPageSize(QPageSize::A4).size(QPageSize::Point).height();
    // Cell 8 is the right half of the "Total" row; the text check below guards this index against
    // changes to `receiptRows`.
    const DrawnCell totalCell = drawn.at(8);
    ASSERT_EQ(totalCell.text, "119,00 EUR");
    EXPECT_NEAR(total->box.x(), totalCell.x, 2);
    // `QRectF::top()` is the smaller y, which is the lower edge in page space. With a page height
    // of 842 and a baseline 124 from the top, the baseline is at 718: the lower edge may be at
    // most 719 and the upper edge at least 718.
    EXPECT_LE(total->box.top(), height - totalCell.baseline + 1);
    EXPECT_GE(total->box.bottom(), height - totalCell.baseline);
    EXPECT_EQ(total->page, 0);
}

TEST(PDFOverlayAnalysis, ReadsAtMostTheFirstThreePages)
{
    struct Case {
        int pages;
        int analysed;
    };
    for (const Case& c : QList<Case> { { 1, 1 }, { 3, 3 }, { 5, 3 } }) {
        QStringList rows;
        // A form feed row before each page but the first starts a new page. Page i shows the total
        // i + 10, so each amount tells which page it was read from.
        for (int i = 0; i < c.pages; ++i)
            rows << (i ? QStringList { "\f" } : QStringList()) << QStringLiteral("Total|%1,00 EUR").arg(i + 10);
        const auto pages = analysePdfPages(receiptPdf(rows), std::nullopt);
        ASSERT_TRUE(pages);
        // Five pages give three lists, with the totals 10, 11 and 12; a shorter file gives one
        // list for each page.
        EXPECT_EQ(pages->size(), c.analysed) << c.pages;
        for (int i = 0; i < pages->size(); ++i)
            EXPECT_TRUE(findValue(pages->at(i), "amount", i + 10.0)) << c.pages << " page " << i;
    }
    // Bytes that are no PDF give no value, which differs from a list of pages without findings.
    EXPECT_EQ(analysePdfPages("no PDF", std::nullopt), std::nullopt);
}

// A bad answer as a whole gives no value, while a bad element inside a good answer is dropped and
// the rest is kept in order.
TEST(PDFOverlayAnalysis, TakesWellFormedElementsOfASuccessfulAnswer)
{
    EXPECT_EQ(foundValuesOfAnswer(std::nullopt, 0), std::nullopt);
    // `success` must be a real boolean; the text "true" is refused. The next two lines lack `info`
    // and then the `found` list within it.
    EXPECT_EQ(foundValuesOfAnswer(QVariantMap { { "success", "true" }, { "info", QVariantMap() } }, 0), std::nullopt);
    EXPECT_EQ(foundValuesOfAnswer(QVariantMap { { "success", true } }, 0), std::nullopt);
    EXPECT_EQ(foundValuesOfAnswer(QVariantMap { { "success", true }, { "info", QVariantMap() } }, 0), std::nullopt);

    QVariantMap noH = box;
    noH.remove("h");
    QVariantMap textX = box;
    textX.insert("x", "1");
    // Of seven entries three remain. The numeric type, the box without "h", the box with a text
    // "x" and the entry that is no map are dropped; "amount", "unknown" and "iban" stay. The
    // second argument, 2, becomes the page of each.
    const auto values = foundValuesOfAnswer(
        answer({ element("amount", box), element(7, box), element("day", noH), element("day", textX),
            element("unknown", box, "x"), "no map", element("iban", box, "DE") }),
        2);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 3);
    EXPECT_EQ(values->at(0).type, "amount");
    EXPECT_EQ(values->at(0).box, QRectF(1, 2, 3, 4));
    EXPECT_EQ(values->at(0).page, 2);
    EXPECT_EQ(values->at(1).type, "unknown") << "left for the button rule, which makes nothing of it";
    EXPECT_EQ(values->at(2).value, "DE");
}

// `runs()` counts started analyses and the signal counts delivered answers, so the two differ when
// a file is replaced before its answer arrives.
TEST(PDFOverlayAnalysis, TheCacheAnalysesEachFileOnceOffTheGuiThread)
{
    PDFOverlayCache cache;
    QSignalSpy analysed(&cache, &PDFOverlayCache::analysed);
    const QByteArray pdf = receiptPdf(receiptRows);
    cache.setDocument("/a.pdf", pdf, std::nullopt);
    // The same path while its analysis is still under way must not start a second one.
    cache.setDocument("/a.pdf", pdf, std::nullopt);
    EXPECT_FALSE(cache.pages()) << "the answer arrives later";
    ASSERT_TRUE(waitUntil([&] { return analysed.count() == 1; }));
    ASSERT_TRUE(cache.pages());
    EXPECT_TRUE(findValue(cache.pages()->first(), "amount", 119.0));
    // Setting the same file again after the answer keeps the pages and the count of runs at 1.
    cache.setDocument("/a.pdf", pdf, std::nullopt);
    EXPECT_EQ(cache.runs(), 1);
    EXPECT_TRUE(cache.pages());

    // A file shown before the answer of the previous one arrives: only the new file's answer is kept.
    cache.setDocument("/b.pdf", "no PDF", std::nullopt);
    cache.setDocument("/c.pdf", pdf, std::nullopt);
    // Two signals for three runs: the answer for /b.pdf is dropped, so the second signal belongs
    // to /c.pdf.
    ASSERT_TRUE(waitUntil([&] { return analysed.count() == 2; }));
    EXPECT_EQ(analysed.last().first().toString(), "/c.pdf");
    EXPECT_TRUE(cache.pages());
    EXPECT_EQ(cache.runs(), 3);
    // An empty path clears the pages at once, without waiting for a signal.
    cache.setDocument(QString(), {}, std::nullopt);
    EXPECT_FALSE(cache.pages());
}

// A flag that is already true yields no pages even for a readable PDF, and a flag that stays false
// changes nothing.
TEST(PDFOverlayAnalysis, ACancelledAnalysisStopsAndAGoneCacheLeavesNoWorkBehind)
{
    const QByteArray pdf = receiptPdf(receiptRows);
    const std::atomic<bool> cancelled { true };
    EXPECT_FALSE(analysePdfPages(pdf, std::nullopt, pdfOverlayPageLimit, &cancelled));
    const std::atomic<bool> wanted { false };
    EXPECT_TRUE(analysePdfPages(pdf, std::nullopt, pdfOverlayPageLimit, &wanted));

    // Caches that go while their analyses are queued or running: the shared pool ends them, and
    // the end of the process finds nothing left that would need the application object.
    for (int i = 0; i < 8; ++i) {
        // Each cache is destroyed at the end of its round, right after its analysis was requested
        // and without waiting for the answer.
        PDFOverlayCache cache;
        cache.setDocument(QStringLiteral("/%1.pdf").arg(i), pdf, std::nullopt);
    }
    zrFinishSharedWorkers();
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

TEST(PDFOverlaySpecs, ColourHighlightAndValueOfEachKind)
{
    PDFOverlayDocumentFacts facts;
    facts.gross = Decimal::fromInt(119);
    // 19.004 is matched by a found 19.0 below, because amounts are compared after rounding to
    // hundredths. In the same way a found 119.004 equals the gross of 119.
    facts.taxAmounts = { *Decimal::fromString(u"19.004"), Decimal::fromInt(7) };
    facts.day = 19794;
    facts.iban = "DE89370400440532013000";
    facts.title = "INV-1";
    PDFOverlayDocumentFacts zero;
    // A found zero equals this gross and still must not be highlighted.
    zero.gross = Decimal::fromInt(0);

    struct Case {
        const char* name;
        QString type;
        QVariant value;
        // A reference, so `facts` and `zero` have to outlive the table.
        const PDFOverlayDocumentFacts& facts;
        bool taxMode;
        bool made;
        QColor color;
        bool highlighted;
    };
    // For amounts a match decides the colour before the mode does: the gross keeps the amount
    // colour in tax mode, and a tax amount has the tax colour outside it. The mode colours just
    // the amounts that match neither. IBANs are compared character by character, so spaces or
    // lower case still give a button but no highlight. A value of the wrong kind gives no button.
    const QList<Case> cases {
        { "the gross", "amount", 119.0, facts, false, true, quorvelAmountColor(), true },
        { "the gross keeps its colour in tax mode", "amount", 119.004, facts, true, true, quorvelAmountColor(), true },
        { "a tax amount", "amount", 19.0, facts, false, true, quorvelTaxColor(), true },
        { "the second tax amount", "amount", 7, facts, false, true, quorvelTaxColor(), true },
        { "another amount", "amount", 12.5, facts, false, true, quorvelAmountColor(), false },
        { "another amount in tax mode", "amount", 12.5, facts, true, true, quorvelTaxColor(), false },
        { "zero on a zero gross", "amount", 0.0, zero, false, true, quorvelAmountColor(), false },
        { "zero in tax mode", "amount", 0.0, zero, true, true, quorvelTaxColor(), false },
        { "an amount that is text", "amount", "119", facts, false, false, {}, false },
        { "the date", "day", 19794, facts, false, true, quorvelDateColor(), true },
        { "the date as a whole double", "day", 19794.0, facts, false, true, quorvelDateColor(), true },
        { "another date", "day", 19795, facts, false, true, quorvelDateColor(), false },
        { "a day that is no integer", "day", 19794.5, facts, false, false, {}, false },
        { "the IBAN", "iban", "DE89370400440532013000", facts, false, true, quorvelIbanColor(), true },
        { "the IBAN spaced", "iban", "DE89 3704 0044 0532 0130 00", facts, false, true, quorvelIbanColor(), false },
        { "the IBAN in lower case", "iban", "de89370400440532013000", facts, false, true, quorvelIbanColor(), false },
        { "an IBAN that is a number", "iban", 5, facts, false, false, {}, false },
        { "the title", "identifier", "INV-1", facts, false, true, quorvelIdentColor(), true },
        { "another identifier", "identifier", "INV-2", facts, false, true, quorvelIdentColor(), false },
        { "an unknown type", "vatid", "DE1", facts, false, false, {}, false },
    };
    for (const Case& c : cases) {
        const auto spec = pdfOverlaySpec({ 1, c.type, QRectF(10, 20, 30, 8), c.value }, c.facts, c.taxMode);
        // Stops on a mismatch; rows that rightly give no button then skip the remaining checks.
        ASSERT_EQ(spec.has_value(), c.made) << c.name;
        if (!spec)
            continue;
        EXPECT_EQ(spec->color, c.color) << c.name;
        EXPECT_EQ(spec->highlighted, c.highlighted) << c.name;
        EXPECT_EQ(spec->page, 1) << c.name;
        EXPECT_EQ(spec->box, QRectF(10, 20, 30, 8)) << c.name;
        EXPECT_TRUE(spec->value) << c.name;
        // "%@" is the place in the format where the tool tip's argument goes, so both must be
        // present.
        EXPECT_TRUE(spec->toolTipFormat.contains("%@")) << c.name;
        EXPECT_FALSE(spec->toolTipArgument.isEmpty()) << c.name;
    }
    // Rounding comes before the comparison: 19.005 becomes 19.01, which no longer equals the tax
    // amount 19.004, rounded to 19.00.
    const auto amount = pdfOverlaySpec({ 0, "amount", {}, 19.005 }, facts, false);
    ASSERT_TRUE(amount);
    const auto* number = dynamic_cast<const ZRFoundNumber*>(amount->value.get());
    ASSERT_TRUE(number);
    EXPECT_EQ(number->valueInteger, 1901) << "rounded to whole hundredths";
    EXPECT_EQ(number->decimalPlaces, 2u);
    EXPECT_FALSE(amount->highlighted) << "19.01 is no tax amount";
    const auto date = pdfOverlaySpec({ 0, "day", {}, 19794 }, facts, false);
    EXPECT_EQ(days(dynamic_cast<const ZRFoundDate*>(date->value.get())->date), 19794);
    // The frame is the box widened by 2 on the left and right and by 1 above and below: x 10 - 2,
    // y 20 - 1, width 30 + 4, height 8 + 2.
    EXPECT_EQ(pdfOverlayButtonFrame(QRectF(10, 20, 30, 8)), QRectF(8, 19, 34, 10));
}
