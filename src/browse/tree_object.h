// The nodes of a library window's sidebar: what a row shows (title, image name, badge) and what
// the document list needs for it (the predicate over documents, the sort order). A factory builds
// a fresh tree at every rebuild and hands it over complete; afterwards the GUI thread sets badges
// and counts, and the badge counter only reads predicates and children. The subclasses tell the
// sections apart (drops, settings popovers, the recent-imports identity). Nodes take no events
// and run no timers, so a tree built on another thread serves the GUI thread as it is; their
// signals reach receivers on the thread that changes the node.
#pragma once

#include "store/object_id.h"
#include "store/predicate.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ZRTreeObject;
using ZRTreeNodePtr = std::shared_ptr<ZRTreeObject>;
using ZRTreeNodeList = QList<ZRTreeNodePtr>;

class ZRTreeObject : public QObject, public std::enable_shared_from_this<ZRTreeObject> {
    Q_OBJECT
public:
    /// A node of the class T with the title (a null title stays null).
    template <class T = ZRTreeObject> static std::shared_ptr<T> nodeWithTitle(const QString& title)
    {
        auto node = std::make_shared<T>();
        node->setTitle(title);
        return node;
    }
    /// A node titled with the localised "Untitled".
    ZRTreeObject();
    ~ZRTreeObject() override;

    const ZRTreeNodeList& children() const { return m_children; }
    void setChildren(ZRTreeNodeList children);
    void appendChild(ZRTreeNodePtr child);
    bool isLeaf() const { return m_children.isEmpty(); }

    /// The stored uid, or the title while none is stored.
    QString uid() const { return m_uid.value_or(m_title); }
    const std::optional<QString>& storedUid() const { return m_uid; }
    void setUid(const std::optional<QString>& uid) { m_uid = uid; }
    /// The parent set by updateParents; none before.
    ZRTreeNodePtr parentNode() const { return m_parent.lock(); }
    /// Gives every descendant its parent: each child's own subtree first, then the child.
    void updateParents();

    bool isSourceGroup() const { return m_sourceGroup; }
    void setSourceGroup(bool v) { m_sourceGroup = v; }
    bool isAlwaysExpanded() const { return m_alwaysExpanded; }
    void setAlwaysExpanded(bool v) { m_alwaysExpanded = v; }
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    /// None for a stored empty text or "0".
    std::optional<QString> badge() const;
    void setBadge(const std::optional<QString>& badge);
    /// The documents counted for the badge; none means no badge.
    const std::optional<Predicate>& badgePredicate() const { return m_badgePredicate; }
    void setBadgePredicate(const std::optional<Predicate>& p) { m_badgePredicate = p; }
    /// The name of the row's template image; "Action" when none is stored.
    QString imageName() const;
    void setImageName(const QString& name) { m_imageName = name; }
    qint64 count() const { return m_count.load(); }
    void setCount(qint64 count);
    /// True while count is below 1.
    bool isDimmed() const { return m_count.load() < 1; }
    /// The filter of the node's documents; none for section headers.
    const std::optional<Predicate>& predicate() const { return m_predicate; }
    void setPredicate(const std::optional<Predicate>& p) { m_predicate = p; }
    const QList<SortDescriptor>& sorting() const { return m_sorting; }
    void setSorting(const QList<SortDescriptor>& sorting) { m_sorting = sorting; }
    bool isTrash() const { return m_trash; }
    void setTrash(bool v) { m_trash = v; }
    /// True for contact, category and tag entries, false for their unassigned entries, none elsewhere.
    std::optional<bool> isEditable() const { return m_editable; }
    void setEditable(std::optional<bool> v) { m_editable = v; }
    /// The record the node shows (a contact, category or tag of the main context); null elsewhere.
    ObjectId entity() const { return m_entity; }
    void setEntity(const ObjectId& id) { m_entity = id; }

    virtual QString hashString() const { return uid(); }
    double cellHeight() const { return 20.0; }
    QString cellName() const { return m_sourceGroup ? QStringLiteral("HeaderCell") : QStringLiteral("DataCell"); }
    virtual bool hasSettingsViewController() const { return false; }

    /// Depth first, parent before its children, the receiver not visited; true when the block
    /// stopped the walk.
    bool enumerateChildrenRecursive(const std::function<void(const ZRTreeNodePtr&, bool& stop)>& block) const;
    /// The first descendant (in that order) whose uid equals `uid`; never the receiver.
    ZRTreeNodePtr childNodeByUID(const std::optional<QString>& uid) const;
    /// "<Class: 0x… {children = n; uid = …}>"
    QString description() const;

    /// Equal when the other is of this class or a subclass with an equal stored uid, equal
    /// children in order and an equal predicate. A node without stored uid or predicate is equal
    /// only to itself (and the missing uid is reported).
    bool isEqual(const ZRTreeObject& other) const;

Q_SIGNALS:
    void childrenChanged(); ///< also changes isLeaf
    void countChanged(); ///< also changes isDimmed
    void badgeChanged();

private:
    ZRTreeNodeList m_children;
    std::optional<QString> m_uid;
    std::weak_ptr<ZRTreeObject> m_parent;
    bool m_sourceGroup = false;
    bool m_alwaysExpanded = false;
    QString m_title;
    QString m_badge;
    bool m_hasBadge = false;
    std::optional<Predicate> m_badgePredicate;
    QString m_imageName;
    std::atomic<qint64> m_count { 0 };
    std::optional<Predicate> m_predicate;
    QList<SortDescriptor> m_sorting;
    bool m_trash = false;
    std::optional<bool> m_editable;
    ObjectId m_entity;
};

/// Node lists are equal element by element under ZRTreeObject::isEqual.
bool zrTreeNodesEqual(const ZRTreeNodeList& a, const ZRTreeNodeList& b);

/// Section headers: "Journal", "Contacts", "Categories", "Tags".
class ZRGroupTreeObject : public ZRTreeObject {
    Q_OBJECT
};

/// Journal years, periods and weeks.
class ZRJournalTreeObject : public ZRTreeObject {
    Q_OBJECT
};

/// "Recent Imports": its identity includes the day it was built for.
class ZRImportTreeObject : public ZRTreeObject {
    Q_OBJECT
public:
    std::optional<QString> dateString() const { return m_dateString; }
    void setDateString(const std::optional<QString>& s) { m_dateString = s; }
    QString hashString() const override { return ZRTreeObject::hashString() + m_dateString.value_or(QString()); }

private:
    std::optional<QString> m_dateString;
};

/// Nodes that documents can be dropped on.
class ZRDragDestinationTreeObject : public ZRTreeObject {
    Q_OBJECT
};

class ZRStarTreeObject : public ZRDragDestinationTreeObject {
    Q_OBJECT
};

class ZRTrashTreeObject : public ZRDragDestinationTreeObject {
    Q_OBJECT
};

class ZRContactTreeObject : public ZRDragDestinationTreeObject {
    Q_OBJECT
public:
    bool hasSettingsViewController() const override { return true; }
};

class ZRCategoryTreeObject : public ZRDragDestinationTreeObject {
    Q_OBJECT
public:
    bool hasSettingsViewController() const override { return true; }
};

class ZRTagTreeObject : public ZRDragDestinationTreeObject {
    Q_OBJECT
public:
    bool hasSettingsViewController() const override { return true; }
};

class ZRSourceTreeObject : public ZRDragDestinationTreeObject {
    Q_OBJECT
};
