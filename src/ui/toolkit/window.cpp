/*
 * Ties a window to the controller that owns it. The controller builds the window on first demand,
 * gives it a link back and then has its texts translated; through that link the window compares
 * the controller's library with the open one. Closing a window or finishing a dialog first takes
 * the focus away, so a pending edit is committed while the widgets still exist.
 */
#include "ui/toolkit/window.h"

#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "ui/toolkit/localize.h"

#include <QApplication>
#include <QCloseEvent>

void zrForceEndEditing(QWidget* window)
{
    if (!window)
        return;
    // Losing the focus is what makes line edits finish and item delegates commit their editors.
    QPointer<QWidget> responder = window->focusWidget();
    if (!responder)
        return;
    responder->clearFocus();
    // Clearing the focus can make a delegate destroy its editor, so the guarded pointer is tested
    // again before the widget is touched.
    if (responder && responder->isVisible())
        responder->setFocus(Qt::OtherFocusReason);
    // The focus may now be on the restored widget or on one that took it meanwhile; this second
    // pass clears it there too.
    if (QWidget* focused = window->focusWidget())
        focused->clearFocus();
}

namespace {

/// A pointer as text for log lines ("0x…", or "(null)").
QString describePointer(const void* pointer)
{
    if (!pointer)
        return QStringLiteral("(null)");
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}

} // namespace

ZRQuorvelLibrary* ZRWindowBase::library() const
{
    ZRQuorvelLibrary* own = m_windowController ? m_windowController->library() : nullptr;
    ZRQuorvelLibrary* current = ZRQuorvelLibrary::currentLibrary();
    // Two null pointers are equal, so a window without a controller logs nothing while no library
    // is open.
    if (own != current) {
        log().warn(QStringLiteral("Library %1 not found in %2. Instead %3")
                       .arg(describePointer(own),
                           m_windowController ? QStringLiteral("%1 %2").arg(
                               QString::fromLatin1(m_windowController->metaObject()->className()),
                               describePointer(m_windowController.data()))
                                              : QStringLiteral("(null)"),
                           describePointer(current)));
    }
    return current;
}

void ZRWindowBase::setWindowController(ZRWindowController* controller) { m_windowController = controller; }

ZRWindow::ZRWindow(QWidget* parent)
    : QMainWindow(parent)
{
}

void ZRWindow::awakeFromNib() { zrLocalize(this); }

void ZRWindow::closeEvent(QCloseEvent* event)
{
    zrForceEndEditing(this);
    QMainWindow::closeEvent(event);
}

ZRDialog::ZRDialog(QWidget* parent)
    : QDialog(parent)
{
}

void ZRDialog::awakeFromNib() { zrLocalize(this); }

void ZRDialog::doConfirmSheet() { accept(); }

void ZRDialog::done(int result)
{
    // Accepting and rejecting both pass through here, so a cancelled dialog also commits its open
    // editor, and does so before finished is emitted.
    zrForceEndEditing(this);
    QDialog::done(result);
}

ZRWindowController::ZRWindowController(QObject* parent)
    : QObject(parent)
{
}

ZRWindowController::~ZRWindowController() { delete m_window.data(); }

QWidget* ZRWindowController::window()
{
    if (!m_window) {
        QWidget* window = loadWindow();
        if (!window)
            window = new ZRWindow;
        // Stored before the hooks run, so a hook that calls window() gets this window instead of
        // building a second one.
        m_window = window;
        if (auto* base = dynamic_cast<ZRWindowBase*>(window))
            base->setWindowController(this);
        if (auto* main = qobject_cast<ZRWindow*>(window))
            main->awakeFromNib();
        else if (auto* dialog = qobject_cast<ZRDialog*>(window))
            dialog->awakeFromNib();
        else
            zrLocalize(window);
        windowDidLoad();
    }
    return m_window.data();
}

void ZRWindowController::showWindow()
{
    QWidget* w = window();
    w->show();
    w->raise();
    w->activateWindow();
}

void ZRWindowController::close()
{
    if (m_window)
        m_window->close();
}

QWidget* ZRWindowController::loadWindow() { return new ZRWindow; }
