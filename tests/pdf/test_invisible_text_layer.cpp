/*
 * Checks the invisible text laid over scanned pages, from placing single items to reading back a
 * finished file. The first tests compare the placement and rotation maths with worked coordinates:
 * found items count from the top left, PDF space from the bottom left. The main test paints words
 * into a scan, attaches the same words as a found page, writes the document and inspects the
 * result with qpdf, pdftotext, the engine's own word reader and a before-and-after render. It
 * needs the qpdf and pdftotext programs on the search path.
 */
#include "pdf/invisible_text_layer.h"

#include "log_capture.h"
#include "page_pdf_builder.h"
#include "pdf/glyphless_font.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "pdf/smart_pdf_text.h"

#include <poppler-qt6.h>

#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Stands for a broken coordinate or size; items and layers that carry it must be left out.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// One word as pdftotext reports it, with its box in points from the top left of the page as shown.
struct Word {
    QString text;
    QRectF box;
};

/// Runs a tool with arguments; its standard output, or fails the test.
QByteArray run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // A non-void function cannot use ASSERT, so a timeout marks the test as failed and the
    // function still returns what was read.
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    if (exitCode)
        *exitCode = process.exitCode();
    // Standard error follows standard output in the same buffer, so a caller can search warnings
    // and normal output together.
    return process.readAllStandardOutput() + process.readAllStandardError();
}

std::vector<Word> pdftotextWords(const QString& path)
{
    // The final "-" makes pdftotext write to standard output instead of to a file beside the PDF.
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), path, "-" }));
    // Matches unsigned decimal coordinates only. Entities in the word are not decoded, so a test
    // word containing an ampersand or angle bracket would not compare equal.
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<Word> words;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.push_back({ m.captured(5),
            QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())) });
    }
    return words;
}

// Renders the first page at one pixel per point. A document that does not load, or one without the
// page, gives a null image, which callers must check.
QImage render(const QByteArray& pdf)
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document)
        return {};
    std::unique_ptr<Poppler::Page> page = document->page(0);
    return page ? page->renderToImage(72, 72) : QImage();
}

/// A scan-like page image: white with the words painted dark at their boxes (top-left origin).
QImage scannedImage(const QSizeF& points, const std::vector<SmartFoundItem>& items)
{
    // Two pixels per point; the painter is scaled by 2 to match, so the boxes below can be given
    // in points.
    QImage image((points * 2).toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(2, 2);
    for (const SmartFoundItem& item : items) {
        QFont font;
        // Leaves room around the glyphs within the box: a height of 24 gives a font of 19 pixels.
        // The item must have a text and a complete box, since they are dereferenced unchecked.
        font.setPixelSize(int(*item.box->h * 0.8));
        painter.setFont(font);
        painter.drawText(QRectF(*item.box->x, *item.box->y, *item.box->w, *item.box->h), Qt::AlignCenter, *item.text);
    }
    return image;
}

} // namespace

TEST(InvisibleTextLayer, PlacesEachItemScaledIntoTheBoxFromItsOrigin)
{
    struct Case {
        const char* name;
        SmartFoundItem item;
        QRectF bounds;
        std::optional<QRectF> placed; ///< none: the item is left out
    };
    const QRectF page(0, 0, 500, 1000);
    // The layer is 1000 × 2000 and the page 500 × 1000, so the scale is a half. The first box
    // spans 200 to 250 from the top, hence its lower edge is at 1000 - 250 ÷ 2 = 875 from the
    // bottom, with x = 50, width 200 and height 25. Moving the page's origin to (100, 50) adds
    // just that: (150, 925).
    const Case cases[] = {
        { "scaled by a half", foundItem("Total", 100, 200, 400, 50), page, QRectF(50, 875, 200, 25) },
        { "box off the origin", foundItem("Total", 100, 200, 400, 50), QRectF(100, 50, 500, 1000),
            QRectF(150, 925, 200, 25) },
        { "blanks around a word are kept", foundItem(" Total ", 0, 0, 1000, 2000), page, QRectF(0, 0, 500, 1000) },
        { "blank text", foundItem(" \n\t", 100, 200, 400, 50), page, std::nullopt },
        { "no text", foundItem(std::nullopt, foundBox(1, 2, 3, 4)), page, std::nullopt },
        { "box without a height", foundItem(QStringLiteral("a"), foundBox(1, 2, 3, std::nullopt)), page, std::nullopt },
        { "no box", foundItem(QStringLiteral("a"), std::nullopt), page, std::nullopt },
        { "zero width", foundItem("a", 100, 200, 0, 50), page, std::nullopt },
        { "not a number", foundItem("a", notANumber, 200, 10, 50), page, std::nullopt },
    };
    for (const Case& c : cases) {
        const std::vector<InvisibleTextItem> items = invisibleTextItems(foundPage(1000, 2000, { c.item }), c.bounds);
        // Stops here on a wrong count, because the checks below read the first item.
        ASSERT_EQ(items.size(), c.placed ? 1u : 0u) << c.name;
        if (c.placed) {
            EXPECT_EQ(items[0].rect, *c.placed) << c.name;
            // The text is passed on untrimmed; blanks matter only when nothing else is in it.
            EXPECT_EQ(items[0].text, *c.item.text) << c.name;
        }
    }
}

