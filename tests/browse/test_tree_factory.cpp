/*
 * Builds the sidebar tree from a small database and checks its order, its predicates and its
 * badges. generateContent reads the show settings and the records and returns the top-level nodes;
 * the tests then find entries by uid and compare the documents that their predicates select.
 * Badges take two steps in a fixed order: updateBadgeCountsForNodes counts on a worker thread into
 * a cache in the factory, then updateBadgesForNodes puts the cached counts on the nodes. Settings
 * and records are saved before a tree is built from them.
 */
#include "browse_fixture.h"

#include "browse/period_predicates.h"
#include "browse/tree_factory.h"
#include "model/document_tags.h"
#include "zimkit/date.h"

#include <QThread>

#include <thread>

namespace {

class TreeFactoryTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        // A factory without a context returns an empty tree, as the last test shows, so this must
        // come before any generateContent.
        factory.setContext(moc.get());
    }

    // Keeps the order of the list and doesn't descend into children, so comparing the result also
    // checks how the nodes are sorted.
    static QStringList uids(const ZRTreeNodeList& nodes)
    {
        QStringList out;
        for (const ZRTreeNodePtr& n : nodes)
            out.append(n->uid());
        return out;
    }
    // Searches the top level first and then hangs the nodes under a temporary root, because
    // childNodeByUID looks only below the node it is called on. The result is null when the uid
    // occurs nowhere.
    static ZRTreeNodePtr byUid(const ZRTreeNodeList& nodes, const QString& uid)
    {
        for (const ZRTreeNodePtr& n : nodes)
            if (n->uid() == uid)
                return n;
        auto root = ZRTreeObject::nodeWithTitle(QString());
        root->setChildren(nodes);
        return root->childNodeByUID(uid);
    }
    // Counts off the GUI thread, with a child context of the run's own, as the sidebar does.
    void countBadges(const ZRTreeNodeList& nodes)
    {
        // The child context is created and destroyed on the thread that uses it. The join keeps
        // the captured references valid and makes sure that the counts are complete before
        // updateBadgesForNodes reads them.
        std::thread worker([&] {
            auto child = qvPrivateMOC(moc.get());
            factory.updateBadgeCountsForNodes(nodes, child.get());
        });
        worker.join();
        factory.updateBadgesForNodes(nodes);
    }

    ZRTreeFactory factory;
};

