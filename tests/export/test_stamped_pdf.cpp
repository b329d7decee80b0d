/*
 * Small source PDFs are written into a temporary folder, run through writeStampedPDF and read back
 * as words with boxes, page facts and raw page contents. Positions are compared with
 * zrStampGeometry or with matrices worked out by hand, in PDF points with y growing upwards. The
 * word helpers count pages from 1, while the list of page facts and the list of unreadable
 * documents count from 0.
 */
#include "export/stamped_pdf.h"

#include "pdf/document_manager.h"
#include "pdf_info.h"
#include "pdf_readback.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Upright A4 in whole points. The expected rectangles and matrices below are worked out from 595
// and 842, so they have to change together with this box.
const QRectF kPortrait(0, 0, 595, 842);

// The directory and its content are removed when the struct goes out of scope, so a written PDF
// has to be read back before that.
struct Folder {
    QString write(const QString& name, const QByteArray& bytes) const
    {
        // The local QFile is closed by its destructor on return, so the bytes are on disk before
        // the caller uses the path.
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// The braces fill the options by position, so the order here must follow the order of the fields
// in ZRStampedPdfOptions.
ZRStampedPdfOptions options(bool duplex = false, bool numbers = true)
{
    return { kPortrait, duplex, numbers, QStringLiteral("Stamped title"), QStringLiteral("Stamped creator") };
}

/// The six numbers of the matrix that places the source page on a written page.
QList<double> placement(const QByteArray& contents)
{
    // Looks for a "cm" operator directly followed by an object name starting with Fx, so other
    // transformations in the contents are passed over. The first match counts, and an empty result
    // means that no source page was placed.
    static const QRegularExpression pattern(
        QStringLiteral("([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) cm\\s*/Fx"));
    const auto match = pattern.match(QString::fromLatin1(contents));
    if (!match.hasMatch())
        return {};
    QList<double> numbers;
    for (int group = 1; group <= 6; ++group)
        numbers.append(match.captured(group).toDouble());
    return numbers;
}

// Sorting makes the result independent of the order in which the words were read, so expected
// lists have to be sorted too.
QStringList wordsOnPage(const QList<PlacedWord>& words, int page)
{
    QStringList found;
    for (const PlacedWord& word : words) {
        if (word.page == page)
            found.append(word.text);
    }
    found.sort();
    return found;
}

// The result points into the caller's list, so that list must stay alive and unchanged while the
// pointer is used; a temporary list would leave it dangling.
const PlacedWord* findWord(const QList<PlacedWord>& words, const QString& text, int page)
{
    for (const PlacedWord& word : words) {
        if (word.text == text && word.page == page)
            return &word;
    }
    return nullptr;
}

} // namespace

TEST(StampedPdf, GeometryInsetsTheFrameAndPutsTheStampLinesAroundIt)
{
    const ZRStampGeometry geometry = zrStampGeometry(kPortrait);
    // The frame ends at 42.525 + 756.95 = 799.475, exactly where the top band starts. The bottom
    // band ends at 18.525 + 20 = 38.525, which leaves 4 points below the frame.
    EXPECT_EQ(geometry.frame, QRectF(56.7, 42.525, 595 - 85.05, 842 - 85.05));
    EXPECT_EQ(geometry.topLine, QRectF(56.7, 842 - 42.525, 595 - 85.05, 20));
    EXPECT_EQ(geometry.bottomLine, QRectF(56.7, 18.525, 595 - 85.05, 20));
}

TEST(StampedPdf, FramedPagesCarryThePaperBoxTheSourceAndTheStampsInTheirBands)
{
    Folder folder;
    const QString source = folder.write(QStringLiteral("a.pdf"), drawnPdf(a4Pages(2), QStringLiteral("source")));
    const QString target = folder.path(QStringLiteral("framed.pdf"));
    // The four texts belong to top left, top right, bottom left and bottom right, in this order;
    // the last one is empty on purpose.
    const ZRStampedPdfResult result = writeStampedPDF(target,
        { { source,
            { QStringLiteral("TopLeftStamp"), QStringLiteral("TopRightStamp"), QStringLiteral("BottomLeftStamp"),
                {} } } },
        options());
    ASSERT_TRUE(result.written);
    EXPECT_EQ(result.pageCount, 2);
    expectSoundPdf(target);
    EXPECT_EQ(pdfInfo(target, QStringLiteral("Title")), QStringLiteral("Stamped title"));
    EXPECT_EQ(pdfInfo(target, QStringLiteral("Creator")), QStringLiteral("Stamped creator"));
    EXPECT_EQ(pdfInfoTextOfFile(target, "/Producer"), smartPDFProducer());
    for (const PageFacts& page : pagesOf(target))
        EXPECT_EQ(page.mediaBox, kPortrait);

    const QList<PlacedWord> words = wordsOf(target);
    const ZRStampGeometry geometry = zrStampGeometry(kPortrait);
    const double frameRight = geometry.frame.x() + geometry.frame.width();
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(findWord(words, QStringLiteral("source%1").arg(page), page));
        const struct {
            QString text;
            QRectF band;
            bool right;
        } stamps[] = {
            { "TopLeftStamp", geometry.topLine, false },
            { "TopRightStamp", geometry.topLine, true },
            { "BottomLeftStamp", geometry.bottomLine, false },
        };
        for (const auto& stamp : stamps) {
            // A missing word has to end the test here, since the pointer is dereferenced in the
            // checks that follow.
            const PlacedWord* word = findWord(words, stamp.text, page);
            ASSERT_TRUE(word) << stamp.text.toStdString();
            EXPECT_GE(word->box.y(), stamp.band.y() - 0.5) << stamp.text.toStdString();
            EXPECT_LE(word->box.y() + word->box.height(), stamp.band.y() + stamp.band.height() + 0.5)
                << stamp.text.toStdString();
            // Right-hand stamps are aligned by their end, so the word's right edge is compared:
            // 56.7 + 509.95 = 566.65, whatever the width of the text. Left-hand stamps start at
            // the frame's left edge.
            if (stamp.right)
                EXPECT_NEAR(word->box.x() + word->box.width(), frameRight, 1.5) << stamp.text.toStdString();
            else
                EXPECT_NEAR(word->box.x(), 56.7, 1.5) << stamp.text.toStdString();
        }
        // The empty bottom-right template leaves that corner without text.
        for (const PlacedWord& word : words) {
            if (word.page == page && word.box.y() < geometry.frame.y()) {
                EXPECT_EQ(word.text, QStringLiteral("BottomLeftStamp"));
            }
        }
    }
}

