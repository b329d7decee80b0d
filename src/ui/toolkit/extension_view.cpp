/*
 * Swaps the hosted view inside the container and animates the surrounding window to the new view's
 * size. Both setters store their member before they call showHostedView, because isKept reads
 * those members to tell views that are merely detached from views that are deleted. After that,
 * resizeEvent keeps the hosted view filling the container.
 */
#include "ui/toolkit/extension_view.h"

#include "ui/toolkit/localize.h"

#include <QResizeEvent>

namespace {
// The window resizes in about the time a desktop takes for a small change of size.
constexpr int kResizeMilliseconds = 200;
}

ExtensionView::ExtensionView(QWidget* parent)
    : QWidget(parent)
{
}

ExtensionView::~ExtensionView()
{
    // The controller's view is detached first, since QWidget's destructor would delete it along
    // with the other children.
    if (m_containerViewController && m_containerViewController->isViewLoaded()) {
        QWidget* hosted = m_containerViewController->view();
        if (hosted->parentWidget() == this)
            hosted->setParent(nullptr);
    }
    // A view that is still a child is deleted by QWidget's destructor; one set aside for a
    // controller's view has no parent and has to be deleted here.
    if (m_containerView && !m_containerView->parentWidget())
        delete m_containerView.data();
}

void ExtensionView::setContainerViewController(ZRViewController* controller)
{
    m_containerViewController = controller;
    if (controller)
        showHostedView(controller->view());
}

void ExtensionView::setContainerView(QWidget* view)
{
    const QPointer<QWidget> previous = m_containerView;
    m_containerView = view;
    if (view)
        showHostedView(view);
    // The previous view is let go once nothing holds it.
    if (previous && previous != view && !previous->parentWidget() && !isKept(previous))
        delete previous.data();
}

bool ExtensionView::isKept(const QWidget* widget) const
{
    if (widget == m_containerView)
        return true;
    return m_containerViewController && m_containerViewController->isViewLoaded()
        && m_containerViewController->view() == widget;
}

void ExtensionView::showHostedView(QWidget* view)
{
    // The window's content area takes the view's size; its top-left corner stays.
    QWidget* host = window();
    if (host != this) {
        const QRect frame = host->geometry();
        const QRect target(frame.topLeft(), view->size());
        if (m_animation)
            m_animation->stop();
        // An animation is bound to one window, so moving the container into another window calls
        // for a new one.
        if (!m_animation || m_animation->targetObject() != host) {
            delete m_animation.data();
            m_animation = new QPropertyAnimation(host, "geometry", this);
        }
        m_animation->setDuration(kResizeMilliseconds);
        m_animation->setStartValue(frame);
        m_animation->setEndValue(target);
        m_animation->start();
    }
    for (QObject* child : children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow())
            continue;
        if (widget == view || isKept(widget)) {
            widget->hide();
            widget->setParent(nullptr);
        } else {
            // Deletion waits for the event loop, so a view can be replaced from within one of its
            // own event handlers.
            widget->deleteLater();
            widget->hide();
            widget->setParent(nullptr);
        }
    }
    view->setGeometry(rect());
    zrLocalize(view);
    // setParent hides a widget, hence the show at the end.
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
}

void ExtensionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The hosted view follows the container's size in both directions.
    for (QObject* child : children()) {
        // Dialogs and other top-level children keep their own geometry.
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            widget->setGeometry(rect());
    }
}
