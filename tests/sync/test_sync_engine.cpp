/*
 * Runs several simulated machines against one shared package folder and checks that they end up
 * with the same records. A commit writes a machine's changes as a transaction file at its next
 * index, and a sync reads the files of the others from the position kept for each client. Some
 * tests compare dumps after concurrent edits; others interrupt the path with a refused write or a
 * stop before or after the changes reach the store. The last two plant files with bad records or
 * versions and check what gets through.
 */
#include "log_capture.h"
#include "sync_machine.h"

#include <algorithm>
#include <limits>

namespace {

using SyncEngineTest = SyncSimulationTest;

/// Where the machine's transaction file of `index` lies.
QString transactionFile(const Machine& machine, qint64 index)
{
    return syncTransactionPath(machine.engine->localChangesFolderUrl(), index, machine.engine->extForStorage());
}

} // namespace

TEST_F(SyncEngineTest, EditsOnOneMachineAppearOnAnotherAfterOneRound)
{
    Machine a(package, clientIdStartingWith('a'));
    Machine b(package, clientIdStartingWith('b'));

    auto* doc = DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("doc1"), QStringLiteral("Invoice"));
    doc->setGross(Decimal::fromString(u"12.50"));
    doc->setDate(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    doc->setTagsJson(QByteArray(R"({"t1":true})"));
    doc->setArchived(true);
    // Noted before the commit instead of being taken as 0, because setting up a machine may
    // already have written files. localIndex is the index that the next file gets, so the file of
    // this commit lies at first.
    const qint64 first = a.engine->status().localIndex;
    a.commit();
    EXPECT_EQ(a.engine->status().localIndex, first + 1);
    EXPECT_TRUE(QFileInfo::exists(transactionFile(a, first)));

    const qint64 bIndex = b.engine->status().localIndex;
    b.sync();
    DocumentSchema* received = b.document(QStringLiteral("doc1"));
    ASSERT_TRUE(received);
    EXPECT_EQ(received->title(), QStringLiteral("Invoice"));
    EXPECT_EQ(received->gross(), Decimal::fromString(u"12.50"));
    EXPECT_EQ(received->date().date(), QDate(2024, 3, 1));
    EXPECT_TRUE(received->archived());
    EXPECT_EQ(QString::fromUtf8(received->tagsJson()), QStringLiteral(R"({"t1":true})"));
    // What was received is not recorded again, and the read position is kept.
    b.commit();
    EXPECT_EQ(b.engine->status().localIndex, bIndex);
    // The kept position is the next index to read, one past the file just applied.
    EXPECT_EQ(readSyncStatus(b.statusPath())->remoteClientIndex.value(a.clientId()), first + 1);
    EXPECT_EQ(b.dump(), a.dump());

    // An edit on B comes back to A.
    received->setTitle(QStringLiteral("Invoice 7"));
    b.commit();
    a.sync();
    EXPECT_EQ(a.document(QStringLiteral("doc1"))->title(), QStringLiteral("Invoice 7"));
    // Applying B's edit gave A no file to write; otherwise the two would keep sending the same
    // change back and forth.
    EXPECT_EQ(a.engine->status().localIndex, first + 1);
}

