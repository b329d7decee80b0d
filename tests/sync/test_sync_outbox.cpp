// Saved means written: a batch of change records is committed with the save of its changes and
// stays in the local store until its transaction file is on disk; against kills during commits, a
// full disk and files that someone else put at this machine's next index.
#include "file_fixture.h"
#include "log_capture.h"
#include "sync_machine.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdio>

namespace {

using SyncOutboxTest = SyncSimulationTest;
using SyncOutboxChild = SyncSimulationTest;

constexpr const char* kChildLibraryVariable = "QUORVEL_TEST_OUTBOX_LIBRARY";
constexpr const char* kChildRunVariable = "QUORVEL_TEST_OUTBOX_RUN";

QString text(const char* value) { return QString::fromUtf8(value); }

QString transactionFile(const Machine& machine, qint64 index)
{
    return syncTransactionPath(machine.engine->localChangesFolderUrl(), index, machine.engine->extForStorage());
}

/// Waits until the machine's outbox is written and no round is queued or running.
void settle(Machine& machine)
{
    ASSERT_TRUE(waitUntil([&] {
        machine.engine->waitForWrites();
        return machine.engine->outboxCount() == 0 && machine.engine->pendingOperationCount() == 0;
    }));
    machine.engine->waitForWrites();
}

/// A transaction file as another writer would make it: one document at version 1.
QByteArray plantedTransaction(const char* uid)
{
    return writeTransaction(
        { JsonValue(
            JsonObject { { QStringLiteral("_id"), JsonValue(text(uid)) }, { QStringLiteral("_type"), JsonValue("doc") },
                { QStringLiteral("_v"), JsonValue(qint64(1)) }, { QStringLiteral("title"), JsonValue("planted") },
                // With its creation time, as every writer puts it: without one, each reader would
                // take its own clock's second and the machines' dumps could differ by one.
                { QStringLiteral("created"), JsonValue(qint64(1700000000)) } }) },
        1700000000);
}

QString uidInFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const auto transaction = readTransaction(file.readAll());
    return transaction && !transaction->changes.empty() ? transaction->changes.front()["_id"].toString() : QString();
}

} // namespace

// The body of the second process: edits and saves until it is killed; does nothing in a normal run.
TEST_F(SyncOutboxChild, EditAndSaveUntilKilled)
{
    const QByteArray path = qgetenv(kChildLibraryVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "only run as the second process of the outbox kill test";
    const QString run = QString::fromUtf8(qgetenv(kChildRunVariable));
    LibraryServices services;
    services.makeSyncEngine = &SyncEngine::make;
    ZRQuorvelLibrary library(std::move(services));
    if (library.read(QString::fromUtf8(path), QStringLiteral("library")))
        std::_Exit(2);
    auto* engine = dynamic_cast<SyncEngine*>(library.sync());
    bool loaded = false;
    QObject::connect(engine, &SyncEngine::finishLoadingRequested, [&] { loaded = true; });
    if (!waitUntil([&] { return loaded; }, 60000))
        std::_Exit(3);
    for (int i = 0; i < 400; ++i) {
        ObjectContext* moc = library.moc();
        DocumentSchema::qvCreateRecordWithMoc(moc, run + QStringLiteral("-%1").arg(i), QStringLiteral("new %1").arg(i));
        if (i % 3 == 2) {
            const auto earlier = moc->fetch(FetchRequest(DocumentSchema::schemaEntityName(),
                Predicate::equal(QStringLiteral("uid"), run + QStringLiteral("-%1").arg(i - 2))));
            if (earlier && earlier->size() == 1)
                dynamic_cast<DocumentSchema*>(earlier->front())->setTitle(QStringLiteral("edited %1").arg(i));
        }
        moc->processPendingChanges();
        qvSaveAndHandleError(moc);
        QCoreApplication::processEvents();
        std::printf("SAVED %d\n", i);
        std::fflush(stdout);
    }
    std::_Exit(0);
}

TEST_F(SyncOutboxTest, AProcessKilledDuringCommitsLosesNoSavedChange)
{
    Machine a(package, clientIdStartingWith('a'));
    Machine b(package, clientIdStartingWith('b'));
    QElapsedTimer budget;
    budget.start();
    int runs = 0;
    for (int run = 0; run < 20 && (run < 5 || budget.elapsed() < 120000); ++run, ++runs) {
        SCOPED_TRACE(run);
        a.library.reset(); // the child opens the same library with the same private data
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildLibraryVariable), a.path);
        environment.insert(QString::fromLatin1(kChildRunVariable), QStringLiteral("r%1").arg(run));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=SyncOutboxChild.*") });
        ASSERT_TRUE(child.waitForStarted(60000));
        // Killed after a random number of saves: somewhere in a later edit, save or file write.
        const int saves = 1 + int(QRandomGenerator::global()->bounded(30));
        QByteArray output;
        while (output.count("SAVED") < saves && child.state() == QProcess::Running) {
            child.waitForReadyRead(60000);
            output += child.readAllStandardOutput();
        }
        // A child that ended by itself has no id any more, and kill(0) would end this whole group.
        const qint64 pid = child.processId();
        ASSERT_GT(pid, 0) << "the child ended before it was killed:\n" << output.toStdString();
        ::kill(pid_t(pid), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_GE(output.count("SAVED"), saves) << output.toStdString();

        a.finishedLoading = 0;
        a.open();
        settle(a);
        b.sync();
        ASSERT_EQ(b.dump(), a.dump());
        ASSERT_GT(a.dump().size(), run); // the runs' edits are there
    }
    EXPECT_GE(runs, 5);
    // Every change the store holds is in a transaction file: a machine that has only the files
    // holds the same.
    Machine fresh(package);
    fresh.sync();
    EXPECT_EQ(fresh.dump(), a.dump());
}

