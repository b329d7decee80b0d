/*
 * Checks the sync status file and the set-up that decides whether a library's private data folder
 * can be kept or must be rebuilt. The first tests write and read the status file alone. The
 * life-cycle tests call loadOrCreateSyncStatus on a LibraryPlace, change the status or the store
 * file, and call it again to see what survives. A rebuild shows as a new client id, a fresh status
 * on disk and no file at the store's path. The first call has to come before setDatabaseVersion,
 * which edits a status that already exists.
 */
#include "library/sync_status.h"

#include "foundation/identifiers.h"
#include "foundation/json_value.h"
#include "library/library_data_folder.h"
#include "library/library_lock.h"
#include "library/library_package.h"
#include "log_capture.h"
#include "model/context_helpers.h"
#include "store/persistent_store.h"
#include "zimkit/file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first, so a test can place a file in a data folder that does not exist
// yet.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The remote clients are listed as zz before aa so that sorting on write can be seen. The old
// lastSync of 5 makes the stamped write time easy to tell from the value passed in.
SyncStatus sampleStatus()
{
    return { QStringLiteral("client"), 12, 7, { { QStringLiteral("zz"), 3 }, { QStringLiteral("aa"), 9 } }, 5, 5,
        QStringLiteral("file:///home/u/Lib.quorvel/") };
}

/// A library set up in a fresh place of this test's private folder.
struct LibraryPlace {
    QString workspace = qvUUID();
    QUrl url = libraryUrlForPath(QStringLiteral("/srv/%1.quorvel").arg(qvUUID()));
    // Initialised from the two members above, so it must stay declared after them.
    QString folder = *libraryDataFolderUrl(workspace, url);
    // The data folder lies outside any QTemporaryDir, so it has to be removed here.
    ~LibraryPlace() { QDir(folder).removeRecursively(); }

    QString statusPath() const { return QDir(folder).filePath(libraryStatusFileName()); }
    // Writes a short text with no tables in it, enough for steps where it matters that a file
    // exists at the store's path.
    void makeStore() const { writeText(QDir(folder).filePath(libraryDatabaseFileName()), "SQLite format 3"); }
    // Goes through read and write so that the client id and the other members stay the same. It
    // dereferences the read result, so a readable status must already be on disk.
    void setDatabaseVersion(qint64 version) const
    {
        SyncStatus status = *readSyncStatus(statusPath());
        status.databaseVersion = version;
        ASSERT_TRUE(writeSyncStatus(statusPath(), status));
    }
};

} // namespace

TEST(SyncStatusFile, WritesSortedMembersAndStampsTheWriteTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("new/folder/status-5.json"));
    const SyncStatus status = sampleStatus();
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(writeSyncStatus(path, status)); // the folder is made first
    // The new time goes to the file only; the caller's record keeps its 5.
    EXPECT_EQ(status.lastSync, 5);

    const std::optional<SyncStatus> read = readSyncStatus(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_GE(read->lastSync, before);
    // The written time cannot be predicted, so it is copied over before the remaining members are
    // compared as a whole.
    SyncStatus expected = status;
    expected.lastSync = read->lastSync;
    EXPECT_EQ(*read, expected);

    const QByteArray text = readText(path);
    // Expected order of first appearance. The two client names come last because they are nested
    // in remoteClientIndex, itself the last key in sorted order.
    const QByteArray order[] = { "\"databaseVersion\"", "\"lastSync\"", "\"libraryUrl\"", "\"localAssetIndex\"",
        "\"localClientId\"", "\"localIndex\"", "\"remoteClientIndex\"", "\"aa\"", "\"zz\"" };
    for (size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(text.indexOf(order[i - 1]), text.indexOf(order[i])) << order[i].constData();
    EXPECT_TRUE(text.contains("\"libraryUrl\" : \"file:///home/u/Lib.quorvel/\"")); // slashes unescaped

    // An empty map must still be written as an empty object: the reader requires the member, so
    // leaving it out would make the file unreadable.
    SyncStatus empty = status;
    empty.remoteClientIndex.clear();
    ASSERT_TRUE(writeSyncStatus(path, empty));
    const std::optional<JsonValue> json = JsonValue::parse(QByteArrayView(readText(path)));
    ASSERT_TRUE(json.has_value());
    EXPECT_TRUE((*json)["remoteClientIndex"].isObject());
    EXPECT_TRUE((*json)["remoteClientIndex"].toObject().isEmpty());
}

// Starts from one complete file and removes a single member at a time, so each refusal is due to
// that member alone.
TEST(SyncStatusFile, EveryMemberIsRequired)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("status-5.json"));
    ASSERT_TRUE(writeSyncStatus(path, sampleStatus()));
    const JsonValue full = *JsonValue::parse(QByteArrayView(readText(path)));
    for (const QString& key : full.toObject().keys()) {
        JsonValue partial = full;
        partial.asObject().remove(key);
        writeText(path, partial.toJson());
        LogCapture capture;
        EXPECT_FALSE(readSyncStatus(path).has_value()) << key.toStdString();
        // An incomplete file is reported with the same info line as one that does not exist.
        EXPECT_EQ(capture.messages(ZimLogLevelInfo),
            QStringList { QStringLiteral("status.json not created yet at ") + path });
    }
    // The index is the text "1" instead of a number. One wrong entry inside the map refuses the
    // whole file.
    JsonValue wrongKind = full;
    wrongKind.asObject().insert(QStringLiteral("remoteClientIndex"), JsonObject { { QStringLiteral("c"), "1" } });
    writeText(path, wrongKind.toJson());
    EXPECT_FALSE(readSyncStatus(path).has_value());
    // Unknown members are accepted, so a file with additions can still be read.
    JsonValue extra = full;
    extra.asObject().insert(QStringLiteral("later"), true);
    writeText(path, extra.toJson());
    EXPECT_TRUE(readSyncStatus(path).has_value());
}

