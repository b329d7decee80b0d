/*
 * Turns a list of names into a column of panel views inside a scroll area. Each rebuild releases
 * the old panels, then makes, binds and stacks the new ones, and finally chains their focusable
 * widgets for Tab. m_panels and m_names grow together, one entry for each panel made, so a skipped
 * name leaves no gap between them.
 */
#include "ui/inspector/listed_view.h"

#include "foundation/log.h"
#include "ui/inspector/panel_factory.h"
#include "ui/toolkit/view_controller.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

ZRViewControllersListedView::ZRViewControllersListedView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_documentView = new QWidget;
    m_documentView->setObjectName(QStringLiteral("panelStack"));
    m_stack = new QVBoxLayout(m_documentView);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(0);
    // This stretch has to stay the last item, since panels go in at count() - 1: with two panels
    // the count is 3, and the third panel lands at index 2.
    m_stack->addStretch(1);
    m_scroll->setWidget(m_documentView);
    layout->addWidget(m_scroll);
}

ZRViewControllersListedView::~ZRViewControllersListedView() { releasePanels(); }

void ZRViewControllersListedView::releasePanels()
{
    for (const QPointer<ZRViewController>& panel : std::as_const(m_panels)) {
        if (!panel)
            continue;
        // Deletion comes later, so the panel is parted from its object now.
        panel->setRepresentedObject(QVariant());
        // Asking for view() on a panel that never loaded one would build it just to hide it.
        if (panel->isViewLoaded()) {
            panel->view()->hide();
            m_stack->removeWidget(panel->view());
        }
        // Later: a rebuild may run inside an event of one of these panels' widgets.
        panel->deleteLater();
    }
    m_panels.clear();
    m_names.clear();
}

void ZRViewControllersListedView::setViewControllersByNames(const QStringList& names)
{
    releasePanels();
    ZRQuorvelLibrary* library = m_owner ? m_owner->library() : nullptr;
    const QVariant object = m_owner ? m_owner->representedObject() : QVariant();
    for (const QString& name : names) {
        ZRViewController* panel = m_factory ? m_factory->makePanel(name, library) : nullptr;
        if (!panel) {
            log().warn(QStringLiteral("#inspector No panel named %1").arg(name));
            continue;
        }
        // As a child the panel is also deleted with this widget.
        panel->setParent(this);
        m_panels.append(panel);
        m_names.append(name);
        // Loads the view first, so the panel's widgets exist when it receives the object.
        QWidget* view = panel->view();
        panel->setRepresentedObject(object);
        // A fixed vertical policy holds each panel at its size hint and leaves spare height to the
        // stretch.
        view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Before the closing stretch, so the panels pack from the top.
        m_stack->insertWidget(m_stack->count() - 1, view);
        view->show();
    }
    // Tab walks the panels in stack order.
    QWidget* previous = nullptr;
    for (const QPointer<ZRViewController>& panel : std::as_const(m_panels)) {
        for (QWidget* child : panel->view()->findChildren<QWidget*>()) {
            // Popups (completers, menus) are windows of their own and take no part in the order.
            if (!(child->focusPolicy() & Qt::TabFocus) || child->window() != window())
                continue;
            if (previous)
                QWidget::setTabOrder(previous, child);
            // Carried across panels, so the last field of one leads to the first of the next.
            previous = child;
        }
    }
}

QList<ZRViewController*> ZRViewControllersListedView::viewControllers() const
{
    QList<ZRViewController*> panels;
    for (const QPointer<ZRViewController>& panel : m_panels)
        if (panel)
            panels.append(panel.data());
    return panels;
}

void ZRViewControllersListedView::scrollToTop()
{
    m_scroll->verticalScrollBar()->setValue(0);
    m_scroll->horizontalScrollBar()->setValue(0);
}
