#include "foundation/identifiers.h"
#include "log_capture.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "qt_print.h"
#include "store/object_context.h"
#include "sync/sync_engine.h"
#include "sync/sync_transaction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

/// One machine: its own private data folder (store and status file) and an engine over the shared
/// package folder.
struct Machine {
    QString packagePath;
    std::unique_ptr<QTemporaryDir> privateDir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<ObjectContext> moc;
    std::unique_ptr<SyncDataObserverCRDT> engine;

    Machine(const QString& package, const QString& clientId, bool freshBuild = false)
        : packagePath(package)
    {
        open(clientId, freshBuild);
    }

    QString statusPath() const { return privateDir->filePath(QStringLiteral("status-5.json")); }

    void open(const QString& clientId, bool freshBuild)
    {
        moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(
            QUrl::fromLocalFile(privateDir->filePath(QStringLiteral("database-5.sqlite"))));
        ASSERT_TRUE(moc);
        SyncEngineSetUp setUp;
        setUp.packagePath = packagePath;
        setUp.statusFileUrl = statusPath();
        if (const auto status = readSyncStatus(statusPath()))
            setUp.status = *status;
        else
            setUp.status.localClientId = clientId;
        setUp.status.databaseVersion = 5;
        setUp.freshBuild = freshBuild;
        engine = std::make_unique<SyncDataObserverCRDT>(setUp, moc.get());
        engine->addObservers();
    }

    /// Simulates quitting (or a crash when `flush` is false) and starting again with the same data.
    void reopen(bool flush = true)
    {
        const QString id = engine->localClientId();
        if (flush)
            engine->close();
        engine.reset();
        moc.reset();
        open(id, false);
    }

    /// Processes and saves the user's edits; waits until their transaction file is on disk.
    void commit()
    {
        moc->processPendingChanges();
        moc->processPendingChanges(); // the recorder's own bookkeeping
        ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
        engine->waitForWrites();
    }

    void sync() { ASSERT_TRUE(engine->runSyncOperation()); }

    DocumentSchema* document(const QString& uid)
    {
        FetchRequest request(DocumentSchema::schemaEntityName(), Predicate::equal(QStringLiteral("uid"), uid));
        const auto found = moc->fetch(request);
        return found && found->size() == 1 ? dynamic_cast<DocumentSchema*>(found->front()) : nullptr;
    }

    int countOf(const QString& uid)
    {
        const auto found
            = moc->fetch(FetchRequest(BaseSchema::schemaEntityName(), Predicate::equal(QStringLiteral("uid"), uid)));
        return found ? int(found->size()) : -1;
    }

    /// Every record in its exchanged form, minus what differs by machine (bookkeeping, local times).
    QStringList dump()
    {
        QStringList lines;
        const auto all = moc->fetch(FetchRequest(BaseSchema::schemaEntityName()));
        for (ManagedObject* object : *all) {
            QStringList members;
            for (const AttributeDescription& attribute : object->entity()->attributes()) {
                if (attribute.name == QLatin1String("dateUpdated") || attribute.name == QLatin1String("syncTime_")
                    || attribute.name == QLatin1String("syncHistory_"))
                    continue;
                const SyncAttributeKind kind = syncAttributeKind(attribute.name, attribute.kind);
                QVariant value = object->value(attribute.name);
                if (kind == SyncAttributeKind::json && value.isValid()) {
                    members.append(attribute.name + u'=' + QString::fromUtf8(value.toByteArray()));
                    continue;
                }
                const SyncRecordMember member = syncRecordMember(attribute.name, kind, value, QVariant());
                members.append(attribute.name + u'=' + (member.value ? qvJSONSafeValue(*member.value) : QString()));
            }
            lines.append(object->entityName() + u' ' + members.join(u' '));
        }
        lines.sort();
        return lines;
    }
};

QString clientId(char first)
{
    // Client identifiers that sort in a known order.
    QString id = qvUUID();
    id[0] = QLatin1Char(first);
    return id;
}

class SyncEngineTest : public ::testing::Test {
protected:
    QTemporaryDir package;
    QString path() const { return package.path(); }
};

} // namespace

