// The item model of the sidebar outline over a tree of sidebar nodes. The tree is replaced as a
// whole (a reset) whenever new content arrives; badge and count changes of the nodes only repaint.
#pragma once

#include "browse/tree_object.h"

#include <QAbstractItemModel>
#include <QHash>

class ObjectContext;

class ZRTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role {
        NodeRole = Qt::UserRole + 1, ///< the ZRTreeObject* of the row
        UidRole,
        BadgeRole, ///< the badge text, or an invalid value without badge
        ArchivedRole, ///< the row's record is archived
        GroupRole, ///< a section header
    };

    explicit ZRTreeModel(QObject* parent = nullptr);

    /// Where the records behind contact, category and tag rows are read (archived flag, notes);
    /// none reads nothing. GUI thread.
    void setContext(ObjectContext* moc) { m_moc = moc; }
    /// The uid of the library whose dragged documents a drop applies; others are left alone.
    void setLibraryUid(const QString& uid) { m_libraryUid = uid; }

    const ZRTreeNodeList& content() const { return m_content; }
    /// Replaces the whole tree. GUI thread.
    void setContent(const ZRTreeNodeList& content);

    ZRTreeObject* nodeForIndex(const QModelIndex& index) const;
    /// The shared pointer that holds the node of the index; null for an invalid index.
    ZRTreeNodePtr sharedNodeForIndex(const QModelIndex& index) const;
    /// The first node with the uid, depth first, parents before children; invalid when none.
    QModelIndex indexForUid(const QString& uid) const;
    /// Tells the views that every row's badge and colours may have changed.
    void badgesDidChange();

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    /// A new title of a contact, category or tag row goes into its record, which is saved at once.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    /// Documents dropped on a row (never between rows) go to that row's node; Alt held removes a tag.
    bool canDropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) const override;
    bool dropMimeData(
        const QMimeData* data, Qt::DropAction action, int row, int column, const QModelIndex& parent) override;

private:
    struct Place {
        ZRTreeObject* parent = nullptr;
        int row = 0;
    };
    void indexSubtree(const ZRTreeNodeList& nodes, ZRTreeObject* parent);
    const ZRTreeNodeList& childrenOf(const ZRTreeObject* node) const;

    ObjectContext* m_moc = nullptr;
    QString m_libraryUid;
    ZRTreeNodeList m_content;
    QHash<const ZRTreeObject*, Place> m_places;
};

/// The theme icon name a sidebar image name stands for ("HomeTemplate" → "go-home").
QString zrSidebarIconName(const QString& imageName);