TEST_F(SyncEngineTest, ConcurrentEditsOfOneKeyConvergeInEveryReadingOrder)
{
    // next_permutation has to start from the sorted order to visit all six; the loop ends when it
    // wraps round to 0, 1, 2.
    std::vector<int> order { 0, 1, 2 };
    do {
        // Each order gets a package of its own, so that no files of the previous one affect the
        // outcome.
        SharedPackage shared;
        std::vector<std::unique_ptr<Machine>> machines;
        // Machine 1 is the one whose id starts with 'a'. It is created neither first nor last, so
        // the order of creation cannot explain why its title wins.
        for (char first : { 'c', 'a', 'b' })
            machines.push_back(std::make_unique<Machine>(shared, clientIdStartingWith(first)));
        DocumentSchema::qvCreateRecordWithMoc(machines[0]->moc(), QStringLiteral("d"), QStringLiteral("start"));
        machines[0]->commit();
        machines[1]->sync();
        machines[2]->sync();
        // All three edits start from the same record, so their titles get the same version and the
        // client id has to decide.
        for (size_t i = 0; i < 3; ++i) {
            machines[i]->document(QStringLiteral("d"))->setTitle(QStringLiteral("title of %1").arg(i));
            machines[i]->commit();
        }
        for (int round = 0; round < 2; ++round) {
            for (int index : order)
                machines[size_t(index)]->sync();
        }
        for (const auto& machine : machines)
            EXPECT_EQ(machine->document(QStringLiteral("d"))->title(), QStringLiteral("title of 1")); // 'a' sorts first
        EXPECT_EQ(machines[0]->dump(), machines[1]->dump());
        EXPECT_EQ(machines[0]->dump(), machines[2]->dump());
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(SyncEngineTest, ALocalChangeIsNotOverwrittenByAnOlderRemoteOneAndAFreshMachineRebuildsTheSame)
{
    Machine a(package, clientIdStartingWith('m'));
    Machine b(package, clientIdStartingWith('k'));
    Machine c(package, clientIdStartingWith('a'));
    auto* doc = DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d"), QStringLiteral("Receipt"));
    doc->setArchived(true);
    doc->setTagsJson(QByteArray(R"({"t1":true})"));
    TagSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("t1"), QStringLiteral("Travel"));
    a.commit();
    b.sync();
    c.sync();

    // A toggles twice (versions 2 and 3); C, which sorts first, changes the same keys once (version 2).
    a.document(QStringLiteral("d"))->setArchived(false);
    a.document(QStringLiteral("d"))->setTagsJson(QByteArray("{}"));
    a.commit();
    a.document(QStringLiteral("d"))->setArchived(true);
    a.document(QStringLiteral("d"))->setTagsJson(QByteArray(R"({"t1":true})"));
    a.commit();
    c.document(QStringLiteral("d"))->setArchived(false);
    c.document(QStringLiteral("d"))->setTagsJson(QByteArray("{}"));
    c.document(QStringLiteral("d"))->setNotes(QStringLiteral("from c"));
    c.commit();

    for (Machine* m : { &a, &b, &c, &a, &b, &c })
        m->sync();
    for (Machine* m : { &a, &b, &c }) {
        DocumentSchema* d = m->document(QStringLiteral("d"));
        // A's third version beats C's second although C's id sorts first; the id decides only
        // between equal versions. The notes were changed by C alone and survive, because each key
        // is judged by itself and not the record as a whole.
        EXPECT_TRUE(d->archived());
        EXPECT_EQ(QString::fromUtf8(d->tagsJson()), QStringLiteral(R"({"t1":true})"));
        EXPECT_EQ(d->notes(), QStringLiteral("from c"));
    }
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(a.dump(), c.dump());

    Machine fresh(package);
    // This machine has no earlier state and only the files in the package to go by, so an equal
    // dump shows that those files hold the whole result.
    fresh.sync();
    EXPECT_FALSE(fresh.engine->isFreshBuild());
    EXPECT_EQ(fresh.dump(), a.dump());
}

TEST_F(SyncEngineTest, AFailedWriteLeavesNoGapAndTheRetryWritesTheSameIndex)
{
    Machine a(package, clientIdStartingWith('a'));
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d0"), QStringLiteral("zero"));
    a.commit();
    const qint64 n = a.engine->status().localIndex;
    const QString failing = transactionFile(a, n);
    // The filter refuses this one path, so the write of index n fails while writes to other files
    // still work.
    a.engine->fileAccess().setWriteFilter([failing](const QString& file) { return file != failing; });
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d1"), QStringLiteral("one"));
    a.commit();
    // After the failure the batch waits in the outbox and the index stays at n, both in memory and
    // in the status file. Counting on regardless would leave a gap at n in this machine's files.
    EXPECT_EQ(a.engine->status().localIndex, n);
    EXPECT_EQ(a.engine->outboxCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(failing));
    EXPECT_EQ(readSyncStatus(a.statusPath())->localIndex, n);

    a.engine->fileAccess().setWriteFilter({});
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d2"), QStringLiteral("two"));
    a.commit();
    // The waiting batch goes first, so d1 takes n, d2 takes n + 1 and the next index is n + 2.
    EXPECT_EQ(a.engine->status().localIndex, n + 2);
    EXPECT_EQ(a.engine->outboxCount(), 0);
    EXPECT_EQ(readSyncStatus(a.statusPath())->localIndex, n + 2);
    QFile second(failing);
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const auto transaction = readTransaction(second.readAll());
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->changes.front()["_id"].toString(), QStringLiteral("d1"));

    // A file already at the next index that is not the batch's (an earlier file of this machine
    // here) is kept and read, and the batch moves to the index after it.
    QFile::copy(transactionFile(a, n - 1), transactionFile(a, n + 2));
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d4"), QStringLiteral("four"));
    a.commit();
    // The batch may still be on its way when commit() returns, so the checks wait for the outbox
    // and the pending operations to empty, and then for the writes.
    ASSERT_TRUE(waitUntil([&] { return a.engine->outboxCount() == 0 && a.engine->pendingOperationCount() == 0; }));
    a.engine->waitForWrites();
    EXPECT_EQ(a.engine->status().localIndex, n + 4);
    EXPECT_TRUE(QFileInfo::exists(transactionFile(a, n + 3)));

    Machine b(package, clientIdStartingWith('b'));
    b.sync();
    for (const char* uid : { "d0", "d1", "d2", "d4" })
        EXPECT_TRUE(b.document(QLatin1String(uid))) << uid;
}

