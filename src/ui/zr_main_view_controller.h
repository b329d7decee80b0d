// The library window's content once the library has loaded: the sidebar (its outline, the import
// progress bar with its stop button, the toggle for archived entries) beside the document panes.
// It owns the sidebar's nodes: it rebuilds them when the data changes and counts their badges and
// the launcher's count on worker threads, applying every result on the GUI thread; a one-second
// timer runs the counting that notices asked for and drives the dashboard.
#pragma once

#include "browse/tree_factory.h"
#include "foundation/notification_center.h"
#include "ui/zr_library_placeholder.h"
#include "ui/zr_tree_controller.h"
#include "ui/zr_tree_destination.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <optional>
#include <vector>

class QVOperationQueue;
class ZRDockBadge;

class ZRMainViewController : public ZRLibraryPlaceholderViewController {
    Q_OBJECT
public:
    explicit ZRMainViewController(ZRQuorvelLibrary* library, QObject* parent = nullptr);
    ~ZRMainViewController() override;
    bool hasAppeared() const { return m_appeared; }

    /// Where the launcher's count goes (by default the session bus); set before the view appears.
    void setDockBadge(std::unique_ptr<ZRDockBadge> badge);
    ZRDockBadge* dockBadge() const { return m_dockBadge.get(); }

    ZRTreeController* treeController() const { return m_treeController; }
    /// The pane right of the sidebar: the document list of the selected node.
    ZRTreeDestination* treeDestination() const { return m_treeDestination; }
    QTreeView* treeView() const { return m_treeView; }
    QProgressBar* progressIndicator() const { return m_progress; }
    QToolButton* progressStop() const { return m_progressStop; }
    QToolButton* archivedButton() const { return m_archivedButton; }
    const ZRTreeNodeList& treeContent() const { return m_treeContent; }
    bool needsBadgeUpdate() const { return m_needsBadgeUpdate; }
    bool isCancelled() const { return m_cancelled; }
    bool isTimerRunning() const { return m_timer.isActive(); }

    /// Rebuilds the nodes on the render thread; unless forced, an equal tree is not taken.
    void updateContentForce(bool force);
    /// Recounts the badges and the unconfirmed documents on the badge thread.
    void updateBadges();
    /// Selects the node of the uid; none: the selected node's uid again.
    void refreshDocumentsForUID(const std::optional<QString>& uid);
    /// Ends every import; the bar stays, half transparent, until the import queue is empty.
    void doStopImport();
    /// Shows or hides the archived contacts, categories and tags.
    void doToggleArchiveVisibility();

protected:
    QWidget* makeSidebarPane(QWidget* parent) override;
    QWidget* makeDocumentPane(QWidget* parent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void viewDidAppear();
    void viewWillDisappear();
    void addObservers();
    void removeObservers();
    void handleUITimer();
    void handleProgress(const QVariant& object);
    void setTreeContent(const ZRTreeNodeList& content);
    void updateArchivedButton();

    std::unique_ptr<ZRTreeFactory> m_treeFactory;
    std::unique_ptr<ZRDockBadge> m_dockBadge;
    ZRTreeNodeList m_treeContent;
    QPointer<ZRTreeController> m_treeController;
    QPointer<ZRTreeDestination> m_treeDestination;
    QPointer<QTreeView> m_treeView;
    QPointer<QProgressBar> m_progress;
    QPointer<QToolButton> m_progressStop;
    QPointer<QToolButton> m_archivedButton;
    QTimer m_timer;
    std::shared_ptr<QVOperationQueue> m_renderQueue;
    std::shared_ptr<QVOperationQueue> m_badgeQueue;
    std::vector<QVObserverToken> m_observers;
    bool m_cancelled = false;
    bool m_needsBadgeUpdate = false;
    bool m_appeared = false;
};
