/*
 * Builds old packages in temporary folders, runs migrateOldLibrary on them and judges the outcome
 * by the files on disk. Successful runs are compared with fixture files and a golden record list,
 * and one converted package is also opened through a sync machine. Refused or failed runs must
 * return a message and leave the target without a new package. Digests taken before and after a
 * run show whether existing packages were touched.
 */
#include "legacy_package_fixture.h"
#include "sync_machine.h"

#include "library/sync_info_file.h"
#include "model/document_assets.h"
#include "model/document_tags.h"
#include "sync/old_library_migration.h"
#include "sync/transaction.h"

#include <QDirIterator>

namespace {

// Lists files only, hidden ones included, so a stray hidden file in the new package fails the
// comparison while an empty folder goes unnoticed. QDirIterator promises no order, hence the sort.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

// The records of the migration client's transaction, one compact line each, the client named CLIENT.
QByteArray convertedRecords(const QString& package, const QString& clientId)
{
    const QByteArray file
        = contentOf(package + QStringLiteral("/transactions/") + clientId + QStringLiteral("/1/0.dat"));
    const std::optional<SyncTransaction> transaction = readTransaction(file);
    // A marker instead of an empty result makes an unreadable transaction show up plainly in the
    // failed comparison.
    if (!transaction)
        return "<unreadable>";
    QByteArray out;
    // Sorted keys make each line independent of member order, but the lines keep the order of the
    // transaction, so reordered records still differ from the golden file. Each record ends with a
    // newline, the last one too.
    for (const JsonValue& record : transaction->changes)
        out += record.toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes) + '\n';
    // The id is replaced in the finished text, so it is also caught where it occurs inside a
    // value, such as an asset reference.
    return out.replace(clientId.toUtf8(), "CLIENT");
}

TEST(OldLibraryMigration, WritesOnlyTheNewPackageAndRecordsEqualTheGoldenFile)
{
    LegacyPackage old;
    ASSERT_TRUE(QFile::exists(old.path + QStringLiteral("/Database.sqlite-wal"))); // the rows are in the log
    // Taken before the migration because merely opening a SQLite database in WAL mode can create
    // or change files beside it, and the old package must stay byte for byte the same.
    const QMap<QString, QByteArray> before = treeDigests(old.path);
    const QString target = old.dir.filePath(QStringLiteral("New.quorvel"));

    const OldLibraryMigrationResult result = migrateOldLibrary(old.path, target, QString());
    ASSERT_TRUE(result.converted) << result.message.toStdString();

    EXPECT_EQ(treeDigests(old.path), before);
    const std::optional<SyncInfoFile> info = readInfoFile(target);
    ASSERT_TRUE(info);
    const QString client = info->createClientId;
    // The expected list is in QString sort order, where the capital S of Settings.plist comes
    // before the lower-case names.
    EXPECT_EQ(filesBelow(target),
        QStringList({ QStringLiteral("Settings.plist"), QStringLiteral("assets/%1/1/0.dat").arg(client),
            QStringLiteral("assets/%1/1/1.dat").arg(client), QStringLiteral("assets/%1/1/2.dat").arg(client),
            QStringLiteral("info.json"), QStringLiteral("transactions/%1/1/0.dat").arg(client) }));
    EXPECT_EQ(contentOf(target + QStringLiteral("/Settings.plist")),
        contentOf(legacyFixture(QStringLiteral("Settings.plist"))));
    // Document file before original file; the missing file takes no index.
    EXPECT_EQ(contentOf(QStringLiteral("%1/assets/%2/1/0.dat").arg(target, client)),
        contentOf(legacyFixture(QStringLiteral("Documents/st-invoice"))));
    EXPECT_EQ(contentOf(QStringLiteral("%1/assets/%2/1/1.dat").arg(target, client)),
        contentOf(legacyFixture(QStringLiteral("Documents/st-original"))));
    // Numbering runs on across documents: invoice 0, its original 1, this scan 2. If the missing
    // file had used up a number, the scan would be at 3.
    EXPECT_EQ(contentOf(QStringLiteral("%1/assets/%2/1/2.dat").arg(target, client)),
        contentOf(legacyFixture(QStringLiteral("Documents/st-scan"))));

    EXPECT_EQ(QString::fromUtf8(convertedRecords(target, client)),
        QString::fromUtf8(contentOf(legacyFixture(QStringLiteral("old_library_records.jsonl")))));
}

// A target that already holds files is not refused; the new package replaces the folder as a whole
// instead of being merged into it.
TEST(OldLibraryMigration, WhatStandsAtTheTargetGoesToTheTrashFirst)
{
    LegacyPackage old;
    const QString target = old.dir.filePath(QStringLiteral("Existing.quorvel"));
    putFile(target + QStringLiteral("/left over.txt"), "earlier content");
    ASSERT_TRUE(migrateOldLibrary(old.path, target, QString()).converted);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/left over.txt")));
    EXPECT_TRUE(readInfoFile(target));
}

// GoogleTest requires all tests of one suite to share a fixture class. The other tests here use
// plain TEST, so the one that needs the simulation fixture gets a suite name of its own.
class OldLibraryMigrationOpening : public SyncSimulationTest { };