// Contacts "beta", "Alpha", archived "Gamma" and deleted "Delta"; the same for categories and tags.
TEST_F(TreeFactoryTest, CatalogueForEveryCombinationOfTheShowSettings)
{
    for (const char* name : { "ContactSchema", "CategorySchema", "TagSchema" }) {
        const QString entity = QString::fromLatin1(name);
        // The uid starts with the first three letters of the schema name: "ContactSchema" with "a"
        // gives "Cona", which is what `prefix` rebuilds further down.
        auto make = [&](const QString& uid, const QString& title) {
            BaseSchema* r = schema_detail::createRecord(moc.get(), entity, entity.left(3) + uid, title);
            return r;
        };
        // "beta" is created before "Alpha", so a list in order of creation would fail the
        // comparison below.
        make("b", "beta");
        make("a", "Alpha");
        make("g", "Gamma")->setArchived(true);
        make("d", "Delta")->setDeleted_(true);
    }
    save();
    // These seven entries are expected with every combination, in this order. The optional ones
    // are put in between or added at the end.
    const QStringList fixed { "all", "filter/inbox", "filter/starred", "filter/empty", "filter/recent", "journal/trash",
        "journal" };
    // Six switches give 2^6 = 64 combinations, one bit for each. For example, 18 = 16 + 2 means
    // archived and contacts on and the other four off; the number in a failure message reads the
    // same way.
    for (int bits = 0; bits < 64; ++bits) {
        const bool payment = bits & 1, contacts = bits & 2, categories = bits & 4, tags = bits & 8,
                   archived = bits & 16, unconfirmed = bits & 32;
        shared->setSShowPayment(payment);
        shared->setSShowContact(contacts);
        shared->setSShowCategory(categories);
        shared->setSShowTag(tags);
        local->setLShowArchived(archived);
        QSettings().setValue(QStringLiteral("ShowUnconfirmed"), unconfirmed);
        save();
        const ZRTreeNodeList nodes = factory.generateContent();
        const std::string combination = "settings " + std::to_string(bits);

        QStringList expected = fixed;
        // Index 2 places the entry between "filter/inbox" and "filter/starred".
        if (payment)
            expected.insert(2, QStringLiteral("filter/notpaid"));
        if (contacts)
            expected.append(QStringLiteral("senders"));
        if (categories)
            expected.append(QStringLiteral("categories"));
        if (tags)
            expected.append(QStringLiteral("tags"));
        EXPECT_EQ(uids(nodes), expected) << combination;
        // The factory also keeps the tree it generated last, and nodes() must give the same
        // entries as the return value.
        EXPECT_EQ(uids(factory.nodes()), expected) << combination;

        const std::vector<std::tuple<QString, QString, QString>> sections = {
            { "senders", "Con", "senders/unassigned" },
            { "categories", "Cat", "category/unassigned" },
            { "tags", "Tag", "tags/unassigned" },
        };
        for (const auto& [section, prefix, unassigned] : sections) {
            const ZRTreeNodePtr group = byUid(nodes, section);
            // A section that is switched off has no node, which the comparison of the top level
            // has already checked.
            if (!group)
                continue;
            EXPECT_TRUE(group->isSourceGroup());
            // A header only groups its entries and selects no documents itself.
            EXPECT_FALSE(group->predicate());
            QStringList entries { prefix + "a", prefix + "b" };
            // An archived record joins its section only with this setting. The deleted "Delta" is
            // expected in none of the 64 runs, and the unassigned entry closes the list.
            if (archived)
                entries.append(prefix + "g");
            entries.append(unassigned);
            EXPECT_EQ(uids(group->children()), entries) << combination << " " << section.toStdString();
            for (const ZRTreeNodePtr& entry : group->children()) {
                // The entries get a badge predicate only while ShowUnconfirmed is on, whereas the
                // inbox below has one with every combination.
                EXPECT_EQ(entry->badgePredicate().has_value(), unconfirmed) << combination;
                // The unassigned entry stands for the lack of a record, so it has no entity and
                // can't be edited.
                EXPECT_EQ(entry->isEditable(), std::optional<bool>(entry->uid() != unassigned));
                EXPECT_EQ(entry->entity().isNull(), entry->uid() == unassigned);
                EXPECT_TRUE(entry->hasSettingsViewController());
            }
        }
        const ZRTreeNodePtr inbox = byUid(nodes, "filter/inbox");
        // Stops the test here if the node is missing, because the next line dereferences it.
        ASSERT_TRUE(inbox);
        EXPECT_EQ(inbox->badgePredicate(), std::optional<Predicate>(ZRTreeFactory::inboxPredicate()));
        const ZRTreeNodePtr trash = byUid(nodes, "journal/trash");
        EXPECT_TRUE(trash->isTrash());
        EXPECT_FALSE(trash->badgePredicate());
        EXPECT_TRUE(dynamic_cast<ZRTrashTreeObject*>(trash.get()));
        EXPECT_TRUE(dynamic_cast<ZRStarTreeObject*>(byUid(nodes, "filter/starred").get()));
        EXPECT_TRUE(dynamic_cast<ZRImportTreeObject*>(byUid(nodes, "filter/recent").get()));
        EXPECT_TRUE(byUid(nodes, "journal")->isSourceGroup());
    }
}

