/*
 * Exercises the local metadata values and the outbox entries that a context keeps beside its
 * records, checking that both reach the file in the same transaction as those records. A value set
 * in a child moves to the main context when the child saves and to the file when the main context
 * saves, so the tests look before and after each step. Saves that break a unique index show that
 * nothing is written in part and nothing pending is lost.
 */
#include "store/sqlite_connection.h"
#include "store_test_model.h"

#include <thread>

namespace {

using LocalMetadataTest = StoreFixture;

const QString kKey = QStringLiteral("positions");

TEST_F(LocalMetadataTest, TravelsWithAChildsRecordsAndCommitsWithTheMainSave)
{
    EXPECT_FALSE(main->storedMetadata(kKey));
    ObjectContext child(main.get());
    doc(child, QStringLiteral("c1"), QStringLiteral("applied"));
    child.setPendingMetadata(kKey, QStringLiteral("{\"a\":1}"));
    ASSERT_TRUE(child.save());
    EXPECT_FALSE(child.hasChanges());
    // In the parent now, not yet in the file.
    EXPECT_FALSE(main->storedMetadata(kKey));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(main->storedMetadata(kKey), QStringLiteral("{\"a\":1}"));
    // The child reads the same committed value as its parent, though its own pending copy left it
    // when it saved.
    EXPECT_EQ(child.storedMetadata(kKey), QStringLiteral("{\"a\":1}"));

    // A later value replaces it; a save of metadata alone writes it too, and it survives reopening.
    main->setPendingMetadata(kKey, QStringLiteral("{\"a\":2}"));
    EXPECT_TRUE(main->hasChanges());
    ASSERT_TRUE(main->save());
    EXPECT_FALSE(main->hasChanges());
    openMain();
    EXPECT_EQ(main->storedMetadata(kKey), QStringLiteral("{\"a\":2}"));
    // The later metadata-only save has not written the record a second time.
    EXPECT_EQ(*main->count(FetchRequest(QStringLiteral("Doc"))), 1);
}

TEST_F(LocalMetadataTest, AFailedSaveCommitsNeitherRecordsNorMetadataAndKeepsBothPending)
{
    doc(*main, QStringLiteral("same"));
    ASSERT_TRUE(main->save());
    ObjectContext child(main.get());
    doc(child, QStringLiteral("same")); // breaks the unique uid index
    child.setPendingMetadata(kKey, QStringLiteral("7"));
    ASSERT_TRUE(child.save());
    StoreError error;
    EXPECT_FALSE(main->save(&error));
    EXPECT_EQ(error.code, StoreError::UniqueConstraint);
    EXPECT_FALSE(main->storedMetadata(kKey));
    EXPECT_TRUE(main->hasChanges());

    // Once the records can be written, the pending value goes with them.
    const auto clash = main->fetch(FetchRequest(QStringLiteral("Doc")));
    // The fetch returns the saved record and the pending one, both with uid "same". Only the
    // pending one still has a temporary id, so renaming that one ends the clash and leaves the row
    // in the file alone.
    for (ManagedObject* o : *clash) {
        if (o->objectId().isTemporary())
            o->setValue(QStringLiteral("uid"), QStringLiteral("other"));
    }
    ASSERT_TRUE(main->save());
    EXPECT_EQ(main->storedMetadata(kKey), QStringLiteral("7"));
}

} // namespace

