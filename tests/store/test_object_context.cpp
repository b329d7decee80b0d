/*
 * Exercises contexts over a store file: typed values, fetching, nested saves, change notices,
 * undo, object lifetime, threads and the opening of files. Changes start in a context, pass from a
 * child to the main context at the child's save, and reach the file at the main context's save;
 * fetches combine the file's rows with what is still pending. Many tests reopen the file or read
 * it through a second store, because an answer from the context that made a change would not prove
 * that it was written. Objects obtained before openMain() belong to the replaced context and are
 * fetched anew afterwards.
 */
#include "event_wait.h"
#include "store_test_model.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>

#include <sqlite3.h>

namespace {

using ContextTest = StoreFixture;

TEST_F(ContextTest, InsertionDefaultsAndTypedValuesSurviveTheFile)
{
    // A new record takes the model's defaults at once, while an attribute without one is absent,
    // which is a state of its own and not the same as an empty or zero value.
    ManagedObject* o = doc(*main, QStringLiteral("u1"));
    EXPECT_EQ(o->value(QStringLiteral("title")), QVariant(QString())); // model default
    EXPECT_EQ(o->value(QStringLiteral("deleted_")), QVariant(false));
    EXPECT_TRUE(o->isAbsent(QStringLiteral("pages")));
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    o->setValue(QStringLiteral("pages"), 7);
    // Nine thousand million does not fit in 32 bits, so a narrower path anywhere between here and
    // the file would change it.
    o->setValue(QStringLiteral("stamp"), Q_INT64_C(9000000000));
    o->setValue(QStringLiteral("ratio"), 0.5);
    // Decimals are compared by value, not by spelling: the padded text comes back as 12.34,
    // without its outer zeros.
    o->setValue(QStringLiteral("gross"), QStringLiteral("0012.3400"));
    o->setValue(QStringLiteral("date"), when);
    // The explicit length is needed because the data starts with a zero byte; without it the array
    // would be taken as an empty C string.
    o->setValue(QStringLiteral("blob"), QByteArray("\0\1\2", 3));
    o->setValue(QStringLiteral("content"), QStringLiteral("long text"));
    o->setValue(QStringLiteral("star"), 1);
    ASSERT_TRUE(main->save());
    openMain();
    const auto all = main->fetch(FetchRequest(QStringLiteral("Doc")));
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1);
    ManagedObject* r = all->front();
    EXPECT_EQ(r->value(QStringLiteral("pages")), QVariant(qint64(7)));
    EXPECT_EQ(r->integerValue(QStringLiteral("stamp")), Q_INT64_C(9000000000));
    EXPECT_EQ(r->realValue(QStringLiteral("ratio")), 0.5);
    EXPECT_EQ(r->decimalValue(QStringLiteral("gross"))->toString(), QStringLiteral("12.34"));
    EXPECT_EQ(r->dateValue(QStringLiteral("date")), when);
    EXPECT_EQ(r->dataValue(QStringLiteral("blob")), QByteArray("\0\1\2", 3));
    EXPECT_EQ(r->textValue(QStringLiteral("content")), QStringLiteral("long text")); // loaded on access
    EXPECT_TRUE(r->flagValue(QStringLiteral("star")));
    EXPECT_TRUE(r->isAbsent(QStringLiteral("count")));
}

// Many ids nobody holds yet are read a few statements at a time, as each alone would read it; ids
// of no live record are left out, the order is the ids' own.
TEST_F(ContextTest, ManyIdsAreReadInAFewStatementsAsEachAloneReadsThem)
{
    // The numbers are padded to three digits so that sorting the uids as text gives the numeric
    // order, m000 to m299.
    for (int i = 0; i < 300; ++i)
        doc(*main, QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("t%1").arg(i));
    ASSERT_TRUE(main->save());
    openMain();
    FetchRequest request(QStringLiteral("Doc"));
    request.propertiesToFetch = { FetchRequest::objectIdProperty(), QStringLiteral("uid") };
    // Descending order starts the ids at m299, the reverse of the order the records were made in,
    // so an answer in the file's own order would not pass.
    request.sortDescriptors = { { QStringLiteral("uid"), false } };
    const auto rows = main->fetchValues(request);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 300u);
    QList<ObjectId> ids;
    QStringList uids;
    for (const QVariantList& row : *rows) {
        ids.append(row[0].value<ObjectId>());
        uids.append(row[1].toString());
    }
    // Taken after fetchValues(), whose own reading must not count. The 300 ids may cost at most
    // two requests.
    const qint64 before = main->store()->fileRequestCount();
    const QList<ManagedObject*> many = main->existingObjects(ids);
    EXPECT_LE(main->store()->fileRequestCount() - before, 2) << "one read per id";
    ASSERT_EQ(many.size(), ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(many[i]->objectId(), ids[i]);
        EXPECT_EQ(many[i]->textValue(QStringLiteral("uid")), uids[i]);
        // The title is rebuilt from the uid: "m007" loses its letter, becomes 7 and gives "t7".
        EXPECT_EQ(
            many[i]->textValue(QStringLiteral("title")), QStringLiteral("t") + QString::number(uids[i].mid(1).toInt()));
    }
    EXPECT_EQ(main->existingObjects(ids), many) << "the same objects again";

    main->deleteObject(many[5]);
    // A null id and a record whose deletion is still pending are both skipped without leaving a
    // gap, so three ids give one object.
    EXPECT_EQ(main->existingObjects({ ObjectId(), ids[5], ids[7] }), QList<ManagedObject*> { many[7] });
    ASSERT_TRUE(main->save());
    openMain();
    // The ids are asked for as 7, 5, 6. The fifth is deleted in the file by now, so the answer is
    // 7 then 6, in the order of the request.
    const QList<ManagedObject*> after = main->existingObjects({ ids[7], ids[5], ids[6] });
    ASSERT_EQ(after.size(), 2) << "a record deleted in the file is none";
    EXPECT_EQ(after[0]->textValue(QStringLiteral("uid")), uids[7]);
    EXPECT_EQ(after[1]->textValue(QStringLiteral("uid")), uids[6]);
}

