/*
 * Tests writing and reading sync files in temporary folders. The first tests call the plain write
 * function and check its result, its error text and what is left on disk. The others go through
 * the access object, whose writes may report through a callback or not at all, so the tests wait
 * for them before looking at the files.
 */
#include "file_fixture.h"
#include "log_capture.h"
#include "sync/file_access.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>

namespace {

// Hidden files are listed too, so that a temporary file left behind by a write would show up.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(SyncFileAccess, WritesCreateFoldersAndKeepOrReplaceExistingFiles)
{
    QTemporaryDir dir;
    const QString nested = dir.filePath(QStringLiteral("transactions/c1/2/1/0.dat"));
    EXPECT_EQ(syncWriteFile("abc", nested, SyncWriteMode::createOnly), SyncWriteResult::written);
    EXPECT_EQ(contentOf(nested), QByteArray("abc"));

    QString error;
    // An existing file is its own result, distinct from a failure; the content stays and the error
    // text is still filled.
    EXPECT_EQ(syncWriteFile("other", nested, SyncWriteMode::createOnly, &error), SyncWriteResult::exists);
    EXPECT_EQ(contentOf(nested), QByteArray("abc"));
    EXPECT_FALSE(error.isEmpty());

    EXPECT_EQ(syncWriteFile("replaced whole", nested, SyncWriteMode::replace), SyncWriteResult::written);
    EXPECT_EQ(contentOf(nested), QByteArray("replaced whole"));

    // Empty data must still create a file, not be skipped as nothing to write.
    const QString empty = dir.filePath(QStringLiteral("empty.dat"));
    EXPECT_EQ(syncWriteFile(QByteArray(), empty, SyncWriteMode::createOnly), SyncWriteResult::written);
    EXPECT_TRUE(QFileInfo(empty).isFile());
    EXPECT_EQ(QFileInfo(empty).size(), 0);

    EXPECT_EQ(leftovers(QFileInfo(nested).absolutePath()), QStringList { QStringLiteral("0.dat") });
    // Masks out one bit: other users must be able to read the file, whatever its remaining
    // permissions are.
    EXPECT_EQ(QFileInfo(nested).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
}

TEST(SyncFileAccess, WriteFailsWhenItsFolderCannotBeMade)
{
    QTemporaryDir dir;
    // A plain file named "1" stands where the write needs a folder, so creating the path has to
    // fail.
    putFile(dir.filePath(QStringLiteral("c1/1")), "a file where a folder belongs");
    QString error;
    EXPECT_EQ(syncWriteFile("x", dir.filePath(QStringLiteral("c1/1/0.dat")), SyncWriteMode::createOnly, &error),
        SyncWriteResult::failed);
    EXPECT_TRUE(error.contains(QStringLiteral("folder")));
    EXPECT_EQ(leftovers(dir.filePath(QStringLiteral("c1"))), QStringList { QStringLiteral("1") });
}

TEST(SyncFileAccess, EngineWritesReportOnceAndLogFailures)
{
    QTemporaryDir dir;
    SyncFileAccess access;
    const QString good = dir.filePath(QStringLiteral("a/1/0.dat"));
    const QString blocked = dir.filePath(QStringLiteral("b/1/0.dat"));
    putFile(dir.filePath(QStringLiteral("b/1")), "obstacle");

    LogCapture logs;
    QSemaphore done;
    std::atomic_int calls { 0 };
    // Both start as the opposite of the expected result, so a callback that never ran cannot pass
    // for a right one.
    std::atomic_bool goodResult { false }, blockedResult { true };
    access.qvWriteDataAndWait("one", good, [&](bool written) {
        goodResult = written;
        ++calls;
        done.release();
    });
    access.qvWriteDataAndWait("two", blocked, [&](bool written) {
        blockedResult = written;
        ++calls;
        done.release();
    });
    // Takes one permit per callback, in whichever order they come. The callbacks use this test's
    // locals by reference and so must have run before it ends.
    ASSERT_TRUE(done.tryAcquire(2, 10000));
    access.waitForWrites();
    EXPECT_EQ(calls.load(), 2);
    EXPECT_TRUE(goodResult);
    EXPECT_FALSE(blockedResult);
    EXPECT_EQ(contentOf(good), QByteArray("one"));
    // Only the blocked write may warn, and just once, naming its path and then the error.
    const QStringList warnings = logs.messages(ZimLogLevelWarning);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(
        warnings[0].startsWith(QStringLiteral("🪵 #co Error writing file ") + blocked + QStringLiteral("\nError: ")));

    // The engine's files are append-only: a second write of the same index fails and keeps the first.
    EXPECT_FALSE(access.qvWriteDataAndWait("again", good));
    EXPECT_EQ(contentOf(good), QByteArray("one"));

    access.qvWriteData("fire and forget", dir.filePath(QStringLiteral("a/1/1.dat")));
    // This write hands back no result, so the file can be checked only after waiting.
    access.waitForWrites();
    EXPECT_EQ(contentOf(dir.filePath(QStringLiteral("a/1/1.dat"))), QByteArray("fire and forget"));

    // Returning false refuses a path: the write reports failure and no file appears.
    access.setWriteFilter([](const QString& path) { return !path.endsWith(QStringLiteral("2.dat")); });
    EXPECT_FALSE(access.qvWriteDataAndWait("refused", dir.filePath(QStringLiteral("a/1/2.dat"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a/1/2.dat"))));
}

// Separates no file from an empty one: a missing path or a folder gives no value, while an empty
// file gives a value with no bytes. Neither missing case is logged.
TEST(SyncFileAccess, ReadingAMissingFileGivesNothingAndLogsNothing)
{
    QTemporaryDir dir;
    SyncFileAccess access;
    LogCapture logs;
    EXPECT_FALSE(access.qvReadData(dir.filePath(QStringLiteral("none/1/0.dat"))));
    EXPECT_FALSE(access.qvReadData(dir.path())); // a folder is no file
    EXPECT_TRUE(logs.messages().isEmpty());
    putFile(dir.filePath(QStringLiteral("f")), QByteArray());
    const auto empty = access.qvReadData(dir.filePath(QStringLiteral("f")));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}
