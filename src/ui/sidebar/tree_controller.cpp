/*
 * Connects a QTreeView to ZRTreeModel and ZRTreeCellDelegate and carries selection and expansion
 * by uid from one tree to the next. A user's selection travels from the view through
 * selectionDidChange to setSelectedNode, which informs listeners and the destination, and is then
 * stored. setContent does the same work itself, with m_replacing set so that the view's signals
 * during a reset are not taken for user actions. A tree that comes during a title edit waits in
 * m_held until the delegate reports the editor closed.
 */
#include "ui/sidebar/tree_controller.h"

#include "foundation/concurrency.h"
#include "foundation/constants.h"
#include "foundation/log.h"
#include "ui/sidebar/tree_cell_delegate.h"
#include "ui/sidebar/tree_destination.h"
#include "ui/sidebar/tree_model.h"

#include <QApplication>
#include <QScrollBar>
#include <QSettings>
#include <QTreeView>

#include <utility>

ZRTreeController::ZRTreeController(QTreeView* view, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_model(new ZRTreeModel(this))
{
    QSettings settings;
    const QVariant selection = settings.value(selectionKey());
    // The stored uid is only made pending here, since no tree exists yet; setContent selects it
    // once a tree holds it. Without a stored uid the choice falls on "all".
    m_nextUid = selection.isValid() ? selection.toString() : QStringLiteral("all");
    const QVariant expansion = settings.value(expansionKey());
    if (expansion.isValid()) {
        for (const QVariant& uid : expansion.toList())
            m_expanded.insert(uid.toString());
    } else {
        // With no stored expansion, these four sections start open.
        m_expanded = { QStringLiteral("journal"), QStringLiteral("senders"), QStringLiteral("categories"),
            QStringLiteral("tags") };
    }

    view->setModel(m_model);
    m_delegate = new ZRTreeCellDelegate(view);
    view->setItemDelegate(m_delegate);
    // Titles are edited only when asked for (renaming, a new entry), never by a click.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Queued: the view finishes closing the editor before a held-back tree resets the model.
    connect(
        m_delegate, &ZRTreeCellDelegate::editorClosed, this,
        [this] {
            // The call is queued, so another editor may have opened meanwhile; then the tree goes
            // on waiting for that one. The exchange empties m_held first and hands setContent a
            // temporary that outlives the call.
            if (m_held && !m_delegate->isEditing())
                setContent(*std::exchange(m_held, std::nullopt));
        },
        Qt::QueuedConnection);
    view->setHeaderHidden(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // Row heights come from each node's cellHeight, so the view must not assume that they are
    // equal.
    view->setUniformRowHeights(false);
    view->setMouseTracking(true);
    // Rows under the mouse draw their settings button.
    view->viewport()->setAttribute(Qt::WA_Hover);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows take drops but cannot be dragged themselves.
    view->setDragDropMode(QAbstractItemView::DropOnly);
    view->setDropIndicatorShown(true);
    view->setDefaultDropAction(Qt::LinkAction);
    // setModel gives the view a new selection model, so this connection has to come after it.
    connect(
        view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ZRTreeController::selectionDidChange);
    connect(view, &QTreeView::expanded, this, [this](const QModelIndex& index) { itemDidExpand(index, true); });
    connect(view, &QTreeView::collapsed, this, [this](const QModelIndex& index) { itemDidExpand(index, false); });

    // A contact or category just created elsewhere is selected once the rebuilt tree holds it.
    QPointer<ZRTreeController> self(this);
    // The uid becomes pending at once when posted on the GUI thread, and is queued to that thread
    // otherwise. The guarded pointer covers a controller destroyed before the queued call runs. An
    // empty uid leaves the pending one as it is.
    m_openObserver = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_shouldOpenTreeItem(), [self](const QVNotification& n) {
            const QString uid = n.object.toString();
            QMetaObject::invokeMethod(
                qApp,
                [self, uid] {
                    if (self && !uid.isEmpty())
                        self->m_nextUid = uid;
                },
                qvIsMainThread() ? Qt::DirectConnection : Qt::QueuedConnection);
        });
}

ZRTreeController::~ZRTreeController() = default;

const ZRTreeNodeList& ZRTreeController::content() const { return m_model->content(); }

void ZRTreeController::setContent(const ZRTreeNodeList& content)
{
    ZIM_ASSERT_MAIN();
    // A reset would close the editor and drop what the user is typing.
    if (m_delegate->isEditing()) {
        log().debug(QStringLiteral("#tree content held while editing"));
        // Only the newest waiting tree is kept; one that was already held is replaced.
        m_held = content;
        return;
    }
    m_held.reset();
    // Scroll offset and selected uid are read before the reset, which clears the view's own
    // selection and expansion.
    const int scroll = m_view ? m_view->verticalScrollBar()->value() : 0;
    const std::optional<QString> previous
        = m_selectedNode ? std::optional<QString>(m_selectedNode->uid()) : std::nullopt;

    // While this is set, selectionDidChange and itemDidExpand return at once, so neither stored
    // setting is rewritten by the restoring below.
    m_replacing = true;
    m_model->setContent(content);
    if (m_view) {
        for (const QString& uid : QSet<QString>(m_expanded)) {
            const QModelIndex index = m_model->indexForUid(uid);
            // A uid missing from this tree stays in m_expanded and opens again when a later tree
            // holds it.
            if (!index.isValid())
                continue;
            // Opening the parent too makes the expanded row visible even if the parent itself was
            // not remembered.
            if (index.parent().isValid())
                m_view->expand(index.parent());
            m_view->expand(index);
        }
    }
    // A pending uid takes precedence over the node selected before. It is cleared only when its
    // row is found.
    const std::optional<QString> wanted = m_nextUid ? m_nextUid : previous;
    if (wanted) {
        log().debug(QStringLiteral("#tree nextUIDToBeSelected %1").arg(*wanted));
        const QModelIndex index = m_model->indexForUid(*wanted);
        if (index.isValid()) {
            m_nextUid.reset();
            if (m_view)
                m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            // Needed because selectionDidChange ignores the selection change just made. It also
            // swaps the old tree's node for the equal one of the new tree.
            setSelectedNode(m_model->sharedNodeForIndex(index));
            if (m_nextActivateEditing) {
                QPointer<ZRTreeController> self(this);
                const QString uid = *wanted;
                // Editing is queued so that it starts after this replacement is over. The row is
                // looked up again by uid, because another tree may have arrived by then and model
                // indexes do not survive a reset.
                QMetaObject::invokeMethod(
                    this,
                    [self, uid] {
                        if (!self)
                            return;
                        self->m_nextActivateEditing = false;
                        log().debug(QStringLiteral("#tree nextActivateEditing %1").arg(uid));
                        const QModelIndex row = self->m_model->indexForUid(uid);
                        if (row.isValid())
                            self->becomeFirstResponderAtIndex(row);
                        else
                            log().warn(QStringLiteral("#tree Treeview not found %1").arg(uid));
                    },
                    Qt::QueuedConnection);
            }
        }
        // Expanding and selecting rows can move the view, so the offset is put back after them.
        if (m_view)
            m_view->verticalScrollBar()->setValue(scroll);
    }
    m_replacing = false;
}

void ZRTreeController::setDestination(ZRTreeDestination* destination) { m_destination = destination; }

void ZRTreeController::setSelectedNode(const ZRTreeNodePtr& given)
{
    // "top" is turned into no node before the comparison, so choosing it while nothing is selected
    // counts as the same choice.
    const ZRTreeNodePtr node = given && given->uid() == QStringLiteral("top") ? nullptr : given;
    const bool same = node == m_selectedNode || (node && m_selectedNode && node->isEqual(*m_selectedNode));
    if (same) {
        log().debug(QStringLiteral("#tree selectedNode ignored"));
        // The equal node of a new tree replaces the old one without a change of what is shown;
        // choosing the shown node again shows it again.
        m_selectedNode = node;
        // During a replacement an equal node is not shown again, so a rebuilt tree does not reload
        // the documents. A different node is shown even then, by the code below.
        if (m_destination && !m_replacing)
            m_destination->doShowViewController(m_selectedNode);
        return;
    }
    log().debug(QStringLiteral("#tree selectedNode %1").arg(node ? node->uid() : QStringLiteral("(none)")));
    m_selectedNode = node;
    Q_EMIT selectedNodeChanged(m_selectedNode);
    if (m_destination)
        m_destination->doShowViewController(m_selectedNode);
}

void ZRTreeController::selectNodeByUID(const std::optional<QString>& uid)
{
    log().debug(QStringLiteral("#tree selectNodeByUID %1").arg(uid.value_or(QStringLiteral("(none)"))));
    if (!uid || !m_view)
        return;
    const QModelIndex index = m_model->indexForUid(*uid);
    // Goes through the view's selection, so selectionDidChange sets the node and stores its uid as
    // it does for a click.
    if (index.isValid())
        m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void ZRTreeController::becomeFirstResponderAtIndex(const QModelIndex& index)
{
    log().debug(QStringLiteral("#tree becomeFirstResponderAtRow %1").arg(index.data(ZRTreeModel::UidRole).toString()));
    if (!m_view || !index.isValid())
        return;
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // The view has no edit triggers, but an explicit edit call still opens the editor. The row is
    // scrolled into view first.
    if (m_model->flags(index) & Qt::ItemIsEditable) {
        m_view->scrollTo(index);
        m_view->edit(index);
    }
}

void ZRTreeController::selectionDidChange()
{
    log().debug(QStringLiteral("#tree outlineViewSelectionDidChange"));
    if (m_replacing || !m_view)
        return;
    const QModelIndexList rows = m_view->selectionModel()->selectedIndexes();
    // Single selection gives at most one row. An empty selection sets no node, which
    // storeSelection then records by removing the key.
    setSelectedNode(rows.isEmpty() ? nullptr : m_model->sharedNodeForIndex(rows.last()));
    storeSelection();
}

void ZRTreeController::storeSelection()
{
    QSettings settings;
    const QString uid = m_selectedNode ? m_selectedNode->uid() : QString();
    // With the key removed, the next start falls back to "all".
    if (uid.isEmpty())
        settings.remove(selectionKey());
    else
        settings.setValue(selectionKey(), uid);
    settings.sync();
}

void ZRTreeController::itemDidExpand(const QModelIndex& index, bool expanded)
{
    // Restoring the stored expansion while a tree is taken must not rewrite it.
    if (m_replacing)
        return;
    ZRTreeObject* node = m_model->nodeForIndex(index);
    // A node without a uid could not be found again in a later tree, so its state is not
    // remembered.
    if (!node || node->uid().isEmpty())
        return;
    if (expanded)
        m_expanded.insert(node->uid());
    else
        m_expanded.remove(node->uid());
    storeExpansion();
}

void ZRTreeController::storeExpansion()
{
    QSettings settings;
    QStringList uids(m_expanded.begin(), m_expanded.end());
    // A QSet has no fixed order; sorting makes equal sets give equal stored lists.
    uids.sort();
    settings.setValue(expansionKey(), uids);
    settings.sync();
}
