// The page menu's edits on real PDFs made here, stored as new assets of a real library in a temporary
// package; removing the document's PDF and undoing it.
#include "import/import_fixture.h"
#include "import/receipt_pdf.h"
#include "model/document_assets.h"
#include "pdf/smart_pdf_document.h"
#include "pdf/smart_pdf_page.h"
#include "pdfview/pdf_page_edits.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the page edits against real files: each test opens a library in a temporary package, gives
// a document a small generated PDF, loads that PDF from its stored asset, edits the loaded copy
// and stores it. Storing answers through a callback, so the tests wait before they look at the
// document. Results are read from the asset file again, not from the edited object, so a change
// that never reached the disk shows up as a failure. A successful store gives the document a new
// asset name; a refused edit or a failed store leaves the old one.
QByteArray pagesPdf(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i) {
        // The form feed row goes before each page but the first, so 3 pages give five rows and no
        // blank page at the end.
        if (i)
            rows.append(QStringLiteral("\f"));
        rows.append(QStringLiteral("Page %1").arg(i + 1));
    }
    return receiptPdf(rows);
}

// Returns the full path so that a case table can create its file and name it in one expression.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    writeFileText(path, bytes);
    return path;
}

// Each test gets its own library and its own folder for input files, so assets and undo steps do
// not carry over from one test to the next.
class PDFPageEditsTest : public ::testing::Test {
protected:
    /// A document of the open library whose PDF has `pages` pages, saved.
    DocumentSchema* documentWithPdf(int pages)
    {
        DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(open.library.moc());
        qvAssetSetObjCWithData(*d, pagesPdf(pages), QStringLiteral("a.pdf"), QStringLiteral("application/pdf"));
        EXPECT_FALSE(qvAsset(*d).isEmpty());
        EXPECT_TRUE(qvSaveAndHandleError(open.library.moc()));
        // The asset's URL comes before its file is written (atomically, so once there it is whole).
        EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(qvAssetFileUrl(*d).value_or(QString())); }));
        return d;
    }
    // Loads the file behind the document's current asset anew on every call. An asset without a
    // URL becomes an empty path, and the callers check the result before using it where the load
    // itself is in question.
    std::unique_ptr<SmartPDFDocument> shown(const DocumentSchema& d)
    {
        return SmartPDFDocument::fromFile(qvAssetFileUrl(d).value_or(QString()));
    }
    /// Stores the edit and waits for its answer.
    std::optional<bool> store(DocumentSchema& d, const SmartPDFDocument& pdf)
    {
        // Empty means no answer yet, which differs from an answer of false; comparing the result
        // with true therefore fails for both.
        std::optional<bool> answer;
        pdfStoreEditedDocument(d, pdf, [&](bool stored) { answer = stored; });
        EXPECT_TRUE(waitUntil([&] { return answer.has_value(); }));
        return answer;
    }

    OpenLibrary open;
    QTemporaryDir files;
};

} // namespace

TEST_F(PDFPageEditsTest, TurnsAndRemovesPagesAndStoresANewAsset)
{
    DocumentSchema* d = documentWithPdf(2);
    struct Case {
        const char* name;
        std::function<bool(SmartPDFDocument&)> edit;
        bool edited;
        int pages;
        QList<int> rotations;
    };
    // The cases build on each other through the stored asset, so their order matters. The second
    // page goes from 0 to 270 with a left turn and back to 0 with a right one; the first then
    // turns to 90 and is removed, which leaves the unturned page, and that last page cannot be
    // removed.
    const QList<Case> cases {
        { "left", [](SmartPDFDocument& p) { return pdfRotatePage(p, 1, true); }, true, 2, { 0, 270 } },
        { "right", [](SmartPDFDocument& p) { return pdfRotatePage(p, 1, false); }, true, 2, { 0, 0 } },
        { "right of the first", [](SmartPDFDocument& p) { return pdfRotatePage(p, 0, false); }, true, 2, { 90, 0 } },
        { "no such page", [](SmartPDFDocument& p) { return pdfRotatePage(p, 5, false); }, false, 2, { 90, 0 } },
        { "remove", [](SmartPDFDocument& p) { return pdfRemovePage(p, 0); }, true, 1, { 0 } },
        { "remove the only page", [](SmartPDFDocument& p) { return pdfRemovePage(p, 0); }, false, 1, { 0 } },
    };
    for (const Case& c : cases) {
        const QString before = qvAsset(*d);
        std::unique_ptr<SmartPDFDocument> pdf = shown(*d);
        ASSERT_TRUE(pdf) << c.name;
        // The edit's own answer is checked before anything is stored, since it decides whether the
        // store below runs at all.
        ASSERT_EQ(c.edit(*pdf), c.edited) << c.name;
        if (c.edited) {
            EXPECT_EQ(store(*d, *pdf), true) << c.name;
        }
        EXPECT_EQ(qvAsset(*d) != before, c.edited) << c.name << ": a new asset exactly when edited";
        const std::unique_ptr<SmartPDFDocument> stored = shown(*d);
        ASSERT_TRUE(stored) << c.name;
        // Asserted, not just expected, because the loop below asks for a page at each index up to
        // this count.
        ASSERT_EQ(stored->pageCount(), c.pages) << c.name;
        for (int i = 0; i < c.pages; ++i)
            EXPECT_EQ(stored->smartPage(i)->rotation(), c.rotations.at(i)) << c.name << " page " << i;
    }
}