TEST_F(SyncOutboxTest, AFullDiskIsShownAndEveryChangeArrivesOnceSpaceReturns)
{
    Machine a(package, clientIdStartingWith('a'));
    Machine b(package, clientIdStartingWith('b'));
    QStringList reported;
    const auto watch = [&] {
        QObject::connect(
            a.engine, &SyncEngine::writeProblemChanged, [&](const QString& reason) { reported.append(reason); });
    };
    watch();
    const auto edit = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("n%1").arg(i), QStringLiteral("note"));
            a.commit();
        }
    };

    // 25 edits on a full disk, then a normal close: nothing is reported as written, nothing is lost.
    a.engine->fileAccess().setWriteFault([](const QString&) { return ENOSPC; });
    edit(0, 25);
    EXPECT_TRUE(a.engine->writeProblem().contains(QStringLiteral("No space left on device")))
        << a.engine->writeProblem().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
    EXPECT_TRUE(reported.last().contains(QStringLiteral("No space left on device")));
    EXPECT_EQ(a.engine->outboxCount(), 25);
    const qint64 index = a.engine->status().localIndex;
    EXPECT_FALSE(QFileInfo::exists(transactionFile(a, index)));
    a.reopen(); // the next opening writes what is left
    settle(a);
    EXPECT_TRUE(a.engine->writeProblem().isEmpty());
    b.sync();
    for (int i = 0; i < 25; ++i)
        EXPECT_TRUE(b.document(QStringLiteral("n%1").arg(i))) << i;

    // 25 more while the library stays open: the retry writes them once space is back.
    reported.clear();
    watch();
    a.engine->fileAccess().setWriteFault([](const QString&) { return ENOSPC; });
    edit(25, 50);
    ASSERT_TRUE(waitUntil([&] { return !reported.isEmpty(); }));
    EXPECT_EQ(a.engine->outboxCount(), 25);
    a.engine->fileAccess().setWriteFault({});
    a.engine->retryPendingWrites();
    settle(a);
    ASSERT_TRUE(waitUntil([&] { return reported.last().isEmpty(); }));
    EXPECT_EQ(a.engine->status().localIndex, index + 50);
    b.sync();
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(b.document(QStringLiteral("n%1").arg(i))) << i;
    EXPECT_EQ(b.dump(), a.dump());
}

