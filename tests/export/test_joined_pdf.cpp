/*
 * Joins small PDFs with writeJoinedPDF and reads the written file back to check page order, page
 * sizes, text and the list of inputs that failed. Each test builds its sources in a temporary
 * directory owned by ThreeDocuments, which also receives the joined file. Drawn pages carry words
 * such as "beta2", so the first word on a page tells both the source document and the page within
 * it. An empty first word marks a page that duplex padding added.
 */
#include "export/joined_pdf.h"

#include "pdf/document_manager.h"
#include "pdf_info.h"
#include "pdf_readback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// Three documents of 3, 2 and 1 pages; the second is Letter, the others A4.
struct ThreeDocuments {
    ThreeDocuments()
    {
        putFile(QStringLiteral("a.pdf"), drawnPdf(a4Pages(3), QStringLiteral("alpha")));
        putFile(QStringLiteral("b.pdf"), drawnPdf(QList<QSizeF>(2, QSizeF(612, 792)), QStringLiteral("beta")));
        putFile(QStringLiteral("c.pdf"), drawnPdf(a4Pages(1), QStringLiteral("gamma")));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // An ASSERT inside a helper returns from this function only, which is why it returns void; the
    // calling test goes on after a failure. The QFile closes when it leaves scope, so the bytes
    // are on disk before a join opens the path.
    void putFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList sources() const { return { path("a.pdf"), path("b.pdf"), path("c.pdf") }; }
    // Removes the directory and its files on destruction, so paths from path() are good only while
    // this object lives.
    QTemporaryDir dir;
};

// Gives one entry per page, left empty where a page has no words. Word pages count from 1, hence
// the shift by one, and pageCount must cover the last page that has a word.
QStringList firstWords(const QString& path, int pageCount)
{
    QStringList perPage(pageCount);
    for (const PlacedWord& word : wordsOf(path)) {
        if (perPage[word.page - 1].isEmpty())
            perPage[word.page - 1] = word.text;
    }
    return perPage;
}

} // namespace

TEST(JoinedPdf, PagesFollowInOrderAndDuplexPadsOddDocumentsWithAPageOfTheirSize)
{
    // Duplex fills each document up to an even number of pages: 3 becomes 4, 2 stays 2 and 1
    // becomes 2, so 6 pages grow to 8. The added page after alpha3 is 595 wide like the rest of
    // its document, not 612 like the Letter page that follows it.
    const struct {
        bool duplex;
        QStringList words;
        QList<double> widths;
    } cases[] = {
        { false, { "alpha1", "alpha2", "alpha3", "beta1", "beta2", "gamma1" }, { 595, 595, 595, 612, 612, 595 } },
        { true, { "alpha1", "alpha2", "alpha3", "", "beta1", "beta2", "gamma1", "" },
            { 595, 595, 595, 595, 612, 612, 595, 595 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duplex ? "duplex" : "simplex");
        ThreeDocuments inputs;
        const QString target = inputs.path(QStringLiteral("Quorvel.pdf"));
        const ZRJoinedPdfResult result = writeJoinedPDF(target, inputs.sources(), c.duplex);
        EXPECT_TRUE(result.written);
        // The reported count includes the padding pages.
        EXPECT_EQ(result.pageCount, c.words.size());
        EXPECT_TRUE(result.unreadable.isEmpty());
        expectSoundPdf(target);
        EXPECT_EQ(pdfInfo(target, QStringLiteral("Pages")), QString::number(c.words.size()));
        EXPECT_EQ(pdfInfoTextOfFile(target, "/Producer"), smartPDFProducer());
        EXPECT_EQ(firstWords(target, int(c.words.size())), c.words);
        QList<double> widths;
        for (const PageFacts& page : pagesOf(target))
            widths.append(page.mediaBox.width());
        EXPECT_EQ(widths, c.widths);
    }
}

TEST(JoinedPdf, UnreadableInputsAreSkippedAndNamedAndNoneReadableWritesNothing)
{
    ThreeDocuments inputs;
    inputs.putFile(QStringLiteral("broken.pdf"), "%PDF-1.4 not really");
    const QString target = inputs.path(QStringLiteral("Quorvel.pdf"));

    // The one good input sits between two bad ones and is passed as a file URL instead of a plain
    // path, so both forms have to be accepted.
    const ZRJoinedPdfResult some = writeJoinedPDF(target,
        { inputs.path("broken.pdf"), QUrl::fromLocalFile(inputs.path("c.pdf")).toString(), inputs.path("missing.pdf") },
        true);
    EXPECT_TRUE(some.written);
    EXPECT_EQ(some.pageCount, 2);
    // Failures are reported as positions in the input list: 0 for the damaged file, 2 for the one
    // that does not exist.
    EXPECT_EQ(some.unreadable, (QList<int> { 0, 2 }));
    EXPECT_EQ(firstWords(target, 2), (QStringList { "gamma1", "" }));

    const QString none = inputs.path(QStringLiteral("none.pdf"));
    const ZRJoinedPdfResult nothing = writeJoinedPDF(none, { inputs.path("broken.pdf") }, false);
    EXPECT_FALSE(nothing.written);
    EXPECT_EQ(nothing.unreadable, QList<int> { 0 });
    EXPECT_FALSE(QFile::exists(none));
    // An empty input list counts as nothing to write, just like a list in which every input fails.
    EXPECT_FALSE(writeJoinedPDF(none, {}, true).written);
    EXPECT_FALSE(QFile::exists(none));
}

TEST(JoinedPdf, AnInputWhosePageTreeBreaksWhileJoiningLeavesNoPageBehind)
{
    ThreeDocuments inputs;
    // Found by the fuzzer: a page tree that counts 0 pages under one kid, with damaged objects.
    // qpdf opens it, and throws once a page is added to or after its pages.
    QByteArray bytes("%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R e>>\nndobj\n2 0 obj\n<< /Type /Pages /Kids "
                     "[3 0 R] /Count 0 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842]");
    // The zero bytes are appended by count because a QByteArray made from a plain C string stops
    // at the first one.
    bytes += QByteArray(39, '\0');
    bytes
        += " /Resources << >> /Contents 4 0 R >>\nendo/Font0 obj\n<< /Le/ngth 0 "
           ">>\nstream\n\nendstream\nendobj\nxre]\n0 "
           "5\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n \n0000000115 00000 n \n0000000219 00000 n "
           "\ntrailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n268\n%%EOF\n";
    inputs.putFile(QStringLiteral("tree.pdf"), bytes);
    const QString target = inputs.path(QStringLiteral("joined.pdf"));

    // The damaged file comes first, so the good one has to be added after the failure; this checks
    // that the failed input does not spoil the pages that follow.
    const ZRJoinedPdfResult first = writeJoinedPDF(target, { inputs.path("tree.pdf"), inputs.path("c.pdf") }, true);
    EXPECT_TRUE(first.written);
    EXPECT_EQ(first.unreadable, QList<int> { 0 });
    EXPECT_EQ(first.pageCount, 2) << "the padded page of c.pdf, nothing of the broken input";
    EXPECT_EQ(firstWords(target, 2), (QStringList { "gamma1", "" }));

    const QString none = inputs.path(QStringLiteral("none.pdf"));
    // The same path given twice is tried and reported twice, once per position.
    const ZRJoinedPdfResult twice = writeJoinedPDF(none, { inputs.path("tree.pdf"), inputs.path("tree.pdf") }, true);
    EXPECT_FALSE(twice.written) << "a join whose every input failed writes nothing";
    EXPECT_EQ(twice.unreadable, (QList<int> { 0, 1 }));
    EXPECT_FALSE(QFile::exists(none));
}
