// A container that shows one hosted view, from a view controller or given directly, and makes its
// window's content area take that view's size, animated, keeping the window's top-left corner.
#pragma once

#include "ui/toolkit/view_controller.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

class ExtensionView : public QWidget {
    Q_OBJECT
public:
    explicit ExtensionView(QWidget* parent = nullptr);
    /// A controller's view is handed back to its controller; a view given directly is deleted.
    ~ExtensionView() override;

    /// Shows the controller's view (held weakly; the controller keeps owning its view). None
    /// changes nothing.
    void setContainerViewController(ZRViewController* controller);
    ZRViewController* containerViewController() const { return m_containerViewController; }

    /// Shows `view`, which the extension view then owns (the last one given is kept while a
    /// controller's view shows). None changes nothing.
    void setContainerView(QWidget* view);
    QWidget* containerView() const { return m_containerView; }

    /// The window's resize of the last change; none before the first one in a window.
    QPropertyAnimation* resizeAnimation() const { return m_animation; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showHostedView(QWidget* view);
    bool isKept(const QWidget* widget) const;

    QPointer<ZRViewController> m_containerViewController;
    QPointer<QWidget> m_containerView;
    QPointer<QPropertyAnimation> m_animation;
};
