/*
 * Checks how the text poppler finds on a page becomes SmartFoundPage records of words or lines. A
 * test describes pages as TextPdfPage values, buildTextPdf turns them into bytes, OpenTextPdf
 * opens those, and foundWords or foundLines reads a page. The first test feeds boxes straight into
 * the coordinate conversion, and the later ones go through real PDFs. The document functions
 * collect such pages, add author, creator and source, and can take stored layers instead.
 * Poppler's own messages are expected in the trace log.
 */
#include "log_capture.h"
#include "pdf/page_text.h"
#include "text_pdf_builder.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// Absent items and an empty list both give an empty result here, so a test that has to tell them
// apart compares the JSON. An item without text stays visible as a placeholder and still counts.
QStringList textsOf(const SmartFoundPage& page)
{
    QStringList texts;
    for (const SmartFoundItem& item : page.items.value_or(std::vector<SmartFoundItem>()))
        texts.append(item.text.value_or(QStringLiteral("<none>")));
    return texts;
}

// A missing or incomplete box becomes a null rectangle, which fails the position checks.
QRectF rectOf(const SmartFoundItem& item) { return item.box ? item.box->rect().value_or(QRectF()) : QRectF(); }

} // namespace

TEST(PageText, TurnsPopplerBoxesIntoUnrotatedFlippedPageBoxes)
{
    struct Case {
        const char* what;
        // Holds the media box, the crop box and the page rotation, in that order.
        PageTextFrame frame;
        QRectF textBox; // as poppler gives it: top-left origin, crop-box relative, in the turned page
        QRectF pageRect; // left, bottom, width, height in user space
        QRectF box; // the record box: from the media box's top-left corner, y down
    };
    const QRectF letter(0, 0, 612, 792);
    const QRectF raised(0, 100, 612, 792); // media box starting at 0, 100
    const QRectF inset(50, 150, 500, 600); // crop box inside the raised media box
    // For the inset crop box, x is 50 + 22 = 72. The crop box's top is 150 + 600 = 750, so the
    // bottom is 750 - 50 - 12 = 688. The record box counts from the media box's top at 100 + 792 =
    // 892: 892 - 688 - 12 = 192. On a quarter turn the axes swap: the turned y of 72 is the page's
    // x, the turned x of 80 its bottom, and width and height change places.
    const Case cases[] = {
        { "upright", { letter, letter, 0 }, QRectF(72, 80, 200, 12), QRectF(72, 700, 200, 12),
            QRectF(72, 80, 200, 12) },
        { "raised media box", { raised, raised, 0 }, QRectF(72, 80, 30, 12), QRectF(72, 800, 30, 12),
            QRectF(72, 80, 30, 12) },
        { "inset crop box", { raised, inset, 0 }, QRectF(22, 50, 30, 12), QRectF(72, 688, 30, 12),
            QRectF(72, 192, 30, 12) },
        { "quarter turn", { letter, letter, 90 }, QRectF(80, 72, 12, 200), QRectF(72, 80, 200, 12),
            QRectF(72, 700, 200, 12) },
        { "half turn", { letter, letter, 180 }, QRectF(340, 700, 200, 12), QRectF(72, 700, 200, 12),
            QRectF(72, 80, 200, 12) },
        { "three quarters", { letter, letter, 270 }, QRectF(80, 340, 12, 200), QRectF(72, 700, 200, 12),
            QRectF(72, 80, 200, 12) },
        { "quarter turn, inset crop box", { raised, inset, 90 }, QRectF(538, 22, 12, 30), QRectF(72, 688, 30, 12),
            QRectF(72, 192, 30, 12) },
        { "three quarters, inset crop box", { raised, inset, 270 }, QRectF(50, 448, 12, 30), QRectF(72, 688, 30, 12),
            QRectF(72, 192, 30, 12) },
    };
    for (const Case& c : cases) {
        // Checked in two stages, so a failure shows whether the turning back or the step to the
        // top-left origin went wrong.
        EXPECT_EQ(unrotatedPageRect(c.textBox, c.frame), c.pageRect) << c.what;
        EXPECT_EQ(foundBox(c.textBox, c.frame).rect(), c.box) << c.what;
    }
}

