// The library window's content once the library has loaded: the sidebar (its outline, the import
// progress bar with its stop button, the toggle for archived entries) beside the document panes.
// It owns the sidebar's nodes: it rebuilds them when the data changes and counts their badges and
// the launcher's count on worker threads, applying every result on the GUI thread; a one-second
// timer runs the counting that notices asked for and drives the dashboard. It also carries the
// actions on sidebar entries (adding, renaming, archiving and deleting contacts, categories and
// tags, resetting the recent imports, the journal's grouping), the rows' context menu and the
// settings popover of a row; while shown it answers the library window's menu items.
#pragma once

#include "browse/tree_factory.h"
#include "foundation/coalesced_call.h"
#include "foundation/notification_center.h"
#include "ui/sidebar/settings_popover.h"
#include "ui/sidebar/tree_controller.h"
#include "ui/sidebar/tree_destination.h"
#include "ui/window/library_placeholder.h"

#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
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

    /// The least time between two rebuilds while requests keep coming.
    static constexpr std::chrono::milliseconds kContentSpacing { 250 };
    /// Rebuilds the nodes on the render thread; unless forced, an equal tree is not taken. The
    /// requests made before the next turn of the event loop, and those made while a rebuild runs,
    /// are answered by one rebuild (forced when any of them was).
    void updateContentForce(bool force);
    /// The factory that builds the nodes.
    const ZRTreeFactory* treeFactory() const { return m_treeFactory.get(); }
    /// Whether a rebuild was asked for or runs.
    bool isUpdatingContent() const { return m_contentRunning || m_contentWanted; }
    /// Whether a rebuild was asked for that waits for the one under way or for the spacing.
    bool hasContentRebuildWaiting() const
    {
        return m_contentCall->isPending() || (m_contentRunning && m_contentWanted);
    }
    void startContentPass();
    /// Recounts the badges and the unconfirmed documents on the badge thread.
    void updateBadges();
    /// Selects the node of the uid; none: the selected node's uid again.
    void refreshDocumentsForUID(const std::optional<QString>& uid);
    /// Ends every import; the bar stays, half transparent, until the import queue is empty.
    void doStopImport();
    /// Shows or hides the archived contacts, categories and tags.
    Q_INVOKABLE void doToggleArchiveVisibility();

    // Actions on sidebar entries. Each change is saved at once; the sidebar follows through the
    // refresh notices the save brings. GUI thread.
    /// A new contact (category, tag) with an empty title, selected and edited once the tree holds it.
    Q_INVOKABLE void doAddSender();
    Q_INVOKABLE void doAddCategory();
    Q_INVOKABLE void doAddTag();
    /// Imports what the clipboard holds into the library; false when it holds nothing importable.
    Q_INVOKABLE bool paste();
    /// Edits the title of the right-clicked row in place.
    Q_INVOKABLE void doRenameFromMenu();
    /// Deletes the record of a contact, category or tag node, asking first when documents use it;
    /// undoable. Answers whether it was deleted.
    bool deleteItem(const ZRTreeNodePtr& node);
    Q_INVOKABLE void doDeleteFromContextMenu();
    /// Archives the right-clicked row's record, or unarchives an archived one.
    Q_INVOKABLE void doToggleArchive();
    /// The recent imports start now (or, reset, a day before the newest import) and are shown.
    Q_INVOKABLE void doResetRecentList();
    Q_INVOKABLE void doResetRecentList24h();
    /// The journal's grouping: periods per year (1 months, 3 quarters, 4 trimesters, 6 semesters, 52 weeks).
    Q_INVOKABLE void doJournalView(int periods);
    /// Asks, then deletes every document in the trash for good.
    Q_INVOKABLE void doEmptyTrash();
    /// The document list's form: 1 the column table, 0 the list; kept in "ViewMode" and shown at once.
    Q_INVOKABLE void doUpdateViewMode(int mode);
    /// Shows the library settings page in place of the documents, or, when it is shown, puts back
    /// the documents of the selected node. Each showing is a new page.
    Q_INVOKABLE void doShowLibrarySettings();
    /// Shows the library settings page unless it is shown already.
    Q_INVOKABLE void showLibrarySettings();
    /// Whether the content area shows the library settings page.
    bool isLibrarySettingsActive() const;
    QToolButton* librarySettingsButton() const { return m_settingsButton; }
    /// Enables a menu item whose object name is one of the actions above, and sets its check state.
    Q_INVOKABLE bool validateUserInterfaceItem(QAction* item) const;

    /// The context menu of the row (empty for rows without actions); remembers the row for the
    /// actions it sends. The menu's parent is the outline.
    QMenu* menuForIndex(const QModelIndex& index);
    ZRTreeNodePtr selectedNodeFromContextMenu() const { return m_contextNode.lock(); }
    /// Opens the settings popover of a contact, category or tag row beside it.
    ZRSettingsPopover* openSettingsPopover(const QModelIndex& index);
    ZRSettingsPopover* settingsPopover() const { return m_popover; }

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
    void addRecord(int kind);
    void resetRecentList(double seconds);
    void showContextMenu(const QPoint& position);

    std::unique_ptr<ZRTreeFactory> m_treeFactory;
    std::unique_ptr<ZRDockBadge> m_dockBadge;
    ZRTreeNodeList m_treeContent;
    QPointer<ZRTreeController> m_treeController;
    QPointer<ZRTreeDestination> m_treeDestination;
    QPointer<QTreeView> m_treeView;
    QPointer<QProgressBar> m_progress;
    QPointer<QToolButton> m_progressStop;
    QPointer<QToolButton> m_archivedButton;
    QPointer<QToolButton> m_settingsButton;
    QTimer m_timer;
    std::shared_ptr<QVOperationQueue> m_renderQueue;
    std::shared_ptr<QVOperationQueue> m_badgeQueue;
    std::vector<QVObserverToken> m_observers;
    std::weak_ptr<ZRTreeObject> m_contextNode;
    QPointer<ZRSettingsPopover> m_popover;
    bool m_cancelled = false;
    bool m_needsBadgeUpdate = false;
    bool m_appeared = false;
    // The rebuild requests not answered yet, and the rebuild under way (by its number).
    QVCoalescedCall* m_contentCall = nullptr;
    bool m_contentWanted = false;
    bool m_contentForced = false;
    int m_contentRunning = 0;
    int m_contentPasses = 0;
};