TEST(SyncStatusFile, AFailedWriteIsAWarning)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A plain file stands where a folder is needed, so the folder cannot be made whatever rights
    // the user running the test has.
    writeText(dir.filePath(QStringLiteral("blocker")), "x");
    const QString path = dir.filePath(QStringLiteral("blocker/status-5.json"));
    LogCapture capture;
    EXPECT_FALSE(writeSyncStatus(path, sampleStatus()));
    EXPECT_TRUE(capture.contains(
        QStringLiteral("Error writing file ") + path + QStringLiteral("\nError: "), ZimLogLevelWarning));
    // Even at a path that cannot be written, the caller gets a status with a full client id.
    const SyncStatus created = createSyncStatus(path, QUrl(QStringLiteral("file:///x/")));
    EXPECT_EQ(created.localClientId.size(), 26);
}

TEST(SyncStatusLifeCycle, ClientIdentityIsKeptOrRenewed)
{
    LibraryPlace place;
    LogCapture capture;
    const std::optional<SyncStatusSetUp> first = loadOrCreateSyncStatus(place.workspace, place.url, false);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->freshBuild);
    EXPECT_EQ(first->dataFolder, place.folder);
    EXPECT_EQ(first->statusFileUrl, place.statusPath());
    // The whole list is compared, in order. A missing status leads to the "Force rebuild" line
    // although the force argument is false.
    EXPECT_EQ(capture.messages(ZimLogLevelInfo),
        (QStringList {
            QStringLiteral("status.json not created yet at ") + place.statusPath(), QStringLiteral("Force rebuild") }));
    EXPECT_EQ(first->status.localClientId.size(), 26);
    EXPECT_EQ(first->status.databaseVersion, 5);
    EXPECT_EQ(first->status.localIndex, 0);
    EXPECT_EQ(first->status.localAssetIndex, 0);
    EXPECT_TRUE(first->status.remoteClientIndex.isEmpty());
    EXPECT_EQ(first->status.libraryUrl, place.url.toString(QUrl::FullyEncoded));
    EXPECT_EQ(readSyncStatus(place.statusPath())->localClientId, first->status.localClientId);

    // The steps share one place and run in order, each starting from what the last one left. The
    // version 4 step removes the store, for example, which is why the next step needs no
    // preparation to find it missing.
    struct Step {
        const char* name;
        std::function<void()> prepare;
        bool force;
        bool rebuilds;
        const char* logLine; // "" for none
    } steps[] = {
        { "second open keeps the id", [&] { place.makeStore(); }, false, false, "" },
        { "databaseVersion 6 is kept", [&] { place.setDatabaseVersion(6); }, false, false, "" },
        { "databaseVersion 5 is kept", [&] { place.setDatabaseVersion(5); }, false, false, "" },
        { "databaseVersion 4 rebuilds", [&] { place.setDatabaseVersion(4); }, false, true,
            "#sync Database format changed from 4 to 5" },
        { "deleted store rebuilds", [] {}, false, true, "#sync Database does not exist, creating" },
        { "forced rebuild", [&] { place.makeStore(); }, true, true, "Force rebuild" },
        { "undecodable status rebuilds",
            [&] {
                // The store is put back so that its absence cannot be what triggers the rebuild;
                // the broken status has to do it.
                place.makeStore();
                writeText(place.statusPath(), "{");
            },
            false, true, "status.json not created yet at " },
    };
    QString clientId = first->status.localClientId;
    for (const Step& step : steps) {
        step.prepare();
        // Made after prepare(), whose own reads and writes of the status could log too.
        LogCapture stepLog;
        const std::optional<SyncStatusSetUp> setUp = loadOrCreateSyncStatus(place.workspace, place.url, step.force);
        ASSERT_TRUE(setUp.has_value()) << step.name;
        EXPECT_EQ(setUp->freshBuild, step.rebuilds) << step.name;
        // The id must change exactly when a rebuild happens: version 6 or 5 keeps it, version 4
        // renews it.
        EXPECT_EQ(setUp->status.localClientId != clientId, step.rebuilds) << step.name;
        if (*step.logLine) {
            EXPECT_TRUE(stepLog.contains(QString::fromUtf8(step.logLine), ZimLogLevelInfo)) << step.name;
        }
        if (step.rebuilds) {
            // The old store went with the folder; the new status is on disk.
            EXPECT_FALSE(QFileInfo::exists(QDir(place.folder).filePath(libraryDatabaseFileName()))) << step.name;
            EXPECT_EQ(readSyncStatus(place.statusPath())->localClientId, setUp->status.localClientId) << step.name;
        }
        // The next step is compared with this id, not with the one from the first opening.
        clientId = setUp->status.localClientId;
    }
}

