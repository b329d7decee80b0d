// This machine's store on disks that refuse writes: a full private-data disk keeps the changes in
// memory, says so and saves them once space is back; a store that cannot be written is read as it
// is instead of being set aside; a store that must be set aside first hands its waiting changes to
// the package. The disks are real small ones (see small_mount.h).
#include "sync_machine.h"

#include "foundation/constants.h"
#include "small_mount.h"
#include "store/persistent_store.h"
#include "store/sqlite_connection.h"
#include "zimkit/file.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;

QString privateDataFolder() { return QDir(zrPrivateApplicationSupportFolder()).filePath(QStringLiteral("data")); }

class StoreWriteProblemTest : public SyncSimulationTest {
protected:
    /// A package on a disk of its own (so that it can be made read-only).
    void mountPackage(SmallMount& disk)
    {
        ASSERT_TRUE(disk.mounted());
        writeNewInfoFile(*infoFileUrl(package.path), package.workspaceId, qvUUID());
    }

    static QStringList makeDocuments(Machine& m, const QString& prefix, int count, int textBytes = 0)
    {
        QStringList uids;
        for (int i = 0; i < count; ++i) {
            const QString uid = prefix + QString::number(i);
            DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(m.moc(), uid, QStringLiteral("Receipt"));
            if (textBytes > 0)
                d->setContent(QString(textBytes, QLatin1Char('a' + i % 26)));
            uids.append(uid);
        }
        return uids;
    }

    static void expectDocuments(const Machine& m, const QStringList& uids, const char* where)
    {
        for (const QString& uid : uids)
            EXPECT_TRUE(m.document(uid)) << where << " " << uid.toStdString();
    }

    static QStringList asideFiles(const Machine& m)
    {
        return QDir(m.dataFolder()).entryList({ QStringLiteral("database-5.aside-*.sqlite") });
    }
};

} // namespace

TEST_F(StoreWriteProblemTest, AFullDataDiskKeepsTheChangesSaysSoAndSavesThemOnceSpaceIsBack)
{
    SmallMount disk(privateDataFolder(), 16 * kMiB);
    if (!disk.mounted())
        GTEST_SKIP() << "no right to mount a small disk here";
    Machine a(package);
    Machine b(package);
    QStringList reported;
    QObject::connect(a.library.get(), &ZRQuorvelLibrary::storeProblemChanged,
        [&](const QString& reason) { reported.append(reason); });
    {
        // The log goes back to nothing, so the next save needs new space on the disk.
        SqliteConnection c;
        StoreError error;
        ASSERT_TRUE(c.open(a.library->moc()->store()->path(), error, false));
        ASSERT_TRUE(c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), error));
    }
    ASSERT_TRUE(disk.fill());

    const QStringList uids = makeDocuments(a, QStringLiteral("full"), 15, 64 * 1024);
    a.moc()->processPendingChanges();
    EXPECT_FALSE(qvSaveAndHandleError(a.moc()));
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
    EXPECT_TRUE(reported.last().contains(QStringLiteral("full"))) << reported.last().toStdString();
    EXPECT_EQ(a.library->storeProblem(), reported.last());
    EXPECT_TRUE(a.library->hasUnsavedChanges());
    expectDocuments(a, uids, "kept in memory");
    EXPECT_EQ(a.engine->outboxCount(), 0);

    // Space comes back: the retry saves them without anybody asking, and they reach the package.
    disk.release();
    ASSERT_TRUE(waitUntil([&] { return a.library->storeProblem().isEmpty(); }, 20000));
    EXPECT_TRUE(reported.last().isEmpty());
    EXPECT_FALSE(a.library->hasUnsavedChanges());
    a.engine->waitForWrites();
    ASSERT_TRUE(waitUntil([&] { return a.engine->outboxCount() == 0 && a.engine->writeProblem().isEmpty(); }));
    b.sync();
    expectDocuments(b, uids, "another machine");
    a.reopen();
    expectDocuments(a, uids, "reopened");
}

