// Drives the sidebar outline: takes each new tree of nodes, keeps the selected node and the
// expanded nodes in the application settings by uid and restores both with every new tree, keeps
// the scroll position across a replacement, and tells its listeners which node is selected. A new
// tree that arrives while a row's title is being edited waits until the editor closes.
#pragma once

#include "browse/tree_object.h"
#include "foundation/notification_center.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <optional>

class QTreeView;
class ZRTreeCellDelegate;
class ZRTreeModel;
class ZRTreeDestination;

class ZRTreeController : public QObject {
    Q_OBJECT
public:
    /// Becomes the model owner and the delegate of `view`; reads the stored selection and
    /// expansion once. GUI thread.
    explicit ZRTreeController(QTreeView* view, QObject* parent = nullptr);
    ~ZRTreeController() override;

    QTreeView* treeView() const { return m_view; }
    ZRTreeModel* model() const { return m_model; }
    const ZRTreeNodeList& content() const;
    ZRTreeCellDelegate* delegate() const { return m_delegate; }
    /// Replaces the tree: expands the stored nodes, selects the pending uid or else the one
    /// selected before, and keeps the vertical scroll offset. While a title editor is open the
    /// tree is held back and taken once the editor has closed. GUI thread.
    void setContent(const ZRTreeNodeList& content);
    /// A tree held back by an open title editor.
    bool hasHeldContent() const { return m_held.has_value(); }

    ZRTreeNodePtr selectedNode() const { return m_selectedNode; }
    /// A node with the uid "top" counts as none; an equal node keeps the current one.
    void setSelectedNode(const ZRTreeNodePtr& node);
    /// Selects the row of the uid; none or an unknown uid changes nothing.
    void selectNodeByUID(const std::optional<QString>& uid);

    /// Selected when the next tree holds it (stays pending until one does).
    std::optional<QString> nextUIDToBeSelected() const { return m_nextUid; }
    void setNextUIDToBeSelected(const std::optional<QString>& uid) { m_nextUid = uid; }
    /// Once the pending uid is selected, its title is edited.
    bool nextActivateEditing() const { return m_nextActivateEditing; }
    void setNextActivateEditing(bool activate) { m_nextActivateEditing = activate; }
    /// Selects the row and edits its title in place; rows without an editable title are only selected.
    void becomeFirstResponderAtIndex(const QModelIndex& index);
    QSet<QString> expandedItemsUID() const { return m_expanded; }

    /// Where the selected node's documents are shown (not owned; none: nowhere). Every selection
    /// outside a tree replacement, a repeated one included, is shown there.
    void setDestination(ZRTreeDestination* destination);

    static QString selectionKey() { return QStringLiteral("ZROutlineSelection"); }
    static QString expansionKey() { return QStringLiteral("ZROutlineExpansionArray"); }

Q_SIGNALS:
    /// The node whose documents are to be shown changed (none: no node).
    void selectedNodeChanged(const ZRTreeNodePtr& node);

private:
    void storeSelection();
    void storeExpansion();
    void selectionDidChange();
    void itemDidExpand(const QModelIndex& index, bool expanded);

    QPointer<QTreeView> m_view;
    ZRTreeModel* m_model = nullptr;
    ZRTreeCellDelegate* m_delegate = nullptr;
    std::optional<ZRTreeNodeList> m_held;
    bool m_nextActivateEditing = false;
    ZRTreeNodePtr m_selectedNode;
    std::optional<QString> m_nextUid;
    QSet<QString> m_expanded;
    bool m_replacing = false;
    QVObserverToken m_openObserver;
    QPointer<ZRTreeDestination> m_destination;
};
