/*
 * Checks where a library keeps its data on this machine and how that data is removed. The folder
 * name is made from the workspace identifier and a hash of the package's place, and the data and
 * temporary folders both use it below the private application folder. Removal empties such a
 * folder but leaves its lock file, and it refuses paths that do not lie properly inside the data
 * folder.
 */
#include "library/library_data_folder.h"

#include "foundation/identifiers.h"
#include "library/library_lock.h"
#include "library/library_package.h"
#include "zimkit/file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Makes an empty file and the folders above it. A failed assertion leaves only this helper, not
// the calling test.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(LibraryDataFolder, LocationHashNamesTheFolder)
{
    const QUrl url = libraryUrlForPath(QStringLiteral("/home/u/My Books.quorvel"));
    // The full text is fixed on purpose: if the same input gave another name, existing libraries
    // would no longer find their folder.
    EXPECT_EQ(locationHash(QStringLiteral("ws"), url),
        QStringLiteral("ws.7f3q0jrpwnrhrrh6h9udfjmgnb1w1bhn49e67nud49kmm5htycpg"));

    const QString workspace = qvUUID();
    const QString name = locationHash(workspace, url);
    // The name is the identifier and its dot, 27 characters in all, followed by 52 characters of
    // hash: 27 + 52 = 79.
    EXPECT_EQ(name.size(), 79);
    EXPECT_TRUE(name.startsWith(workspace + QLatin1Char('.')));
    EXPECT_TRUE(isIdentifierText(name.mid(27), 52));
    EXPECT_EQ(name.mid(27).size(), 52);

    // The workspace and the place both count.
    EXPECT_EQ(locationHash(qvUUID(), url).mid(27), name.mid(27)); // same place, other workspace
    EXPECT_NE(libraryDataFolderUrl(workspace, url), libraryDataFolderUrl(qvUUID(), url));
    EXPECT_NE(libraryDataFolderUrl(workspace, url),
        libraryDataFolderUrl(workspace, libraryUrlForPath(QStringLiteral("/home/u/Moved.quorvel"))));
    // A "." step and a closing slash do not change the place, so both spellings must lead to one
    // folder.
    EXPECT_EQ(libraryDataFolderUrl(workspace, url),
        libraryDataFolderUrl(workspace, libraryUrlForPath(QStringLiteral("/home/u/./My Books.quorvel/"))));
}

TEST(LibraryDataFolder, FoldersLieBelowThePrivateFolderAndAreNotCreated)
{
    const QUrl url = libraryUrlForPath(QStringLiteral("/srv/Lib.quorvel"));
    const QString workspace = qvUUID();
    const QString root = zrPrivateApplicationSupportFolder();
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(libraryDataFolderUrl(workspace, url), root + QStringLiteral("/data/") + locationHash(workspace, url));
    EXPECT_EQ(libraryTmpFolderUrl(workspace, url), root + QStringLiteral("/tmp/") + locationHash(workspace, url));
    // Asking for the path must not create anything.
    EXPECT_FALSE(QFileInfo::exists(*libraryDataFolderUrl(workspace, url)));
    EXPECT_EQ(libraryDatabaseFileName(), QStringLiteral("database-5.sqlite"));
    EXPECT_EQ(libraryStatusFileName(), QStringLiteral("status-5.json"));

    // The workspace identifier comes from the package: anything path-like gives no folder.
    for (const char* bad : { "", "..", "../x", "a/b", "/", "A", "ws id" })
        EXPECT_FALSE(libraryDataFolderUrl(QString::fromUtf8(bad), url).has_value()) << bad;
    // The longest identifier accepted has 64 characters, so 65 is just over the limit.
    EXPECT_FALSE(libraryDataFolderUrl(QString(65, QLatin1Char('a')), url).has_value());
    EXPECT_TRUE(libraryDataFolderUrl(QString(64, QLatin1Char('a')), url).has_value());
}

TEST(LibraryDataFolder, RemovingKeepsTheLockAndStaysInsideTheDataFolder)
{
    // A new workspace identifier gives this test a folder of its own, apart from those of earlier
    // runs.
    const QString folder = *libraryDataFolderUrl(qvUUID(), libraryUrlForPath(QStringLiteral("/srv/R.quorvel")));
    auto lock = LibraryLock::tryLock(folder);
    ASSERT_NE(lock, nullptr);
    touch(QDir(folder).filePath(libraryDatabaseFileName()));
    // SQLite's write-ahead log lies beside the database and has to go with it, as do nested
    // folders.
    touch(QDir(folder).filePath(QStringLiteral("database-5.sqlite-wal")));
    touch(QDir(folder).filePath(libraryStatusFileName()));
    touch(QDir(folder).filePath(QStringLiteral("sub/deeper/file")));

    EXPECT_TRUE(removeLibraryDataFolder(folder));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { LibraryLock::lockFileName() });
    EXPECT_EQ(LibraryLock::tryLock(folder), nullptr); // still held
    // A folder that is not there counts as removed.
    EXPECT_TRUE(removeLibraryDataFolder(folder + QStringLiteral("-missing")));

    QTemporaryDir outside;
    touch(outside.filePath(QStringLiteral("precious")));
    // Three ways to be refused: a folder elsewhere, the data folder itself, and a path that begins
    // inside but climbs out through "..".
    EXPECT_FALSE(removeLibraryDataFolder(outside.path()));
    EXPECT_FALSE(removeLibraryDataFolder(zrPrivateApplicationSupportFolder() + QStringLiteral("/data")));
    EXPECT_FALSE(removeLibraryDataFolder(folder + QStringLiteral("/../../..")));
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("precious"))));

    // The lock is let go first, then the test clears away the folder that the removal had left
    // standing with the lock file in it.
    lock.reset();
    QDir(folder).removeRecursively();
}
