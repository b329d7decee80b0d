// The scanner entries of the application delegate: a scanned page reaches a library's import as
// PNG, also when it arrives before any library is open.
#include "app_test_fixture.h"
#include "import/scanner/sane_test_backend.h"

#include "model/context_helpers.h"
#include "model/schema.h"
#include "ui/scanner/scanner_window_controller.h"

#include <QBuffer>
#include <QImage>

namespace {

// Hands a scanned page to the application delegate and opens its scanner windows through the menu
// actions. The page is a blank white image of 200 by 100 pixels, encoded as PNG in memory, so the
// import test needs no scanner and no file.
QByteArray pagePng()
{
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return png;
}

TEST_F(AppFixture, AScannedPageWaitsForTheLibraryAndIsImported)
{
    makeDelegate();
    delegate->handleScanData(pagePng());
    EXPECT_EQ(delegate->pendingBlockCount(), 1) << "no library yet: the page waits";

    ASSERT_TRUE(openNewLibrary(QStringLiteral("Scans")));
    ZRQuorvelLibrary* library = openLibrary();
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate->pendingBlockCount() == 0; }, 10000));
    // The pending count at 0 shows only that the page no longer waits in the delegate; the import
    // is started here, and the document count proves its result.
    library->importModule()->kickOffImports();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return qvCount(library->moc(), DocumentSchema::schemaEntityName()) == 1; }, 120000))
        << "the page became a document";
}

TEST_F(AppFixture, TheScannerMenuActionsShowOneWindowPerMode)
{
    SaneTestBackend backend;
    makeDelegate();
    delegate->doImportFromScanner();
    ScannerWindowController* image = delegate->scannerWindowController();
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->fileMode());
    delegate->doImportFromScanner();
    // A repeated call in the same mode must return the same controller, hence the comparison of
    // pointers.
    EXPECT_EQ(delegate->scannerWindowController(), image);
    delegate->doImportFromScannerWithFileMode();
    ASSERT_TRUE(delegate->scannerWindowController());
    EXPECT_TRUE(delegate->scannerWindowController()->fileMode());
    // Opening in file mode also leaves its mark in the settings.
    EXPECT_TRUE(QSettings().value(QStringLiteral("ScannerShowFileType")).toBool());
}

} // namespace
