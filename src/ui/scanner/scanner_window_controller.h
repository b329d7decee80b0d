// The scanner window: the scan view in a window of its own, which asks before it closes over a
// running scan. The application keeps one (ScannerWindowHolder), made again when the transfer mode
// changes. GUI thread.
#pragma once

#include "ui/scanner/scan_view_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ScannerWindowController : public QWidget {
    Q_OBJECT
public:
    /// `fileMode`: scans go through TIFF files in a folder instead of memory.
    explicit ScannerWindowController(bool fileMode, QWidget* parent = nullptr);

    /// Receives the PNG bytes of each page or picture.
    void setDelegate(ZimScanModel::Delegate delegate) { m_scanView->model().setDelegate(std::move(delegate)); }
    ZimScanViewController* scanViewController() const { return m_scanView; }
    bool fileMode() const { return m_fileMode; }

    /// Closing: at once when idle; over a running scan only after the user confirms, which cancels it.
    bool windowShouldClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ZimScanViewController* m_scanView = nullptr;
    bool m_fileMode = false;
};

/// The one scanner window of the application.
class ScannerWindowHolder {
public:
    ScannerWindowHolder() = default;
    ~ScannerWindowHolder() { delete m_window.data(); }
    ScannerWindowHolder(const ScannerWindowHolder&) = delete;
    ScannerWindowHolder& operator=(const ScannerWindowHolder&) = delete;

    /// Shows the window for the mode ("ScannerShowFileType" is stored and synced): the same window
    /// again, or a new one when the stored mode differed (the old one closes; when the user keeps it
    /// over a running scan, it stays and is returned). `delegate` is given to every window shown, a
    /// reopened one included.
    ScannerWindowController* show(bool fileMode, ZimScanModel::Delegate delegate);
    ScannerWindowController* window() const { return m_window; }

private:
    QPointer<ScannerWindowController> m_window;
};