TEST(PageText, WordBoxesStandWhereTheTextIsOnTurnedAndOffsetPages)
{
    // The same words on pages with every rotation and with boxes that do not start at 0, 0. "Hello" is 27.34
    // points wide in Helvetica 12, so its box must start at the text position and be about that wide.
    struct Case {
        const char* what;
        TextPdfPage page;
        double textX; // from the media box's left edge
        double baseline; // from the media box's bottom edge
        double mediaHeight;
    };
    // The box strings give left, bottom, right and top. With a media box from 30, 100, text at
    // 100, 700 lies 70 and 600 points from its corner. With one from -40, -60, text at 10, 20 lies
    // at 50, 80, and the height is 740 + 60 = 800.
    const Case cases[] = {
        { "upright", { {}, {}, 0, "72 700 Td (Hello again) Tj" }, 72, 700, 792 },
        { "quarter turn", { {}, {}, 90, "72 700 Td (Hello again) Tj" }, 72, 700, 792 },
        { "half turn", { {}, {}, 180, "72 700 Td (Hello again) Tj" }, 72, 700, 792 },
        { "three quarters", { {}, {}, 270, "72 700 Td (Hello again) Tj" }, 72, 700, 792 },
        { "raised media box", { QStringLiteral("0 100 612 892"), {}, 0, "72 800 Td (Hello again) Tj" }, 72, 700, 792 },
        { "offset media and crop box, quarter turn",
            { QStringLiteral("30 100 642 892"), QStringLiteral("60 150 600 850"), 90, "100 700 Td (Hello again) Tj" },
            70, 600, 792 },
        { "offset media box, three quarters",
            { QStringLiteral("-40 -60 560 740"), {}, 270, "10 20 Td (Hello again) Tj" }, 50, 80, 800 },
    };
    for (const Case& c : cases) {
        const OpenTextPdf pdf(buildTextPdf({ c.page }));
        ASSERT_TRUE(pdf.document) << c.what;
        const std::unique_ptr<poppler::page> page = pdf.page(0);
        const SmartFoundPage words = foundWords(*page);
        // Has to stop the test on a mismatch, because front() below needs at least one item.
        ASSERT_EQ(textsOf(words), QStringList({ QStringLiteral("Hello"), QStringLiteral("again") })) << c.what;
        const SmartFoundPage lines = foundLines(*page);
        ASSERT_EQ(textsOf(lines), QStringList({ QStringLiteral("Hello again") })) << c.what;
        // A line's box begins at the corner of its first word, on turned pages too.
        EXPECT_EQ(rectOf(lines.items->front()).topLeft(), rectOf(words.items->front()).topLeft()) << c.what;
        ASSERT_TRUE(words.size && words.size->h);
        // The recorded size is that of the unturned media box: it stays 792 high on a quarter turn
        // and does not become 612.
        EXPECT_EQ(*words.size->h, c.mediaHeight) << c.what;
        const QRectF box = rectOf(words.items->front());
        const double bottom = c.mediaHeight - box.y() - box.height(); // back to a bottom-left origin
        EXPECT_NEAR(box.x(), c.textX, 0.5) << c.what;
        EXPECT_NEAR(box.width(), 27.34, 0.5) << c.what;
        EXPECT_LT(bottom, c.baseline) << c.what << ": the box reaches below the baseline";
        EXPECT_GT(bottom + box.height(), c.baseline + 7) << c.what << ": and above the capital letters";
        // Less than two font sizes, so the box cannot span a neighbouring line or have its sides
        // swapped.
        EXPECT_LT(box.height(), 2 * kTextPdfFontSize) << c.what;
    }
}

