// Objects fetched with some of their attributes: the others load on first access, and every read,
// change and save behaves as for an object fetched whole.
#include "store_test_model.h"

namespace {

// Record "a" has most attributes set and "b" few, and both are read back from the file, so that a
// partial fetch has something left to load.
class PartialFetchTest : public StoreFixture {
protected:
    void SetUp() override
    {
        // Has to come first: it makes the model and the main context used below.
        StoreFixture::SetUp();
        ManagedObject* a = doc(*main, QStringLiteral("a"), QStringLiteral("first"));
        a->setValue(QStringLiteral("star"), true);
        a->setValue(QStringLiteral("pages"), 3);
        // Given with a trailing zero; the tests read it back as the decimal 10.5.
        a->setValue(QStringLiteral("gross"), QStringLiteral("10.50"));
        a->setValue(QStringLiteral("date"), when);
        // The length is given because the data starts with a zero byte, where a plain C string
        // would end.
        a->setValue(QStringLiteral("blob"), QByteArray("\0\1", 2));
        a->setValue(QStringLiteral("content"), QStringLiteral("long text"));
        doc(*main, QStringLiteral("b"), QStringLiteral("second"))->setValue(QStringLiteral("pages"), 5);
        ASSERT_TRUE(main->save());
        openMain(); // nothing of the records stays in memory
    }

    /// The record `uid` fetched with these attributes only.
    ManagedObject* fetchWith(ObjectContext& c, const QString& uid, const QStringList& keys)
    {
        FetchRequest r(QStringLiteral("Doc"), Predicate::equal("uid", uid));
        // The uid is matched by the predicate but is not added to the keys, so it can be among the
        // attributes that load later.
        r.propertiesToFetch = keys;
        const auto result = c.fetch(r);
        // Null when the fetch fails or does not find exactly one record; the tests assert the
        // result before using it.
        return result && result->size() == 1 ? result->front() : nullptr;
    }

    /// A second main context over a second opening of the file.
    std::unique_ptr<ObjectContext> otherMain()
    {
        StoreError error;
        // Kept in the fixture beside the context. A second call in one test would replace the
        // store of the first.
        otherStore = PersistentStore::open(path(), model, error);
        EXPECT_TRUE(otherStore) << error.description().toStdString();
        return std::make_unique<ObjectContext>(otherStore);
    }

