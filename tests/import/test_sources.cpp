/*
 * Drives the watched-folder module through a fixture whose callback stores every batch in a list,
 * so nothing is imported and the tests can read what would have been. Adding or starting a folder
 * hands over the folder itself before the call returns, while later changes on disk arrive as file
 * paths after a delay, which is why the tests wait for those. Tests that look at later files clear
 * the list once the folders are added, so that the first batch does not count. The vanished-folder
 * tests also pass a handler whose return value decides whether the source is removed.
 */
#include "import/sources.h"

#include "event_wait.h"
#include "import/import_session.h"
#include "import_fixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One call of the import callback. Sharing the session keeps its fields readable after the
// callback has returned.
struct Batch {
    std::shared_ptr<ZRImportSession> session;
    QStringList paths;
};

/// A library with its watched-folder module, recording every batch handed to the importer.
struct Watched {
    // The callback captures this, so a Watched has to stay where it was built: a moved or copied
    // one would still write to the old list.
    explicit Watched(ZRImportSources::MissingFolderHandler missing = {})
        : sources(
            [this](std::shared_ptr<ZRImportSession> session, const QStringList& paths) {
                batches.append({ std::move(session), paths });
            },
            std::move(missing))
    {
        sources.setLibrary(&open.library);
    }
    // A destructor body runs before any member is destroyed, so the library is detached while
    // library, folder and batch list still exist.
    ~Watched() { sources.setLibrary(nullptr); }

    // Creates the folder at once, because the tests need it on disk before they add it.
    QString folder(const QString& name) const
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    // Compares whole strings, so a test must spell the path just as the module reports it.
    bool handed(const QString& path) const
    {
        return std::any_of(batches.cbegin(), batches.cend(), [&](const Batch& b) { return b.paths.contains(path); });
    }
    QStringList allPaths() const
    {
        // Keeps the order and any duplicates, so a path handed over twice appears twice.
        QStringList all;
        for (const Batch& batch : batches)
            all += batch.paths;
        return all;
    }

    // The order matters: members are destroyed from the last to the first, so sources goes before
    // the batches its callback fills and before the library it was attached to.
    OpenLibrary open;
    QTemporaryDir dir;
    QList<Batch> batches;
    ZRImportSources sources;
};

// Creates missing parent folders too, which lets a test bring back a deleted folder just by
// writing into it. The file is closed on return, so it counts as finished. A failed ASSERT_TRUE
// leaves only this helper; the calling test runs on, marked as failed.
void write(const QString& path, const QByteArray& bytes = "%PDF-1.4\n")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(Sources, SyncHandsOverEachFolderOfThisMachineAndNothingOfOthers)
{
    Watched watched;
    const QString scans = watched.folder(QStringLiteral("Scans"));
    // Lies there before the folder is added, yet the first batch names the folder and not this
    // file.
    write(QDir(scans).filePath(QStringLiteral("already.pdf")));
    SourceSchema* source = watched.sources.addTrackedFolder(scans);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->title(), QStringLiteral("Scans"));
    EXPECT_TRUE(source->active());
    // No waiting here: the batch must be there as soon as addTrackedFolder returns.
    ASSERT_EQ(watched.batches.size(), 1);
    EXPECT_EQ(watched.batches[0].paths, QStringList { scans });
    EXPECT_EQ(watched.batches[0].session->sourceID, source->objectId());
    EXPECT_FALSE(watched.batches[0].session->isManualMode);

    // A source made on another machine is neither synced nor watched here.
    const QString other = watched.folder(QStringLiteral("Other"));
    auto* foreign = SourceSchema::qvCreateRecordWithMoc(watched.open.library.moc(), QString(), QStringLiteral("Other"));
    foreign->setFolderPath(other);
    foreign->setDid(QStringLiteral("another-device"));
    // Changed on the record after the first batch, so startAll must carry the new value into the
    // session it creates. The save below stores it together with the foreign source.
    source->setDeleteAfterImport(true);
    ASSERT_TRUE(qvSaveAndHandleError(watched.open.library.moc()));

    watched.batches.clear();
    EXPECT_TRUE(watched.sources.startAll());
    ASSERT_EQ(watched.batches.size(), 1);
    EXPECT_EQ(watched.batches[0].paths, QStringList { scans });
    EXPECT_TRUE(watched.batches[0].session->deleteAfterImport);

    // Written before the file that is waited for, so a watch on the other folder would have had
    // its chance to report it.
    write(QDir(other).filePath(QStringLiteral("elsewhere.pdf")));
    const QString arrived = QDir(scans).filePath(QStringLiteral("arrived.pdf"));
    write(arrived);
    ASSERT_TRUE(waitUntil([&] { return watched.handed(arrived); }));
    EXPECT_FALSE(watched.handed(QDir(other).filePath(QStringLiteral("elsewhere.pdf"))));
}

