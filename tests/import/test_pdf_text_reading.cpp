// Reading-order page text and the test for PDFs made by text-recognition tools, over PDFs made here.
#include "import/pdf_text_reading.h"

#include "log_capture.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/text_pdf_builder.h"

#include <gtest/gtest.h>

namespace {

TEST(PdfTextReading, OCRDocumentsByCreatorAndProducer)
{
    struct Case {
        const char* creator;
        const char* producer;
        bool ocr;
    };
    const Case cases[] = {
        { "ABBYY FineReader 15", "Some Producer", true },
        { "abbyy finereader", "", true },
        { "Quorvel/2.1 (OCR)", "", true },
        { "Quorvel/2.1", "", false },
        { "", "macOS Version 14.1 (Build 23B74) Quartz PDFContext", true },
        { "Writer", "Adobe Acrobat Pro 23.1 Paper Capture Plug-in", true },
        { "Writer", "Adobe Acrobat Pro 23.1", false },
        { "My ScanSnap", "", false },
        { "", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.creator);
        EXPECT_EQ(isOCRDocument(QString::fromUtf8(c.creator), QString::fromUtf8(c.producer)), c.ocr);
    }
    // qpdf reads the bytes in place: they outlive the document.
    const QByteArray bytes
        = buildTextPdf({ { {}, {}, 0, "(x) Tj" } }, "<< /Creator (ScanSnap Manager) /Producer (x) >>");
    const auto document = SmartPDFDocument::fromData(bytes);
    ASSERT_TRUE(document);
    EXPECT_TRUE(isOCRDocument(*document));
}

TEST(PdfTextReading, PageSizeFlags)
{
    struct Case {
        const char* mediaBox;
        bool letter;
        bool landscape;
    };
    const Case cases[] = {
        { "0 0 595 842", true, false },
        { "0 0 842 595", true, true },
        { "0 0 612 792", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaBox);
        const OpenTextPdf pdf(buildTextPdf({ { QString::fromLatin1(c.mediaBox), {}, 0, "" } }));
        const ZRPDFPage page(pdf.page(0).get(), 0);
        EXPECT_EQ(page.isLetter(), c.letter);
        EXPECT_EQ(page.isLandscape(), c.landscape);
        EXPECT_FALSE(page.string()); // no text on the page
    }
}

TEST(PdfTextReading, LinesComeInReadingOrder)
{
    // The right run is first in the page's text; the third line is lower down.
    const OpenTextPdf pdf(buildTextPdf({ { "0 0 595 842", {}, 0,
        "1 0 0 1 300 700 Tm (Right) Tj 1 0 0 1 72 700 Tm (Left) Tj 1 0 0 1 72 500 Tm (Total \x93"
        "due\x94) Tj "
        "1 0 0 1 72 600 Tm (Middle \x96 line) Tj" } }));
    const ZRPDFPage page(pdf.page(0).get(), 2);
    ASSERT_TRUE(page.string());
    EXPECT_EQ(*page.string(), QStringLiteral("Left Right\nMiddle - line\nTotal \"due\""));
    ASSERT_EQ(page.lines().size(), 4);
    EXPECT_EQ(page.lines().at(0).string, QStringLiteral("Left"));
    EXPECT_GT(page.lines().at(0).bbox.y(), page.lines().at(2).bbox.y()); // bottom-left origin: higher is larger
    EXPECT_EQ(page.pageNumber(), 2);

    // Each line keeps its place in the page's own text (poppler's order); "ight" in the reading-order text
    // maps one character into the line "Right".
    const ZRPDFLine& right = page.lines().at(1);
    EXPECT_EQ(right.range.length, 5u);
    EXPECT_NE(right.range.location, page.lines().at(0).range.location);
    EXPECT_EQ(page.originalRangeForRange({ 6, 4 }), (ZRTextRange { right.range.location + 1, 4 }));
    EXPECT_EQ(page.originalRangeForRange({ 1000, 2 }), (ZRTextRange { ZRTextRange::notFound, 0 }));
}

TEST(PdfTextReading, NormalisationKeepsTheLength)
{
    const QString text = QStringLiteral("a\u00A0b\u2009c\u2013d\u2019e\u201Cf\u201D\ng") + QChar(u'\0');
    const QString normalised = ZRPDFPage::normalizePDFString(text);
    EXPECT_EQ(normalised, QStringLiteral("a b c-d'e\"f\" g "));
    EXPECT_EQ(normalised.size(), text.size());
}

TEST(PdfTextReading, AMissingPageIsAFailedAssertion)
{
    LogCapture capture;
    const ZRPDFPage page(nullptr, -1);
    EXPECT_FALSE(page.string());
    EXPECT_EQ(capture.count(QStringLiteral("An important assertion did fail."), ZimLogLevelWarning), 1);
}

} // namespace
