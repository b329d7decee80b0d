// A window whose menu items reach controllers registered with it: panes register while they are
// shown, and a pane asks it for the controller that answers an action. The library window is one;
// panes find it through their widget's window without knowing its class. Main thread.
#pragma once

class QObject;
class QWidget;

class ZRActionTargetRegistry {
public:
    virtual ~ZRActionTargetRegistry() = default;

    /// Controllers that answer actions for this window; held weakly.
    virtual void registerSupplementalTarget(QObject* target) = 0;
    virtual void unregisterSupplementalTarget(QObject* target) = 0;
    /// The first registered target that has the invokable `action` and whose window (or view's
    /// window) exists; none otherwise.
    virtual QObject* supplementalTargetForAction(const char* action) const = 0;
};

/// The registry `window` is, if it is one; none for another window or none.
ZRActionTargetRegistry* zrActionTargetRegistry(QWidget* window);