// More ids than one statement takes, in another order than the file's and with one of no record
// between them: every chunk finds its records, and the answer keeps the ids' order.
TEST_F(ContextTest, ManyIdsOverSeveralStatementsKeepTheirOrder)
{
    constexpr int kDocs = 5200;
    for (int i = 0; i < kDocs; ++i)
        doc(*main, QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("t%1").arg(i));
    ASSERT_TRUE(main->save());
    FetchRequest request(QStringLiteral("Doc"));
    request.propertiesToFetch = { FetchRequest::objectIdProperty(), QStringLiteral("uid") };
    request.sortDescriptors = { { QStringLiteral("uid"), false } };
    const auto rows = main->fetchValues(request);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), size_t(kDocs));
    QList<ObjectId> ids;
    QStringList uids;
    for (const QVariantList& row : *rows) {
        ids.append(row[0].value<ObjectId>());
        uids.append(row[1].toString());
    }
    // A record deleted in the file, asked for in the middle.
    ManagedObject* gone = main->existingObject(ids[2600]);
    ASSERT_TRUE(gone);
    main->deleteObject(gone);
    ASSERT_TRUE(main->save());
    // Reopening drops the objects the context had made, so the lookup below has to go to the file
    // for its records.
    openMain();

    const qint64 before = main->store()->fileRequestCount();
    const QList<ManagedObject*> found = main->existingObjects(ids);
    EXPECT_LE(main->store()->fileRequestCount() - before, 2);
    ASSERT_EQ(found.size(), kDocs - 1);
    // Here i walks the requested ids and k the objects found. They run together up to 2599; the
    // deleted id at 2600 moves only i, so from there on found[k] matches ids[k + 1].
    for (qsizetype i = 0, k = 0; i < ids.size(); ++i) {
        if (i == 2600)
            continue;
        ASSERT_EQ(found[k]->objectId(), ids[i]) << i;
        EXPECT_EQ(found[k]->textValue(QStringLiteral("uid")), uids[i]);
        ++k;
    }
    // Descending order puts k0000 last, so its title shows that the last chunk was read too.
    EXPECT_EQ(found.back()->textValue(QStringLiteral("title")), QStringLiteral("t0"));
}

TEST_F(ContextTest, ChildSaveReachesParentAndThenTheFile)
{
    ObjectContext child(main.get());
    doc(child, QStringLiteral("c1"), QStringLiteral("from child"));
    // The parent knows nothing of a child's record until the child saves.
    EXPECT_EQ(*main->count(FetchRequest(QStringLiteral("Doc"))), 0);
    ASSERT_TRUE(child.save());
    EXPECT_FALSE(child.hasChanges());
    EXPECT_TRUE(main->hasChanges());
    // The parent finds the record by its title although no row exists yet, so its fetch evaluates
    // the predicate against pending records as well.
    EXPECT_EQ(fetchUids(*main, Predicate::equal("title", QStringLiteral("from child"))), QStringList { "c1" });
    ASSERT_TRUE(main->save());

    // A second context over a second opening of the file sees it.
    StoreError error;
    auto other = PersistentStore::open(path(), model, error);
    ASSERT_TRUE(other);
    ObjectContext reader(other);
    EXPECT_EQ(fetchUids(reader, Predicate()), QStringList { "c1" });

    // The child edits the now-saved record again; its temporary id resolves to the saved row.
    ManagedObject* inChild = child.fetch(FetchRequest(QStringLiteral("Doc")))->front();
    inChild->setValue(QStringLiteral("title"), QStringLiteral("edited"));
    ASSERT_TRUE(child.save());
    ASSERT_TRUE(main->save());
    // A count of one shows that the second save updated the row. If the child's temporary id had
    // not been resolved, the edit could have ended as another record.
    EXPECT_EQ(*main->count(FetchRequest(QStringLiteral("Doc"))), 1);
    EXPECT_EQ(fetchUids(reader, Predicate::equal("title", QStringLiteral("edited"))), QStringList { "c1" });
}

