// Base of every pane controller: it is bound to one library for life and builds its view on
// first use.
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <utility>

class ZRQuorvelLibrary;

class ZRViewController : public QObject {
    Q_OBJECT
public:
    /// Binds the controller to `library` (none when no library is open) for its whole life.
    explicit ZRViewController(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    /// Deletes the view unless it is gone already.
    ~ZRViewController() override;

    /// Makes a controller and runs its `configure` at once, before anything can load its view.
    template <class T, class... Args> static T* create(Args&&... args)
    {
        T* controller = new T(std::forward<Args>(args)...);
        controller->ensureConfigured();
        return controller;
    }

    /// The library; none (with a warning line) when the controller has none.
    ZRQuorvelLibrary* library() const;

    /// The view, built on the first call: `configure` (when not run yet), `loadView`, then
    /// `viewDidLoad`. Owned by the controller.
    QWidget* view();
    bool isViewLoaded() const { return !m_view.isNull(); }

    QVariant representedObject() const { return m_representedObject; }
    virtual void setRepresentedObject(const QVariant& object);

    /// Runs `configure` unless it has run.
    void ensureConfigured();

protected:
    /// One-time set-up of a subclass; runs before its view is built.
    virtual void configure() { }
    /// Builds the view; by default an empty ZRView.
    virtual QWidget* loadView();
    /// Runs after the view is built and translated.
    virtual void viewDidLoad() { }

private:
    ZRQuorvelLibrary* m_library = nullptr;
    QPointer<QWidget> m_view;
    QVariant m_representedObject;
    bool m_configured = false;
};
