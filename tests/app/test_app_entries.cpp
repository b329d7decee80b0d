// The library's sync triggers and full rebuild as the application wires them, the single-instance
// hand-over and the rollback at the event boundary.
#include "app_test_fixture.h"

#include "app/app_command_line.h"
#include "app/application.h"
#include "app/quit_signals.h"
#include "app/single_instance.h"
#include "import/pasteboard_formats.h"
#include "library/library_data_folder.h"
#include "library/sync_engine_setup.h"
#include "log_capture.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "store/managed_object.h"
#include "store/object_context.h"
#include "ui/window/library_window.h"

#include <QClipboard>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QMimeData>
#include <QSignalSpy>
#include <QThread>
#include <QtEndian>

#include <csignal>

namespace {

// Global because the factory gives the engine away as a unique_ptr and the tests keep no pointer
// to it.
int g_forcedRounds = 0;

/// The engine set-up of the library layer, counting the rounds it is asked to start.
class CountingEngine : public SyncDataObserverCRDT {
public:
    using SyncDataObserverCRDT::SyncDataObserverCRDT;
    // The base method is not called, so a trigger is counted but starts no real round.
    void triggerSyncForce() override { ++g_forcedRounds; }
};

} // namespace

// Opens a new library whose engine only counts. The factory is set before the delegate is made and
// the library opened, so that the first round already reaches the counting engine.
class TriggerFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        g_forcedRounds = 0;
        engineFactory = [](ZRQuorvelLibrary& library, bool force) -> std::unique_ptr<SyncDataObserverCRDT> {
            return std::make_unique<CountingEngine>(&library, force);
        };
        makeDelegate();
        path = packagePath(QStringLiteral("Triggers"));
        ASSERT_TRUE(openNewLibrary(QStringLiteral("Triggers")));
        // This also proves that the factory was used, since with another engine the count would
        // stay 0. It is then reset so that the tests count only their own triggers.
        ASSERT_EQ(g_forcedRounds, 1) << "loading starts the first round";
        g_forcedRounds = 0;
    }

    QString path;
};

TEST_F(TriggerFixture, WindowActivationsStartRoundsFromTheSecondOnUnlessIgnored)
{
    struct Case {
        bool ignore;
        int activations;
        int rounds;
    };
    // The first activation never starts a round, so three activations give two. With the ignore
    // setting there are none, though each activation is still counted and logged.
    for (const Case& c : { Case { false, 1, 0 }, Case { false, 3, 2 }, Case { true, 3, 0 } }) {
        ZRQuorvelLibrary* library = openLibrary();
        // The count belongs to the library, which all three cases share; left as it was, the first
        // activation of a case would no longer count as the first.
        library->windowActiveCount = 0;
        g_forcedRounds = 0;
        QSettings().setValue(QStringLiteral("SyncIgnoreWindowActive"), c.ignore);
        // Made anew for each case, so that the number of messages compared below covers this case
        // alone.
        LogCapture log;
        for (int i = 0; i < c.activations; ++i)
            delegate->handleWindowDidBecomeKey(delegate->fleWindow());
        EXPECT_EQ(g_forcedRounds, c.rounds) << c.activations << " activations, ignore " << c.ignore;
        EXPECT_EQ(library->windowActiveCount, c.activations);
        EXPECT_EQ(log.messages().filter(QStringLiteral(" sync trigger window active")).size(), c.activations);
    }
}

TEST_F(TriggerFixture, TimerAndManualTriggers)
{
    ZRQuorvelLibrary* library = openLibrary();
    QSettings().setValue(QStringLiteral("SyncIgnoreTimeInterval"), true);
    library->triggerSyncTimer();
    EXPECT_EQ(g_forcedRounds, 0);
    // The setting is read at each trigger: the change takes effect without opening the library
    // again.
    QSettings().setValue(QStringLiteral("SyncIgnoreTimeInterval"), false);
    library->triggerSyncTimer();
    EXPECT_EQ(g_forcedRounds, 1);
    LogCapture log;
    // Goes through the window's own action, so the connection from the action to the library is
    // tested too.
    delegate->windowControllerFor(library)->libraryWindow()->syncAction()->trigger();
    EXPECT_EQ(g_forcedRounds, 2);
    EXPECT_TRUE(log.contains(QStringLiteral(" sync trigger manually")));
}