// Mixes each kind of pending change with saved rows. The file holds b, d and f; a and e are
// inserted, f is deleted and b becomes c. The records to be seen are therefore a, c, d and e,
// though only d stands in the file as it is seen here.
TEST_F(ContextTest, FetchSeesUnsavedChangesWithSortLimitAndOffset)
{
    for (const char* u : { "d", "b", "f" })
        doc(*main, QString::fromLatin1(u));
    ASSERT_TRUE(main->save());
    doc(*main, QStringLiteral("a"));
    doc(*main, QStringLiteral("e"));
    ManagedObject* f
        = main->fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", QStringLiteral("f"))))->front();
    main->deleteObject(f);
    ManagedObject* b
        = main->fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", QStringLiteral("b"))))->front();
    b->setValue(QStringLiteral("uid"), QStringLiteral("c"));

    ObjectContext child(main.get());
    // Sorted downwards the records are e, d, c, a; skipping one and taking two gives d, c. Offset
    // and limit must be applied after the pending changes are merged, since the file's own rows
    // would give other positions. The child has no changes of its own yet and must see the same
    // through its parent.
    for (ObjectContext* c : { main.get(), &child }) {
        FetchRequest r(QStringLiteral("Doc"));
        r.sortDescriptors = { { QStringLiteral("uid"), false } };
        r.fetchOffset = 1;
        r.fetchLimit = 2;
        EXPECT_EQ(uids(*c->fetch(r)), (QStringList { "d", "c" }));
        EXPECT_EQ(*c->count(FetchRequest(QStringLiteral("Doc"))), 4);
        // The file still has a row with uid "b", but its pending rename means it no longer
        // matches.
        EXPECT_EQ(*c->count(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", QStringLiteral("b")))), 0);
    }
    // An abstract entity fetches its concrete entities together.
    child.insertObject(QStringLiteral("Person"))->setValue(QStringLiteral("uid"), QStringLiteral("p"));
    // Four Doc records seen through the parent and the Person pending in the child itself make
    // five.
    EXPECT_EQ(*child.count(FetchRequest(QStringLiteral("Base"))), 5);
    EXPECT_EQ(
        fetchUids(child, Predicate::equal("uid", QStringLiteral("p")), QStringLiteral("Base")), QStringList { "p" });
}

// Sorting by a key that several records share needs a fixed second key, or rows would change
// places when pending records become saved ones. The tie is broken by uid, and the same table of
// cases is run on pending, saved and reopened data to show that the order stays put.
TEST_F(ContextTest, RowsOfEqualSortKeysComeInUidOrderBeforeAndAfterTheSave)
{
    doc(*main, QStringLiteral("m"), QStringLiteral("same"));
    ASSERT_TRUE(main->save());
    // Made in an order unlike their uids', beside a saved row of the same key.
    for (const char* u : { "z", "a", "q" })
        doc(*main, QString::fromLatin1(u), QStringLiteral("same"));
    doc(*main, QStringLiteral("b"), QStringLiteral("other"));
    main->insertObject(QStringLiteral("Person"), { { QStringLiteral("uid"), QStringLiteral("n") } })
        ->setValue(QStringLiteral("title"), QStringLiteral("same"));

    // A limit of 0 stands for no limit: the first case uses it and expects all five records.
    struct Case {
        const char* entity;
        bool ascending;
        int limit;
        QStringList expected;
    };
    const Case cases[] = {
        { "Doc", true, 0, { "b", "a", "m", "q", "z" } },
        { "Doc", false, 0, { "a", "m", "q", "z", "b" } },
        { "Doc", true, 3, { "b", "a", "m" } },
        { "Base", true, 0, { "b", "a", "m", "n", "q", "z" } },
    };
    const auto check = [&](ObjectContext& c, const char* when) {
        for (const Case& k : cases) {
            FetchRequest r(QString::fromLatin1(k.entity));
            r.sortDescriptors = { { QStringLiteral("title"), k.ascending } };
            r.fetchLimit = k.limit;
            EXPECT_EQ(uids(*c.fetch(r)), k.expected) << when << " " << k.entity << " " << k.ascending << k.limit;
        }
    };
    check(*main, "unsaved");
    {
        ObjectContext child(main.get());
        check(child, "unsaved, seen from a child");
    }
    ASSERT_TRUE(main->save());
    check(*main, "saved");
    openMain();
    check(*main, "read from the file");
}

// Without a sort order, rows come table by table and, within a table, in the order they were
// inserted, not by uid. Offset and limit count across the joined sequence, not afresh for each
// table.
TEST_F(ContextTest, LimitedFetchOfAnAbstractEntityTakesTheFirstRowsInTableOrder)
{
    for (const char* u : { "d2", "d1", "d3" })
        doc(*main, QString::fromLatin1(u));
    for (const char* u : { "p2", "p1" })
        main->insertObject(QStringLiteral("Person"))->setValue(QStringLiteral("uid"), QString::fromLatin1(u));
    ASSERT_TRUE(main->save());
    const QStringList all = uids(*main->fetch(FetchRequest(QStringLiteral("Base"))));
    ASSERT_EQ(all, (QStringList { "d2", "d1", "d3", "p2", "p1" }));

    struct Case {
        int offset;
        int limit;
    };
    // Within the first table, up to its end, across into the next, beyond everything.
    for (const Case& c : { Case { 0, 1 }, Case { 1, 2 }, Case { 2, 2 }, Case { 3, 1 }, Case { 4, 5 }, Case { 6, 1 } }) {
        FetchRequest r(QStringLiteral("Base"));
        r.fetchOffset = c.offset;
        r.fetchLimit = c.limit;
        EXPECT_EQ(uids(*main->fetch(r)), all.mid(c.offset, c.limit)) << c.offset << "+" << c.limit;
    }
    // The lookup by uid finds a record of the second table; a key of one table only is refused
    // even when the first table alone would fill the limit.
    FetchRequest byUid(QStringLiteral("Base"), Predicate::equal("uid", QStringLiteral("p1")));
    byUid.fetchLimit = 1;
    EXPECT_EQ(uids(*main->fetch(byUid)), QStringList { "p1" });
    // Only Doc has "pages". Its first row would satisfy both the predicate and the limit, so the
    // refusal shows that the predicate is checked against each concrete entity before rows are
    // taken.
    FetchRequest docOnly(QStringLiteral("Base"), Predicate::isNull("pages"));
    docOnly.fetchLimit = 1;
    StoreError error;
    EXPECT_FALSE(main->fetch(docOnly, &error));
    EXPECT_EQ(error.code, StoreError::InvalidPredicate);
}

TEST_F(ContextTest, FailedSaveKeepsItsChangesAndReportsEachProblem)
{
    ManagedObject* o = doc(*main, QStringLiteral("v"));
    // An invalid value is accepted by setValue() and rejected only by the save, so the object goes
    // on holding what was set, and the caller can correct it.
    o->setValue(QStringLiteral("pages"), 100000); // beyond 16 bits
    o->setValue(QStringLiteral("count"), QStringLiteral("many")); // not a number
    StoreError error;
    EXPECT_FALSE(main->save(&error));
    EXPECT_EQ(error.code, StoreError::ValidationMultipleErrors);
    ASSERT_EQ(error.userInfo.size(), 1);
    EXPECT_EQ(error.userInfo[0].first, QStringLiteral("NSDetailedErrors"));
    // Both problems are collected before the save gives up: one for "pages" and one for "count",
    // in the list under the single userInfo key.
    EXPECT_EQ(error.userInfo[0].second.toList().size(), 2);
    EXPECT_TRUE(main->hasChanges());
    EXPECT_EQ(o->integerValue(QStringLiteral("pages")), 100000);

    o->setValue(QStringLiteral("pages"), 5);
    o->setValue(QStringLiteral("count"), 5);
    ASSERT_TRUE(main->save(&error));

    // A uid that exists already fails in SQLite; the transaction rolls back as a whole.
    doc(*main, QStringLiteral("w"));
    doc(*main, QStringLiteral("v"));
    EXPECT_FALSE(main->save(&error));
    EXPECT_EQ(error.code, StoreError::UniqueConstraint);
    EXPECT_TRUE(main->hasChanges());
    StoreError e2;
    auto other = PersistentStore::open(path(), model, e2);
    ObjectContext reader(other);
    EXPECT_EQ(fetchUids(reader, Predicate()), QStringList { "v" });
}

TEST_F(ContextTest, ChangeSetsCarryExactlyTheChangedKeysWithOldValuesAndOrigin)
{
    ManagedObject* o = doc(*main, QStringLiteral("k"), QStringLiteral("old title"));
    o->setValue(QStringLiteral("pages"), 1);
    ASSERT_TRUE(main->save());
    // The recording starts after the first save, so that save's insertion is not among the sets
    // counted below.
    std::vector<ChangeSet> saved, changed;
    QObject::connect(main.get(), &ObjectContext::didSave, [&](const ChangeSet& s) { saved.push_back(s); });
    QObject::connect(main.get(), &ObjectContext::objectsDidChange, [&](const ChangeSet& s) { changed.push_back(s); });

    o->setValue(QStringLiteral("title"), QStringLiteral("new title"));
    o->setValue(QStringLiteral("pages"), 2);
    o->setValue(QStringLiteral("pages"), 1); // back to where it was: not a change
    o->setValue(QStringLiteral("star"), true);
    ManagedObject* gone = doc(*main, QStringLiteral("tmp"));
    main->deleteObject(gone); // inserted and deleted before any save: nothing
    {
        // Changes made while the scope lives are marked as remote. The object o thus has local and
        // remote edits in one round, and they must be reported apart, each set naming only its own
        // keys.
        RemoteOriginScope remote(*main);
        o->setValue(QStringLiteral("ratio"), 1.5);
        doc(*main, QStringLiteral("r"));
    }
    main->processPendingChanges();
    // Changes are grouped by origin: one local set and one remote set, although five keys were set
    // or set back and two records were made.
    ASSERT_EQ(changed.size(), 2u);
    ASSERT_TRUE(main->save());
    ASSERT_EQ(saved.size(), 2u);
    const ChangeSet& local = saved[0];
    const ChangeSet& remote = saved[1];
    EXPECT_EQ(local.kind, ChangeSet::Kind::DidSave);
    EXPECT_EQ(local.origin, ChangeOrigin::Local);
    ASSERT_EQ(local.updated.size(), 1);
    EXPECT_TRUE(local.inserted.isEmpty());
    EXPECT_TRUE(local.deleted.isEmpty());
    QStringList keys = local.updated[0].changedKeys;
    keys.sort();
    EXPECT_EQ(keys, (QStringList { "star", "title" }));
    EXPECT_EQ(local.updated[0].oldValues.value("title"), QVariant(QStringLiteral("old title")));
    EXPECT_FALSE(local.updated[0].oldValues.value("star").isValid()); // was absent
    EXPECT_EQ(local.updated[0].uid, QStringLiteral("k"));
    EXPECT_EQ(remote.origin, ChangeOrigin::Remote);
    ASSERT_EQ(remote.updated.size(), 1);
    EXPECT_EQ(remote.updated[0].changedKeys, QStringList { "ratio" });
    ASSERT_EQ(remote.inserted.size(), 1);
    EXPECT_EQ(remote.inserted[0].uid, QStringLiteral("r"));
    // By the time didSave is sent, the new record has its permanent id.
    EXPECT_FALSE(remote.inserted[0].id.isTemporary());

    // Deletion reports the uid; a child's save keeps each change's origin in the parent.
    saved.clear();
    ObjectContext child(main.get());
    ManagedObject* inChild = child.existingObject(o->objectId());
    ASSERT_TRUE(inChild);
    {
        RemoteOriginScope remote(child);
        inChild->setValue(QStringLiteral("title"), QStringLiteral("remote title"));
    }
    // The remote scope has ended, so this deletion counts as local, and the one save of the child
    // brings changes of both origins to the parent.
    child.deleteObject(
        child.fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", QStringLiteral("r"))))->front());
    ASSERT_TRUE(child.save());
    ASSERT_TRUE(main->save());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].origin, ChangeOrigin::Local);
    ASSERT_EQ(saved[0].deleted.size(), 1);
    EXPECT_EQ(saved[0].deleted[0].uid, QStringLiteral("r"));
    EXPECT_EQ(saved[1].origin, ChangeOrigin::Remote);
    ASSERT_EQ(saved[1].updated.size(), 1);
    // The old value is the one main had saved before, not one from the child's own history.
    EXPECT_EQ(saved[1].updated[0].oldValues.value("title"), QVariant(QStringLiteral("new title")));
}

TEST_F(ContextTest, UndoAndRedoOfAnEditAnInsertAndADelete)
{
    ZRUndoManager* um = main->undoManager();
    ManagedObject* o = doc(*main, QStringLiteral("x"), QStringLiteral("one"));
    // Closes the insertion as an undo step of its own. The undo below then takes back only the
    // title and does not remove the record with it.
    main->processPendingChanges();
    ASSERT_TRUE(main->save());
    o->setValue(QStringLiteral("title"), QStringLiteral("two"));
    main->processPendingChanges();
    ASSERT_TRUE(um->canUndo());
    um->undo();
    EXPECT_EQ(o->textValue(QStringLiteral("title")), QStringLiteral("one"));
    EXPECT_FALSE(main->hasChanges()); // back to the saved value
    um->redo();
    EXPECT_EQ(o->textValue(QStringLiteral("title")), QStringLiteral("two"));
    ASSERT_TRUE(main->save());

    main->deleteObject(o);
    // Pending changes are processed before undo() so that the deletion has been registered as a
    // step.
    main->processPendingChanges();
    um->undo();
    EXPECT_FALSE(o->isDeleted());
    EXPECT_EQ(fetchUids(*main, Predicate()), QStringList { "x" });
    um->redo();
    ASSERT_TRUE(main->save());
    EXPECT_EQ(*main->count(FetchRequest(QStringLiteral("Doc"))), 0);
    um->undo(); // the deletion was saved: the record comes back as a new insert
    ASSERT_TRUE(main->save());
    // The title "two" shows that the record returns with the values it had when it was deleted,
    // not with the model's defaults.
    EXPECT_EQ(fetchUids(*main, Predicate::equal("title", QStringLiteral("two"))), QStringList { "x" });

    ManagedObject* n = doc(*main, QStringLiteral("new"));
    main->processPendingChanges();
    um->undo();
    EXPECT_EQ(fetchUids(*main, Predicate()), QStringList { "x" });
    um->redo();
    EXPECT_EQ(fetchUids(*main, Predicate()), (QStringList { "new", "x" }));
    // Redo brings back the same object, so the pointer from before the undo is still usable and
    // again stands for an unsaved insert.
    EXPECT_TRUE(n->isInserted());
}

TEST_F(ContextTest, APrimitiveSetIsSavedButNeitherUndoneNorReported)
{
    ZRUndoManager* um = main->undoManager();
    ManagedObject* o = doc(*main, QStringLiteral("p"), QStringLiteral("one"));
    ASSERT_TRUE(main->save());
    int reported = 0;
    QObject::connect(main.get(), &ObjectContext::objectsDidChange, [&](const ChangeSet&) { ++reported; });

    o->setValue(QStringLiteral("title"), QStringLiteral("two"));
    // Processing here separates the edit from the primitive set that follows, so the one notice
    // counted can only be the edit's.
    main->processPendingChanges();
    o->setPrimitiveValue(QStringLiteral("stamp"), 7);
    main->processPendingChanges();
    EXPECT_EQ(reported, 1);
    ASSERT_TRUE(main->hasChanges());
    ASSERT_TRUE(main->save());
    um->undo(); // the edit, not the primitive set
    EXPECT_EQ(o->textValue(QStringLiteral("title")), QStringLiteral("one"));
    // The undo restores the title from its own step and leaves the stamp at 7, since the primitive
    // set registered nothing to reverse.
    EXPECT_EQ(o->integerValue(QStringLiteral("stamp")), 7);
    ASSERT_TRUE(main->save());

    // Alone it still reaches the file.
    o->setPrimitiveValue(QStringLiteral("stamp"), 8);
    ASSERT_TRUE(main->hasChanges());
    ASSERT_TRUE(main->save());
    StoreError error;
    auto other = PersistentStore::open(path(), model, error);
    ObjectContext reader(other);
    const auto found = reader.fetch(FetchRequest(QStringLiteral("Doc")));
    ASSERT_TRUE(found && found->size() == 1);
    EXPECT_EQ(found->front()->integerValue(QStringLiteral("stamp")), 8);
    EXPECT_EQ(found->front()->textValue(QStringLiteral("title")), QStringLiteral("one"));
}

TEST_F(ContextTest, ObjectIdsAndUriTextsResolve)
{
    ManagedObject* a = doc(*main, QStringLiteral("a"));
    // Kept from before the save to check below that it still leads to the record once that has a
    // permanent id.
    const QString temporaryUri = a->uriText();
    EXPECT_TRUE(temporaryUri.contains(QStringLiteral("/Doc/t")));
    ASSERT_TRUE(main->save());
    const QString uri = a->uriText();
    EXPECT_TRUE(uri.startsWith(QStringLiteral("x-quorvel://") + store->identifier() + QStringLiteral("/Doc/p")));
    ManagedObject* b = doc(*main, QStringLiteral("b"));
    ASSERT_TRUE(main->save());

    ObjectContext child(main.get());
    // Texts and ids may be mixed in one request. The address of another store and the unreadable
    // text are dropped without failing the rest, while the temporary address resolves to "a"
    // again, so five entries give three objects and a repeated record stays repeated.
    const QList<ManagedObject*> found = child.objectsWithIds({ uri, QVariant::fromValue(b->objectId()),
        QStringLiteral("x-quorvel://other/Doc/p1"), QStringLiteral("garbage"), temporaryUri });
    EXPECT_EQ(uids(found), (QStringList { "a", "b", "a" }));
    EXPECT_EQ(found[0], found[2]); // one object per record in a context
}

// Counts the objects held across the contexts of one store, to show that a large merge does not
// leave the main context full of objects nobody asked for. What the merge made in main goes once
// main has saved, whereas an object that a caller fetched stays valid.
TEST_F(ContextTest, AMainContextLetsGoOfWhatAReleasingChildsMergesAndIdLookupsMadeOnceSaved)
{
    for (const QString& uid : { QStringLiteral("held"), QStringLiteral("kept") })
        doc(*main, uid, uid);
    ASSERT_TRUE(main->save());
    openMain();
    const qint64 before = store->heldObjectCount();
    // The object a window shows stays valid and takes the merged value.
    const auto shown
        = main->fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", QStringLiteral("held"))));
    ASSERT_TRUE(shown && shown->size() == 1);
    ManagedObject* held = shown->front();
    {
        ObjectContext child(main.get());
        // Set before the child saves, because that save is what makes the objects in the parent.
        child.setParentReleasesMerged(true);
        RemoteOriginScope remote(child);
        for (int i = 0; i < 20; ++i)
            doc(child, QStringLiteral("n%1").arg(i), QStringLiteral("new"));
        const ObjectId made
            = child.fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", QStringLiteral("n7"))))
                  ->front()
                  ->objectId();
        ASSERT_TRUE(made.isTemporary());
        const auto both = child.fetch(FetchRequest(
            QStringLiteral("Doc"), Predicate::in("uid", { QStringLiteral("held"), QStringLiteral("kept") })));
        ASSERT_TRUE(both && both->size() == 2);
        for (ManagedObject* o : *both)
            o->setValue(QStringLiteral("title"), QStringLiteral("merged"));
        ASSERT_TRUE(child.save());
        // One object is the fetched "held". The child has 22: twenty new and two changed. The
        // merge adds 21 to main, the twenty new and "kept", because "held" is there already.
        EXPECT_EQ(store->heldObjectCount(), before + 1 + 22 + 21) << "the merge made its objects in the main context";
        QList<ObjectId> reported;
        const auto seen = QObject::connect(main.get(), &ObjectContext::objectsDidChange, [&](const ChangeSet& changes) {
            for (const ChangeSet::Entry& entry : changes.inserted)
                reported.append(entry.id);
        });
        ASSERT_TRUE(main->save());
        QObject::disconnect(seen);
        EXPECT_EQ(reported.size(), 20);
        EXPECT_TRUE(std::none_of(reported.begin(), reported.end(), [](const ObjectId& id) { return id.isTemporary(); }))
            << "the save's notices name the written records as the file does";
        // Saving main releases the 21 merged objects. The child's 22 stay until the child releases
        // them itself.
        EXPECT_EQ(store->heldObjectCount(), before + 1 + 22);
        // While the child still holds the record under its temporary id, the store must go on
        // translating that id to the permanent one.
        EXPECT_FALSE(store->resolve(made).isTemporary());
        child.releaseSavedObjects();
        EXPECT_EQ(store->heldObjectCount(), before + 1);
        EXPECT_EQ(store->resolve(made), made) << "no context holds the temporary key any more";
    }
    EXPECT_EQ(held->textValue(QStringLiteral("title")), QStringLiteral("merged"));
    EXPECT_EQ(fetchUids(*main, Predicate::equal("title", QStringLiteral("merged"))), (QStringList { "held", "kept" }));
    EXPECT_EQ(fetchUids(*main, Predicate::equal("title", QStringLiteral("new"))).size(), 20);

    // Ids alone: the objects made for them go with the next save, those a caller has stay.
    openMain();
    const qint64 reopened = store->heldObjectCount();
    const auto ids = main->fetchObjectIds(FetchRequest(QStringLiteral("Doc")));
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->size(), 22);
    ManagedObject* asked = main->existingObject(ids->front());
    ASSERT_TRUE(asked);
    // Twenty new records, "held" and "kept" make 22 objects for the ids. Asking for one of them
    // adds none.
    EXPECT_EQ(store->heldObjectCount(), reopened + 22);
    // A save with nothing to write still releases the unused objects. Only the one handed out by
    // existingObject() remains, and the next lookup returns the same pointer.
    ASSERT_TRUE(main->save());
    EXPECT_EQ(store->heldObjectCount(), reopened + 1);
    EXPECT_EQ(main->existingObject(ids->front()), asked);
}