TEST(InvisibleTextLayer, LayersWithoutSizeOrItemsOrWithAZeroScaleDrawNothing)
{
    const std::vector<SmartFoundItem> one = { foundItem("a", 1, 1, 10, 10) };
    SmartFoundPage noItems = foundPage(100, 100, {});
    // Removes the list itself, which differs from the empty list of the last layer below.
    noItems.items.reset();
    SmartFoundPage noHeight = foundPage(100, 100, one);
    noHeight.size->h.reset();
    // A zero or non-numeric side leaves no usable scale between layer and page, so the whole layer
    // gives no items.
    const SmartFoundPage layers[] = { noItems, noHeight, SmartFoundPage {}, foundPage(0, 100, one),
        foundPage(100, notANumber, one), foundPage(100, 100, {}) };
    for (const SmartFoundPage& layer : layers)
        EXPECT_TRUE(invisibleTextItems(layer, QRectF(0, 0, 600, 800)).empty());
}

TEST(InvisibleTextLayer, TurnsTheLayerAboutTheBoxCentreFillingTheBoxAgain)
{
    struct Case {
        int degrees;
        // The angle without its full turns, keeping its sign: 450 gives 90, while -90 stays -90
        // and does not become 270.
        int reduced;
        QPointF from; ///< in a 600 × 800 box at the origin, centre (300, 400)
        QPointF to;
    };
    // Positive angles turn counter-clockwise with y pointing up. For 90 degrees, (600, 400) lies
    // 300 right of the centre; stretched by 800 ÷ 600 that is 400, and turned it lies 400 above,
    // at (300, 800). The 45 degree case uses the same stretch: 400 along the diagonal is 400 ÷ √2
    // on each axis.
    const Case cases[] = {
        { 0, 0, { 600, 400 }, { 600, 400 } },
        { 360, 0, { 600, 400 }, { 600, 400 } },
        { -720, 0, { 17, 23 }, { 17, 23 } },
        // A quarter turn stretches x by 800 ÷ 600: the right edge's middle lands on the top edge's.
        { 90, 90, { 600, 400 }, { 300, 800 } },
        { 90, 90, { 300, 0 }, { 600, 400 } },
        { 450, 90, { 600, 400 }, { 300, 800 } },
        { -90, -90, { 600, 400 }, { 300, 0 } },
        { 180, 180, { 600, 800 }, { 0, 0 } },
        { -180, -180, { 100, 400 }, { 500, 400 } },
        { 45, 45, { 600, 400 }, { 300 + 400 / std::sqrt(2.0), 400 + 400 / std::sqrt(2.0) } },
    };
    const QRectF box(0, 0, 600, 800);
    for (const Case& c : cases) {
        EXPECT_EQ(reducedTextRotation(c.degrees), c.reduced) << c.degrees;
        const QTransform t = textRotationTransform(c.degrees, box);
        const QPointF mapped = t.map(c.from);
        EXPECT_NEAR(mapped.x(), c.to.x(), 1e-9) << c.degrees;
        EXPECT_NEAR(mapped.y(), c.to.y(), 1e-9) << c.degrees;
        // The centre must stay fixed at any angle, including those that stretch.
        EXPECT_NEAR(t.map(box.center()).x(), 300, 1e-9) << c.degrees;
        // Full turns must give exactly the identity, not a matrix with rounding residue.
        EXPECT_EQ(t.isIdentity(), c.reduced == 0) << c.degrees;
    }
    // A quarter-turned outline fills the box again.
    EXPECT_EQ(textRotationTransform(90, box).mapRect(box), box);
}