TEST_F(StoreWriteProblemTest, AStoreThatCannotBeWrittenIsReadAsItIsWithTheChangesThatWait)
{
    SmallMount shared(package.path, 32 * kMiB);
    if (!shared.mounted())
        GTEST_SKIP() << "no right to mount a small disk here";
    mountPackage(shared);
    auto a = std::make_unique<Machine>(package);
    // Saved on this machine while the package cannot be written: they wait in the outbox.
    ASSERT_TRUE(shared.setReadOnly(true));
    const QStringList uids = makeDocuments(*a, QStringLiteral("wait"), 2);
    a->commit();
    ASSERT_GE(a->engine->outboxCount(), 1);
    const QString store = a->library->moc()->store()->path();
    a->library.reset();

    {
        // The next start finds the store file read-only: it is read, not set aside and not rebuilt.
        ReadOnlyFile readOnly(store);
        ASSERT_TRUE(readOnly.mounted());
        a->reopen();
        EXPECT_TRUE(a->library->isStoreReadOnly());
        EXPECT_FALSE(a->engine->isFreshBuild());
        EXPECT_TRUE(a->library->storeProblem().contains(libraryDatabaseFileName()))
            << a->library->storeProblem().toStdString();
        expectDocuments(*a, uids, "read-only store");
        EXPECT_TRUE(asideFiles(*a).isEmpty());
        // An edit cannot be saved there; it stays in memory.
        makeDocuments(*a, QStringLiteral("later"), 1);
        a->moc()->processPendingChanges();
        EXPECT_FALSE(qvSaveAndHandleError(a->moc()));
        EXPECT_TRUE(a->library->hasUnsavedChanges());
        a->library.reset();
    }

    // Both writable again: the waiting changes reach the package and every machine.
    ASSERT_TRUE(shared.setReadOnly(false));
    a->reopen();
    EXPECT_FALSE(a->library->isStoreReadOnly());
    EXPECT_TRUE(a->library->storeProblem().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return a->engine->outboxCount() == 0; }));
    expectDocuments(*a, uids, "writable again");
    Machine b(package);
    expectDocuments(b, uids, "another machine");
    a.reset();
}

TEST_F(StoreWriteProblemTest, AStoreSetAsideFirstHandsItsWaitingChangesToThePackage)
{
    SmallMount shared(package.path, 32 * kMiB);
    if (!shared.mounted())
        GTEST_SKIP() << "no right to mount a small disk here";
    mountPackage(shared);
    auto a = std::make_unique<Machine>(package);
    ASSERT_TRUE(shared.setReadOnly(true));
    const QStringList uids = makeDocuments(*a, QStringLiteral("aside"), 2);
    a->commit();
    ASSERT_GE(a->engine->outboxCount(), 1);
    const QString store = a->library->moc()->store()->path();
    a->library.reset();
    {
        // Now a store of a newer version: this program must set it aside.
        SqliteConnection c;
        StoreError error;
        ASSERT_TRUE(c.open(store, error, false));
        ASSERT_TRUE(
            c.exec(QStringLiteral("UPDATE qv_store_meta SET value = '999' WHERE key = 'model_version'"), error));
    }

    // While the package cannot take them, the store stays as it is for the next start.
    {
        ZRQuorvelLibrary refused;
        const auto failure = refused.read(a->path, qvLibraryPackageType());
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->reason, DocumentReadError::internalDatabaseNoRepair);
        EXPECT_TRUE(failure->message.contains(QStringLiteral("cannot be written into it")))
            << failure->message.toStdString();
    }
    EXPECT_TRUE(asideFiles(*a).isEmpty());
    EXPECT_GE(PersistentStore::storedOutboxCount(store), 1);

    // Once it can, they are written into it first; the rebuilt store and other machines show them.
    ASSERT_TRUE(shared.setReadOnly(false));
    a->reopen();
    EXPECT_EQ(asideFiles(*a).size(), 1);
    expectDocuments(*a, uids, "rebuilt");
    Machine b(package);
    expectDocuments(b, uids, "another machine");
    a.reset();
}