// Four workers each make 25 children, saving each child into main and main into the file, while
// the main thread counts records. The expected total of 100 fails if a record is lost or written
// twice.
TEST_F(ContextTest, ChildSavesFromAWorkerThreadWhileTheMainThreadWorks)
{
    int notices = 0;
    QObject::connect(main.get(), &ObjectContext::didSave, [&](const ChangeSet& s) {
        EXPECT_EQ(QThread::currentThread(), main->thread());
        // Adds up inserted records and not notices, because one save of main may carry what
        // several workers have merged. The plain int is enough as long as the slot runs on the
        // main context's thread, which the line above checks.
        notices += int(s.inserted.size());
    });
    constexpr int kThreads = 4, kPerThread = 25;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(QThread::create([this, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Each round has its own child, created, used and destroyed on the worker; only
                // main is shared between threads.
                ObjectContext child(main.get());
                doc(child, QStringLiteral("t%1-%2").arg(t).arg(i));
                // A failed assertion here leaves only this worker's function, so the test goes on
                // and the totals below fall short.
                ASSERT_TRUE(child.save());
                ASSERT_TRUE(main->save());
            }
        }));
        threads.back()->start();
    }
    // The main thread keeps reading meanwhile.
    waitUntil(
        [&] {
            main->count(FetchRequest(QStringLiteral("Doc")));
            return std::all_of(threads.begin(), threads.end(), [](const auto& t) { return t->isFinished(); });
        },
        30000);
    for (auto& t : threads)
        t->wait();
    // The workers being finished does not mean that their notices have arrived on this thread, so
    // these are waited for separately.
    waitUntil([&] { return notices == kThreads * kPerThread; });
    EXPECT_EQ(notices, kThreads * kPerThread);
    EXPECT_EQ(*main->count(FetchRequest(QStringLiteral("Doc"))), kThreads * kPerThread);
}