TEST(InvisibleTextLayer, EmbedsAFontThatLoads)
{
    // Loading the bytes through Qt shows that the embedded data parses as a font, without a PDF
    // around it.
    const QRawFont font(glyphlessFontData(), 12);
    EXPECT_TRUE(font.isValid());
    EXPECT_EQ(font.unitsPerEm(), glyphlessUnitsPerEm);
}

// A scanned page with a text layer written by the engine: other tools find each word in its box,
// the file is sound, and the layer changes no pixel.
TEST(InvisibleTextLayer, WrittenLayerExtractsInsideTheBoxesAndLeavesTheRenderAlone)
{
    struct Case {
        const char* name;
        QRectF mediaBox;
        int rotate;
        int textRotation;
    };
    const Case cases[] = {
        { "plain page", QRectF(0, 0, 612, 792), 0, 0 },
        { "media box off the origin", QRectF(100, 200, 612, 792), 0, 0 },
        { "page turned a quarter", QRectF(0, 0, 612, 792), 90, 0 },
        { "text layer turned upside down", QRectF(100, 200, 612, 792), 0, 180 },
    };
    // Boxes are in points from the top left of a 612 × 792 page. The words go beyond Latin letters
    // to check that text survives the font's character mapping. Keep them distinct and free of
    // spaces: they are looked up by text and their number is compared.
    const std::vector<SmartFoundItem> items = {
        foundItem("Invoice", 72, 60, 120, 24),
        foundItem("Счёт", 300, 60, 90, 24),
        foundItem("Λογαριασμός", 72, 300, 200, 18),
        foundItem("12,50€", 400, 700, 80, 14),
        foundItem("naïve", 72, 740, 60, 10),
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The words enter the scan as pixels only, so text found later can come only from the
        // added layer.
        const QByteArray scan
            = buildTestPdf({ testPage(c.mediaBox, c.rotate, scannedImage(c.mediaBox.size(), items)) });
        std::unique_ptr<SmartPDFDocument> document = SmartPDFDocument::fromData(scan);
        ASSERT_TRUE(document);
        // The found page has the same size as the media box, so the layer is placed at scale 1 and
        // the boxes compare directly.
        document->smartPage(0)->setFoundPage(foundPage(612, 792, items));
        document->smartPage(0)->setTextRotation(c.textRotation);
        const QByteArray written = document->dataRepresentation();
        ASSERT_FALSE(written.isEmpty());
        const QString path = folder.filePath(QStringLiteral("layer.pdf"));
        // The same file is rewritten for each case; truncating it keeps bytes of a longer earlier
        // document from trailing behind.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(written);
        // Closing flushes the data before the external tools open the file.
        file.close();

        int exitCode = -1;
        const QByteArray check = run(QStringLiteral("qpdf"), { QStringLiteral("--check"), path }, &exitCode);
        EXPECT_EQ(exitCode, 0) << check.toStdString();
        // Warnings are searched for separately, so a failure message shows the full qpdf report.
        EXPECT_FALSE(check.contains("WARNING")) << check.toStdString();

        const std::vector<Word> words = pdftotextWords(path);
        // An equal count also shows that no word was split, joined or written twice.
        ASSERT_EQ(words.size(), items.size());
        for (const SmartFoundItem& item : items) {
            const SmartFoundBox& b = *item.box;
            // pdftotext reports the page as shown: a quarter turn clockwise moves top-left (x, y)
            // to (height − y, x); a layer turned half-way lands mirrored about the centre. Reading
            // order follows the turns too, so words are found by text.
            QRectF expected(*b.x, *b.y, *b.w, *b.h);
            // For "Invoice" at (72, 60), 120 × 24, this gives x = 792 - 60 - 24 = 708 and y = 72,
            // with the sides swapped to 24 × 120.
            if (c.rotate == 90)
                expected = QRectF(792 - *b.y - *b.h, *b.x, *b.h, *b.w);
            // The same word turned half-way lands at x = 612 - 72 - 120 = 420 and y = 792 - 60 -
            // 24 = 708, its sides unchanged.
            if (c.textRotation == 180)
                expected = QRectF(612 - *b.x - *b.w, 792 - *b.y - *b.h, *b.w, *b.h);
            const auto found
                = std::find_if(words.begin(), words.end(), [&](const Word& word) { return word.text == *item.text; });
            ASSERT_NE(found, words.end()) << item.text->toStdString();
            const double tolerance = 0.5;
            EXPECT_NEAR(found->box.left(), expected.left(), tolerance) << item.text->toStdString();
            EXPECT_NEAR(found->box.top(), expected.top(), tolerance) << item.text->toStdString();
            EXPECT_NEAR(found->box.right(), expected.right(), tolerance) << item.text->toStdString();
            EXPECT_NEAR(found->box.bottom(), expected.bottom(), tolerance) << item.text->toStdString();
        }

        // The engine's own word reader gives the layer's boxes back, in the layer's unturned space.
        if (c.textRotation == 0) {
            // Reads the written bytes anew, so the words cannot come from the found page still
            // held by the first document.
            const auto reread = SmartPDFDocument::fromData(written);
            ASSERT_TRUE(reread);
            const SmartFoundPage words = foundWords(*reread->smartPage(0));
            ASSERT_TRUE(words.items);
            ASSERT_EQ(words.items->size(), items.size());
            for (const SmartFoundItem& item : items) {
                const auto found = std::find_if(words.items->begin(), words.items->end(),
                    [&](const SmartFoundItem& word) { return word.text == item.text; });
                ASSERT_NE(found, words.items->end()) << item.text->toStdString();
                const QRectF box = *found->box->rect();
                // No mapping for the page's rotation here, unlike for pdftotext: the
                // quarter-turned page must give the original boxes as well.
                const QRectF expected = *item.box->rect();
                EXPECT_NEAR(box.left(), expected.left(), 0.5) << item.text->toStdString();
                EXPECT_NEAR(box.top(), expected.top(), 0.5) << item.text->toStdString();
                EXPECT_NEAR(box.width(), expected.width(), 0.5) << item.text->toStdString();
                EXPECT_NEAR(box.height(), expected.height(), 0.5) << item.text->toStdString();
            }
        }

        const QImage without = render(scan);
        const QImage with = render(written);
        // Two null images compare equal, so without this check two failed renders would pass as
        // identical.
        ASSERT_FALSE(without.isNull());
        EXPECT_EQ(with, without);
    }
}