TEST_F(SyncEngineTest, ACrashBeforeSavingLeavesTheChangesToBeReadAgain)
{
    Machine a(package, clientIdStartingWith('a'));
    Machine b(package, clientIdStartingWith('b'));
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d"), QStringLiteral("kept"));
    a.commit();
    const qint64 end = a.engine->status().localIndex;
    {
        // The round works on a child context; leaving the block without saving it drops the
        // changes together with the positions that belong to them.
        auto child = qvPrivateMOC(b.moc());
        RemoteOriginScope remote(*child);
        const SyncRoundResult round = b.engine->applyRemoteChanges(child.get());
        // The returned position is already at the end although nothing is stored. Keeping it
        // without the changes would make the next start skip the file and lose what it holds.
        EXPECT_EQ(round.remoteClientIndex.value(a.clientId()), end);
        // The process dies here: nothing saved, nothing committed.
    }
    b.reopen(); // its first round reads the file again
    ASSERT_TRUE(b.document(QStringLiteral("d")));
    EXPECT_EQ(b.document(QStringLiteral("d"))->title(), QStringLiteral("kept"));
    EXPECT_EQ(b.engine->status().remoteClientIndex.value(a.clientId()), end);
}

TEST_F(SyncEngineTest, ACrashAfterSavingBeforeTheStatusWriteLosesNothingAndReadsNothingTwice)
{
    Machine a(package, clientIdStartingWith('a'));
    Machine b(package, clientIdStartingWith('b'));
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d"), QStringLiteral("once"));
    a.commit();
    const qint64 end = a.engine->status().localIndex;
    const qint64 before = b.engine->status().remoteClientIndex.value(a.clientId());
    ASSERT_LT(before, end);
    {
        auto child = qvPrivateMOC(b.moc());
        RemoteOriginScope remote(*child);
        b.engine->applyRemoteChanges(child.get());
        child->qvSaveToParent();
        // The process dies here: the changes and their positions are in the store, the status
        // file still has the old positions.
    }
    EXPECT_EQ(readSyncStatus(b.statusPath())->remoteClientIndex.value(a.clientId()), before);
    // What closing writes into the store and the status file stays out of the picture.
    b.engine->removeObservers();
    EXPECT_EQ(readSyncStatus(b.statusPath())->remoteClientIndex.value(a.clientId()), before);

    // Capturing starts before the reopening, so a second reading of the file would leave its
    // message here.
    LogCapture logs;
    b.reopen();
    // The position in the store wins over the older one in the status file, and the status file is
    // then brought up to it.
    EXPECT_EQ(b.engine->status().remoteClientIndex.value(a.clientId()), end);
    b.engine->waitForWrites();
    EXPECT_EQ(readSyncStatus(b.statusPath())->remoteClientIndex.value(a.clientId()), end);
    EXPECT_FALSE(logs.contains(QStringLiteral("Processed successfully cid=") + a.clientId()));
    EXPECT_EQ(b.countOf(QStringLiteral("d")), 1);
    EXPECT_EQ(b.document(QStringLiteral("d"))->title(), QStringLiteral("once"));
}