TEST(StoreOpening, FilesThatAreNotOurStoreAreRefused)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("This is a plain text file, not a database.\n").repeated(100));
    f.close();
    StoreError error;
    EXPECT_FALSE(PersistentStore::open(text, makeTestModel(), error));
    EXPECT_EQ(error.domain, QStringLiteral("SQLite"));
    // The text file fails inside SQLite, so the error carries SQLite's domain and code, unlike the
    // next file, which is a readable database and is refused by the store's own check.
    EXPECT_EQ(error.code, SQLITE_NOTADB);

    const QString foreign = dir.filePath(QStringLiteral("foreign.sqlite"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(foreign.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE accounts (id INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const auto bytesOf = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Read after the connection is closed, so that the comparison covers the finished file.
    const QByteArray foreignBytes = bytesOf(foreign);
    EXPECT_FALSE(PersistentStore::open(foreign, makeTestModel(), error));
    EXPECT_EQ(error.code, StoreError::NotOurStore);
    EXPECT_EQ(bytesOf(foreign), foreignBytes) << "refusing a file never changes it (not even its journal mode)";

    // Looking tells the same without touching anything.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    // Covers a text file, a foreign database, a path that does not exist and a directory. The
    // listing compared afterwards shows that looking at the missing path did not create it.
    for (const QString& path : { text, foreign, dir.filePath(QStringLiteral("missing.sqlite")), dir.path() })
        EXPECT_FALSE(PersistentStore::isStoreFile(path, *makeTestModel())) << path.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}

// Opens a file made with the smaller model using one that has a further entity and a migration.
// The file must remember that the migration ran, since the grown model offers it again at each
// opening.
TEST(StoreOpening, NewAttributesAndMigrationsApplyOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sqlite"));
    StoreError error;
    {
        auto store = PersistentStore::open(path, makeTestModel(), error);
        ASSERT_TRUE(store);
        ObjectContext c(store);
        c.insertObject(QStringLiteral("Person"))->setValue(QStringLiteral("uid"), QStringLiteral("p"));
        ASSERT_TRUE(c.save());
    }
    // Declared outside the loop and captured by reference, so it counts over both openings.
    int runs = 0;
    auto grown = makeTestModel();
    grown->addEntity(
        QStringLiteral("Tag"), { { QStringLiteral("colour"), AttributeKind::Text } }, QStringLiteral("Base"));
    grown->addMigration([&](SqliteConnection& c, StoreError& e) {
        ++runs;
        return c.exec(QStringLiteral("UPDATE \"Person\" SET \"iban\" = 'migrated'"), e);
    });
    // The first round upgrades the file, the second finds it upgraded. Both must see the migrated
    // value and an empty Tag table, but the migration runs only in the first.
    for (int i = 0; i < 2; ++i) {
        auto store = PersistentStore::open(path, grown, error);
        ASSERT_TRUE(store) << error.description().toStdString();
        ObjectContext c(store);
        EXPECT_EQ(
            c.fetch(FetchRequest(QStringLiteral("Person")))->front()->textValue(QStringLiteral("iban")), "migrated");
        EXPECT_EQ(*c.count(FetchRequest(QStringLiteral("Tag"))), 0);
    }
    EXPECT_EQ(runs, 1);
    // The upgraded file is a store for its model, not for the older one.
    EXPECT_TRUE(PersistentStore::isStoreFile(path, *grown));
    EXPECT_FALSE(PersistentStore::isStoreFile(path, *makeTestModel()));
    // The older model cannot open the file any more, which keeps it from writing to a layout it
    // does not know.
    EXPECT_FALSE(PersistentStore::open(path, makeTestModel(), error));
}

} // namespace