TEST(PageText, LinesJoinTheWordsOfEachLine)
{
    struct Case {
        const char* what;
        QByteArray content;
        QStringList lines;
    };
    // Td moves relative to the start of the current line, so "Right" lands at 372, 700, on the
    // same baseline as "Total due". The wide gap makes it a line of its own, listed last. In the
    // pieces case the only blank comes from the third string, so joining must not add one. The Tm
    // matrices turn the text itself while the page stays upright.
    const Case cases[] = {
        { "two lines and a column", "72 700 Td (Total due) Tj 0 -20 Td (Second line) Tj 300 20 Td (Right) Tj",
            { QStringLiteral("Total due"), QStringLiteral("Second line"), QStringLiteral("Right") } },
        { "pieces without a blank between them", "72 700 Td (Sub) Tj (total) Tj ( 12) Tj",
            { QStringLiteral("Subtotal 12") } },
        { "text running upwards", "0 1 -1 0 300 200 Tm (Up we go) Tj", { QStringLiteral("Up we go") } },
        { "text running downwards", "0 -1 1 0 300 600 Tm (Down we go) Tj", { QStringLiteral("Down we go") } },
        { "upside down", "-1 0 0 -1 400 600 Tm (Head stand) Tj", { QStringLiteral("Head stand") } },
        { "outside the page", "72 2700 Td (Off the page) Tj", {} },
    };
    for (const Case& c : cases) {
        const OpenTextPdf pdf(buildTextPdf({ { {}, {}, 0, c.content } }));
        // The poppler page is destroyed at the end of this statement, so the record has to stand
        // on its own.
        const SmartFoundPage lines = foundLines(*pdf.page(0));
        EXPECT_EQ(*lines.size->w, 612.0);
        EXPECT_EQ(*lines.size->h, 792.0);
        EXPECT_EQ(textsOf(lines), c.lines) << c.what;
        // The page without visible text still has an items list, an empty one, so this dereference
        // holds for all cases.
        for (const SmartFoundItem& item : *lines.items) {
            ASSERT_TRUE(item.box && item.box->rect()) << "every line has a full box";
            // Lines read from a PDF carry text and box, and leave these optional fields unset.
            EXPECT_FALSE(item.font || item.bl || item.cf);
        }
    }
    const OpenTextPdf pdf(buildTextPdf({ { {}, {}, 0, "72 700 Td (Total due) Tj" } }));
    const SmartFoundPage lines = foundLines(*pdf.page(0));
    ASSERT_EQ(lines.items->size(), 1u);
    const QRectF box = rectOf(lines.items->front());
    EXPECT_NEAR(box.x(), 72, 0.5);
    // The Helvetica widths of "Total due" add up to 4.169 em, which is 50.03 points at size 12.
    EXPECT_NEAR(box.width(), 50.03, 0.5);
    // Seen from the top the baseline is at 792 - 700 = 92, so the box has to start above 85 and
    // end below 92.
    EXPECT_LT(box.y(), 792 - 700 - 7) << "the line's box reaches above its capitals";
    EXPECT_GT(box.y() + box.height(), 792 - 700) << "and below its baseline";
}