TEST(InvisibleTextLayer, LogsEachDrawnLayerAndLeavesPagesWithoutOneAlone)
{
    struct Case {
        const char* name;
        SmartFoundPage layer;
        QStringList logged;
        bool changed;
    };
    SmartFoundPage noSize = foundPage(612, 792, { foundItem("a", 1, 1, 10, 10) });
    noSize.size.reset();
    // The item count is logged before blank items are dropped, so a lone blank item logs 1 and
    // still leaves the page alone. A layer without a size logs nothing.
    const Case cases[] = {
        { "no size", noSize, {}, false },
        { "no items", foundPage(612, 792, {}), { QStringLiteral("Draws 0 found items. debug = false") }, false },
        { "only blank items", foundPage(612, 792, { foundItem(" ", 1, 1, 10, 10) }),
            { QStringLiteral("Draws 1 found items. debug = false") }, false },
        { "one word", foundPage(612, 792, { foundItem("a", 1, 1, 10, 10) }),
            { QStringLiteral("Draws 1 found items. debug = false") }, true },
    };
    for (const Case& c : cases) {
        const auto document = SmartPDFDocument::fromData(buildTestPdf({ TestPage {} }));
        ASSERT_TRUE(document);
        // The page dictionary as text; comparing it before and after the call shows whether
        // anything was attached to the page.
        const std::string before = document->smartPage(0)->pageObject().getObjectHandle().unparseResolved();
        LogCapture capture;
        // Having nothing to draw counts as success, so the return value does not tell whether the
        // page changed.
        EXPECT_TRUE(appendInvisibleTextLayer(document->smartPage(0)->pageObject(), c.layer, 0)) << c.name;
        EXPECT_EQ(capture.messages(ZimLogLevelTrace), c.logged) << c.name;
        const std::string after = document->smartPage(0)->pageObject().getObjectHandle().unparseResolved();
        EXPECT_EQ(after != before, c.changed) << c.name;
    }
}
