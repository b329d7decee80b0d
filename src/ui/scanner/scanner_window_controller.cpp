/*
 * Puts the scan view into a top-level window and keeps that window for reuse. A request enters
 * through show(), which stores the mode, replaces a window of the other mode and passes the
 * delegate on to the scan model. Closing runs through closeEvent to windowShouldClose, which can
 * refuse over a running scan; show() relies on that refusal to leave the old window standing.
 */
#include "ui/scanner/scanner_window_controller.h"

#include "ui/toolkit/localize.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QSettings>
#include <QVBoxLayout>

ScannerWindowController::ScannerWindowController(bool fileMode, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_fileMode(fileMode)
{
    setObjectName(QStringLiteral("scannerWindow"));
    setWindowTitle(localize(QStringLiteral("Scanner")));
    auto* layout = new QVBoxLayout(this);
    m_scanView = new ZimScanViewController(fileMode, this);
    layout->addWidget(m_scanView);
    resize(760, 520);
}

bool ScannerWindowController::windowShouldClose()
{
    if (!m_scanView->busy())
        return true;
    QMessageBox box(QMessageBox::Warning, localize(QStringLiteral("Scanner busy")),
        localize(QStringLiteral("Interrupt the current scanner task and close window?")),
        QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("scannerBusyAlert"));
    box.setWindowModality(Qt::WindowModal);
    // Escape counts as Cancel here, so the window stays and the scan goes on.
    if (box.exec() != QMessageBox::Ok)
        return false;
    m_scanView->cancel();
    return true;
}

void ScannerWindowController::closeEvent(QCloseEvent* event)
{
    if (windowShouldClose())
        event->accept();
    else
        event->ignore();
}

ScannerWindowController* ScannerWindowHolder::show(bool fileMode, ZimScanModel::Delegate delegate)
{
    QSettings settings;
    const QString key = QStringLiteral("ScannerShowFileType");
    // Read before the write below, or the stored mode would always equal the requested one.
    const bool before = settings.value(key, false).toBool();
    settings.setValue(key, fileMode);
    settings.sync();
    // The window's own mode counts too: after the user keeps a memory-mode window, the setting
    // already says file mode, so at the next file-mode request only the window still differs.
    if (m_window && (before != fileMode || m_window->fileMode() != fileMode)) {
        // Over a running scan the user may keep the window (and its scan) of the other mode.
        if (m_window->isVisible() && !m_window->close()) {
            m_window->raise();
            m_window->activateWindow();
            return m_window;
        }
        m_window->deleteLater();
        m_window = nullptr;
    }
    if (!m_window) {
        m_window = new ScannerWindowController(fileMode);
        // Closing then just hides the window, so m_window stays set for the next showing.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // A reopened window delivers again: the delegate is set on every showing.
    m_window->setDelegate(std::move(delegate));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}
