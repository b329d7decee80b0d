/*
 * Builds and drives a small non-modal dialog that shows progress and turns a rejection into
 * cancelOperation(). The dialog sits in a guarded pointer because its parent widget may delete it
 * before this controller goes, so the methods check it before use. The bar runs without an end
 * until the first setProgress gives it a range.
 */
#include "ui/export/print_busy_window.h"

#include "ui/toolkit/localize.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

WTPrintDocumentBusyWindowController::WTPrintDocumentBusyWindowController(QWidget* parent)
    : m_window(new QDialog(parent))
{
    m_window->setObjectName(QStringLiteral("WTPrintDocumentBusyWindowController"));
    m_window->setWindowTitle(localizedText(QStringLiteral("Quorvel Report")));
    m_window->setModal(false);
    auto* layout = new QVBoxLayout(m_window);
    m_label = new QLabel(localizedText(QStringLiteral("Preparing pages…")), m_window);
    m_indicator = new QProgressBar(m_window);
    m_indicator->setRange(0, 0); // indeterminate until the pages are assembled
    m_indicator->setTextVisible(false);
    m_indicator->setMinimumWidth(260);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, m_window);
    buttons->button(QDialogButtonBox::Cancel)->setText(localizedText(QStringLiteral("Cancel")));
    layout->addWidget(m_label);
    layout->addWidget(m_indicator);
    layout->addWidget(buttons);
    // Cancel and Escape both reject the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, m_window, &QDialog::reject);
    QObject::connect(m_window, &QDialog::rejected, m_window, [this] { cancelOperation(); });
}

WTPrintDocumentBusyWindowController::~WTPrintDocumentBusyWindowController()
{
    if (m_window) {
        // Signals are cut first, since the rejected handler holds a bare pointer to this object.
        // Deletion waits for the event loop, so the controller may go while the dialog is still
        // handling a click.
        m_window->disconnect();
        m_window->hide();
        m_window->deleteLater();
    }
}

void WTPrintDocumentBusyWindowController::present()
{
    if (!m_window)
        return;
    // The size has to be settled first, as the centring below uses it.
    m_window->adjustSize();
    const QWidget* over = m_window->parentWidget();
    const QRect area = over
        ? over->window()->frameGeometry()
        : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
    // Without a parent or a screen the rectangle is invalid and the window stays where it is.
    if (area.isValid())
        m_window->move(area.center() - m_window->rect().center());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void WTPrintDocumentBusyWindowController::orderOut()
{
    if (m_window)
        m_window->hide();
}

void WTPrintDocumentBusyWindowController::setProgress(int value, int maximum)
{
    if (!m_window)
        return;
    // Label and bar are children of the dialog, so the check above covers them too.
    m_indicator->setRange(0, maximum);
    m_indicator->setValue(value);
    // The value counts from 0: value 2 of 10 reads "3 of 10", while the bar stands at 2.
    m_label->setText(localizedFormat(QStringLiteral("%@ of %@"), { value + 1, maximum }));
}
