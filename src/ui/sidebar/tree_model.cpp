/*
 * Presents a tree of shared nodes to Qt as a one-column item model. Indexes carry raw node
 * pointers, which m_content keeps alive, and m_places records each node's parent and row because
 * Qt asks for them going upwards. Both are replaced together inside a model reset. Edits and drops
 * go through the object context to the records; the tree is then expected to be rebuilt and set
 * again.
 */
#include "ui/sidebar/tree_model.h"

#include "browse/tree_drop.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "store/object_context.h"
#include "ui/toolkit/icons.h"

#include <QGuiApplication>

ZRTreeModel::ZRTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

void ZRTreeModel::setContent(const ZRTreeNodeList& content)
{
    beginResetModel();
    m_content = content;
    m_places.clear();
    // The places must be complete before endResetModel, since views ask for parents as soon as the
    // reset ends.
    indexSubtree(m_content, nullptr);
    endResetModel();
}

void ZRTreeModel::indexSubtree(const ZRTreeNodeList& nodes, ZRTreeObject* parent)
{
    for (int row = 0; row < nodes.size(); ++row) {
        ZRTreeObject* node = nodes.at(row).get();
        // Rows are positions in the list, empty entries included: in a list of A, null, B, node B
        // has row 2, the same number index() uses.
        if (!node)
            continue;
        m_places.insert(node, { parent, row });
        indexSubtree(node->children(), node);
    }
}

const ZRTreeNodeList& ZRTreeModel::childrenOf(const ZRTreeObject* node) const
{
    // No node stands for the invisible root, whose children are the top-level rows.
    return node ? node->children() : m_content;
}

ZRTreeObject* ZRTreeModel::nodeForIndex(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<ZRTreeObject*>(index.internalPointer()) : nullptr;
}

ZRTreeNodePtr ZRTreeModel::sharedNodeForIndex(const QModelIndex& index) const
{
    ZRTreeObject* node = nodeForIndex(index);
    if (!node)
        return nullptr;
    // An index holds only a raw pointer. The shared one is fetched from the parent's child list at
    // the recorded row.
    const Place place = m_places.value(node);
    return childrenOf(place.parent).value(place.row);
}

QModelIndex ZRTreeModel::indexForUid(const QString& uid) const
{
    // Searches depth first, a node before its children and those before its next sibling, so with
    // duplicate uids the first one from the top wins. The walk visits the tree on each call, and
    // an unknown uid gives an invalid index.
    std::function<QModelIndex(const ZRTreeNodeList&)> search = [&](const ZRTreeNodeList& nodes) -> QModelIndex {
        for (int row = 0; row < nodes.size(); ++row) {
            const ZRTreeNodePtr& node = nodes.at(row);
            if (!node)
                continue;
            if (node->uid() == uid)
                return createIndex(row, 0, node.get());
            if (QModelIndex found = search(node->children()); found.isValid())
                return found;
        }
        return {};
    };
    return search(m_content);
}

void ZRTreeModel::badgesDidChange()
{
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        const int rows = rowCount(parent);
        if (rows == 0)
            return;
        // One signal can cover only rows of the same parent, so each level is announced
        // separately. No roles are named, which tells views that anything may have changed;
        // ZRTreeCellDelegate::setEditorData therefore protects open editors.
        Q_EMIT dataChanged(index(0, 0, parent), index(rows - 1, 0, parent));
        for (int row = 0; row < rows; ++row)
            walk(index(row, 0, parent));
    };
    walk(QModelIndex());
}

QModelIndex ZRTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    const ZRTreeNodeList& nodes = childrenOf(nodeForIndex(parent));
    if (row >= nodes.size() || !nodes.at(row))
        return {};
    return createIndex(row, 0, nodes.at(row).get());
}

QModelIndex ZRTreeModel::parent(const QModelIndex& child) const
{
    ZRTreeObject* node = nodeForIndex(child);
    if (!node)
        return {};
    ZRTreeObject* parentNode = m_places.value(node).parent;
    if (!parentNode)
        return {};
    // The row must be the parent's own position among its siblings, not the child's, or the result
    // would not equal the index that index() gives for the same node.
    return createIndex(m_places.value(parentNode).row, 0, parentNode);
}

int ZRTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(nodeForIndex(parent)).size());
}

int ZRTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool ZRTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