TEST_F(TriggerFixture, FullSyncDeletesThePrivateDataAndOpensThePackageAgain)
{
    ZRQuorvelLibrary* library = openLibrary();
    // The folder is found from the workspace id and the package's place together.
    const std::optional<QString> dataFolder
        = libraryDataFolderUrl(library->infoFile()->workspaceId, library->libraryUrl());
    ASSERT_TRUE(dataFolder);
    // An extra file in the private folder. If it is still there afterwards, the folder was reused
    // and not deleted.
    const QString marker = QDir(*dataFolder).filePath(QStringLiteral("marker"));
    QFile(marker).open(QIODevice::WriteOnly);
    // Taken now because the library object is gone after the trigger. The number tells the new
    // instance from the old one even if it is allocated at the same address.
    const qint64 before = library->libInstanceCount();
    delegate->windowControllerFor(library)->libraryWindow()->fullSyncAction()->trigger();
    // The closing happens within the trigger, the opening later in the event loop. From here on
    // the old library pointer must not be used.
    EXPECT_EQ(openLibrary(), nullptr) << "closed at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return openLibrary() && openLibrary()->libInstanceCount() != before; }, 5000));
    EXPECT_EQ(openLibrary()->fileUrl(), path);
    EXPECT_FALSE(QFileInfo::exists(marker)) << "the private data folder was made anew";
    EXPECT_TRUE(delegate->windowControllerFor(openLibrary()));
}

TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheFirst)
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("q.socket"));
    // A socket file nobody listens on (a crashed instance) is taken over.
    QFile stale(socket);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ZRSingleInstance first(socket);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &ZRSingleInstance::argumentsReceived);

    ZRSingleInstance second(socket);
    // A false result tells a second start that it must hand over its arguments instead of serving
    // the socket itself.
    EXPECT_FALSE(second.listen()) << "the first one is alive";
    // The forwarding call blocks, so it runs on another thread while this one serves the socket.
    bool forwarded = false;
    std::unique_ptr<QThread> sender(QThread::create([&] {
        // Made inside the thread, because a QObject and its sockets belong to the thread that
        // creates them.
        ZRSingleInstance client(socket);
        forwarded = client.forwardToRunningInstance(
            { QStringLiteral("quorvel"), QStringLiteral("a.pdf") }, QStringLiteral("/tmp"));
    }));
    sender->start();
    // Waiting this way runs the event loop in which the first instance accepts and answers.
    // Blocking on the thread here would keep that answer from ever being sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender->isFinished(); }, 10000));
    EXPECT_TRUE(forwarded);
    // The signal may have come during the wait above, and wait() on a spy sees only new ones, so
    // the count is checked first.
    ASSERT_TRUE(received.count() == 1 || received.wait(2000));
    EXPECT_EQ(
        received.first().at(0).toStringList(), (QStringList { QStringLiteral("quorvel"), QStringLiteral("a.pdf") }));
    EXPECT_EQ(received.first().at(1).toString(), QStringLiteral("/tmp"));
}