TEST_F(TreeFactoryTest, EmptyLibraryAndEachFilterSelectsItsDocuments)
{
    shared->setSShowPayment(true);
    save();
    const ZRTreeNodeList empty = factory.generateContent();
    // Without documents there are no years to list, and the journal keeps just this one child.
    EXPECT_EQ(uids(byUid(empty, "journal")->children()), QStringList { "journal/others" });
    EXPECT_EQ(byUid(empty, "all")->title(), QStringLiteral("All"));
    EXPECT_EQ(byUid(empty, "all")->imageName(), QStringLiteral("HomeTemplate"));
    EXPECT_EQ(byUid(empty, "filter/empty")->title(), QStringLiteral("tree.nofile")) << "a key without entry";

    // `setup` runs after the defaults so that a case can undo them, as "nofile" does with the
    // asset and "unconfirmed" with the flag.
    auto doc = [&](const char* uid, const std::function<void(DocumentSchema*)>& setup) {
        DocumentSchema* d = document(QString::fromLatin1(uid), at(2024, 5, 1));
        d->setAsset(QStringLiteral("asset:///x/1/a.pdf?t=application/pdf&s=1&d=x"));
        d->setConfirmed(true);
        setup(d);
    };
    doc("plain", [](DocumentSchema*) {});
    doc("unconfirmed", [](DocumentSchema* d) { d->setConfirmed(false); });
    doc("unpaid", [](DocumentSchema* d) { d->setGross(Decimal::fromString(QStringLiteral("9.50")).value()); });
    doc("paid", [&](DocumentSchema* d) {
        d->setGross(Decimal::fromString(QStringLiteral("9.50")).value());
        d->setPaymentDate(at(2024, 5, 2));
    });
    // An amount of 0.00 leaves nothing to pay: this document has no payment date either, yet
    // "filter/notpaid" must select only "unpaid" with its 9.50.
    doc("zero", [](DocumentSchema* d) { d->setGross(Decimal::fromString(QStringLiteral("0.00")).value()); });
    doc("starred", [](DocumentSchema* d) { d->setStar(true); });
    doc("nofile", [](DocumentSchema* d) { d->setAsset(QString()); });
    // Stores null where the other documents have true or false. The predicates must read null as
    // false, so this document appears under "all" and in the inbox, but neither as starred nor in
    // the trash.
    doc("absentFlags", [](DocumentSchema* d) {
        for (const char* key : { "confirmed", "archived", "deleted_", "star" })
            d->setValue(QString::fromLatin1(key), QVariant());
    });
    // The star is set here and on "gone" to show that "filter/starred" leaves out archived and
    // deleted documents by itself.
    doc("trashed", [](DocumentSchema* d) {
        d->setArchived(true);
        d->setStar(true);
    });
    doc("gone", [](DocumentSchema* d) {
        d->setDeleted_(true);
        d->setStar(true);
    });
    save();
    const ZRTreeNodeList nodes = factory.generateContent();
    // The expected uids are in alphabetical order, not in order of creation. "gone" is in none of
    // the lists, not even in the trash, which selects archived documents and not deleted ones.
    const std::vector<std::pair<QString, QStringList>> cases = {
        { "all", { "absentFlags", "nofile", "paid", "plain", "starred", "unconfirmed", "unpaid", "zero" } },
        { "filter/inbox", { "absentFlags", "unconfirmed" } },
        { "filter/notpaid", { "unpaid" } },
        { "filter/starred", { "starred" } },
        { "filter/empty", { "nofile" } },
        { "journal/trash", { "trashed" } },
    };
    for (const auto& [uid, expected] : cases)
        EXPECT_EQ(rows(*byUid(nodes, uid)->predicate()), expected) << uid.toStdString();
}