TEST_F(SyncEngineTest, ARemoteRestoreOfASoftDeletedRecordKeepsOneRecord)
{
    Machine a(package, clientIdStartingWith('a'));
    Machine b(package, clientIdStartingWith('b'));
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d"), QStringLiteral("doc"));
    a.commit();
    b.sync();
    a.document(QStringLiteral("d"))->setDeleted_(true);
    a.commit();
    b.sync();
    // A soft-deleted record stays in the store with its flag set, and document() still finds it.
    // The restore can therefore change that record, and the count below shows that no second one
    // with the same uid appears.
    EXPECT_TRUE(b.document(QStringLiteral("d"))->deleted_());
    a.document(QStringLiteral("d"))->setDeleted_(false);
    a.document(QStringLiteral("d"))->setTitle(QStringLiteral("restored"));
    a.commit();
    b.sync();
    EXPECT_EQ(b.countOf(QStringLiteral("d")), 1);
    EXPECT_FALSE(b.document(QStringLiteral("d"))->deleted_());
    EXPECT_EQ(b.document(QStringLiteral("d"))->title(), QStringLiteral("restored"));
}

TEST_F(SyncEngineTest, BadRecordsAreSkippedAndTheRestOfTheFileApplies)
{
    Machine b(package, clientIdStartingWith('b'));
    const QString other = clientIdStartingWith('c');
    // In order: no object, a category with an unknown key, a document that reuses the category's
    // id, a document whose gross is an object, and a document without an id. An unknown key or an
    // unusable value costs only that member, so c1 and d1 still arrive; the other three faults
    // cost the whole record.
    const std::vector<JsonValue> records {
        JsonValue(JsonArray { JsonValue(1) }),
        JsonValue(JsonObject { { QStringLiteral("_id"), JsonValue("c1") },
            { QStringLiteral("_type"), JsonValue("category") }, { QStringLiteral("_v"), JsonValue(qint64(1)) },
            { QStringLiteral("title"), JsonValue("Food") }, { QStringLiteral("nosuchkey"), JsonValue("x") } }),
        JsonValue(
            JsonObject { { QStringLiteral("_id"), JsonValue("c1") }, { QStringLiteral("_type"), JsonValue("doc") },
                { QStringLiteral("_v"), JsonValue(qint64(1)) }, { QStringLiteral("title"), JsonValue("clash") } }),
        JsonValue(
            JsonObject { { QStringLiteral("_id"), JsonValue("d1") }, { QStringLiteral("_type"), JsonValue("doc") },
                { QStringLiteral("_v"), JsonValue(qint64(1)) }, { QStringLiteral("gross"), JsonValue(JsonObject {}) },
                { QStringLiteral("title"), JsonValue("secret title") } }),
        JsonValue(JsonObject { { QStringLiteral("_type"), JsonValue("doc") } }),
    };
    QDir().mkpath(package.path + QStringLiteral("/transactions/not-a-client/1"));
    QFile stray(package.path + QStringLiteral("/transactions/not-a-client/1/0.dat"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write(writeTransaction(records, 1));
    stray.close();
    // Sets up the folder of the other client. Whatever it put at index 0 is removed next, so that
    // the planted records take that place.
    ASSERT_TRUE(transactionWriteInitalChanges(package.path, QString(), other, {}));
    QFile::remove(package.path + QStringLiteral("/transactions/") + other + QStringLiteral("/1/0.dat"));
    QFile file(package.path + QStringLiteral("/transactions/") + other + QStringLiteral("/1/0.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writeTransaction(records, 1700000000));
    file.close();

    LogCapture logs;
    b.sync();
    // The position moves past the file despite its bad records, so they do not hold up later files
    // of that client.
    EXPECT_EQ(b.engine->status().remoteClientIndex.value(other), 1);
    EXPECT_FALSE(b.engine->status().remoteClientIndex.contains(QStringLiteral("not-a-client")));
    EXPECT_EQ(b.countOf(QStringLiteral("c1")), 1);
    ASSERT_TRUE(b.document(QStringLiteral("d1")));
    EXPECT_FALSE(b.document(QStringLiteral("d1"))->gross());
    EXPECT_TRUE(logs.contains(QStringLiteral("#sync #read 💥 invalid key nosuchkey for CategorySchema")));
    EXPECT_TRUE(logs.contains(QStringLiteral("exists under another entity")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Dropped DocumentSchema.gross of d1")));
    EXPECT_TRUE(logs.contains(QStringLiteral("#sync #read Invalid change: ")));
    EXPECT_TRUE(logs.contains(QStringLiteral("#sync #read 1 records that are no objects skipped in ")));
    // Messages may name the entity, the key and the uid, but the title of d1 must not appear in
    // them.
    for (const QString& message : logs.messages())
        EXPECT_FALSE(message.contains(QStringLiteral("secret title"))) << qPrintable(message);
}

TEST_F(SyncEngineTest, VersionsOutsideTheExchangedRangeAreSkippedAndNoIncrementOverflows)
{
    Machine b(package, clientIdStartingWith('b'));
    const QString other = clientIdStartingWith('c');
    const auto doc = [](const char* uid, JsonValue version) {
        return JsonValue(JsonObject { { QStringLiteral("_id"), JsonValue(QString::fromLatin1(uid)) },
            { QStringLiteral("_type"), JsonValue("doc") }, { QStringLiteral("_v"), std::move(version) },
            { QStringLiteral("title"), JsonValue("planted") } });
    };
    struct Case {
        const char* uid;
        JsonValue version;
        bool applied;
    };
    // Versions from 0 to kSyncMaxVersion are accepted, both ends included, and they have to be
    // JSON integers: 1.5 and the text "7" are refused. The largest qint64 is a version that could
    // not be raised by one without overflowing.
    const Case cases[] = {
        { "max64", JsonValue(std::numeric_limits<qint64>::max()), false },
        { "negative", JsonValue(qint64(-1)), false },
        { "above", JsonValue(kSyncMaxVersion + 1), false },
        { "fraction", *JsonValue::parse("1.5"), false },
        { "text", JsonValue("7"), false },
        { "limit", JsonValue(kSyncMaxVersion), true },
        { "zero", JsonValue(qint64(0)), true },
    };
    std::vector<JsonValue> records;
    for (const Case& c : cases)
        records.push_back(doc(c.uid, c.version));
    const QString path
        = syncTransactionPath(package.path + QStringLiteral("/transactions/") + other, 0, QStringLiteral(".dat"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile planted(path);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write(writeTransaction(records, 1700000000));
    planted.close();

    LogCapture logs;
    b.sync();
    for (const Case& c : cases)
        EXPECT_EQ(b.document(QLatin1String(c.uid)) != nullptr, c.applied) << c.uid;
    EXPECT_TRUE(logs.contains(QStringLiteral("#sync #read Invalid change: version out of range")));

    // An edit of the record at the highest version keeps a version that every reader accepts.
    const qint64 index = b.engine->status().localIndex;
    // Raising the version by one here would give kSyncMaxVersion + 1, which the "above" case shows
    // to be refused on reading.
    b.document(QStringLiteral("limit"))->setTitle(QStringLiteral("edited"));
    b.commit();
    QFile file(transactionFile(b, index));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto transaction = readTransaction(file.readAll());
    ASSERT_TRUE(transaction);
    // A version that is no integer becomes -1, which is out of range, so the check below fails for
    // it too.
    const qint64 written = transaction->changes.front()["_v"].toInt64().value_or(-1);
    EXPECT_TRUE(syncIsExchangedVersion(written)) << written;
}
