/*
 * Builds the pane for an empty list and opens the help page from its button. An invalid URL stands
 * for "no help page" throughout: helpPageURL() returns it, loadView() then hides the button, and
 * doOpenHelpPage() does nothing.
 */
#include "ui/list/placeholder_view_controller.h"

#include "ui/toolkit/localize.h"
#include "ui/toolkit/open_url.h"
#include "ui/toolkit/view.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QUrl ZRPlaceholderViewController::helpPageURL() { return zrHelpPageUrl(QStringLiteral("import")).value_or(QUrl()); }

void ZRPlaceholderViewController::doOpenHelpPage()
{
    // Checked here as well, because this method can be invoked without the button.
    if (const QUrl url = helpPageURL(); url.isValid())
        qvOpenUrl(url);
}

QWidget* ZRPlaceholderViewController::loadView()
{
    auto* view = new ZRView;
    view->setObjectName(QStringLiteral("placeholder"));
    view->setAcceptDrops(false);
    auto* column = new QVBoxLayout(view);
    // This stretch and the one at the end share the spare height, which keeps the texts and the
    // button in the middle.
    column->addStretch(1);
    m_textField = new QLabel(localize(QStringLiteral("No documents")), view);
    m_textField->setObjectName(QStringLiteral("placeholderText"));
    QFont headline = m_textField->font();
    // Scales the default font, so a 10 point font gives a 16 point headline.
    headline.setPointSizeF(headline.pointSizeF() * 1.6);
    headline.setBold(true);
    m_textField->setFont(headline);
    m_sublineTextField = new QLabel(localize(QStringLiteral("Drop PDF files or images here to import them.")), view);
    m_sublineTextField->setObjectName(QStringLiteral("placeholderSubline"));
    m_sublineTextField->setWordWrap(true);
    for (QLabel* label : { m_textField.data(), m_sublineTextField.data() }) {
        label->setAlignment(Qt::AlignCenter);
        label->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(label);
    }
    auto* help = new QPushButton(localize(QStringLiteral("Help on Importing")), view);
    help->setObjectName(QStringLiteral("placeholderHelp"));
    connect(help, &QPushButton::clicked, this, &ZRPlaceholderViewController::doOpenHelpPage);
    // Without a help site there is no page to open, so the button is not offered.
    help->setVisible(helpPageURL().isValid());
    m_help = help;
    column->addWidget(help, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}
