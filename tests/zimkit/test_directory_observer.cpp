/*
 * Runs the directory observer against real temporary folders, and the main-thread queue against a
 * real worker thread. Reports arrive through events, so a test changes the disk and then lets
 * events run in waitUntil until the expected path or state shows up. That something is not
 * reported is shown either by a later change that did arrive or by waiting past the settling time.
 * The handlers append to local lists, which are declared before the observer and so outlive it.
 */
#include "event_wait.h"
#include <gtest/gtest.h>

#include "zimkit/directory_observer.h"
#include "zimkit/queue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <thread>

namespace {

// A failed ASSERT leaves only this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(ZimDirectoryObserver, ReportsNewAndChangedFilesBelowWatchedFolders)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeFile(root + "/existing.pdf", "old");
    QStringList reported;
    ZimDirectoryObserver observer([&](const QStringList& paths) { reported += paths; });
    // A folder missing at the start is dropped from the list. One that disappears later is kept,
    // as a test further down shows.
    observer.observeDirectories({ root, root + "/missing" });
    EXPECT_EQ(observer.observedDirectories(), QStringList({ root }));

    writeFile(root + "/new.pdf", "x");
    ASSERT_TRUE(waitUntil([&] { return reported.contains(root + "/new.pdf"); }));
    EXPECT_FALSE(reported.contains(root + "/existing.pdf")) << "present files are not reported at start";

    // Folders and file are made in one go without running events here, so the observer has to look
    // into a folder it discovers; waiting for later changes would miss scan.jpg.
    QDir().mkpath(root + "/sub/deeper");
    writeFile(root + "/sub/deeper/scan.jpg", "x");
    ASSERT_TRUE(waitUntil([&] { return reported.contains(root + "/sub/deeper/scan.jpg"); })) << "new subfolders too";

    writeFile(root + "/sub/deeper/later.jpg", "x");
    ASSERT_TRUE(waitUntil([&] { return reported.contains(root + "/sub/deeper/later.jpg"); }))
        << "a new subfolder is watched itself";

    // Emptied so that the wait below can only be met by a new report. The new content also differs
    // in length from the old.
    reported.clear();
    writeFile(root + "/existing.pdf", "changed content");
    ASSERT_TRUE(waitUntil([&] { return reported.contains(root + "/existing.pdf"); }));

    observer.stopObservingDirectories();
    reported.clear();
    writeFile(root + "/after-stop.pdf", "x");
    // Silence can only be checked by letting events run past the half-second settling time.
    const QDeadlineTimer quiet(1200);
    waitUntil([&] { return quiet.hasExpired(); });
    EXPECT_TRUE(reported.isEmpty());
}

TEST(ZimDirectoryObserver, ObservingReplacesTheFormerList)
{
    QTemporaryDir first;
    QTemporaryDir second;
    QStringList reported;
    ZimDirectoryObserver observer([&](const QStringList& paths) { reported += paths; });
    observer.observeDirectories({ first.path() });
    observer.observeDirectories({ second.path() });
    // Written before the file in the watched folder, so a leftover watch on the first folder would
    // have had its chance to report by the time b arrives.
    writeFile(first.path() + "/a", "x");
    writeFile(second.path() + "/b", "x");
    ASSERT_TRUE(waitUntil([&] { return reported.contains(second.path() + "/b"); }));
    EXPECT_FALSE(reported.contains(first.path() + "/a"));
}

TEST(ZimDirectoryObserver, FollowsNoLinkOutOfTheFolder)
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString root = dir.path();
    QDir().mkpath(root + "/one");
    QDir().mkpath(outside.path() + "/folder");
    writeFile(outside.path() + "/secret.pdf", "x");
    writeFile(root + "/inside.pdf", "x");
    // One link leads to a folder outside, the other back to the top, where following it would
    // never end.
    ASSERT_TRUE(QFile::link(outside.path() + "/folder", root + "/linked-folder"));
    ASSERT_TRUE(QFile::link(root, root + "/one/loop"));
    QStringList reported;
    ZimDirectoryObserver observer([&](const QStringList& paths) { reported += paths; });
    observer.observeDirectories({ root });

    // Made after the start, so each would be reported if it were watched.
    writeFile(outside.path() + "/folder/outside.pdf", "x");
    ASSERT_TRUE(QFile::link(outside.path() + "/secret.pdf", root + "/secret.pdf"));
    ASSERT_TRUE(QFile::link("/proc/self/environ", root + "/environ.pdf"));
    // A link to a regular file inside the folder is reported, under the name of the link and not
    // of its target.
    ASSERT_TRUE(QFile::link(root + "/inside.pdf", root + "/alias.pdf"));
    writeFile(root + "/one/last.pdf", "x");
    ASSERT_TRUE(waitUntil([&] { return reported.contains(root + "/one/last.pdf"); }));
    ASSERT_TRUE(waitUntil([&] { return reported.contains(root + "/alias.pdf"); })) << "a link to a file inside";
    for (const QString& path : std::as_const(reported)) {
        EXPECT_FALSE(path.contains("linked-folder") || path.contains("loop") || path.endsWith("secret.pdf")
            || path.endsWith("environ.pdf"))
            << path.toStdString();
    }
}

