/*
 * Tampers with a sync package's folders on disk and checks that the engine neither writes nor
 * reads through symbolic links that lead outside it, and that reopening clears only its own
 * temporary files. Each test opens a machine on the fixture's package, changes the tree behind the
 * engine's back, then compares folder listings, asset lookups and the local index with what must
 * hold. Asset writes finish in the background, so a listing is taken only after waitForWrites.
 */
#include "log_capture.h"
#include "sync_machine.h"

#include <QDirIterator>

namespace {

using SyncPackagePathsTest = SyncSimulationTest;

// Hidden files are listed because the temporary files here begin with a dot. The iterator promises
// no order, so the sort is what lets two listings be compared directly.
QStringList filesBelow(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(folder).relativeFilePath(it.next()));
    names.sort();
    return names;
}

bool plant(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

TEST_F(SyncPackagePathsTest, OwnFoldersReplacedByLinksAreNeverWrittenThrough)
{
    Machine a(package, clientIdStartingWith('a'));
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString transactions = a.engine->localChangesFolderUrl();
    const QString assets = a.engine->localFilesFolderUrl();
    const QString keptTransactions = transactions + QStringLiteral(".real");
    // Renamed rather than deleted, so the transactions already written can be put back for the
    // second half.
    ASSERT_TRUE(QDir().rename(transactions, keptTransactions));
    ASSERT_TRUE(QFile::link(outside.path(), transactions));
    // QFile::link does not replace an existing entry, so the name has to be free first.
    QDir(assets).removeRecursively();
    QDir().mkpath(QFileInfo(assets).absolutePath());
    ASSERT_TRUE(QFile::link(outside.path(), assets));

    LogCapture log;
    const qint64 index = a.engine->status().localIndex;
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d1"), QStringLiteral("one"));
    a.commit();
    EXPECT_EQ(a.engine->status().localIndex, index) << "a refused write is not counted";
    EXPECT_TRUE(log.contains(QStringLiteral("symbolic link")));
    EXPECT_FALSE(a.library->assetStore().assetStoreLocally(
        QByteArray("pdf"), QStringLiteral("a.pdf"), QStringLiteral("application/pdf")));
    a.engine->waitForWrites();
    EXPECT_EQ(filesBelow(outside.path()), QStringList()) << "nothing left the package";

    // With the folder back, the waiting batch is written under the index it kept.
    ASSERT_TRUE(QFile::remove(transactions));
    // Removing the link left its target alone and freed the name for this rename.
    ASSERT_TRUE(QDir().rename(keptTransactions, transactions));
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d2"), QStringLiteral("two"));
    a.commit();
    // The refused batch of d1 takes one index and the batch of d2 the next, hence two.
    EXPECT_EQ(a.engine->status().localIndex, index + 2);
    Machine b(package, clientIdStartingWith('b'));
    b.sync();
    EXPECT_TRUE(b.document(QStringLiteral("d1")));
    EXPECT_TRUE(b.document(QStringLiteral("d2")));
}

TEST_F(SyncPackagePathsTest, AssetsAreReadOnlyFromInsideThePackage)
{
    Machine a(package, clientIdStartingWith('a'));
    QTemporaryDir outside;
    ASSERT_TRUE(plant(outside.filePath(QStringLiteral("1/1.dat")), "secret"));
    const QString other = QDir(a.engine->filesFolderUrl()).filePath(clientIdStartingWith('c'));
    QDir().mkpath(QFileInfo(other).absolutePath());
    ASSERT_TRUE(QFile::link(outside.path(), other));
    const QString url = QStringLiteral("asset:///") + QFileInfo(other).fileName()
        + QStringLiteral("/1/a.pdf?t=application/pdf&s=6&d=x");
    EXPECT_FALSE(a.library->assetStore().fileUrlForAssetUrl(url)) << "the link leads out of the package";

    const auto stored = a.library->assetStore().assetStoreLocally(
        QByteArray("pdf"), QStringLiteral("a.pdf"), QStringLiteral("application/pdf"));
    ASSERT_TRUE(stored);
    a.engine->waitForWrites();
    // A counter-check: an asset stored normally does resolve, so the refusal above is not simply
    // the answer to every URL.
    EXPECT_TRUE(a.library->assetStore().fileUrlForAssetUrl(*stored));
}

TEST_F(SyncPackagePathsTest, OpeningRemovesOnlyThisMachinesLeftoverTemporaryFiles)
{
    Machine a(package, clientIdStartingWith('a'));
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d1"), QStringLiteral("one"));
    a.commit();
    const QString own = a.engine->localChangesFolderUrl();
    const QString ownAssets = a.engine->localFilesFolderUrl();
    const QString others = QDir(a.engine->transactionsFolderUrl()).filePath(clientIdStartingWith('c'));
    ASSERT_TRUE(plant(own + QStringLiteral("/1/.5.dat.k3j2h1.tmp"), "half a file"));
    ASSERT_TRUE(plant(ownAssets + QStringLiteral("/1/.asset-Ab12Cd.tmp"), "half an asset"));
    ASSERT_TRUE(plant(others + QStringLiteral("/1/.0.dat.a1b2c3.tmp"), "another machine's"));
    // Taken after planting, so it counts the leftover file, and the size check at the end expects
    // exactly one file fewer.
    const QStringList before = filesBelow(own);

    a.reopen();
    EXPECT_FALSE(filesBelow(own).contains(QStringLiteral("1/.5.dat.k3j2h1.tmp")));
    EXPECT_EQ(filesBelow(ownAssets), QStringList());
    EXPECT_EQ(filesBelow(others), QStringList({ QStringLiteral("1/.0.dat.a1b2c3.tmp") }));
    EXPECT_EQ(before.size() - 1, filesBelow(own).size());
}