// A rebuild empties the private data folder, but a file at the store's path that is not this
// program's store (another program's database, a damaged or newer store) is moved aside, never
// deleted; only a store of ours (or an empty file) goes.
TEST(SyncStatusLifeCycle, ARebuildMovesAFileThatIsNotOurStoreAside)
{
    // A genuine database that opens without error but has a table of another program, so it must
    // be recognised by its content.
    const auto foreignDatabase = [](const QString& path) {
        SqliteConnection c;
        StoreError error;
        ASSERT_TRUE(c.open(path, error)) << error.description().toStdString();
        ASSERT_TRUE(
            c.exec(QStringLiteral("CREATE TABLE accounts (name TEXT); INSERT INTO accounts VALUES ('kept')"), error));
    };
    const auto ourStore = [](const QString& path) {
        StoreError error;
        ASSERT_TRUE(PersistentStore::open(path, QuorvelManagedObjectModel::shared().model(), error))
            << error.description().toStdString();
    };
    // Our own store with one row waiting in qv_outbox. Deleting it would lose a change not yet
    // written out.
    const auto ourStoreWithWaitingBatches = [&ourStore](const QString& path) {
        ourStore(path);
        SqliteConnection c;
        StoreError error;
        ASSERT_TRUE(c.open(path, error));
        ASSERT_TRUE(c.exec(QStringLiteral("INSERT INTO qv_outbox (bytes, records) VALUES (x'7b7d', 1)"), error))
            << error.description().toStdString();
    };
    // The returned function holds its own copy of the content, since it runs long after the
    // argument is gone.
    const auto bytes
        = [](const QByteArray& content) { return [content](const QString& path) { writeText(path, content); }; };
    const struct {
        const char* name;
        std::function<void(const QString&)> makeFile;
        bool force; // the store refused the file (otherwise the status asks for the rebuild)
        // Being our store is not enough for deletion: with a waiting batch it is expected aside as
        // well.
        bool keptAside;
    } cases[] = {
        { "another program's database, refused by the store", foreignDatabase, true, true },
        { "another program's database, with no status file", foreignDatabase, false, true },
        { "a damaged file", bytes(QByteArray(4096, 'x')), true, true },
        { "our store of an older format", ourStore, false, false },
        { "our store holding changes not yet written", ourStoreWithWaitingBatches, false, true },
        { "an empty file", bytes(QByteArray()), true, false },
    };
    // The name carries a time stamp and, if needed, a number, which lets two files with the same
    // stamp have different names.
    const QRegularExpression asideName(QStringLiteral("^database-5\\.aside-\\d{8}T\\d{6}Z(-\\d+)?\\.sqlite$"));
    for (const auto& c : cases) {
        LibraryPlace place;
        const QString store = QDir(place.folder).filePath(libraryDatabaseFileName());
        // Creates the folder and a current status, which the version changes below read.
        ASSERT_TRUE(loadOrCreateSyncStatus(place.workspace, place.url, false).has_value());
        c.makeFile(store);
        // A journal beside the store has to share its fate: moved with it or deleted with it.
        writeText(store + QStringLiteral("-wal"), "wal");
        const QByteArray content = readText(store);
        // Each branch leaves one reason to rebuild. With force the version is set to the current
        // one, so the flag alone acts. Otherwise the status is either removed or set to version 4,
        // below the current 5.
        if (c.force)
            place.setDatabaseVersion(kSyncDatabaseVersion);
        else if (c.keptAside)
            QFile::remove(place.statusPath());
        else
            place.setDatabaseVersion(4);
        LogCapture capture;
        ASSERT_TRUE(loadOrCreateSyncStatus(place.workspace, place.url, c.force).has_value()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(store)) << c.name;
        // The listing is sorted by name, so the set-aside store comes first and its "-wal" file
        // second, as the index checks below rely on.
        QStringList aside = QDir(place.folder).entryList({ QStringLiteral("*.aside-*") }, QDir::Files);
        aside.removeIf([](const QString& name) { return name.endsWith(QLatin1String("-shm")); }); // a reader's cache
        if (!c.keptAside) {
            EXPECT_TRUE(aside.isEmpty()) << c.name;
            continue;
        }
        // Reported without a fatal assertion, so the remaining cases still run, and skipped so
        // that the indexing below stays within the list.
        if (aside.size() != 2) {
            ADD_FAILURE() << c.name << ": the file and its journal are not aside: " << aside.join(u' ').toStdString();
            continue;
        }
        EXPECT_TRUE(asideName.match(aside[0]).hasMatch()) << aside[0].toStdString();
        EXPECT_EQ(aside[1], aside[0] + QStringLiteral("-wal"));
        // The content was read just before the rebuild, so this shows the file was moved without a
        // change.
        EXPECT_EQ(readText(QDir(place.folder).filePath(aside[0])), content) << c.name;
        EXPECT_TRUE(capture.contains(QStringLiteral("moved aside"), ZimLogLevelWarning)) << c.name;
        // A second rebuild keeps what was set aside.
        ASSERT_TRUE(loadOrCreateSyncStatus(place.workspace, place.url, true).has_value());
        QStringList again = QDir(place.folder).entryList({ QStringLiteral("*.aside-*") }, QDir::Files);
        again.removeIf([](const QString& name) { return name.endsWith(QLatin1String("-shm")); });
        // The second forced rebuild finds no store to move, so the same two names must remain:
        // nothing added, nothing lost.
        EXPECT_EQ(again, aside) << c.name;
    }
}