TEST(ZimDirectoryObserver, WatchesNoDeeperAndNoMoreFilesThanItsBounds)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir().mkpath(root + "/one/two");
    writeFile(root + "/inside.pdf", "x");
    QStringList reported;
    // One folder level below the root and three files at most: files in one are seen, those in
    // one/two are not.
    ZimDirectoryObserver observer([&](const QStringList& paths) { reported += paths; }, ZrListingLimits { 1, 3 });
    observer.observeDirectories({ root });

    writeFile(root + "/one/two/too-deep.pdf", "x");
    writeFile(root + "/one/level-one.pdf", "x");
    writeFile(root + "/second.pdf", "x");
    ASSERT_TRUE(waitUntil([&] { return reported.contains(root + "/one/level-one.pdf"); }));
    ASSERT_TRUE(waitUntil([&] { return reported.contains(root + "/second.pdf"); }));
    // Three files are watched now (inside, level-one, second); a fourth is not.
    writeFile(root + "/fourth.pdf", "x");
    // A file already watched still reports its changes when the bound is reached. This also gives
    // the test something to wait for after fourth.pdf was written.
    writeFile(root + "/inside.pdf", "changed");
    ASSERT_TRUE(waitUntil([&] { return reported.contains(root + "/inside.pdf"); }));
    const QDeadlineTimer quiet(1200);
    waitUntil([&] { return quiet.hasExpired(); });
    EXPECT_FALSE(reported.contains(root + "/fourth.pdf"));
    EXPECT_FALSE(reported.contains(root + "/one/two/too-deep.pdf"));
}

TEST(ZimQueue, MainRunsOnTheGuiThread)
{
    EXPECT_TRUE(ZimQueue::isMain());
    bool ranInline = false;
    // The last argument chooses between waiting for the call to finish (false) and queueing it for
    // later (true).
    ZimQueue::main([&] { ranInline = true; }, false);
    EXPECT_TRUE(ranInline) << "on the main thread a waiting call runs at once";

    std::atomic<bool> ranOnMain { false };
    std::atomic<bool> returned { false };
    std::thread worker([&] {
        ZimQueue::main([&] { ranOnMain = ZimQueue::isMain(); }, false);
        returned = true;
    });
    // The worker's call blocks until this thread runs events. Joining before this wait would leave
    // both threads waiting for each other.
    ASSERT_TRUE(waitUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain.load()) << "the waiting call from a worker ran on the main thread before returning";

    bool queued = false;
    // Queued even though this is the main thread already: the function runs only when events are
    // next handled.
    ZimQueue::main([&] { queued = true; }, true);
    EXPECT_FALSE(queued);
    EXPECT_TRUE(waitUntil([&] { return queued; }));
}

TEST(ZimDirectoryObserver, TellsWhenAWatchedFolderGoesAndWatchesItAgainWhenItComesBack)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("watched"));
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    QStringList reported;
    QList<std::pair<QString, bool>> states;
    ZimDirectoryObserver observer([&](const QStringList& paths) { reported += paths; });
    observer.setFolderStateHandler([&](const QString& folder, bool present) { states.append({ folder, present }); });
    observer.observeDirectories({ root });

    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(waitUntil([&] { return !states.isEmpty(); }));
    EXPECT_EQ(states.first(), std::make_pair(root, false));
    EXPECT_EQ(observer.observedDirectories(), QStringList({ root })) << "a folder that went is still looked for";

    // The file may be written before the observer notices the folder again, so coming back has to
    // include a search for files already there.
    ASSERT_TRUE(QDir().mkpath(root + "/sub"));
    writeFile(root + "/sub/back.pdf", "x");
    ASSERT_TRUE(waitUntil([&] { return reported.contains(root + "/sub/back.pdf"); }));
    // One state for going and one for coming back, with no repeats in between.
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states.last(), std::make_pair(root, true));

    // back.pdf could have been found by the search on return; this later file shows that changes
    // are followed again.
    writeFile(root + "/later.pdf", "x");
    EXPECT_TRUE(waitUntil([&] { return reported.contains(root + "/later.pdf"); })) << "and is watched again";
}