// Tags are a JSON map on the document: the tag entries and "no-tags" select the same documents
// from the file and in memory, and a deleted tag counts for neither.
TEST_F(TreeFactoryTest, TagEntriesAndNoTagsIgnoreDeletedTags)
{
    shared->setSShowTag(true);
    record<TagSchema>(QStringLiteral("tagA"), QStringLiteral("A"));
    record<TagSchema>(QStringLiteral("tagB"), QStringLiteral("B"));
    record<TagSchema>(QStringLiteral("tagX"), QStringLiteral("X"))->setDeleted_(true);
    const std::vector<std::pair<const char*, QStringList>> docs
        = { { "ab", { "tagA", "tagB" } }, { "b", { "tagB" } }, { "onlyDeleted", { "tagX" } }, { "none", {} } };
    for (const auto& [uid, tags] : docs)
        qvTagsSetByUID(*document(QString::fromLatin1(uid)), tags);
    document("never"); // no tag map at all
    DocumentSchema* off = document("off");
    // The key is present but its value is false, which means that the tag is not set. A predicate
    // that looked only for the key would wrongly list this document under "tagA".
    off->setTagsJson(QByteArray(R"({"tagA":false})"));
    save();
    const ZRTreeNodeList nodes = factory.generateContent();
    // The deleted "tagX" gets no entry of its own.
    EXPECT_EQ(uids(byUid(nodes, "tags")->children()), (QStringList { "tagA", "tagB", "tags/unassigned" }));
    EXPECT_EQ(rows(*byUid(nodes, "tagA")->predicate()), QStringList { "ab" });
    EXPECT_EQ(rows(*byUid(nodes, "tagB")->predicate()), (QStringList { "ab", "b" }));
    // Four ways to have no live tag: no map at all, an empty list, a tag set to false, and only a
    // deleted tag.
    EXPECT_EQ(
        rows(*byUid(nodes, "tags/unassigned")->predicate()), (QStringList { "never", "none", "off", "onlyDeleted" }));
}

TEST_F(TreeFactoryTest, BadgesCountInTheBackgroundAndVanishAtZero)
{
    QSettings().setValue(QStringLiteral("ShowUnconfirmed"), true);
    shared->setSShowContact(true);
    record<ContactSchema>(QStringLiteral("c1"), QStringLiteral("One"));
    for (const char* uid : { "u1", "u2" })
        document(QString::fromLatin1(uid), at(2024, 2, 1))->setContact(QStringLiteral("c1"));
    document("u3", at(2024, 2, 2))->setConfirmed(true);
    save();
    ZRTreeNodeList nodes = factory.generateContent();
    countBadges(nodes);
    EXPECT_EQ(byUid(nodes, "filter/inbox")->badge(), QStringLiteral("2"));
    EXPECT_EQ(byUid(nodes, "c1")->badge(), QStringLiteral("2"));
    EXPECT_EQ(byUid(nodes, "c1")->count(), 2);
    EXPECT_FALSE(byUid(nodes, "c1")->isDimmed());
    // The badge counts the unconfirmed documents and count() all of them: February 2024 holds u1,
    // u2 and the confirmed u3, hence 2 and 3.
    EXPECT_EQ(byUid(nodes, "journal/2024/2")->badge(), QStringLiteral("2"));
    EXPECT_EQ(byUid(nodes, "journal/2024/2")->count(), 3);
    EXPECT_FALSE(byUid(nodes, "senders/unassigned")->badge()) << "no unconfirmed document without contact";
    EXPECT_EQ(byUid(nodes, "senders/unassigned")->count(), 1) << "a confirmed one";
    EXPECT_FALSE(byUid(nodes, "all")->badge()) << "no badge predicate";
    // The cache is keyed by the text of the predicate and not by the node. That lets a rebuilt
    // tree, made of new nodes with equal predicates, find its counts again.
    const QString inboxKey = ZRTreeFactory::inboxPredicate().toString();
    EXPECT_EQ(factory.badgeCounts().value(inboxKey), 2);

    // A rebuilt tree shows the cached counts at once, before the next count.
    nodes = factory.generateContent();
    factory.updateBadgesForNodes(nodes);
    EXPECT_EQ(byUid(nodes, "c1")->badge(), QStringLiteral("2"));

    const auto all = qvFetch(moc.get(), QStringLiteral("DocumentSchema"));
    for (ManagedObject* o : *all)
        static_cast<DocumentSchema*>(o)->setConfirmed(true);
    save();
    // This second count has to remove the 2 cached earlier; if that entry stayed, the next
    // updateBadgesForNodes would bring the old badge back.
    countBadges(nodes);
    EXPECT_FALSE(byUid(nodes, "filter/inbox")->badge());
    EXPECT_FALSE(factory.badgeCounts().contains(inboxKey)) << "a count of 0 removes the entry";
}