QVariant ZRTreeModel::data(const QModelIndex& index, int role) const
{
    ZRTreeObject* node = nodeForIndex(index);
    if (!node)
        return {};
    // Looks up the record only for the roles that need it. The result is null without a context,
    // without an entity or when the context has no such object, and both callers check for that.
    auto record = [&]() -> ManagedObject* {
        return m_moc && !node->entity().isNull() ? m_moc->existingObject(node->entity()) : nullptr;
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->title();
    case Qt::DecorationRole:
        return node->isSourceGroup() ? QVariant() : QVariant(zrIcon(zrSidebarIconName(node->imageName())));
    case Qt::ToolTipRole: {
        ManagedObject* r = record();
        const QString notes = r ? r->textValue(QStringLiteral("notes")) : QString();
        return notes.isEmpty() ? QVariant() : QVariant(notes);
    }
    case Qt::SizeHintRole:
        // Only the height is meant; the width of -1 sets none.
        return QSize(-1, int(node->cellHeight()));
    case NodeRole:
        // The pointer is stored as a ZRTreeObject turned into void, and readers must cast it back
        // to that same type.
        return QVariant::fromValue(static_cast<void*>(node));
    case UidRole:
        return node->uid();
    case BadgeRole:
        // An invalid value means no badge, and the delegate tests just that, so a badge holding 0
        // would still be drawn.
        return node->badge() ? QVariant(*node->badge()) : QVariant();
    case ArchivedRole: {
        ManagedObject* r = record();
        return r && r->flagValue(QStringLiteral("archived"));
    }
    case GroupRole:
        return node->isSourceGroup();
    default:
        return {};
    }
}

bool ZRTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    ZRTreeObject* node = nodeForIndex(index);
    // The flags are checked here as well, so a caller that bypasses the view cannot rename a fixed
    // row.
    if (role != Qt::EditRole || !node || !(flags(index) & Qt::ItemIsEditable) || !m_moc)
        return false;
    auto* record = dynamic_cast<BaseSchema*>(m_moc->existingObject(node->entity()));
    if (!record)
        return false;
    const QString title = value.toString();
    // An unchanged title counts as success but saves nothing, so closing an editor without typing
    // causes no write.
    if (title == record->title())
        return true;
    record->setTitle(title);
    // The row shows the new title until the rebuilt tree, which the save brings, replaces it.
    node->setTitle(title);
    Q_EMIT dataChanged(index, index);
    return qvSaveAndHandleError(m_moc);
}

Qt::ItemFlags ZRTreeModel::flags(const QModelIndex& index) const
{
    ZRTreeObject* node = nodeForIndex(index);
    if (!node)
        return Qt::NoItemFlags;
    // Section headers can be neither selected, edited nor dropped on, whatever their node would
    // otherwise allow.
    if (node->isSourceGroup())
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Editing needs both the node's consent, where an unset value counts as no, and a record that
    // can take the title.
    if (node->isEditable().value_or(false) && !node->entity().isNull())
        flags |= Qt::ItemIsEditable;
    // Whether a row takes drops depends on the class of its node; which documents it accepts is
    // decided in canDropMimeData.
    if (dynamic_cast<ZRDragDestinationTreeObject*>(node))
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

QStringList ZRTreeModel::mimeTypes() const { return { zrDraggedDocumentsFormat() }; }

Qt::DropActions ZRTreeModel::supportedDropActions() const { return Qt::LinkAction | Qt::MoveAction; }

bool ZRTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int, const QModelIndex& parent) const
{
    ZRTreeObject* node = nodeForIndex(parent);
    const bool remove = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
    // A row of 0 or more means a drop between rows, which is refused; -1 means on the parent item
    // itself. The proposed action is not used: the Alt key alone chooses removal.
    return row < 0 && node && zrTreeNodeAcceptsDrop(*node, data, remove) != Qt::IgnoreAction;
}

bool ZRTreeModel::dropMimeData(
    const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent)
{
    // Repeating the check ensures that the node dereferenced below exists, and that acceptance is
    // judged with the keys held at the moment of the drop.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const bool remove = QGuiApplication::keyboardModifiers() & Qt::AltModifier;
    return zrTreeNodePerformDrop(*nodeForIndex(parent), data, m_moc, m_libraryUid, remove);
}

QString zrSidebarIconName(const QString& imageName)
{
    // Built once, on the first call. "TrashTemplate" gives "user-trash", and a name not in the
    // table gives "folder".
    static const QHash<QString, QString> names {
        { QStringLiteral("HomeTemplate"), QStringLiteral("go-home") },
        { QStringLiteral("UnpaidTemplate"), QStringLiteral("mail-mark-important") },
        { QStringLiteral("StarMarkTemplate"), QStringLiteral("starred") },
        { QStringLiteral("EmptyTemplate"), QStringLiteral("edit-clear") },
        { QStringLiteral("RecentTemplate"), QStringLiteral("document-open-recent") },
        { QStringLiteral("TrashTemplate"), QStringLiteral("user-trash") },
        { QStringLiteral("ProviderTemplate"), QStringLiteral("avatar-default") },
        { QStringLiteral("CategoryTemplate"), QStringLiteral("folder") },
        { QStringLiteral("TagTemplate"), QStringLiteral("mail-tagged") },
        { QStringLiteral("UnconfirmedTemplate"), QStringLiteral("mail-unread") },
        { QStringLiteral("FolderTemplate"), QStringLiteral("folder") },
    };
    return names.value(imageName, QStringLiteral("folder"));
}