TEST_F(PDFPageEditsTest, FourLeftTurnsComeBackAndStoreFourTimes)
{
    DocumentSchema* d = documentWithPdf(1);
    // Collects the first asset name and one for each turn. The rotation runs 0, 270, 180, 90, 0,
    // so the last PDF looks like the first but must still have a name of its own: 1 + 4 = 5
    // distinct names.
    QStringList assets { qvAsset(*d) };
    for (int i = 0; i < 4; ++i) {
        std::unique_ptr<SmartPDFDocument> pdf = shown(*d);
        ASSERT_TRUE(pdf && pdfRotatePage(*pdf, 0, true));
        ASSERT_EQ(store(*d, *pdf), true);
        assets.append(qvAsset(*d));
    }
    assets.removeDuplicates();
    EXPECT_EQ(assets.size(), 5);
    EXPECT_EQ(shown(*d)->smartPage(0)->rotation(), 0);
}

TEST_F(PDFPageEditsTest, AppendsPdfPagesAndImages)
{
    DocumentSchema* d = documentWithPdf(1);
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setDotsPerMeterX(2835); // 72 dpi: 200 × 100 points
    image.setDotsPerMeterY(2835);
    ASSERT_TRUE(image.save(files.filePath(QStringLiteral("picture.png"))));
    struct Case {
        QString path;
        qint64 added;
        int pages;
    };
    // Page counts add up from case to case: 1 + 3 = 4, then 5 with the picture, and the last three
    // files add nothing. The first has its extension in capitals, the broken one has a PDF header
    // without a body, and missing.png is never written.
    const QList<Case> cases {
        { writeFile(files, "three.PDF", pagesPdf(3)), 3, 4 },
        { files.filePath("picture.png"), 1, 5 },
        { writeFile(files, "broken.pdf", "%PDF-1.4 nothing"), 0, 5 },
        { writeFile(files, "notes.txt", "plain text"), 0, 5 },
        { files.filePath("missing.png"), 0, 5 },
    };
    for (const Case& c : cases) {
        std::unique_ptr<SmartPDFDocument> pdf = shown(*d);
        ASSERT_TRUE(pdf);
        EXPECT_EQ(pdfAppendFile(*pdf, c.path), c.added) << c.path.toStdString();
        // An append that added nothing is not stored, so the page count below is that of the asset
        // left by the previous case.
        if (c.added) {
            ASSERT_EQ(store(*d, *pdf), true);
        }
        EXPECT_EQ(shown(*d)->pageCount(), c.pages) << c.path.toStdString();
    }
    // The appended pages keep their order and the picture's page its size.
    const std::unique_ptr<SmartPDFDocument> stored = shown(*d);
    // Index 4 is the picture: the document's own page is 0 and the three appended ones are 1 to 3.
    EXPECT_EQ(stored->smartPage(4)->mediaBox().size(), QSizeF(200, 100));
}

TEST_F(PDFPageEditsTest, AFailedStoreKeepsTheFormerPdfAndSaysSo)
{
    DocumentSchema* d = documentWithPdf(2);
    const QString before = qvAsset(*d);
    std::unique_ptr<SmartPDFDocument> pdf = shown(*d);
    // The PDF is loaded and turned while the asset folder is still in place, because loading reads
    // from it; what fails below is then the store alone.
    ASSERT_TRUE(pdf && pdfRotatePage(*pdf, 0, true));
    // A file stands where the package's asset folder belongs (as root no permission stops a write), so
    // the store fails and the document keeps its PDF.
    const QString assets = QDir(open.package.path).filePath(QStringLiteral("assets"));
    ASSERT_TRUE(QDir().rename(assets, assets + QStringLiteral(".away")));
    writeFileText(assets, "in the way");
    const std::optional<bool> answer = store(*d, *pdf);
    // The blocking file has to go first, since the folder cannot be renamed to a name that is
    // taken. With the folder back, the refusal of the empty PDF below cannot come from the blocked
    // path.
    ASSERT_TRUE(QFile::remove(assets));
    ASSERT_TRUE(QDir().rename(assets + QStringLiteral(".away"), assets));
    EXPECT_EQ(answer, false);
    EXPECT_EQ(qvAsset(*d), before);

    // A PDF without pages is not stored in place of the document's PDF.
    SmartPDFDocument empty;
    std::optional<bool> emptyAnswer;
    pdfStoreEditedDocument(*d, empty, [&](bool stored) { emptyAnswer = stored; });
    ASSERT_TRUE(waitUntil([&] { return emptyAnswer.has_value(); }));
    EXPECT_EQ(emptyAnswer, false);
    EXPECT_EQ(qvAsset(*d), before);
}

TEST_F(PDFPageEditsTest, RemovingThePdfCanBeUndone)
{
    DocumentSchema* d = documentWithPdf(1);
    // A second asset beside the PDF, so that the test can tell whether removal and undo treat both
    // together.
    qvAssetOriginalSetObjCWithData(*d, "original", QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"));
    ASSERT_TRUE(qvSaveAndHandleError(open.library.moc()));
    const QString asset = qvAsset(*d);
    const QString original = qvAssetOriginal(*d);
    ASSERT_FALSE(original.isEmpty());
    ZRUndoManager* undo = open.library.moc()->undoManager();
    ASSERT_NE(undo, nullptr);
    // Drops the steps recorded while the document was set up. Otherwise the check at the end, that
    // nothing is left to undo, would find those steps even if the removal were a single one.
    undo->removeAllActions();

    pdfRemoveDocumentPDF(*d);
    EXPECT_TRUE(qvAsset(*d).isNull());
    EXPECT_TRUE(qvAssetOriginal(*d).isNull());
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(qvAsset(*d), asset);
    EXPECT_EQ(qvAssetOriginal(*d), original);
    EXPECT_FALSE(undo->canUndo()) << "one undo step brings both back";
}
