/*
 * Checks the tree node by itself, with no database behind it: its defaults, its badge, its change
 * signals, its equality and the walk through its children. The helpers build nodes from a uid, a
 * predicate and children, so that trees of equal content but separate objects can be compared.
 * Equality looks at the class, uid, predicate and children and leaves out title, badge and image.
 * It also depends on which node is asked, because a subclass is accepted on one side only.
 */
#include "browse/tree_object.h"
#include "log_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Serves as the default predicate of the helper nodes, since a node without a predicate equals
// nothing but itself.
Predicate star() { return Predicate::equal(QStringLiteral("star"), true); }

// The title is the uid with "t " in front, as in "t all", so a test can tell which of the two it
// got back.
template <class T = ZRTreeObject>
std::shared_ptr<T> node(const QString& uid, std::optional<Predicate> p = star(), ZRTreeNodeList children = {})
{
    auto n = ZRTreeObject::nodeWithTitle<T>(QStringLiteral("t ") + uid);
    n->setUid(uid);
    n->setPredicate(p);
    n->setChildren(std::move(children));
    return n;
}

// Two trees built apart from the same parts.
ZRTreeNodeList tree(bool withHeader, const QString& leafUid = QStringLiteral("journal/2024/1"))
{
    // With the header, the year hangs under a node without a predicate; otherwise it stands at the
    // top beside the other two. That one node decides whether two separately built trees can be
    // equal.
    ZRTreeNodeList top { node("all"), node<ZRStarTreeObject>("filter/starred") };
    ZRTreeNodeList years { node<ZRJournalTreeObject>("journal/2024", star(), { node<ZRJournalTreeObject>(leafUid) }) };
    if (withHeader)
        top.append(node<ZRGroupTreeObject>("journal", std::nullopt, years));
    else
        top.append(years);
    return top;
}

TEST(TreeObject, NewNodeValues)
{
    auto n = ZRTreeObject::nodeWithTitle(QStringLiteral("Contacts"));
    EXPECT_EQ(n->uid(), QStringLiteral("Contacts")) << "the title stands in for a missing uid";
    n->setUid(QStringLiteral("senders"));
    EXPECT_EQ(n->uid(), QStringLiteral("senders"));
    EXPECT_EQ(n->imageName(), QStringLiteral("Action"));
    EXPECT_EQ(n->cellName(), QStringLiteral("DataCell"));
    // The cell name follows from this flag and is not set separately.
    n->setSourceGroup(true);
    EXPECT_EQ(n->cellName(), QStringLiteral("HeaderCell"));
    EXPECT_FALSE(n->predicate());
    EXPECT_FALSE(n->badgePredicate());
    EXPECT_FALSE(n->isEditable());
    EXPECT_FALSE(n->hasSettingsViewController());
    EXPECT_TRUE(ZRTreeObject::nodeWithTitle<ZRTagTreeObject>(QString())->hasSettingsViewController());
    EXPECT_EQ(ZRTreeObject().title(), QStringLiteral("Untitled"));

    auto recent = ZRTreeObject::nodeWithTitle<ZRImportTreeObject>(QStringLiteral("Recent"));
    recent->setUid(QStringLiteral("filter/recent"));
    // The hash string is the uid directly followed by the date text, with no separator, and just
    // the uid while no date is set.
    EXPECT_EQ(recent->hashString(), QStringLiteral("filter/recent"));
    recent->setDateString(QStringLiteral("2024-03-10 00:00:00 +0000"));
    EXPECT_EQ(recent->hashString(), QStringLiteral("filter/recent2024-03-10 00:00:00 +0000"));
}