TEST(SingleInstance, AMessageIsTakenInPiecesAndATooLongOneIsRefusedByItsAnnouncedLength)
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("q.socket"));
    ZRSingleInstance first(socket);
    ASSERT_TRUE(first.listen());
    QSignalSpy received(&first, &ZRSingleInstance::argumentsReceived);

    // What a second start writes, sent by hand so that it can come in pieces or lie about its length.
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        // Fixed so that the bytes do not depend on the default stream format of the Qt version in
        // use. The arguments come first, then the working folder.
        out.setVersion(QDataStream::Qt_6_4);
        out << QStringList { QStringLiteral("quorvel"), QStringLiteral("b.pdf") } << QStringLiteral("/tmp");
    }
    // A message starts with its length in four bytes, highest first: 200'000'000 is 0x0BEBC200 and
    // goes out as 0B EB C2 00.
    const auto lengthOf = [](quint32 length) {
        QByteArray bytes(4, Qt::Uninitialized);
        qToBigEndian(length, bytes.data());
        return bytes;
    };
    // Plays the client on a thread of its own while this thread serves the socket. It returns
    // whether the connection was ended and what was answered; if no connection is made, that is
    // false and empty, which fails the caller's checks.
    const auto send = [&](const QByteArrayList& pieces) {
        QByteArray answer;
        bool disconnected = false;
        std::unique_ptr<QThread> sender(QThread::create([&] {
            QLocalSocket client;
            client.connectToServer(socket);
            if (!client.waitForConnected(5000))
                return;
            for (const QByteArray& piece : pieces) {
                client.write(piece);
                // Pushes each piece out before the next is written; otherwise the socket could
                // join them into one write.
                client.waitForBytesWritten(5000);
            }
            // Ends with the two bytes of "ok", with a closed connection, or after 20 seconds
            // without data. A refused message takes the second way.
            while (client.bytesAvailable() < 2 && client.state() == QLocalSocket::ConnectedState
                && client.waitForReadyRead(20000)) { }
            answer = client.readAll();
            // The state is asked first because waitForDisconnected() returns false on a socket
            // that is already unconnected.
            disconnected = client.state() == QLocalSocket::UnconnectedState || client.waitForDisconnected(20000);
        }));
        sender->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sender->isFinished(); }, 60000));
        // Joins the thread even if the wait above ran out, since it writes to the local variables
        // returned next.
        sender->wait();
        return std::pair(disconnected, answer);
    };

    const QByteArray length = lengthOf(quint32(payload.size()));
    // The cuts fall inside the length and inside the payload: 1 byte, then 3 + 5, then 7, then the
    // rest from offset 5 + 7 = 12. The receiver has to keep what it has until the message is
    // complete.
    const auto [closed, answer]
        = send({ length.left(1), length.mid(1) + payload.left(5), payload.mid(5, 7), payload.mid(12) });
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer, "ok");
    ASSERT_TRUE(received.count() == 1 || received.wait(2000));
    EXPECT_EQ(
        received.first().at(0).toStringList(), (QStringList { QStringLiteral("quorvel"), QStringLiteral("b.pdf") }));

    // 200 MB announced: refused at once, not after the bytes came.
    const auto [refused, none] = send({ lengthOf(200'000'000) + QByteArray(1024, 'x') });
    // Only 1024 bytes of the announced amount were sent, so the connection must be closed on the
    // strength of the length alone.
    EXPECT_TRUE(refused);
    EXPECT_TRUE(none.isEmpty());
    // Still the one from the good message: a refused one emits nothing.
    EXPECT_EQ(received.count(), 1);
}

TEST(EventBoundary, TheChangeInProgressIsRolledBackAndSavedOnesStay)
{
    QTemporaryDir folder;
    std::unique_ptr<ObjectContext> moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("db.sqlite"))));
    ASSERT_TRUE(moc);
    ManagedObject* document = moc->insertObject(QStringLiteral("DocumentSchema"));
    ASSERT_TRUE(document);
    document->setValue(QStringLiteral("title"), QStringLiteral("saved"));
    // Ends the change in progress, and the save makes it lasting. Without these two steps the
    // rollback below would have no saved title to return to.
    moc->processPendingChanges();
    ASSERT_TRUE(moc->save());

    document->setValue(QStringLiteral("title"), QStringLiteral("half made"));
    EXPECT_TRUE(zrRollbackUnprocessedChanges(moc.get()));
    EXPECT_EQ(document->value(QStringLiteral("title")).toString(), QStringLiteral("saved"));
    // The result says whether anything was undone, so a second call answers false and leaves the
    // saved title alone.
    EXPECT_FALSE(zrRollbackUnprocessedChanges(moc.get())) << "nothing left in progress";
    EXPECT_EQ(document->value(QStringLiteral("title")).toString(), QStringLiteral("saved"));
}

