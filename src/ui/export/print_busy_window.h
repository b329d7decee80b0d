// The small window shown while a print document prints or saves: a progress bar ("k of n" pages
// once the assembly runs) and Cancel; Escape cancels too.
#pragma once

#include "export/print_document.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;

class WTPrintDocumentBusyWindowController : public WTPrintBusyWindow {
public:
    /// `parent` is the window the busy window is centred over; none centres it on the screen.
    explicit WTPrintDocumentBusyWindowController(QWidget* parent = nullptr);
    ~WTPrintDocumentBusyWindowController() override;

    void present() override;
    void orderOut() override;
    void setProgress(int value, int maximum) override;

    QDialog* window() const { return m_window; }
    QProgressBar* indicator() const { return m_indicator; }

private:
    QPointer<QDialog> m_window;
    QProgressBar* m_indicator = nullptr;
    QLabel* m_label = nullptr;
};
