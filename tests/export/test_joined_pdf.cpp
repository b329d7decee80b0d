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
    void putFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QStringList sources() const { return { path("a.pdf"), path("b.pdf"), path("c.pdf") }; }
    QTemporaryDir dir;
};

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

    const ZRJoinedPdfResult some = writeJoinedPDF(target,
        { inputs.path("broken.pdf"), QUrl::fromLocalFile(inputs.path("c.pdf")).toString(), inputs.path("missing.pdf") },
        true);
    EXPECT_TRUE(some.written);
    EXPECT_EQ(some.pageCount, 2);
    EXPECT_EQ(some.unreadable, (QList<int> { 0, 2 }));
    EXPECT_EQ(firstWords(target, 2), (QStringList { "gamma1", "" }));

    const QString none = inputs.path(QStringLiteral("none.pdf"));
    const ZRJoinedPdfResult nothing = writeJoinedPDF(none, { inputs.path("broken.pdf") }, false);
    EXPECT_FALSE(nothing.written);
    EXPECT_EQ(nothing.unreadable, QList<int> { 0 });
    EXPECT_FALSE(QFile::exists(none));
    EXPECT_FALSE(writeJoinedPDF(none, {}, true).written);
    EXPECT_FALSE(QFile::exists(none));
}
