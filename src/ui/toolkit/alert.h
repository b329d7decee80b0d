// A modal question on a window: a title, an informative text, a confirming button and, when asked
// for, a cancel button.
#pragma once

#include <QString>

#include <memory>

class QWidget;

/// Main thread.
class ZRAlert {
public:
    /// What `runModalSheetForWindow` answers for the first (confirming) button.
    static constexpr int firstButtonReturn = 1000;
    /// What it answers for the cancel button, and for closing the question without a button.
    static constexpr int secondButtonReturn = 1001;

    static std::unique_ptr<ZRAlert> alertWithTitle(
        const QString& title, const QString& informativeText, bool hasCancel);

    /// Shows the question modal to `window` (to the application without one) and answers the
    /// button that closed it. Without a cancel button, closing counts as the first button.
    int runModalSheetForWindow(QWidget* window) const;

    /// The confirming button's title ("OK" when none is set).
    void setButtonTitle(const QString& title) { m_buttonTitle = title; }

    QString title() const { return m_title; }
    QString informativeText() const { return m_informativeText; }
    bool hasCancel() const { return m_hasCancel; }

private:
    ZRAlert(QString title, QString informativeText, bool hasCancel);

    QString m_title;
    QString m_informativeText;
    bool m_hasCancel;
    QString m_buttonTitle;
};
