/*
 * Checks what resolveConflictsAt does with the copies that file-syncing tools leave when two
 * devices write one file. A copy's name is reduced to the canonical name, and its content is
 * placed under that name when the file is missing or is a broken transaction. Copies whose content
 * was placed or not needed are removed. The tests after the first build a small package in a
 * temporary folder, run a pass and compare the counts in the result with the files that are left
 * and the messages that were logged.
 */
#include "file_fixture.h"
#include "log_capture.h"
#include "sync/conflict_copies.h"
#include "sync/transaction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The second argument is the same on each call, so equal titles give equal bytes, and the tests
// can compare whole files to see which version won.
QByteArray transaction(const char* title)
{
    return writeTransaction({ JsonValue(JsonObject { { QStringLiteral("_id"), JsonValue("x") },
                                { QStringLiteral("title"), JsonValue(title) } }) },
        1);
}

} // namespace

TEST(SyncConflictCopies, NamesOfTheSyncingToolsGiveTheCanonicalName)
{
    // The tool's mark is cut out and the extension kept, and a name without an extension stays
    // without one. A null canonical marks names that are no copies: a part of the pattern is not
    // enough, so "7.sync-conflict-2024.dat" with its short stamp counts as a file of its own.
    const struct {
        const char* name;
        const char* canonical;
    } cases[] = {
        { "7 (conflicted copy 2024-03-01 101500).dat", "7.dat" },
        { "7 (Ann's conflicted copy 2024-03-01).dat", "7.dat" },
        { "7 (conflicted copy).dat", "7.dat" },
        { "1 (Bob's conflicted copy 2024-03-01)", "1" },
        { "7.sync-conflict-20240301-101500-ABCDEFG.dat", "7.dat" },
        { "7.sync-conflict-20240301-101500-ABCDEFG", "7" },
        { "info.sync-conflict-20240301-101500-Z9Z9Z9Z.json", "info.json" },
        { "7_conflict-20240301-101500.dat", "7.dat" },
        { "7.dat", nullptr },
        { "conflicted copy.dat", nullptr },
        { "7.sync-conflict-2024.dat", nullptr },
        { "my_conflict-notes.txt", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto canonical = syncConflictCopyCanonicalName(QString::fromUtf8(c.name));
        if (c.canonical)
            EXPECT_EQ(canonical.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.canonical));
        else
            EXPECT_FALSE(canonical) << qPrintable(*canonical);
    }
}

TEST(SyncConflictCopies, NoCopiesMeansNothingHappensAndNothingIsLogged)
{
    QTemporaryDir package;
    putFile(package.filePath(QStringLiteral("transactions/b/1/0.dat")), transaction("a"));
    LogCapture logs;
    const SyncConflictResolution result = resolveConflictsAt(package.path());
    EXPECT_TRUE(result.copies.isEmpty());
    EXPECT_TRUE(logs.messages().isEmpty());
}

TEST(SyncConflictCopies, CopiesFillMissingFilesAndNeverOverwrite)
{
    QTemporaryDir package;
    const QString client = package.filePath(QStringLiteral("transactions/b/1/"));
    putFile(client + QStringLiteral("0.dat"), transaction("current"));
    putFile(client + QStringLiteral("0 (conflicted copy 2024-03-01).dat"), transaction("other"));
    // A copy of a whole folder that holds index 7 of another client, which the package lacks.
    const QString copiedFolder
        = package.filePath(QStringLiteral("transactions/c.sync-conflict-20240301-101500-ABCDEFG"));
    putFile(copiedFolder + QStringLiteral("/1/7.dat"), transaction("seven"));
    putFile(copiedFolder + QStringLiteral("/1/8.dat"), QByteArray()); // empty: not copied
    // Two copies of the same new asset: the first in name order is taken.
    const QString assets = package.filePath(QStringLiteral("assets/b/1/"));
    putFile(assets + QStringLiteral("3.sync-conflict-20240301-101500-AAAAAAA.dat"), "first");
    putFile(assets + QStringLiteral("3.sync-conflict-20240301-101500-BBBBBBB.dat"), "second");

    LogCapture logs;
    const SyncConflictResolution result = resolveConflictsAt(package.path());
    // A copied folder counts as one copy, so there are four: the file 0, the folder c and the two
    // assets. Two files are written, 7.dat and 3.dat, and all four copies go, including those
    // whose content was not used.
    EXPECT_EQ(result.copies.size(), 4);
    EXPECT_EQ(result.filesWritten, 2);
    EXPECT_EQ(result.failures, 0);
    EXPECT_EQ(result.copiesRemoved, 4);
    // Both versions are intact transactions, and then the file already in place stays.
    EXPECT_EQ(contentOf(client + QStringLiteral("0.dat")), transaction("current"));
    EXPECT_EQ(contentOf(package.filePath(QStringLiteral("transactions/c/1/7.dat"))), transaction("seven"));
    EXPECT_FALSE(QFileInfo::exists(package.filePath(QStringLiteral("transactions/c/1/8.dat"))));
    EXPECT_EQ(contentOf(assets + QStringLiteral("3.dat")), QByteArray("first"));
    EXPECT_FALSE(QFileInfo::exists(copiedFolder));
    // Hidden files are listed too, so a hidden temporary file left behind by the writing would
    // show up here.
    EXPECT_EQ(QDir(assets).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("3.dat") });
    EXPECT_TRUE(logs.contains(QStringLiteral("🪢 Conflicting file version detected: "), ZimLogLevelWarning));
    EXPECT_TRUE(logs.contains(QStringLiteral("  🪢 Writing ")
        + package.filePath(QStringLiteral("transactions/c/1/7.dat")) + QStringLiteral(" from ")));

    // A second round finds nothing left.
    EXPECT_TRUE(resolveConflictsAt(package.path()).copies.isEmpty());
}

