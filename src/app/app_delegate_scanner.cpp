// The application delegate's scanner entries: the two menu actions that show the scanner window in
// image or file mode, and the hand-off of each scanned page to a library.
#include "app/app_delegate.h"

#include "foundation/log.h"
#include "import/import_scan_data.h"
#include "library/quorvel_library.h"
#include "ui/scanner/scanner_window_controller.h"

void CocoaAppDelegate::doImportFromScanner() { showScannerWindow(false); }

void CocoaAppDelegate::doImportFromScannerWithFileMode() { showScannerWindow(true); }

void CocoaAppDelegate::showScannerWindow(bool fileMode)
{
    if (!m_scannerWindow)
        m_scannerWindow = std::make_unique<ScannerWindowHolder>();
    m_scannerWindow->show(fileMode, [this](const QByteArray& png) { handleScanData(png); });
}

ScannerWindowController* CocoaAppDelegate::scannerWindowController() const
{
    return m_scannerWindow ? m_scannerWindow->window() : nullptr;
}

void CocoaAppDelegate::handleScanData(const QByteArray& data)
{
    ZIM_ASSERT_MAIN();
    ZRQuorvelLibrary* library = ZRQuorvelLibrary::currentLibrary();
    if (!library)
        library = lastActiveDocument();
    if (library) {
        qvLibraryHandleData(*library, data);
        return;
    }
    // No library open: the page waits for the one the launch policy opens instead of being lost.
    log().info(QStringLiteral("#import A scanned page of %1 bytes waits for a library").arg(data.size()));
    openDefaultDocumentAndDisplay(true, [data] {
        if (ZRQuorvelLibrary* opened = ZRQuorvelLibrary::currentLibrary())
            qvLibraryHandleData(*opened, data);
    });
}