    // The 123 milliseconds show whether a date keeps its fraction of a second through the file. As
    // a member it is set before SetUp() runs.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    std::shared_ptr<PersistentStore> otherStore;
};

TEST_F(PartialFetchTest, UnfetchedAttributesReadAsStored)
{
    ManagedObject* a = fetchWith(*main, QStringLiteral("a"), { QStringLiteral("title") });
    ASSERT_TRUE(a);
    // Types are those of the model, not those passed to setValue(): pages was given as an int and
    // reads as a qint64. "ratio" and "count" were not set and read as invalid variants, while
    // "deleted_" has its default, false.
    const std::vector<std::pair<const char*, QVariant>> expected = {
        { "title", QStringLiteral("first") },
        { "uid", QStringLiteral("a") },
        { "star", true },
        { "pages", qint64(3) },
        { "gross", QVariant::fromValue(*Decimal::fromString(QStringLiteral("10.5"))) },
        { "date", when },
        { "blob", QByteArray("\0\1", 2) },
        { "content", QStringLiteral("long text") },
        { "deleted_", false },
        { "ratio", QVariant() },
        { "count", QVariant() },
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(a->value(QString::fromLatin1(key)), value) << key;
    // Loading an attribute late must not mark the object as changed, or reading alone would lead
    // to a write.
    EXPECT_FALSE(a->hasChanges());
}

TEST_F(PartialFetchTest, SeveralAttributesReadAtOnceReadAsEachAlone)
{
    // Fetched with the title only, so the others load in the middle of the one read; -1 is no
    // attribute.
    ManagedObject* a = fetchWith(*main, QStringLiteral("a"), { QStringLiteral("title") });
    ASSERT_TRUE(a);
    std::vector<int> indexes;
    // Deliberately not in the order of the model: "content", from the side table, comes first,
    // ahead of the title that is already loaded.
    for (const char* key : { "content", "title", "star", "ratio", "gross", "date", "blob" })
        indexes.push_back(a->entity()->indexOf(QString::fromLatin1(key)));
    indexes.push_back(-1);
    std::vector<QVariant> visited;
    // `place` is the position in `indexes`, not the index of the attribute, and counts up from 0
    // without gaps, also for the -1.
    a->readValues(indexes, [&](size_t place, const QVariant& held) {
        EXPECT_EQ(place, visited.size());
        visited.push_back(held);
    });
    ASSERT_EQ(visited.size(), indexes.size());
    // Stops before the last entry, the -1, which is checked on its own.
    for (size_t i = 0; i + 1 < indexes.size(); ++i)
        EXPECT_EQ(visited[i], a->value(indexes[i])) << i;
    EXPECT_FALSE(visited.back().isValid());
    // The loop compares two reads of the same object, which could be wrong in the same way; this
    // one is held against the text stored in SetUp().
    EXPECT_EQ(visited.front(), QStringLiteral("long text"));
    EXPECT_FALSE(a->hasChanges());
}

TEST_F(PartialFetchTest, AnUnfetchedAttributeReadsWhatAnotherContextSavedSinceTheFetch)
{
    // Fetched before the other context saves. The attributes loaded afterwards must show the new
    // values, 30 and not 3 for pages.
    ManagedObject* a = fetchWith(*main, QStringLiteral("a"), { QStringLiteral("title") });
    ASSERT_TRUE(a);
    auto other = otherMain();
    const auto there = other->fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", QStringLiteral("a"))));
    ASSERT_TRUE(there && there->size() == 1);
    there->front()->setValue(QStringLiteral("pages"), 30);
    there->front()->setValue(QStringLiteral("content"), QStringLiteral("changed elsewhere"));
    ASSERT_TRUE(other->save());

    EXPECT_EQ(a->value(QStringLiteral("pages")), QVariant(qint64(30)));
    EXPECT_EQ(a->textValue(QStringLiteral("content")), QStringLiteral("changed elsewhere"));
    // The other context left star alone, so it still has the value from SetUp().
    EXPECT_EQ(a->value(QStringLiteral("star")), QVariant(true));
}

TEST_F(PartialFetchTest, FetchesOfDifferentAttributesAddUpOnOneObject)
{
    ManagedObject* a = fetchWith(*main, QStringLiteral("a"), { QStringLiteral("title") });
    ASSERT_TRUE(a);
    auto other = otherMain();
    const auto there = other->fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", QStringLiteral("a"))));
    ASSERT_TRUE(there && there->size() == 1);
    there->front()->setValue(QStringLiteral("pages"), 31);
    there->front()->setValue(QStringLiteral("star"), false);
    ASSERT_TRUE(other->save());

    // The second fetch brings the newer pages; the same object answers both fetches.
    EXPECT_EQ(fetchWith(*main, QStringLiteral("a"), { QStringLiteral("pages") }), a);
    EXPECT_EQ(a->value(QStringLiteral("pages")), QVariant(qint64(31)));
    // Neither fetch asked for star, so this first read loads it from the file, after the other
    // context had changed it from true to false.
    EXPECT_EQ(a->value(QStringLiteral("star")), QVariant(false));
    EXPECT_EQ(a->value(QStringLiteral("gross")).value<Decimal>().toString(), QStringLiteral("10.5"));
    // A whole fetch afterwards changes nothing of what it holds.
    const auto all = main->fetch(FetchRequest(QStringLiteral("Doc")));
    ASSERT_TRUE(all);
    EXPECT_EQ(uids(*all), (QStringList { "a", "b" }));
    // The whole fetch must hand back the same object with its newer pages, not the 3 from SetUp().
    EXPECT_EQ(a->value(QStringLiteral("pages")), QVariant(qint64(31)));
    EXPECT_EQ(a->value(QStringLiteral("date")), QVariant(when));
}

TEST_F(PartialFetchTest, ChangesToFetchedAndUnfetchedAttributesSaveAndLeaveTheRestAlone)
{
    ManagedObject* a = fetchWith(*main, QStringLiteral("a"), { QStringLiteral("title") });
    ASSERT_TRUE(a);
    a->setValue(QStringLiteral("title"), QStringLiteral("renamed"));
    {
        // A child changes an attribute the parent's object was not fetched with.
        ObjectContext child(main.get());
        // Fetched with the uid only, so the title read next has to come from the parent, whose
        // unsaved "renamed" goes before the "first" in the file.
        ManagedObject* inChild = fetchWith(child, QStringLiteral("a"), { QStringLiteral("uid") });
        ASSERT_TRUE(inChild);
        EXPECT_EQ(inChild->textValue(QStringLiteral("title")), QStringLiteral("renamed"));
        inChild->setValue(QStringLiteral("pages"), 4);
        // Saving a child hands its changes to the parent context; the file gets them with
        // main->save() further down.
        ASSERT_TRUE(child.save());
    }
    EXPECT_EQ(a->value(QStringLiteral("pages")), QVariant(qint64(4)));
    // The old values are those of the last save, also for pages: 3, though this object was not
    // fetched with it and got its 4 from the child.
    const QHash<QString, QVariant> old = a->committedValuesForChangedKeys();
    EXPECT_EQ(old.value(QStringLiteral("title")), QVariant(QStringLiteral("first")));
    EXPECT_EQ(old.value(QStringLiteral("pages")), QVariant(qint64(3)));
    ASSERT_TRUE(main->save());

    // A new store and context, so that the values below come from the file and not from objects in
    // memory.
    openMain();
    ManagedObject* r = fetchWith(*main, QStringLiteral("a"), {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->textValue(QStringLiteral("title")), QStringLiteral("renamed"));
    EXPECT_EQ(r->value(QStringLiteral("pages")), QVariant(qint64(4)));
    // The save touched title and pages. If it wrote unloaded attributes as null, star, date and
    // content would be lost here.
    EXPECT_EQ(r->value(QStringLiteral("star")), QVariant(true));
    EXPECT_EQ(r->value(QStringLiteral("date")), QVariant(when));
    EXPECT_EQ(r->textValue(QStringLiteral("content")), QStringLiteral("long text"));
}

TEST_F(PartialFetchTest, APartlyFetchedObjectWithUnsavedChangesIsMatchedByItsValues)
{
    ManagedObject* b = fetchWith(*main, QStringLiteral("b"), { QStringLiteral("title") });
    ASSERT_TRUE(b);
    // Stays unsaved to the end of the test: the file still says "second", so finding "third" below
    // takes the value in memory.
    b->setValue(QStringLiteral("title"), QStringLiteral("third"));
    // The fetch matches the unsaved object by every attribute, also those it was not fetched with.
    EXPECT_EQ(fetchUids(*main, Predicate::equal("pages", 5)), QStringList { "b" });
    EXPECT_EQ(fetchUids(*main, Predicate::equal("title", QStringLiteral("third"))), QStringList { "b" });
    // Counts "a" with 3 pages and the changed "b" with 5, each once.
    EXPECT_EQ(
        *main->count(FetchRequest(QStringLiteral("Doc"), Predicate::compare("pages", Predicate::Op::Less, 6))), 2);
    // The deletion is not saved either, yet the next fetch must leave "b" out although its row is
    // still in the file.
    main->deleteObject(b);
    EXPECT_EQ(fetchUids(*main, Predicate()), QStringList { "a" });
}

} // namespace
