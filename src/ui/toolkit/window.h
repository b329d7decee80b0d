// Windows and their controllers: a controller owns its window and knows its library; the window
// answers that library, commits the edit in progress when it closes and translates its texts.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QVariant>

class ZRQuorvelLibrary;

class ZRWindowController;

/// Commits the edit in progress in `window` (a line edit, an item view's open editor) by taking
/// the focus from it; afterwards no widget of the window has the focus. Main thread only.
void zrForceEndEditing(QWidget* window);

/// What ZRWindow and ZRDialog share: the controller link, a represented object and the library.
class ZRWindowBase {
public:
    virtual ~ZRWindowBase() = default;

    ZRWindowController* windowController() const { return m_windowController; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

    /// The controller's library. When the open library (ZRQuorvelLibrary::currentLibrary) is another
    /// one, logs a warning and answers the open library (none when none is open).
    ZRQuorvelLibrary* library() const;

protected:
    friend class ZRWindowController;
    void setWindowController(ZRWindowController* controller);

private:
    QPointer<ZRWindowController> m_windowController;
    QVariant m_representedObject;
};

/// A top-level window with menus, toolbars and one central view.
class ZRWindow : public QMainWindow, public ZRWindowBase {
    Q_OBJECT
public:
    explicit ZRWindow(QWidget* parent = nullptr);

    /// Translates the title, menus, toolbars and the central view (call once the window is built).
    virtual void awakeFromNib();

protected:
    /// Commits the edit in progress before the window closes.
    void closeEvent(QCloseEvent* event) override;
};

/// A dialog shown over another window, modal to it.
class ZRDialog : public QDialog, public ZRWindowBase {
    Q_OBJECT
public:
    explicit ZRDialog(QWidget* parent = nullptr);

    virtual void awakeFromNib();

public Q_SLOTS:
    /// The default button's action: commits the edit in progress and accepts the dialog.
    void doConfirmSheet();

public:
    /// Commits the edit in progress before the dialog closes in any way.
    void done(int result) override;
};

/// Owns one window, built on first use, and the library it shows.
class ZRWindowController : public QObject {
    Q_OBJECT
public:
    explicit ZRWindowController(QObject* parent = nullptr);
    /// Deletes the window unless it is gone already.
    ~ZRWindowController() override;

    ZRQuorvelLibrary* library() const { return m_library; }
    void setLibrary(ZRQuorvelLibrary* library) { m_library = library; }
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

    /// The window, built on the first call: `loadWindow`, the controller link, `awakeFromNib`,
    /// then `windowDidLoad`.
    QWidget* window();
    bool isWindowLoaded() const { return !m_window.isNull(); }
    /// Shows the window and brings it to the front.
    void showWindow();
    /// Closes the window when it is built.
    void close();

protected:
    /// Builds the window, a ZRWindow or a ZRDialog; by default an empty ZRWindow.
    virtual QWidget* loadWindow();
    virtual void windowDidLoad() { }

private:
    ZRQuorvelLibrary* m_library = nullptr;
    QVariant m_representedObject;
    QPointer<QWidget> m_window;
};