// An octal escape in a PDF string has at most three digits, so \24045 is the no-break space
// followed by the digits 45. Each emoji takes two UTF-16 units, and the pair of them must come out
// as one word of four units, not be split inside a character.
TEST(PageText, WordsAreTheRunsBetweenWhiteSpace)
{
    // \200 is an emoji outside the basic plane, \240 a no-break space (see textPdfFont).
    const OpenTextPdf pdf(
        buildTextPdf({ { {}, {}, 0, "72 700 Td (total 12\\24045 total) Tj 0 -20 Td (\\200\\200 last) Tj" } }));
    const SmartFoundPage words = foundWords(*pdf.page(0));
    EXPECT_EQ(textsOf(words),
        QStringList({ QStringLiteral("total"), QStringLiteral("12"), QStringLiteral("45"), QStringLiteral("total"),
            QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x98\x80"), QStringLiteral("last") }));
    // Guards the at() calls below, which go up to index 5.
    ASSERT_EQ(words.items->size(), 6u);
    const QRectF first = rectOf(words.items->at(0));
    // The second "total" has the same text as the first, so a search by text alone would find the
    // first box again.
    const QRectF second = rectOf(words.items->at(3));
    EXPECT_GT(second.x(), first.right()) << "each occurrence has its own box";
    EXPECT_NEAR(second.y(), first.y(), 0.01);
    const QRectF twelve = rectOf(words.items->at(1));
    const QRectF fortyFive = rectOf(words.items->at(2));
    // Two digits of 0.556 em at size 12 are 13.34 points; a word running on into 45 would be about
    // twice as wide or more.
    EXPECT_NEAR(twelve.width(), 13.34, 0.5) << "a no-break space ends a word";
    EXPECT_GT(fortyFive.x(), twelve.right());
    // The gap is one Helvetica blank, 0.278 em or 3.34 points, so the emoji word's box must end
    // where its last glyph does.
    EXPECT_NEAR(rectOf(words.items->at(5)).x(), rectOf(words.items->at(4)).right() + 3.34, 0.5);
}

// The two readers differ on a page without text: foundLines writes an empty items array, while
// foundWords leaves items out. The exact JSON is compared to hold on to that difference.
TEST(PageText, PagesWithoutTextHaveNoWordsAndNoLines)
{
    struct Case {
        const char* what;
        QByteArray content;
        const char* linesJson;
        const char* wordsJson;
    };
    const Case cases[] = {
        { "no text", "", "{\"size\":{\"h\":792,\"w\":612},\"items\":[]}", "{\"size\":{\"h\":792,\"w\":612}}" },
        { "blanks", "72 700 Td (   ) Tj", "{\"size\":{\"h\":792,\"w\":612},\"items\":[]}",
            "{\"size\":{\"h\":792,\"w\":612}}" },
        { "no-break spaces", "72 700 Td (\\240\\240) Tj", "{\"size\":{\"h\":792,\"w\":612},\"items\":[]}",
            "{\"size\":{\"h\":792,\"w\":612}}" },
    };
    for (const Case& c : cases) {
        const OpenTextPdf pdf(buildTextPdf({ { {}, {}, 0, c.content } }));
        const std::unique_ptr<poppler::page> page = pdf.page(0);
        EXPECT_EQ(foundLines(*page).toData(false).value_or("<none>"), QByteArray(c.linesJson)) << c.what;
        EXPECT_EQ(foundWords(*page).toData(false).value_or("<none>"), QByteArray(c.wordsJson)) << c.what;
    }
}

TEST(PageText, DocumentsTakeAuthorCreatorAndTheFirstPages)
{
    // Builds pages reading "Page 1", "Page 2" and so on, so the test can tell which pages were
    // taken and in what order.
    auto pages = [](int count) {
        std::vector<TextPdfPage> specs;
        for (int i = 0; i < count; ++i)
            specs.push_back({ {}, {}, 0, "72 700 Td (Page " + QByteArray::number(i + 1) + ") Tj" });
        return specs;
    };
    struct Case {
        int pageCount;
        int maxPages;
        QByteArray info;
        size_t pagesTaken;
        const char* author;
        const char* creator;
    };
    // The limit caps the count, so 10 pages with a limit of 3 give 3, and 1 page gives 1. Zero and
    // negative limits take no pages. The escaped brackets in the creator must come out as plain
    // ones.
    const Case cases[] = {
        { 1, 3, {}, 1, "", "" },
        { 10, 3, "<< /Author (Ann Example) /Creator (Scanner \\(v2\\)) >>", 3, "Ann Example", "Scanner (v2)" },
        { 10, 0, {}, 0, "", "" },
        { 2, -1, {}, 0, "", "" },
    };
    for (const Case& c : cases) {
        const OpenTextPdf pdf(buildTextPdf(pages(c.pageCount), c.info));
        const SmartFoundDocument document = foundWordsDocument(*pdf.document, c.maxPages);
        EXPECT_EQ(document.author, QString::fromUtf8(c.author));
        EXPECT_EQ(document.creator, QString::fromUtf8(c.creator));
        EXPECT_EQ(document.source, QStringLiteral("pdf"));
        // The page list is set even when the limit lets no page in.
        ASSERT_TRUE(document.pages);
        ASSERT_EQ(document.pages->size(), c.pagesTaken) << c.pageCount << " pages, at most " << c.maxPages;
        for (size_t i = 0; i < c.pagesTaken; ++i)
            EXPECT_EQ(textsOf(document.pages->at(i)), QStringList({ QStringLiteral("Page"), QString::number(i + 1) }));

        // The overload for bytes must give the same record as the one for an open document; its
        // result is optional because the bytes may not open.
        const auto fromBytes = foundWordsDocument(pdf.bytes, c.maxPages);
        ASSERT_TRUE(fromBytes);
        EXPECT_EQ(fromBytes->toData(false), document.toData(false));
    }
    // Bytes that are no PDF and an empty array both give no document, which differs from a
    // document without pages.
    EXPECT_FALSE(foundWordsDocument(QByteArray("%PDF-1.7 not really"), 3));
    EXPECT_FALSE(foundWordsDocument(QByteArray(), 3));
}

TEST(PageText, WholeDocumentsUseStoredLayersThatHoldItems)
{
    const OpenTextPdf pdf(buildTextPdf({ { {}, {}, 0, "72 700 Td (One) Tj" }, { {}, {}, 0, "72 700 Td (Two) Tj" },
        { {}, {}, 0, "72 700 Td (Three) Tj" } }));
    // The size differs from the PDF page's 612 by 792, so the JSON comparison would show it if the
    // layer were measured anew.
    SmartFoundPage recognised(SmartFoundSize(QSizeF(100, 200)));
    recognised.items = std::vector { SmartFoundItem(QStringLiteral("recognised"), std::nullopt) };
    SmartFoundPage emptyLayer(SmartFoundSize(QSizeF(100, 200)));
    emptyLayer.items = std::vector<SmartFoundItem>();

    const SmartFoundDocument lines = foundLinesDocument(*pdf.document);
    ASSERT_EQ(lines.pages->size(), 3u);
    EXPECT_EQ(textsOf(lines.pages->at(2)), QStringList({ QStringLiteral("Three") }));
    EXPECT_EQ(lines.source, QStringLiteral("pdf"));

    // Two layers for three pages: the first has an item and is used, the second has an empty list,
    // and the third page has none. The last two fall back to the lines of the PDF, page by page.
    const SmartFoundDocument document = foundDocument(*pdf.document, { recognised, emptyLayer });
    ASSERT_EQ(document.pages->size(), 3u);
    EXPECT_EQ(document.pages->at(0).toData(false), recognised.toData(false)) << "a layer with items is taken as is";
    EXPECT_EQ(textsOf(document.pages->at(1)), QStringList({ QStringLiteral("Two") })) << "an empty layer is not";
    EXPECT_EQ(textsOf(document.pages->at(2)), QStringList({ QStringLiteral("Three") })) << "nor a missing one";
    EXPECT_EQ(document.author, QString());
}

TEST(PageText, PopplerDiagnosticsGoToTheLogEscaped)
{
    // In place before the PDFs are opened, because the messages arise while poppler reads them.
    LogCapture capture;
    EXPECT_FALSE(foundWordsDocument(QByteArray("%PDF-1.7 not really"), 3));
    // The stray word after Tj is no PDF operator, so poppler complains about it but still delivers
    // the text. Its byte E9 is not ASCII and has to reach the log as <e9>.
    const OpenTextPdf pdf(buildTextPdf({ { {}, {}, 0, "72 700 Td (Fine) Tj w\xe9ird" } }));
    EXPECT_EQ(textsOf(foundWords(*pdf.page(0))), QStringList({ QStringLiteral("Fine") }));

    const QStringList lines = capture.startingWith(QStringLiteral("#pdf poppler: "), ZimLogLevelTrace);
    EXPECT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("w<e9>ird"))) << lines.join(u'\n').toStdString();
    // Only printable ASCII, 0x20 to 0x7E, may remain, so no control character or raw byte from a
    // document gets into a log line.
    for (const QString& line : lines) {
        for (const QChar c : line)
            EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << line.toStdString();
    }
}