TEST(QuitSignals, ASignalIsReportedOnTheMainThreadAndAnIgnoredOneStaysIgnored)
{
    // As under nohup: the hang-up was ignored before the application started.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    // The former action is kept and put back at the end, so that later tests in this process find
    // SIGHUP as it was.
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &previous), 0);
    {
        ZRQuitSignals quitSignals;
        // SIGHUP is missing because it was ignored when the object was made.
        EXPECT_EQ(quitSignals.handledSignals(), (QList<int> { SIGTERM, SIGINT }));
        QSignalSpy requested(&quitSignals, &ZRQuitSignals::quitRequested);
        LogCapture log;
        // The object must exist by now, as the default action of SIGTERM would end the test
        // process.
        ASSERT_EQ(::raise(SIGTERM), 0);
        // The report has to come from the event loop: wait() counts only emissions after its
        // start, so one made inside raise() would let it run out.
        ASSERT_TRUE(requested.wait(10000));
        EXPECT_EQ(requested.first().at(0).toInt(), SIGTERM);
        EXPECT_TRUE(log.contains(QStringLiteral("SIGTERM received")));
        struct sigaction hangUp = {};
        // With no new action given, sigaction only reads the current one.
        ASSERT_EQ(::sigaction(SIGHUP, nullptr, &hangUp), 0);
        EXPECT_EQ(hangUp.sa_handler, SIG_IGN);
    }
    struct sigaction term = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &term), 0);
    EXPECT_EQ(term.sa_handler, SIG_DFL) << "the default is back once the object is gone";
    ::sigaction(SIGHUP, &previous, nullptr);
}

TEST_F(AppFixture, TheDesktopActionImportsTheClipboardIntoTheOpenLibrary)
{
    EXPECT_TRUE(
        parseCommandLine({ QStringLiteral("quorvel"), QStringLiteral("--import-clipboard") }, {}).importClipboard);
    EXPECT_FALSE(parseCommandLine({ QStringLiteral("quorvel") }, {}).importClipboard);

    makeDelegate();
    ASSERT_TRUE(openNewLibrary(QStringLiteral("Clipboard")));
    ZRQuorvelLibrary* library = openLibrary();

    // Documents copied out of another library: written as a library of that uid writes them, then
    // gone from this one, so the import makes them anew.
    DocumentSchema* copied = DocumentSchema::qvCreateRecordWithMoc(
        library->moc(), QStringLiteral("clip-1"), QStringLiteral("From the clipboard"));
    // Not deleted here, since the clipboard takes ownership in setMimeData().
    auto* data = new QMimeData;
    data->setData(
        ZRPasteboardType::quorvel3(), zrPasteboardItem(copied, { copied }, QStringLiteral("another-library")).r3);
    library->moc()->deleteObject(copied);
    // The item was written while the record still existed. Deleting and saving now makes sure that
    // a record found later can only come from the import.
    ASSERT_TRUE(qvSaveAndHandleError(library->moc()));
    ASSERT_EQ(DocumentSchema::qvGetRecordWithMoc(library->moc(), QStringLiteral("clip-1")), nullptr);
    QGuiApplication::clipboard()->setMimeData(data);
    // Takes the same way as the arguments of a second start that were handed over through the
    // socket.
    delegate->handleForwardedArguments({ QStringLiteral("quorvel"), QStringLiteral("--import-clipboard") }, {});
    library->importModule()->kickOffImports();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return DocumentSchema::qvGetRecordWithMoc(library->moc(), QStringLiteral("clip-1")) != nullptr; },
        30000));
    // The clipboard is shared by the whole process, so the documents must not be left for later
    // tests.
    QGuiApplication::clipboard()->clear();
}
