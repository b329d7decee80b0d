// The sort orders and node makers that both halves of the sidebar's content share (the fixed
// filters and sections, and the journal). Internal to the browse layer.
#pragma once

#include "browse/tree_object.h"
#include "zimkit/string.h"

#include <QList>

#include <memory>
#include <optional>

namespace treenodes {

inline const QList<SortDescriptor>& byDate()
{
    static const QList<SortDescriptor> order { { QStringLiteral("date"), true } };
    return order;
}

inline const QList<SortDescriptor>& byCreation()
{
    static const QList<SortDescriptor> order { { QStringLiteral("dateCreated"), false } };
    return order;
}

template <class T>
inline std::shared_ptr<T> makeNode(const QString& titleKey, const QString& uid, const QString& image,
    const std::optional<Predicate>& predicate, const std::optional<Predicate>& badge,
    const QList<SortDescriptor>& sorting)
{
    auto node = ZRTreeObject::nodeWithTitle<T>(lc(titleKey));
    node->setUid(uid);
    node->setImageName(image);
    node->setPredicate(predicate);
    node->setBadgePredicate(badge);
    node->setSorting(sorting);
    return node;
}

inline std::shared_ptr<ZRGroupTreeObject> makeGroup(const QString& titleKey, const QString& uid)
{
    auto group = ZRTreeObject::nodeWithTitle<ZRGroupTreeObject>(lc(titleKey));
    group->setUid(uid);
    group->setSourceGroup(true);
    return group;
}

} // namespace treenodes