TEST(TreeObject, BadgeHidesZeroAndEmpty)
{
    ZRTreeObject n;
    // Each pair holds the text that is stored and the text that badge() answers. A stored "0" or
    // empty text reads as no badge, so callers don't have to test for zero.
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        { std::nullopt, std::nullopt },
        { QStringLiteral("0"), std::nullopt },
        { QString(""), std::nullopt },
        { QStringLiteral("12"), QStringLiteral("12") },
    };
    for (const auto& [stored, shown] : cases) {
        n.setBadge(stored);
        EXPECT_EQ(n.badge(), shown) << stored.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(TreeObject, LeafAndDimmedFollowChildrenAndCount)
{
    ZRTreeObject n;
    QSignalSpy children(&n, &ZRTreeObject::childrenChanged);
    QSignalSpy count(&n, &ZRTreeObject::countChanged);
    EXPECT_TRUE(n.isLeaf());
    // A new node has a count of 0, and dimming follows the count alone: adding a child below
    // changes only isLeaf.
    EXPECT_TRUE(n.isDimmed());
    n.setChildren({ node("a") });
    EXPECT_FALSE(n.isLeaf());
    EXPECT_EQ(children.count(), 1);
    n.setCount(1);
    EXPECT_FALSE(n.isDimmed());
    n.setCount(1);
    EXPECT_EQ(count.count(), 1) << "an unchanged count tells nothing";
    n.setCount(0);
    EXPECT_TRUE(n.isDimmed());
    // Three calls of setCount after the start, but only the changes from 0 to 1 and from 1 to 0
    // send the signal.
    EXPECT_EQ(count.count(), 2);
}

TEST(TreeObject, Equality)
{
    EXPECT_TRUE(zrTreeNodesEqual(tree(false), tree(false))) << "separately built trees";
    EXPECT_FALSE(zrTreeNodesEqual(tree(true), tree(true))) << "a section header has no predicate";
    // Here both arguments hold the same node objects. Identity is enough for equality, even for
    // the header without a predicate.
    const ZRTreeNodeList withHeader = tree(true);
    EXPECT_TRUE(zrTreeNodesEqual(withHeader, withHeader)) << "the same nodes";
    EXPECT_FALSE(zrTreeNodesEqual(tree(false), tree(false, QStringLiteral("journal/2024/2")))) << "a child differs";

    struct Case {
        const char* name;
        ZRTreeNodePtr a;
        ZRTreeNodePtr b;
        bool equal;
    };
    // uid() would answer the title "all" for this node, but isEqual wants a stored uid and so
    // doesn't match it with node("all").
    auto noUid = ZRTreeObject::nodeWithTitle(QStringLiteral("all"));
    noUid->setPredicate(star());
    // `a` is the node that is asked. `b` may belong to a subclass of the class of `a` but not to
    // its base, so swapping the two can change the answer.
    const std::vector<Case> cases = {
        { "title, badge and image do not count",
            [] {
                auto n = node("all");
                n->setTitle(QStringLiteral("other"));
                n->setBadge(QStringLiteral("3"));
                n->setImageName(QStringLiteral("X"));
                return n;
            }(),
            node("all"), true },
        { "other uid", node("all"), node("filter/starred"), false },
        { "other predicate", node("all"), node("all", Predicate::equal(QStringLiteral("star"), false)), false },
        { "subclass of the receiver's class", node("all"), node<ZRStarTreeObject>("all"), true },
        { "base of the receiver's class", node<ZRStarTreeObject>("all"), node("all"), false },
        { "sibling class", node<ZRContactTreeObject>("x"), node<ZRTagTreeObject>("x"), false },
        { "no predicate on either side", node("all", std::nullopt), node("all", std::nullopt), false },
        { "no stored uid, even against the title", noUid, node("all"), false },
    };
    LogCapture capture;
    for (const Case& c : cases)
        EXPECT_EQ(c.a->isEqual(*c.b), c.equal) << c.name;
    EXPECT_EQ(capture.messages(ZimLogLevelWarning).size(), 1) << "a node without uid is reported";
    // The missing uid is reported even when a node is compared with itself, which raises the
    // number of warnings to 2 although the answer is true.
    EXPECT_TRUE(noUid->isEqual(*noUid)) << "the same object";
    EXPECT_EQ(capture.messages(ZimLogLevelWarning).size(), 2);
}

TEST(TreeObject, WalkAndSearchByUid)
{
    auto root = ZRTreeObject::nodeWithTitle(QStringLiteral("root"));
    // The root gets the uid of the year node on purpose, so that a search which included its
    // starting node would return the wrong one.
    root->setUid(QStringLiteral("journal/2024"));
    root->setChildren(tree(true));
    ZRTreeNodePtr found = root->childNodeByUID(QStringLiteral("journal/2024"));
    ASSERT_TRUE(found) << "the journal year two levels down, never the root itself";
    EXPECT_EQ(found->title(), QStringLiteral("t journal/2024"));
    EXPECT_FALSE(root->childNodeByUID(QStringLiteral("nothing")));
    EXPECT_FALSE(root->childNodeByUID(std::nullopt));

    QStringList order;
    EXPECT_FALSE(root->enumerateChildrenRecursive([&](const ZRTreeNodePtr& n, bool&) { order.append(n->uid()); }));
    // The walk is depth first and visits a parent before its children.
    EXPECT_EQ(order, (QStringList { "all", "filter/starred", "journal", "journal/2024", "journal/2024/1" }));
    int visited = 0;
    // Setting `stop` on the second visit ends the whole walk, and the true result tells that it
    // was stopped early.
    EXPECT_TRUE(root->enumerateChildrenRecursive([&](const ZRTreeNodePtr&, bool& stop) { stop = ++visited == 2; }));
    EXPECT_EQ(visited, 2);

    root->updateParents();
    // The month must point to the very node object found earlier, while the root, where the update
    // starts, keeps no parent.
    EXPECT_EQ(root->childNodeByUID(QStringLiteral("journal/2024/1"))->parentNode(), found);
    EXPECT_FALSE(root->parentNode());
    // The 3 counts direct children only, although five nodes lie below the root.
    EXPECT_TRUE(root->description().contains(QStringLiteral("children = 3; uid = journal/2024")))
        << root->description().toStdString();
}

} // namespace