TEST_F(TreeFactoryTest, RecentImportsStartADayBeforeTheNewestImportOrAtALaterReset)
{
    // The time is passed in, so the expected dates don't depend on the day of the run. With no
    // document the start is the beginning of this day, not 18:00.
    const QDateTime now = at(2024, 3, 10, 18);
    EXPECT_EQ(ZRTreeFactory::recentImportsDate(moc.get(), shared, now), at(2024, 3, 10)) << "no document: today";
    DocumentSchema* older = document("older");
    older->setImportGroupDate(at(2024, 3, 1, 8));
    older->setDateCreated(at(2024, 3, 1, 8));
    DocumentSchema* newest = document("newest");
    newest->setImportGroupDate(at(2024, 3, 10, 14));
    newest->setDateCreated(at(2024, 3, 10, 14));
    document("never"); // no import date sorts last
    save();
    struct Case {
        const char* name;
        double reset;
        QDateTime expected;
    };
    // The start is the later of two times: the newest import less a day, here 9 March 14:00, and
    // the reset. A reset on 8 March therefore changes nothing, while one on 11 March 9:00 wins.
    const std::vector<Case> cases = {
        { "no reset", 0, at(2024, 3, 9, 14) },
        { "a reset before the newest import less a day", double(at(2024, 3, 8).toSecsSinceEpoch()),
            at(2024, 3, 9, 14) },
        { "a later reset", double(at(2024, 3, 11, 9).toSecsSinceEpoch()), at(2024, 3, 11, 9) },
    };
    for (const Case& c : cases) {
        shared->setSImportDateRecent(c.reset);
        EXPECT_EQ(ZRTreeFactory::recentImportsDate(moc.get(), shared, now), c.expected) << c.name;
    }
    // After the reset, a document created later than a day past it moves the start again.
    DocumentSchema* later = document("later");
    later->setImportGroupDate(at(2024, 3, 12, 10));
    later->setDateCreated(at(2024, 3, 12, 10));
    save();
    // 12 March 10:00 less a day is 11 March 10:00, one hour after the reset of 11 March 9:00 that
    // the last case left in the settings.
    EXPECT_EQ(ZRTreeFactory::recentImportsDate(moc.get(), shared, now), at(2024, 3, 11, 10));

    const ZRTreeNodeList nodes = factory.generateContent();
    // "newest" from 10 March now lies before the start and drops out.
    EXPECT_EQ(rows(*byUid(nodes, "filter/recent")->predicate()), QStringList { "later" });
    auto* recent = dynamic_cast<ZRImportTreeObject*>(byUid(nodes, "filter/recent").get());
    ASSERT_TRUE(recent);
    // generateContent takes no time argument, so this text follows the real current day and not
    // `now`. ZRImportTreeObject appends it to its hash string, which therefore changes from one
    // day to the next.
    EXPECT_EQ(recent->dateString(), descriptionDate(dayStart(QDateTime::currentDateTime())));
}

TEST_F(TreeFactoryTest, RebuiltTreeIsNeverEqualToThePreviousOne)
{
    document("d", at(2024, 1, 5));
    save();
    // Section headers have no predicate, and two nodes without one are equal only if they are the
    // same object. So zrTreeNodesEqual can't tell a caller that a rebuilt tree has the same
    // content.
    EXPECT_FALSE(zrTreeNodesEqual(factory.generateContent(), factory.generateContent()));
    ZRTreeFactory none;
    EXPECT_TRUE(none.generateContent().isEmpty()) << "no context, no tree";
}

} // namespace
