// The window of an open library and its controller: the toolbar with "Sync now", the search field
// and the share button, the main view that hosts the window's content, and a loading overlay with
// a spinner until the library's first sync read has finished.
#pragma once

#include "foundation/notification_center.h"
#include "ui/toolkit/action_target_registry.h"
#include "ui/toolkit/buttons.h"
#include "ui/toolkit/spinner.h"
#include "ui/toolkit/view.h"
#include "ui/toolkit/window.h"

#include <QLineEdit>
#include <QPointer>
#include <QSet>

#include <functional>

class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

class ZRLibraryWindow : public ZRWindow, public ZRContinuityHost, public ZRActionTargetRegistry {
    Q_OBJECT
public:
    explicit ZRLibraryWindow(QWidget* parent = nullptr);
    ~ZRLibraryWindow() override;

    /// Localises once; later calls do nothing.
    void awakeFromNib() override;
    bool didInit() const { return m_didInit; }

    QToolBar* toolbar() const { return m_toolbar; }
    ZRView* mainView() const { return m_mainView; }
    QToolButton* shareButton() const { return m_shareButton; }
    /// Shows the dashboard of all listed documents; enabled while a document list is shown.
    QToolButton* dashboardButton() const { return m_dashboardButton; }
    QLineEdit* searchField() const { return m_searchField; }
    QAction* syncAction() const { return m_syncAction; }
    QAction* fullSyncAction() const { return m_fullSyncAction; }
    /// The banner at the top of the window that says why changes cannot be written into the
    /// library just now; hidden while writes succeed.
    QLabel* writeProblemBanner() const { return m_writeProblemBanner; }
    QLabel* readProblemBanner() const { return m_readProblemBanner; }
    /// Shows the banner with the reason, or hides it for an empty one.
    void showWriteProblem(const QString& reason);
    /// The same banner for the local store: why changes cannot be saved on this computer (empty:
    /// they can); `readOnly` when the store was opened for reading only.
    void showStoreProblem(const QString& reason, bool readOnly);
    /// Shows why another machine's changes cannot be read (empty hides it).
    void showReadProblem(const QString& reason);

    bool allowContinuity() const { return m_allowContinuity; }
    void setAllowContinuity(bool allow) override { m_allowContinuity = allow; }

    /// With a sender: runs again without one in a later turn of the event loop. Without: shows the
    /// library's name as the title when "showWindowTitle" is on (the default), else no title.
    void doUpdateWindowTitle(QObject* sender = nullptr);

    void registerSupplementalTarget(QObject* target) override;
    void unregisterSupplementalTarget(QObject* target) override;
    QObject* supplementalTargetForAction(const char* action) const override;
    /// The menu items answered by the registered targets: each item's object name is the
    /// target's invokable (its data, when set, the one integer argument); it is enabled and
    /// checked as the target's validateUserInterfaceItem answers, disabled without a target.
    QList<QAction*> targetActions() const { return m_targetActions; }
    /// Asks the targets about every target item, as opening its menu does.
    void validateTargetActions();
    /// Adds a target item to `menu`: its object name is `action`, its data `tag` (checkable when
    /// given); triggering it invokes the action on the first target that answers it.
    QAction* addTargetAction(QMenu* menu, const QString& title, const QString& action, const QVariant& tag = {});

    /// The library whose frame (size, position, maximised state) the window keeps when it closes.
    void setFrameLibraryUid(const QString& uid) { m_frameLibraryUid = uid; }

    /// Asked before the window closes by the user: false keeps it open (imports still running).
    std::function<bool()> shouldClose;
    /// Told once the user closed the window.
    std::function<void()> didClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool m_didInit = false;
    bool m_allowContinuity = false;
    QString m_frameLibraryUid;
    QToolBar* m_toolbar = nullptr;
    ZRView* m_mainView = nullptr;
    QToolButton* m_shareButton = nullptr;
    QToolButton* m_dashboardButton = nullptr;
    QLineEdit* m_searchField = nullptr;
    QAction* m_syncAction = nullptr;
    QAction* m_fullSyncAction = nullptr;
    QLabel* m_writeProblemBanner = nullptr;
    QLabel* m_readProblemBanner = nullptr;
    QString m_packageProblem; ///< shown in the write banner
    QString m_storeProblem; ///< shown in the write banner, above the package's
    bool m_storeReadOnly = false;
    void updateWriteBanner();
    QList<QPointer<QObject>> m_supplementalTargets;
    QList<QAction*> m_targetActions;
};

class ZRQuorvelWindowController : public ZRWindowController {
    Q_OBJECT
public:
    explicit ZRQuorvelWindowController(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRQuorvelWindowController() override;

    ZRLibraryWindow* libraryWindow() { return static_cast<ZRLibraryWindow*>(window()); }
    bool didFinishLoading() const { return m_didFinishLoading; }
    ZRView* loadingOverlay() const { return m_loadingOverlay; }
    ZRSpinner* loadingSpinner() const { return m_loadingSpinner; }
    ZRView* mainView() const { return m_mainView; }
    ZRViewController* mainViewController() const { return m_mainViewController; }
    QLineEdit* searchField() const { return m_searchField; }

    /// Ends the loading state once: installs the content and removes the overlay. Main thread.
    void finishLoading();

    /// The library's search (the controller's own without a library).
    QString searchString() const;
    /// Stores the text and posts NOTIFICATION_didChangeSearchString with it (also when unchanged).
    void setSearchString(const QString& text);
    void doShowSearch();
    /// Shows all documents and searches for the clipboard's text; focuses the field when it is not empty.
    void doShowSearchUsingClipboard();

    /// Lets go of the library (its content gets no represented object) and closes the window
    /// without asking (the library is closing).
    void detachAndClose();

Q_SIGNALS:
    /// Arrow keys in the search field move the document list's selection.
    void doMoveUp();
    void doMoveDown();

protected:
    QWidget* loadWindow() override;
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addEditMenu(ZRLibraryWindow* window);
    bool m_didFinishLoading = false;
    bool m_detached = false;
    QString m_searchString;
    QPointer<ZRView> m_loadingOverlay;
    QPointer<ZRSpinner> m_loadingSpinner;
    QPointer<ZRView> m_mainView;
    QPointer<QLineEdit> m_searchField;
    ZRViewController* m_mainViewController = nullptr;
    QVObserverToken m_searchObserver;
};