TEST(Sources, NewFilesComeAsOneBatchWithoutHiddenOnes)
{
    Watched watched;
    const QString inbox = watched.folder(QStringLiteral("Inbox"));
    ASSERT_NE(watched.sources.addTrackedFolder(inbox), nullptr);
    watched.batches.clear();

    const QDir in(inbox);
    write(in.filePath(QStringLiteral(".DS_Store")));
    // The file name itself is not hidden, only a folder above it, so the check has to cover each
    // component below the inbox.
    write(in.filePath(QStringLiteral(".cache/inside.pdf")));
    write(in.filePath(QStringLiteral(".cache/deeper/inside.pdf")));
    const QStringList visible { in.filePath(QStringLiteral("a.pdf")), in.filePath(QStringLiteral("b.jpg")),
        in.filePath(QStringLiteral("sub/c.pdf")) };
    for (const QString& path : visible)
        write(path);

    ASSERT_TRUE(waitUntil([&] { return watched.handed(visible.last()); }));
    // The wait ends with the last file, so a single batch at this point means that all three came
    // together.
    ASSERT_EQ(watched.batches.size(), 1);
    QStringList handed = watched.batches[0].paths;
    // The order within a batch is left open, so both lists are sorted before comparing.
    handed.sort();
    QStringList expected = visible;
    expected.sort();
    EXPECT_EQ(handed, expected);
    for (const QString& path : watched.allPaths())
        EXPECT_FALSE(path.contains(QStringLiteral("/."))) << path.toStdString();
}

TEST(Sources, AFileStillOpenForWritingWaitsUntilClosed)
{
    Watched watched;
    const QString inbox = watched.folder(QStringLiteral("Inbox"));
    ASSERT_NE(watched.sources.addTrackedFolder(inbox), nullptr);
    watched.batches.clear();

    const QString growing = QDir(inbox).filePath(QStringLiteral("growing.pdf"));
    QFile writer(growing);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    writer.write("%PDF-1.4\n");
    // Pushes the bytes out of QFile's buffer, so the file has content on disk while its handle is
    // still open.
    ASSERT_TRUE(writer.flush());
    // Reported no earlier than the open file, so once it is handed over the open file has been
    // looked at and held back.
    const QString done = QDir(inbox).filePath(QStringLiteral("done.pdf"));
    write(done);
    ASSERT_TRUE(waitUntil([&] { return watched.handed(done); }));
    EXPECT_FALSE(watched.handed(growing));

    writer.write("%%EOF\n");
    writer.close();
    ASSERT_TRUE(waitUntil([&] { return watched.handed(growing); }));
}

TEST(Sources, FilesGoToTheSourceWhoseFolderHoldsThemByWholeComponents)
{
    Watched watched;
    // One name is a prefix of the other: comparing plain strings would let "Scan" claim
    // "Scans/page.pdf".
    const QString scan = watched.folder(QStringLiteral("Scan"));
    const QString scans = watched.folder(QStringLiteral("Scans"));
    SourceSchema* scanSource = watched.sources.addTrackedFolder(scan);
    SourceSchema* scansSource = watched.sources.addTrackedFolder(scans);
    ASSERT_TRUE(scanSource && scansSource);
    watched.batches.clear();

    const QString file = QDir(scans).filePath(QStringLiteral("page.pdf"));
    write(file);
    ASSERT_TRUE(waitUntil([&] { return watched.handed(file); }));
    ASSERT_EQ(watched.batches.size(), 1);
    EXPECT_EQ(watched.batches[0].session->sourceID, scansSource->objectId());
}

