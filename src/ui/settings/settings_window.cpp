/*
 * Turns a list of panes into exclusive toolbar tabs above a stack of pages. One index stands for
 * the same pane in the tab group, the stack, the identifiers and the titles, so all four must grow
 * together and in the same order. A click on a tab and selectPane both end by switching the page
 * and the window title.
 */
#include "ui/settings/settings_window.h"

#include "ui/toolkit/localize.h"

#include <QAction>
#include <QActionGroup>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

ZRSettingsWindow::ZRSettingsWindow(const QList<ZRSettingsPane>& panes, QWidget* parent)
    : QDialog(parent)
    , m_toolBar(new QToolBar(this))
    , m_tabs(new QActionGroup(this))
    , m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("settingsWindow"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setMovable(false);
    m_tabs->setExclusive(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolBar);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 16, 20, 20);
    body->addWidget(m_stack);
    layout->addLayout(body);
    for (const ZRSettingsPane& pane : panes) {
        // Skipped before anything is added, which keeps the indexes in step: if the second of
        // three panes has no content, the third gets index 1 everywhere.
        if (!pane.content)
            continue;
        QAction* tab = m_toolBar->addAction(pane.icon, pane.title);
        tab->setObjectName(pane.identifier);
        tab->setCheckable(true);
        tab->setToolTip(pane.title);
        m_tabs->addAction(tab);
        const int index = m_stack->addWidget(pane.content);
        m_identifiers.append(pane.identifier);
        m_titles.append(pane.title);
        connect(tab, &QAction::triggered, this, [this, index] {
            m_stack->setCurrentIndex(index);
            setWindowTitle(m_titles.value(index));
        });
    }
    if (!m_identifiers.isEmpty())
        selectPane(m_identifiers.first());
}

// With no panes the stack's index is -1, and value() then returns an empty string.
QString ZRSettingsWindow::currentPane() const { return m_identifiers.value(m_stack->currentIndex()); }

void ZRSettingsWindow::selectPane(const QString& identifier)
{
    const int index = int(m_identifiers.indexOf(identifier));
    if (index < 0)
        return;
    // setChecked unchecks the previous tab through the exclusive group but does not emit
    // `triggered`, so the page and title have to be set here as well.
    m_tabs->actions().at(index)->setChecked(true);
    m_stack->setCurrentIndex(index);
    setWindowTitle(m_titles.value(index));
}
