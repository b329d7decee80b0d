/*
 * Holds the sidebar tree, signals its changes, and answers lookups and comparisons over it. Child
 * changes emit each time, badge and count only when the stored value differs. Adding children sets
 * no parent links: updateParents has to run on the root once the tree is complete, and again after
 * children change.
 */
#include "browse/tree_object.h"

#include "foundation/log.h"
#include "zimkit/string.h"

ZRTreeObject::ZRTreeObject()
    : m_title(lc(QStringLiteral("Untitled")))
{
}

ZRTreeObject::~ZRTreeObject() = default;

void ZRTreeObject::setChildren(ZRTreeNodeList children)
{
    m_children = std::move(children);
    Q_EMIT childrenChanged();
}

void ZRTreeObject::appendChild(ZRTreeNodePtr child)
{
    // A null child is dropped here, but setChildren takes its list as given, and updateParents and
    // enumerateChildrenRecursive dereference each entry.
    if (!child)
        return;
    m_children.append(std::move(child));
    Q_EMIT childrenChanged();
}

void ZRTreeObject::updateParents()
{
    for (const ZRTreeNodePtr& child : std::as_const(m_children)) {
        child->updateParents();
        // The weak link avoids an ownership cycle between parent and child; it stays empty when no
        // shared_ptr owns this node.
        child->m_parent = weak_from_this();
    }
}

std::optional<QString> ZRTreeObject::badge() const
{
    if (!m_hasBadge || m_badge.isEmpty() || m_badge == QLatin1String("0"))
        return std::nullopt;
    return m_badge;
}

void ZRTreeObject::setBadge(const std::optional<QString>& badge)
{
    const bool has = badge.has_value();
    const QString text = badge.value_or(QString());
    if (has == m_hasBadge && text == m_badge)
        return;
    m_hasBadge = has;
    m_badge = text;
    Q_EMIT badgeChanged();
}

QString ZRTreeObject::imageName() const { return m_imageName.isEmpty() ? QStringLiteral("Action") : m_imageName; }

void ZRTreeObject::setCount(qint64 count)
{
    // Storing and comparing in one atomic step means that of two threads setting the same new
    // count, just one emits.
    if (m_count.exchange(count) != count)
        Q_EMIT countChanged();
}

bool ZRTreeObject::enumerateChildrenRecursive(const std::function<void(const ZRTreeNodePtr&, bool& stop)>& block) const
{
    for (const ZRTreeNodePtr& child : m_children) {
        bool stop = false;
        block(child, stop);
        // A stop deep in the tree returns true through each level, so no later sibling is visited.
        if (stop || child->enumerateChildrenRecursive(block))
            return true;
    }
    return false;
}

ZRTreeNodePtr ZRTreeObject::childNodeByUID(const std::optional<QString>& uid) const
{
    if (!uid)
        return nullptr;
    ZRTreeNodePtr found;
    enumerateChildrenRecursive([&](const ZRTreeNodePtr& node, bool& stop) {
        // uid() falls back to the title, so a node without a stored uid is found by its title.
        if (node->uid() == *uid) {
            found = node;
            stop = true;
        }
    });
    return found;
}

QString ZRTreeObject::description() const
{
    return QStringLiteral("<%1: 0x%2 {children = %3; uid = %4}>")
        .arg(QString::fromLatin1(metaObject()->className()))
        .arg(quintptr(this), 0, 16)
        .arg(m_children.size())
        .arg(m_uid ? *m_uid : QStringLiteral("<null>"));
}

bool ZRTreeObject::isEqual(const ZRTreeObject& other) const
{
    // This comes before the identity test, so comparing such a node with itself is reported too.
    if (!m_uid)
        zimLogAssertionFailure("!!(_uid)", QStringLiteral("An important assertion did fail. Please send this error."),
            ZimSourceLocation::current());
    if (this == &other)
        return true;
    // This makes the comparison one-sided: a base node can equal a subclass node, but not the
    // reverse.
    if (!other.metaObject()->inherits(metaObject()))
        return false;
    // A missing uid or predicate on this side never equals anything, even a missing one there.
    if (!m_uid || *m_uid != other.uid())
        return false;
    if (!zrTreeNodesEqual(m_children, other.m_children))
        return false;
    return m_predicate && other.m_predicate && *m_predicate == *other.m_predicate;
}

bool zrTreeNodesEqual(const ZRTreeNodeList& a, const ZRTreeNodeList& b)
{
    if (a.size() != b.size())
        return false;
    // Two null entries at the same place still make the lists unequal.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!a[i] || !b[i] || !a[i]->isEqual(*b[i]))
            return false;
    return true;
}
