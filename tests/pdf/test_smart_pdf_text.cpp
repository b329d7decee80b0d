/*
 * Reads the words and lines of PDF pages and gathers them into records for a whole document. Words
 * and lines come from the text in the PDF itself, while foundDocument() prefers a layer stored on
 * a page if that layer holds items. The generated pages carry their own number as text, so a wrong
 * page or order shows in the strings compared. Every second page is turned, to check that
 * positions and sizes are given as if it were not.
 */
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "pdf/smart_pdf_text.h"
#include "text_pdf_builder.h"

#include <gtest/gtest.h>

namespace {

QStringList textsOf(const SmartFoundPage& page)
{
    QStringList texts;
    for (const SmartFoundItem& item : page.items.value_or(std::vector<SmartFoundItem>()))
        texts.append(item.text.value_or(QStringLiteral("<none>")));
    return texts;
}

/// A document of `count` pages showing "Page 1", "Page 2", ..., every second one turned a quarter. The bytes
/// stay with the document: qpdf reads them in place.
struct NumberedPages {
    // Counting starts at 0, so the turned pages are those showing "Page 2", "Page 4" and so on.
    explicit NumberedPages(int count, const QByteArray& info = {})
    {
        std::vector<TextPdfPage> pages;
        for (int i = 0; i < count; ++i)
            pages.push_back({ {}, {}, i % 2 ? 90 : 0, "72 700 Td (Page " + QByteArray::number(i + 1) + ") Tj" });
        bytes = buildTextPdf(pages, info);
        document = SmartPDFDocument::fromData(bytes);
    }

    // Declared before the document and therefore destroyed after it, as members go in reverse
    // order.
    QByteArray bytes;
    std::unique_ptr<SmartPDFDocument> document;
};

} // namespace

TEST(SmartPDFText, PagesReadTheirOwnLinesAndWords)
{
    const NumberedPages pdf(3);
    SmartPDFDocument* document = pdf.document.get();
    ASSERT_TRUE(document);
    for (qint64 index = 0; index < 3; ++index) {
        const SmartPDFPage& page = *document->smartPage(index);
        const QString number = QString::number(index + 1);
        const SmartFoundPage lines = foundLines(page);
        const SmartFoundPage words = foundWords(page);
        EXPECT_EQ(textsOf(lines), QStringList({ QStringLiteral("Page ") + number }));
        EXPECT_EQ(textsOf(words), QStringList({ QStringLiteral("Page"), number }));
        // The box and its coordinates are optional, so they are checked before the next line reads
        // them.
        ASSERT_TRUE(words.items && words.items->front().box && words.items->front().box->x);
        EXPECT_NEAR(*words.items->front().box->x, 72, 0.5) << "turned pages give unturned boxes";
        // The second page is turned a quarter, yet its size stays 612 × 792 instead of becoming
        // 792 × 612.
        EXPECT_EQ(words.size->size(), QSizeF(612, 792));
    }
}

TEST(SmartPDFText, DocumentsCarryAuthorCreatorSourceAndPages)
{
    struct Case {
        int pageCount;
        QByteArray info;
        int maxPages;
        size_t wordPages;
        const char* author;
        const char* creator;
    };
    // The limit applies to words: a document shorter than the limit gives the pages it has, ten
    // pages with a limit of 3 give three, and a limit of 0 gives none, not all of them.
    const Case cases[] = {
        { 1, {}, 3, 1, "", "" },
        { 10, "<< /Author (Ann Example) /Creator (Scan) >>", 3, 3, "Ann Example", "Scan" },
        { 4, "<< /Author (Ann) >>", 0, 0, "Ann", "" },
    };
    for (const Case& c : cases) {
        const NumberedPages pdf(c.pageCount, c.info);
        const SmartPDFDocument* document = pdf.document.get();
        ASSERT_TRUE(document);
        const SmartFoundDocument words = foundWordsDocument(*document, c.maxPages);
        const SmartFoundDocument lines = foundLinesDocument(*document);
        // Both records must carry the same attributes, with missing ones as empty text. Pointers
        // avoid copying the records.
        for (const SmartFoundDocument* record : { &words, &lines }) {
            EXPECT_EQ(record->author, QString::fromUtf8(c.author));
            EXPECT_EQ(record->creator, QString::fromUtf8(c.creator));
            EXPECT_EQ(record->source, QStringLiteral("pdf"));
        }
        ASSERT_EQ(words.pages->size(), c.wordPages);
        ASSERT_EQ(lines.pages->size(), size_t(c.pageCount));
        for (size_t i = 0; i < c.wordPages; ++i)
            EXPECT_EQ(textsOf(words.pages->at(i)), QStringList({ QStringLiteral("Page"), QString::number(i + 1) }));
        // The last page is the telling one for lines: with ten pages it is "Page 10", well past
        // the limit given for the words.
        EXPECT_EQ(textsOf(lines.pages->back()), QStringList({ QStringLiteral("Page %1").arg(c.pageCount) }));
    }
}

TEST(SmartPDFText, WholeDocumentsTakeStoredLayersThatHoldItems)
{
    const NumberedPages pdf(3);
    SmartPDFDocument* document = pdf.document.get();
    ASSERT_TRUE(document);
    // The layer's size differs from the page's 612 × 792, so the comparison below also shows that
    // the stored layer is taken whole.
    SmartFoundPage recognised(SmartFoundSize(QSizeF(100, 200)));
    recognised.items = std::vector { SmartFoundItem(QStringLiteral("recognised"), std::nullopt) };
    SmartFoundPage emptyLayer(SmartFoundSize(QSizeF(100, 200)));
    // The list is present but empty, which must not hide the page's own text.
    emptyLayer.items = std::vector<SmartFoundItem>();
    document->smartPage(0)->setFoundPage(recognised);
    document->smartPage(1)->setFoundPage(emptyLayer);

    const SmartFoundDocument whole = foundDocument(*document);
    ASSERT_EQ(whole.pages->size(), 3u);
    // The first page gives its stored layer. The second has an empty layer and the third has none,
    // so both fall back to the lines in the PDF.
    EXPECT_EQ(whole.pages->at(0).toData(false), recognised.toData(false));
    EXPECT_EQ(textsOf(whole.pages->at(1)), QStringList({ QStringLiteral("Page 2") }));
    EXPECT_EQ(textsOf(whole.pages->at(2)), QStringList({ QStringLiteral("Page 3") }));
    EXPECT_EQ(textsOf(foundLines(*document->smartPage(0))), QStringList({ QStringLiteral("Page 1") }))
        << "a page's lines are its PDF text, not its stored layer";
}