TEST(SyncStatusLifeCycle, RebuildKeepsTheLockAndRefusesForeignWorkspaces)
{
    LibraryPlace place;
    // Taken before the rebuild and held throughout, as the rebuild empties the very folder that
    // contains the lock file.
    auto lock = LibraryLock::tryLock(place.folder);
    ASSERT_NE(lock, nullptr);
    // A journal with no store beside it, which the rebuild must clear as well.
    writeText(QDir(place.folder).filePath(QStringLiteral("database-5.sqlite-wal")), "wal");
    ASSERT_TRUE(loadOrCreateSyncStatus(place.workspace, place.url, true).has_value());
    // Hidden files are included so that the lock file is listed even if its name is a hidden one.
    EXPECT_EQ(QDir(place.folder).entryList(QDir::Files | QDir::Hidden),
        (QStringList { LibraryLock::lockFileName(), libraryStatusFileName() }));
    // The lock must still be in force; had its file been replaced, a second attempt could succeed.
    EXPECT_EQ(LibraryLock::tryLock(place.folder), nullptr);

    // Listed before the refused calls, to show that they neither add nor remove anything directly
    // under the data root.
    const QString dataRoot = zrPrivateApplicationSupportFolder() + QStringLiteral("/data");
    const QStringList before = QDir(dataRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // An empty id, or one with dots or slashes, could lead to a path outside the library's own
    // folder. It is refused even when a rebuild is forced.
    for (const char* bad : { "", "..", "../../victim", "a/b" })
        EXPECT_FALSE(loadOrCreateSyncStatus(QString::fromUtf8(bad), place.url, true).has_value()) << bad;
    EXPECT_EQ(QDir(dataRoot).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}
