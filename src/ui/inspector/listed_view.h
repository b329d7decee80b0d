// A vertical, scrolling stack of panel controllers' views, made by name from a panel factory and
// bound to the represented object of one owner controller. Main thread.
#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QScrollArea;
class QVBoxLayout;
class ZRInspectorPanelFactory;
class ZRViewController;

class ZRViewControllersListedView : public QWidget {
    Q_OBJECT
public:
    explicit ZRViewControllersListedView(QWidget* parent = nullptr);
    /// Lets the panels go (their represented objects cleared first).
    ~ZRViewControllersListedView() override;

    void setFactory(std::shared_ptr<const ZRInspectorPanelFactory> factory) { m_factory = std::move(factory); }
    /// The owner whose represented object every new panel gets. Held weakly.
    void setViewController(ZRViewController* owner) { m_owner = owner; }
    ZRViewController* viewController() const { return m_owner; }

    /// Throws the present panels away (after clearing their represented objects) and stacks new
    /// ones for the names, top to bottom, each made for the owner's library and given the owner's
    /// represented object. A name the factory does not know is left out with a log line.
    void setViewControllersByNames(const QStringList& names);
    /// The panels in display order.
    QList<ZRViewController*> viewControllers() const;
    /// The names of the panels shown, in display order.
    QStringList viewControllerNames() const { return m_names; }

    QScrollArea* scrollView() const { return m_scroll; }
    /// The view that holds the panel views.
    QWidget* documentView() const { return m_documentView; }

public Q_SLOTS:
    void scrollToTop();

private:
    void releasePanels();

    std::shared_ptr<const ZRInspectorPanelFactory> m_factory;
    QPointer<ZRViewController> m_owner;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_documentView = nullptr;
    QVBoxLayout* m_stack = nullptr;
    QList<QPointer<ZRViewController>> m_panels;
    QStringList m_names;
};
