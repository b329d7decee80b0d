/*
 * Turns the stored texts into a message box when the question is shown, waits until it closes, and
 * maps the button used to one of two return codes.
 */
#include "ui/toolkit/alert.h"

#include "zimkit/string.h"

#include <QMessageBox>
#include <QPushButton>

ZRAlert::ZRAlert(QString title, QString informativeText, bool hasCancel)
    : m_title(std::move(title))
    , m_informativeText(std::move(informativeText))
    , m_hasCancel(hasCancel)
{
}

std::unique_ptr<ZRAlert> ZRAlert::alertWithTitle(const QString& title, const QString& informativeText, bool hasCancel)
{
    return std::unique_ptr<ZRAlert>(new ZRAlert(title, informativeText, hasCancel));
}

int ZRAlert::runModalSheetForWindow(QWidget* window) const
{
    QMessageBox box(window);
    box.setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box.setIcon(QMessageBox::Question);
    box.setText(m_title);
    box.setInformativeText(m_informativeText);
    QPushButton* confirm
        = box.addButton(m_buttonTitle.isEmpty() ? lc(QStringLiteral("OK")) : m_buttonTitle, QMessageBox::AcceptRole);
    QPushButton* cancel = m_hasCancel ? box.addButton(lc(QStringLiteral("Cancel")), QMessageBox::RejectRole) : nullptr;
    box.setDefaultButton(confirm);
    // Escape and closing the box act as cancel, or as confirm when it is the only button.
    box.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : confirm);
    box.exec();
    // Without a cancel button the answer is 1000 however the box closed; with one, anything but
    // confirm gives 1001.
    return box.clickedButton() == confirm || !cancel ? firstButtonReturn : secondButtonReturn;
}