TEST(StampedPdf, SourcePagesAreCentredAndShrunkButNeverEnlarged)
{
    const double frameWidth = 595 - 85.05;
    const double frameHeight = 842 - 85.05;
    const double landscapeScale = frameWidth / 842;
    // For the landscape page the scale is 509.95 / 842 = 0.6056, which makes it 360.36 high and
    // puts it at y = 42.525 + (756.95 - 360.36) / 2 = 240.82. The small page would fit at a larger
    // scale but stays at 1.
    const struct {
        const char* name;
        QSizeF page;
        // False gives the page the whole paper instead of the frame. Empty stamp texts alone do
        // not: the first two cases have none and are still placed inside the frame.
        bool numbers;
        QList<double> matrix; // a b c d e f
    } cases[] = {
        { "landscape fills the frame's width", QSizeF(842, 595), true,
            { landscapeScale, 0, 0, landscapeScale, 56.7, 42.525 + (frameHeight - 595 * landscapeScale) / 2 } },
        { "small page keeps its size", QSizeF(200, 100), true,
            { 1, 0, 0, 1, 56.7 + (frameWidth - 200) / 2, 42.525 + (frameHeight - 100) / 2 } },
        { "without stamps the page fills the paper", QSizeF(842, 595), false,
            { 595.0 / 842, 0, 0, 595.0 / 842, 0, (842 - 595 * 595.0 / 842) / 2 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder;
        const QString source = folder.write(QStringLiteral("s.pdf"), drawnPdf({ c.page }));
        const QString target = folder.path(QStringLiteral("framed.pdf"));
        ASSERT_TRUE(writeStampedPDF(target, { { source, {} } }, options(false, c.numbers)).written);
        const QList<PageFacts> pages = pagesOf(target);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages[0].mediaBox, kPortrait);
        const QList<double> matrix = placement(pages[0].contents);
        // placement() returns either six numbers or none, so this guards the indexing below.
        ASSERT_EQ(matrix.size(), 6) << pages[0].contents.toStdString();
        for (int index = 0; index < 6; ++index)
            EXPECT_NEAR(matrix[index], c.matrix[index], 0.01) << index;
    }
}

TEST(StampedPdf, BlankSourceDuplexPaddingAndUnreadableDocuments)
{
    Folder folder;
    const QString one = folder.write(QStringLiteral("one.pdf"), drawnPdf(a4Pages(1), QStringLiteral("only")));
    const QString broken = folder.write(QStringLiteral("broken.pdf"), "not a PDF");
    const QString target = folder.path(QStringLiteral("framed.pdf"));
    const ZRStampTexts stamps { QStringLiteral("Corner"), {}, {}, {} };

    // No PDF: the blank page, framed and stamped; a 1-page document with duplex gets an empty page;
    // the unreadable one gives no pages and is named.
    const ZRStampedPdfResult result
        = writeStampedPDF(target, { { QString(), stamps }, { broken, stamps }, { one, stamps } }, options(true));
    ASSERT_TRUE(result.written);
    // The number is the position in the list passed in, where the broken document is second. One
    // unreadable document does not stop the others from being written.
    EXPECT_EQ(result.unreadable, QList<int> { 1 });
    // The blank page and the one-page document each get a padding page, the broken one adds
    // nothing: 2 + 0 + 2 = 4.
    EXPECT_EQ(result.pageCount, 4);
    expectSoundPdf(target);
    const QList<PlacedWord> words = wordsOf(target);
    EXPECT_EQ(wordsOnPage(words, 1), QStringList { "Corner" });
    EXPECT_EQ(wordsOnPage(words, 2), QStringList());
    EXPECT_EQ(wordsOnPage(words, 3), (QStringList { "Corner", "only1" }));
    EXPECT_EQ(wordsOnPage(words, 4), QStringList());
    const QList<PageFacts> pages = pagesOf(target);
    ASSERT_EQ(pages.size(), 4);
    EXPECT_FALSE(placement(pages[0].contents).isEmpty());
    // These are list indexes, so 1 and 3 stand for the padding pages 2 and 4. They keep the paper
    // size but carry neither a rectangle nor a placed page.
    for (const int padding : { 1, 3 }) {
        EXPECT_EQ(pages[padding].mediaBox, kPortrait);
        EXPECT_FALSE(pages[padding].contents.contains(" re")) << padding; // no frame
        EXPECT_TRUE(placement(pages[padding].contents).isEmpty()) << padding;
    }

    const QString none = folder.path(QStringLiteral("none.pdf"));
    // When no document yields a page, the call reports failure and leaves no file behind, unlike
    // the mixed list above.
    EXPECT_FALSE(writeStampedPDF(none, { { broken, stamps } }, options()).written);
    EXPECT_FALSE(writeStampedPDF(none, {}, options()).written);
    EXPECT_FALSE(QFile::exists(none));
}