namespace {

using OutboxTest = StoreFixture;

// Reduces the stored outbox to its payloads, in stored order. An answer without a value becomes an
// empty list, so a test that must tell the two apart asks storedOutbox() itself.
QList<QByteArray> outboxBytes(const ObjectContext& context)
{
    QList<QByteArray> bytes;
    for (const ObjectContext::OutboxEntry& entry :
        context.storedOutbox().value_or(std::vector<ObjectContext::OutboxEntry>()))
        bytes.append(entry.bytes);
    return bytes;
}

TEST_F(OutboxTest, EntriesCommitWithTheRecordsOfTheirSaveInOrderAndLeaveOneByOne)
{
    ObjectContext child(main.get());
    doc(child, QStringLiteral("c1"));
    child.appendPendingOutbox("first", 1);
    ASSERT_TRUE(child.save());
    EXPECT_TRUE(outboxBytes(*main).isEmpty()); // in the parent, not in the file yet
    // The child's entry reached the parent at the child's save, before this one was appended,
    // which is why "first" precedes "second" in the file.
    main->appendPendingOutbox("second", 2);
    ASSERT_TRUE(main->save());
    EXPECT_EQ(outboxBytes(*main), (QList<QByteArray> { "first", "second" }));

    // An entry alone is a change; it survives reopening.
    main->appendPendingOutbox("third", 1);
    EXPECT_TRUE(main->hasChanges());
    ASSERT_TRUE(main->save());
    openMain();
    const auto entries = main->storedOutbox();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    // The number passed with an entry comes back as its records: "second" was appended with 2.
    EXPECT_EQ((*entries)[1].records, 2);
    EXPECT_LT((*entries)[0].seq, (*entries)[1].seq);

    // Removing one entry commits the metadata given with it in the same transaction.
    ASSERT_TRUE(main->removeOutboxEntry((*entries)[0].seq, { { kKey, QStringLiteral("1") } }));
    EXPECT_EQ(outboxBytes(*main), (QList<QByteArray> { "second", "third" }));
    EXPECT_EQ(main->storedMetadata(kKey), QStringLiteral("1"));
    // The removal and its metadata went straight to the file without a save, so nothing is left
    // pending.
    EXPECT_FALSE(main->hasChanges());
}

TEST_F(OutboxTest, AFailedSaveCommitsNoEntryAndKeepsItPending)
{
    doc(*main, QStringLiteral("same"));
    ASSERT_TRUE(main->save());
    ObjectContext child(main.get());
    doc(child, QStringLiteral("same")); // breaks the unique uid index
    child.appendPendingOutbox("batch", 1);
    ASSERT_TRUE(child.save());
    EXPECT_FALSE(main->save());
    EXPECT_TRUE(outboxBytes(*main).isEmpty());
    const auto clash = main->fetch(FetchRequest(QStringLiteral("Doc")));
    for (ManagedObject* o : *clash) {
        if (o->objectId().isTemporary())
            o->setValue(QStringLiteral("uid"), QStringLiteral("other"));
    }
    ASSERT_TRUE(main->save());
    EXPECT_EQ(outboxBytes(*main), QList<QByteArray> { "batch" });
}

TEST_F(OutboxTest, TheProcessObserverAddsToTheSaveOfTheChangesWhicheverThreadSaves)
{
    int seen = 0;
    // The observer runs as part of the save and appends to the context being saved; the entry must
    // go out with that same save. The single call counted below shows that appending does not set
    // the observer off again.
    main->setProcessObserver([&](const ChangeSet& changes) {
        if (changes.origin != ChangeOrigin::Local)
            return;
        ++seen;
        main->appendPendingOutbox("batch", 1);
    });
    doc(*main, QStringLiteral("d1"));
    bool saved = false;
    std::thread worker([&] { saved = main->save(); });
    // Joining first makes it safe to read saved and seen here, as the worker wrote both.
    worker.join();
    ASSERT_TRUE(saved);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(outboxBytes(*main), QList<QByteArray> { "batch" });
    EXPECT_FALSE(main->hasChanges());
    // The callback holds a reference to the local seen, while main belongs to the fixture and
    // outlives this body.
    main->setProcessObserver({});
}

TEST_F(OutboxTest, AStoreOfTheEarlierLayoutGainsTheOutbox)
{
    // Context and store are both let go before the file is altered through a separate connection.
    main.reset();
    store.reset();
    {
        StoreError error;
        SqliteConnection c;
        ASSERT_TRUE(c.open(path(), error, false));
        ASSERT_TRUE(c.exec(QStringLiteral("DROP TABLE qv_outbox"), error));
        // Without the table and with the layout version set back to 1, the file looks like one of
        // the earlier layout, and the next opening has to create the outbox.
        ASSERT_TRUE(c.exec(QStringLiteral("UPDATE qv_store_meta SET value = '1' WHERE key = 'layout_version'"), error));
    }
    openMain();
    main->appendPendingOutbox("after the upgrade", 1);
    ASSERT_TRUE(main->save());
    EXPECT_EQ(outboxBytes(*main), QList<QByteArray> { "after the upgrade" });
}

} // namespace