TEST(SyncConflictCopies, BrokenTransactionFileIsReplacedByAGoodCopy)
{
    QTemporaryDir package;
    const QString client = package.filePath(QStringLiteral("transactions/b/1/"));
    QByteArray broken = transaction("current");
    // Without its last four bytes the file no longer reads as a transaction, like one that arrived
    // only in part.
    broken.chop(4);
    putFile(client + QStringLiteral("4.dat"), broken);
    putFile(client + QStringLiteral("4_conflict-20240301-101500.dat"), transaction("good"));
    // A broken copy never replaces anything, not even a broken file.
    putFile(client + QStringLiteral("5.dat"), broken);
    // The extra byte makes this copy differ from the broken file, so the check of 5.dat below can
    // tell whether it was replaced.
    putFile(client + QStringLiteral("5 (conflicted copy).dat"), broken + "x");
    // Outside the transactions a differing file is never replaced.
    putFile(package.filePath(QStringLiteral("info.json")), "{}");
    putFile(package.filePath(QStringLiteral("info (conflicted copy).json")), "{\"other\":1}");

    LogCapture logs;
    const SyncConflictResolution result = resolveConflictsAt(package.path());
    EXPECT_EQ(result.filesWritten, 1);
    EXPECT_EQ(contentOf(client + QStringLiteral("4.dat")), transaction("good"));
    EXPECT_EQ(contentOf(client + QStringLiteral("5.dat")), broken);
    EXPECT_EQ(contentOf(package.filePath(QStringLiteral("info.json"))), QByteArray("{}"));
    EXPECT_TRUE(logs.contains(QStringLiteral("Replacing broken transaction file ") + client + QStringLiteral("4.dat")));
}

TEST(SyncConflictCopies, AWriteFailureKeepsItsCopyAndTheOthersGoOn)
{
    QTemporaryDir package;
    // "transactions/d/1" is a file, so index 0 of d cannot be placed.
    putFile(package.filePath(QStringLiteral("transactions/d/1")), "obstacle");
    const QString failing = package.filePath(QStringLiteral("transactions/d (conflicted copy)"));
    putFile(failing + QStringLiteral("/1/0.dat"), transaction("d0"));
    const QString working = package.filePath(QStringLiteral("transactions/e (conflicted copy)"));
    putFile(working + QStringLiteral("/1/0.dat"), transaction("e0"));

    LogCapture logs;
    const SyncConflictResolution result = resolveConflictsAt(package.path());
    // The failure of d is counted and does not stop the pass: e is written and its copy removed.
    // The copy of d stays, since it holds the only version of that file.
    EXPECT_EQ(result.failures, 1);
    EXPECT_EQ(result.filesWritten, 1);
    EXPECT_EQ(result.copiesRemoved, 1);
    EXPECT_TRUE(QFileInfo::exists(failing + QStringLiteral("/1/0.dat")));
    EXPECT_EQ(contentOf(package.filePath(QStringLiteral("transactions/e/1/0.dat"))), transaction("e0"));
    EXPECT_TRUE(logs.contains(
        QStringLiteral("  🪢 Error writing to ") + package.filePath(QStringLiteral("transactions/d/1/0.dat"))));
}
