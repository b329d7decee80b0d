// What the right pane shows when there is nothing to show: a headline, a line below it and a
// button to the help on importing. It takes no drops, so files dropped on it reach the window's
// import. GUI thread.
#pragma once

#include "ui/toolkit/view_controller.h"

#include <QPointer>
#include <QUrl>

class QAbstractButton;
class QLabel;

class ZRPlaceholderViewController : public ZRViewController {
    Q_OBJECT
public:
    using ZRViewController::ZRViewController;

    QLabel* textField() const { return m_textField; }
    QLabel* sublineTextField() const { return m_sublineTextField; }
    QAbstractButton* helpButton() const { return m_help; }

    /// The online help's section on importing (localised; ends in "#import").
    static QUrl helpPageURL();
    /// Opens the help on importing in the browser.
    Q_INVOKABLE void doOpenHelpPage();

protected:
    QWidget* loadView() override;

private:
    QPointer<QLabel> m_textField;
    QPointer<QLabel> m_sublineTextField;
    QPointer<QAbstractButton> m_help;
};