TEST(Sources, AFolderHoldingTheLibraryOrItsDataCannotBeWatched)
{
    Watched watched;
    const QString package = watched.open.package.path;
    const QString data = watched.open.package.dataFolder();
    QDir().mkpath(data);
    struct Case {
        const char* what;
        QString folder;
        bool allowed;
    };
    const QList<Case> cases {
        { "the folder holding the package", QFileInfo(package).absolutePath(), false },
        { "the package itself", package, false },
        { "a folder inside the package", package + QStringLiteral("/inner"), false },
        { "the folder holding the data folder", QFileInfo(data).absolutePath(), false },
        { "the package's parent written with dots", package + QStringLiteral("/.."), false },
        { "a folder of its own", watched.folder(QStringLiteral("Scans")), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder exists in every case, so a refusal cannot come from a missing one.
        QDir().mkpath(c.folder);
        const qint64 before = qvCount(watched.open.library.moc(), SourceSchema::schemaEntityName());
        const bool added = watched.sources.addTrackedFolder(c.folder) != nullptr;
        EXPECT_EQ(added, c.allowed);
        // A refusal must leave no record behind, and an accepted folder adds exactly one.
        EXPECT_EQ(qvCount(watched.open.library.moc(), SourceSchema::schemaEntityName()), before + (c.allowed ? 1 : 0));
    }
}

TEST(Sources, AVanishedFolderAsksAndTheAnswerKeepsOrRemovesTheSource)
{
    for (const bool remove : { false, true }) {
        SCOPED_TRACE(remove ? "Remove Tracker" : "Continue");
        QStringList asked;
        Watched watched([&](const QString& path) {
            asked.append(path);
            return remove;
        });
        const QString gone = watched.folder(QStringLiteral("Gone"));
        SourceSchema* source = watched.sources.addTrackedFolder(gone);
        ASSERT_NE(source, nullptr);
        // Kept as a string because the record may be deleted below, after which source must not be
        // used.
        const QString uid = source->uid();
        ASSERT_TRUE(QDir(gone).removeRecursively());
        watched.batches.clear();

        EXPECT_TRUE(watched.sources.startAll());
        EXPECT_EQ(asked, QStringList { gone });
        EXPECT_TRUE(watched.batches.isEmpty());
        // The lookup gives null only when the record is gone, which must match the answer given.
        EXPECT_EQ(SourceSchema::qvGetRecordWithMoc(watched.open.library.moc(), uid) == nullptr, remove);
        // Whichever answer is given, nothing may be left unsaved in the library.
        EXPECT_FALSE(watched.open.library.moc()->hasChanges());
    }
}

TEST(Sources, AFolderDeletedWhileWatchedAsksAtOnceAndIsWatchedAgainWhenMadeAgain)
{
    for (const bool remove : { false, true }) {
        SCOPED_TRACE(remove ? "Remove Tracker" : "Continue");
        QStringList asked;
        Watched watched([&](const QString& path) {
            asked.append(path);
            return remove;
        });
        const QString folder = watched.folder(QStringLiteral("Inbox"));
        SourceSchema* source = watched.sources.addTrackedFolder(folder);
        ASSERT_NE(source, nullptr);
        const QString uid = source->uid();
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); })) << "the user hears of it while watching";
        EXPECT_EQ(asked, QStringList { folder });
        EXPECT_EQ(SourceSchema::qvGetRecordWithMoc(watched.open.library.moc(), uid) == nullptr, remove);

        watched.batches.clear();
        // Makes the folder again and puts a file in it straight away, so the file may be older
        // than the renewed watch and must still be reported.
        write(folder + QStringLiteral("/back.pdf"));
        if (!remove) {
            EXPECT_TRUE(waitUntil([&] { return watched.handed(folder + QStringLiteral("/back.pdf")); }))
                << "the folder made again is watched without a restart";
        } else {
            // A removed source stays unwatched: let the observer's poll and settling time pass.
            const QDeadlineTimer quiet(3500);
            // Called just to let 3.5 seconds pass; its condition is the timer, so the result says
            // nothing.
            waitUntil([&] { return quiet.hasExpired(); });
            EXPECT_TRUE(watched.batches.isEmpty());
        }
        // Still one question in total: making the folder again must not ask a second time.
        EXPECT_EQ(asked.size(), 1);
    }
}