TEST_F(SyncOutboxTest, AFileAtThisMachinesIndexIsTakenAsOursOnlyWhenItIsOurs)
{
    const struct {
        const char* name;
        int ahead; ///< where the file lies, from this machine's next index
        const char* content; ///< "planted", "ours" (the batch's own bytes), "damaged"
        bool reopen; ///< the machine opens again after the file appeared
    } cases[] = {
        { "another writer's file at the next index", 0, "planted", false },
        { "this machine's own file from a crash", 0, "ours", false },
        { "another writer's file far ahead", 3, "planted", true },
        { "a damaged file at the next index", 0, "damaged", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedPackage shared;
        Machine a(shared, clientIdStartingWith('a'));
        Machine b(shared, clientIdStartingWith('b'));
        const qint64 next = a.engine->status().localIndex;
        const QString target = transactionFile(a, next + c.ahead);
        const std::string_view content = c.content;
        if (content == "planted")
            putFile(target, plantedTransaction("p"));
        if (content == "damaged")
            putFile(target, "garbage");
        if (c.reopen)
            a.reopen();
        if (content == "ours") {
            // The file was written, the process died before the outbox entry went.
            a.engine->fileAccess().setWriteFault([](const QString&) { return EIO; });
            DocumentSchema::qvCreateRecordWithMoc(a.moc(), text("e0"), text("edit"));
            a.commit();
            const auto entries = a.moc()->storedOutbox();
            ASSERT_TRUE(entries && entries->size() == 1);
            putFile(target, entries->front().bytes);
            a.engine->fileAccess().setWriteFault({});
        }

        LogCapture logs;
        const int edits = c.ahead + 1;
        for (int i = content == "ours" ? 1 : 0; i < edits; ++i) {
            DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("e%1").arg(i), text("edit"));
            a.commit();
        }
        if (content == "ours")
            a.engine->retryPendingWrites();
        if (content == "damaged") {
            // Shown and kept; once the file is gone, the batch takes the index.
            ASSERT_TRUE(waitUntil([&] { return a.engine->writeProblem().contains(target); }));
            EXPECT_EQ(a.engine->outboxCount(), 1);
            QFile::remove(target);
            a.engine->retryPendingWrites();
        }
        settle(a);

        const bool planted = content == "planted";
        EXPECT_EQ(logs.contains(text("holds a file this machine did not write")), planted);
        EXPECT_EQ(a.engine->status().localIndex, next + edits + (planted ? 1 : 0));
        EXPECT_EQ(uidInFile(target), planted ? text("p") : QStringLiteral("e%1").arg(c.ahead));
        if (planted) {
            ASSERT_TRUE(a.document(text("p"))); // applied here too
            EXPECT_EQ(uidInFile(transactionFile(a, next + edits)), QStringLiteral("e%1").arg(edits - 1));
        }
        EXPECT_FALSE(QFileInfo::exists(transactionFile(a, next + edits + (planted ? 1 : 0))));
        b.sync();
        for (int i = 0; i < edits; ++i)
            EXPECT_TRUE(b.document(QStringLiteral("e%1").arg(i))) << i;
        EXPECT_EQ(b.document(text("p")) != nullptr, planted);
        EXPECT_EQ(b.dump(), a.dump());
        EXPECT_EQ(b.countOf(text("e0")), 1);
    }
}

TEST_F(SyncOutboxTest, AFullSyncNeverDropsChangesStillWaitingToBeWritten)
{
    Machine a(package, clientIdStartingWith('a'));
    a.engine->fileAccess().setWriteFault([](const QString&) { return ENOSPC; });
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("waiting"), QStringLiteral("note"));
    a.commit();
    ASSERT_EQ(a.engine->outboxCount(), 1);
    const QString dataFolder = a.dataFolder();
    a.library.reset(); // closed with the batch still in the outbox

    LogCapture logs;
    ZRQuorvelLibrary::openQuorvelLibrary(nullptr, a.path, true);
    EXPECT_TRUE(QFileInfo::exists(QDir(dataFolder).filePath(libraryDatabaseFileName())))
        << "the store holding the waiting batch is kept";
    EXPECT_TRUE(logs.contains(QStringLiteral("Full sync not done")));

    a.finishedLoading = 0;
    a.open();
    settle(a);
    Machine b(package, clientIdStartingWith('b'));
    b.sync();
    EXPECT_TRUE(b.document(QStringLiteral("waiting")));
}
