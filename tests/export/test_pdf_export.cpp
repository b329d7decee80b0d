/*
 * Exports a mixed list of documents to one PDF and reads the result back. MixedDocuments builds
 * the list in a test library, whose shared settings also hold the corner templates for the stamps.
 * One test writes to a path it names itself, the other passes no path and checks the stamped pages
 * of a temporary file. Both expect the export to carry on past a document it can't read and to
 * report that document's uid.
 */
#include "export/paper_provider.h"
#include "export/pdf_export.h"

#include "pdf_readback.h"
#include "settings/default_templates.h"
#include "zimkit/file.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

/// Three documents: three A4 pages, no stored PDF, and a stored file that is no PDF.
struct MixedDocuments {
    MixedDocuments()
    {
        // The page number is appended to the text when a page is drawn, so the first page reads
        // "body1".
        withPages = open.documentWithPdf(QStringLiteral("Invoice"), drawnPdf(a4Pages(3), QStringLiteral("body")));
        withPages->setName(QStringLiteral("RE-42"));
        withPages->setDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
        withPages->setGross(Decimal::fromInt(119));
        withoutPdf = open.document(QStringLiteral("Empty"));
        broken = open.documentWithPdf(QStringLiteral("Broken"), "no PDF inside");
        SettingsSchema* shared = open.shared();
        shared->setSTemplatePDFTopLeft(defaultTemplatePDFTopLeft());
        shared->setSTemplatePDFTopRight(defaultTemplatePDFTopRight());
        shared->setSTemplatePDFBottomLeft(defaultTemplatePDFBottomLeft());
        shared->setSTemplatePDFBottomRight(QString());
    }
    QList<DocumentSchema*> all() const { return { withPages, withoutPdf, broken }; }
    OutputLibrary open;
    DocumentSchema* withPages = nullptr;
    DocumentSchema* withoutPdf = nullptr;
    DocumentSchema* broken = nullptr;
};

} // namespace

TEST(PdfExport, JoinedLeavesOutDocumentsWithoutPdfAndNamesUnreadableOnes)
{
    MixedDocuments documents;
    const QString target = documents.open.package.dir.filePath(QStringLiteral("Quorvel.pdf"));
    const ZRPdfExportResult result
        = zrExportPDFForPositions(documents.all(), target, false, true, documents.open.shared());
    EXPECT_EQ(result.path, target);
    // Having no stored PDF is not an error: the list names the document whose bytes can't be read
    // as a PDF, and not the one without any.
    EXPECT_EQ(result.unreadableUids, QStringList { documents.broken->uid() });
    EXPECT_EQ(pdfInfo(target, QStringLiteral("Pages")), QStringLiteral("4"));
}

TEST(PdfExport, FormattedDrawsTheLibraryStampsOnTheDefaultPaperIntoATemporaryFile)
{
    MixedDocuments documents;
    // With an empty target the export picks the path itself, so the path has to be taken from the
    // result.
    const ZRPdfExportResult result
        = zrExportPDFForPositions(documents.all(), QString(), true, false, documents.open.shared());
    ASSERT_FALSE(result.path.isEmpty());
    EXPECT_TRUE(result.path.startsWith(zrPrivateTempFolder())) << result.path.toStdString();
    EXPECT_TRUE(result.path.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(result.unreadableUids, QStringList { documents.broken->uid() });
    expectSoundPdf(result.path);

    const QList<PageFacts> pages = pagesOf(result.path);
    ASSERT_EQ(pages.size(), 4); // three pages and the blank one
    for (const PageFacts& page : pages)
        EXPECT_EQ(page.mediaBox, defaultPaperSize());
    QStringList firstPage;
    for (const PlacedWord& word : wordsOf(result.path)) {
        if (word.page == 1)
            firstPage.append(word.text);
    }
    // Sorting frees the check from the order in which words are read off the page. Capitals sort
    // before small letters, which puts "body1" last.
    firstPage.sort();
    // Reference, ISO date and title; the empty bottom-right template adds nothing (no amount).
    EXPECT_EQ(firstPage, (QStringList { "2024-03-05", "Invoice", "RE-42", "body1" }));
    EXPECT_TRUE(pdfInfo(result.path, QStringLiteral("Title")).startsWith(QStringLiteral("Quorvel - ")));
    // Today in the medium date style ("Mar 5, 2024"), not the short one ("3/5/24").
    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const QString title = zrFormattedPdfTitle();
    QLocale::setDefault(previous);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Quorvel - [A-Z][a-z]{2} \\d{1,2}, \\d{4}$")).match(title).hasMatch())
        << title.toStdString();
    EXPECT_EQ(pdfInfo(result.path, QStringLiteral("Creator")), zrFormattedPdfCreator());
    EXPECT_TRUE(zrFormattedPdfCreator().endsWith(QStringLiteral(" (EXPORT)")));
    // The temporary file is still there after the export returns, so the test deletes it.
    QFile::remove(result.path);
}