TEST_F(SyncEngineTest, EditsOnOneMachineAppearOnAnotherAfterOneRound)
{
    Machine a(path(), clientId('a'));
    Machine b(path(), clientId('b'));

    auto* doc = DocumentSchema::qvCreateRecordWithMoc(a.moc.get(), QStringLiteral("doc1"), QStringLiteral("Invoice"));
    doc->setGross(Decimal::fromString(u"12.50"));
    doc->setDate(QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    doc->setTagsJson(QByteArray(R"({"t1":true})"));
    doc->setArchived(true);
    a.commit();
    EXPECT_EQ(a.engine->status().localIndex, 1);
    EXPECT_TRUE(QFileInfo::exists(a.engine->localChangesFolderUrl() + QStringLiteral("/1/0.dat")));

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
    EXPECT_EQ(b.engine->status().localIndex, 0);
    EXPECT_EQ(readSyncStatus(b.statusPath())->remoteClientIndex.value(a.engine->localClientId()), 1);
    EXPECT_EQ(b.dump(), a.dump());

    // An edit on B comes back to A.
    received->setTitle(QStringLiteral("Invoice 7"));
    b.commit();
    a.sync();
    EXPECT_EQ(a.document(QStringLiteral("doc1"))->title(), QStringLiteral("Invoice 7"));
    EXPECT_EQ(a.engine->status().localIndex, 1);
}

TEST_F(SyncEngineTest, ConcurrentEditsOfOneKeyConvergeInEveryReadingOrder)
{
    std::vector<int> order { 0, 1, 2 };
    do {
        QTemporaryDir shared;
        std::vector<std::unique_ptr<Machine>> machines;
        for (char first : { 'c', 'a', 'b' })
            machines.push_back(std::make_unique<Machine>(shared.path(), clientId(first)));
        DocumentSchema::qvCreateRecordWithMoc(machines[0]->moc.get(), QStringLiteral("d"), QStringLiteral("start"));
        machines[0]->commit();
        machines[1]->sync();
        machines[2]->sync();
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
    Machine a(path(), clientId('m'));
    Machine b(path(), clientId('k'));
    Machine c(path(), clientId('a'));
    auto* doc = DocumentSchema::qvCreateRecordWithMoc(a.moc.get(), QStringLiteral("d"), QStringLiteral("Receipt"));
    doc->setArchived(true);
    doc->setTagsJson(QByteArray(R"({"t1":true})"));
    TagSchema::qvCreateRecordWithMoc(a.moc.get(), QStringLiteral("t1"), QStringLiteral("Travel"));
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
        EXPECT_TRUE(d->archived());
        EXPECT_EQ(QString::fromUtf8(d->tagsJson()), QStringLiteral(R"({"t1":true})"));
        EXPECT_EQ(d->notes(), QStringLiteral("from c"));
    }
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(a.dump(), c.dump());

    Machine fresh(path(), clientId('z'), true);
    fresh.sync();
    EXPECT_FALSE(fresh.engine->freshBuild());
    EXPECT_EQ(fresh.dump(), a.dump());
}

TEST_F(SyncEngineTest, AFailedWriteLeavesNoGapAndTheRetryWritesTheSameIndex)
{
    Machine a(path(), clientId('a'));
    DocumentSchema::qvCreateRecordWithMoc(a.moc.get(), QStringLiteral("d0"), QStringLiteral("zero"));
    a.commit();
    const QString folder = a.engine->localChangesFolderUrl();
    a.engine->fileAccess().setWriteFilter([](const QString& file) { return !file.endsWith(QStringLiteral("/1.dat")); });
    DocumentSchema::qvCreateRecordWithMoc(a.moc.get(), QStringLiteral("d1"), QStringLiteral("one"));
    a.commit();
    EXPECT_EQ(a.engine->status().localIndex, 1);
    EXPECT_EQ(a.engine->pendingBatchCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/1/1.dat")));
    EXPECT_EQ(readSyncStatus(a.statusPath())->localIndex, 1);

    a.engine->fileAccess().setWriteFilter({});
    DocumentSchema::qvCreateRecordWithMoc(a.moc.get(), QStringLiteral("d2"), QStringLiteral("two"));
    a.commit();
    EXPECT_EQ(a.engine->status().localIndex, 3);
    EXPECT_EQ(a.engine->pendingBatchCount(), 0);
    EXPECT_EQ(readSyncStatus(a.statusPath())->localIndex, 3);
    QFile second(folder + QStringLiteral("/1/1.dat"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    const auto transaction = readTransaction(second.readAll());
    ASSERT_TRUE(transaction);
    EXPECT_EQ(transaction->changes.front()["_id"].toString(), QStringLiteral("d1"));

    // A file already at the next index (written before a crash lost the status) is kept.
    QFile::copy(folder + QStringLiteral("/1/0.dat"), folder + QStringLiteral("/1/3.dat"));
    DocumentSchema::qvCreateRecordWithMoc(a.moc.get(), QStringLiteral("d4"), QStringLiteral("four"));
    a.commit();
    EXPECT_EQ(a.engine->status().localIndex, 5);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/1/4.dat")));

    Machine b(path(), clientId('b'));
    b.sync();
    for (const char* uid : { "d0", "d1", "d2", "d4" })
        EXPECT_TRUE(b.document(QLatin1String(uid))) << uid;
}

TEST_F(SyncEngineTest, ACrashBeforeSavingLeavesTheChangesToBeReadAgain)
{
    Machine a(path(), clientId('a'));
    Machine b(path(), clientId('b'));
    DocumentSchema::qvCreateRecordWithMoc(a.moc.get(), QStringLiteral("d"), QStringLiteral("kept"));
    a.commit();
    {
        auto child = qvPrivateMOC(b.moc.get());
        RemoteOriginScope remote(*child);
        const SyncRoundResult round = b.engine->applyRemoteChanges(child.get());
        EXPECT_EQ(round.remoteClientIndex.value(a.engine->localClientId()), 1);
        // The process dies here: nothing saved, nothing committed.
    }
    b.reopen(false);
    EXPECT_FALSE(b.document(QStringLiteral("d")));
    b.sync();
    ASSERT_TRUE(b.document(QStringLiteral("d")));
    EXPECT_EQ(b.document(QStringLiteral("d"))->title(), QStringLiteral("kept"));
}

TEST_F(SyncEngineTest, ARemoteRestoreOfASoftDeletedRecordKeepsOneRecord)
{
    Machine a(path(), clientId('a'));
    Machine b(path(), clientId('b'));
    DocumentSchema::qvCreateRecordWithMoc(a.moc.get(), QStringLiteral("d"), QStringLiteral("doc"));
    a.commit();
    b.sync();
    a.document(QStringLiteral("d"))->setDeleted_(true);
    a.commit();
    b.sync();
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
    Machine b(path(), clientId('b'));
    const QString other = clientId('c');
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
    QDir().mkpath(path() + QStringLiteral("/transactions/not-a-client/1"));
    QFile stray(path() + QStringLiteral("/transactions/not-a-client/1/0.dat"));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write(writeTransaction(records, 1));
    stray.close();
    ASSERT_TRUE(transactionWriteInitalChanges(path(), QString(), other, {}));
    QFile::remove(path() + QStringLiteral("/transactions/") + other + QStringLiteral("/1/0.dat"));
    QFile file(path() + QStringLiteral("/transactions/") + other + QStringLiteral("/1/0.dat"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writeTransaction(records, 1700000000));
    file.close();

    LogCapture logs;
    b.sync();
    EXPECT_EQ(b.engine->status().remoteClientIndex.value(other), 1);
    EXPECT_FALSE(b.engine->status().remoteClientIndex.contains(QStringLiteral("not-a-client")));
    EXPECT_EQ(b.countOf(QStringLiteral("c1")), 1);
    ASSERT_TRUE(b.document(QStringLiteral("d1")));
    EXPECT_FALSE(b.document(QStringLiteral("d1"))->gross());
    EXPECT_TRUE(logs.contains(QStringLiteral("#sync #read 💥 invalid key nosuchkey for CategorySchema")));
    EXPECT_TRUE(logs.contains(QStringLiteral("exists under another entity")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Dropped DocumentSchema.gross of d1")));
    EXPECT_TRUE(logs.contains(QStringLiteral("#sync #read Invalid change: ")));
    for (const QString& message : logs.messages())
        EXPECT_FALSE(message.contains(QStringLiteral("secret title"))) << qPrintable(message);
}