TEST_F(OldLibraryMigrationOpening, TheConvertedLibraryShowsTagsAndPdfs)
{
    LegacyPackage old;
    ASSERT_TRUE(migrateOldLibrary(old.path, package.path, QString()).converted);
    // The converted package carries its own workspace id. The fixture's package has to take it
    // over before a Machine is constructed from it.
    const std::optional<SyncInfoFile> info = readInfoFile(package.path);
    ASSERT_TRUE(info);
    package.workspaceId = info->workspaceId;

    Machine machine(package);
    // The opening machine must work under its own client id and not continue the one the migration
    // wrote with.
    EXPECT_NE(machine.clientId(), info->createClientId);
    DocumentSchema* invoice = machine.document(QStringLiteral("doc-invoice"));
    ASSERT_TRUE(invoice);
    QStringList tags = qvTagsUIDList(*invoice);
    tags.sort();
    EXPECT_EQ(tags, QStringList({ QStringLiteral("tag-paid"), QStringLiteral("tag-tax") }));
    // A missing asset becomes an empty array here, so it fails the expectation instead of
    // dereferencing an empty optional.
    EXPECT_TRUE(qvAssetData(*invoice).value_or(QByteArray()).startsWith("%PDF"));
    EXPECT_EQ(qvAssetOriginalData(*invoice), contentOf(legacyFixture(QStringLiteral("Documents/st-original"))));
    DocumentSchema* empty = machine.document(QStringLiteral("doc-empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(qvTagsUIDList(*empty).isEmpty());
    EXPECT_FALSE(qvAssetData(*empty));
}

TEST(OldLibraryMigration, RefusedTargetsWriteNothing)
{
    LegacyPackage old;
    QTemporaryDir other;
    // The open library lives in a separate temporary folder, so a target around one package is
    // never around the other and each case tests a single reason for refusal.
    const QString open = other.filePath(QStringLiteral("Open.quorvel"));
    putFile(open + QStringLiteral("/info.json"), "{}");
    const QMap<QString, QByteArray> oldBefore = treeDigests(old.path);
    const QMap<QString, QByteArray> openBefore = treeDigests(open);
    // Each of the two packages is tried as the target itself, as a parent of it and as a folder
    // within it. Since existing content at a target is moved away first, accepting a target around
    // a package would take that package along.
    const struct {
        const char* name;
        QString target;
    } cases[] = {
        { "the old package", old.path },
        { "inside the old package", old.path + QStringLiteral("/Documents/New.quorvel") },
        { "around the old package", old.dir.path() },
        { "the open library", open },
        { "inside the open library", open + QStringLiteral("/New.quorvel") },
        { "around the open library", other.path() },
    };
    for (const auto& c : cases) {
        const OldLibraryMigrationResult result = migrateOldLibrary(old.path, c.target, open);
        EXPECT_FALSE(result.converted) << c.name;
        EXPECT_FALSE(result.message.isEmpty()) << c.name;
        EXPECT_EQ(treeDigests(old.path), oldBefore) << c.name;
        EXPECT_EQ(treeDigests(open), openBefore) << c.name;
    }
    // Looks for the paths themselves after all cases have run, so even an empty folder left by a
    // refused target is found.
    EXPECT_FALSE(QFile::exists(open + QStringLiteral("/New.quorvel")));
    EXPECT_FALSE(QFile::exists(old.path + QStringLiteral("/Documents/New.quorvel")));
}

// Three ways for the store to be unusable: a valid database with just one bare table, a file that
// is not a database, and a folder with no store at all. All three share one target path, which has
// to be absent again after each attempt.
TEST(OldLibraryMigration, AStoreItCannotReadLeavesNothingAtTheTarget)
{
    QTemporaryDir dir;
    const QString noKeys = dir.filePath(QStringLiteral("NoKeys"));
    QDir().mkpath(noKeys);
    makeLegacyStore(
        noKeys + QStringLiteral("/Database.sqlite"), "CREATE TABLE ZBASEENTITY (Z_PK INTEGER PRIMARY KEY);", false);
    const QString notSqlite = dir.filePath(QStringLiteral("NotSqlite"));
    putFile(notSqlite + QStringLiteral("/Database.sqlite"), "just text");
    const QString noStore = dir.filePath(QStringLiteral("NoStore"));
    QDir().mkpath(noStore);
    for (const QString& old : { noKeys, notSqlite, noStore }) {
        const QString target = dir.filePath(QStringLiteral("New.quorvel"));
        const OldLibraryMigrationResult result = migrateOldLibrary(old, target, QString());
        EXPECT_FALSE(result.converted) << qPrintable(old);
        EXPECT_FALSE(result.message.isEmpty()) << qPrintable(old);
        EXPECT_FALSE(QFileInfo::exists(target)) << qPrintable(old);
    }
}

// A plain file as the parent makes creating the folder impossible even for a privileged user, whom
// folder permissions might not stop.
TEST(OldLibraryMigration, APlaceWhereNoFolderCanBeMadeLeavesNothingThere)
{
    LegacyPackage old;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain file"));
    putFile(file, "not a folder");
    const OldLibraryMigrationResult result
        = migrateOldLibrary(old.path, file + QStringLiteral("/New.quorvel"), QString());
    EXPECT_FALSE(result.converted);
    EXPECT_FALSE(result.message.isEmpty());
    EXPECT_EQ(contentOf(file), QByteArray("not a folder"));
}

} // namespace
