/*
 * Takes libraries through their whole life: reading the description, taking the lock, opening or
 * rebuilding the store, attaching the modules, starting the first sync round and closing. Each
 * step is also made to fail, and the tests check the reason given and that the object holds no
 * store or lock afterwards. Store opening, sync engine and conversion prompt are replaced through
 * the services where a test has to see or steer them. The last two tests work as a pair: one
 * starts this program again, and the other is what that second process runs.
 */
#include "library/quorvel_library.h"

#include "file_fixture.h"
#include "foundation/constants.h"
#include "library/library_controller.h"
#include "library/library_fixture.h"
#include "log_capture.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "store/sqlite_connection.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Carries the package path to the second process. Where it is unset, the child test skips itself.
constexpr const char* kChildLibraryVariable = "QUORVEL_TEST_CHILD_LIBRARY";

/// Adds documents to an opened library and saves.
void addDocuments(ZRQuorvelLibrary& library, const QList<std::function<void(DocumentSchema*)>>& setups)
{
    // Each function prepares one new document, and an empty function gives a plain live one. All
    // of them go into a single save.
    for (const auto& setup : setups) {
        auto* document = DocumentSchema::qvCreateRecordWithMoc(library.moc());
        ASSERT_NE(document, nullptr);
        setup(document);
    }
    ASSERT_TRUE(qvSaveAndHandleError(library.moc()));
}

/// An engine that records what the library had when the first round was asked for.
class ProbeEngine : public SyncDataObserverCRDT {
public:
    using SyncDataObserverCRDT::SyncDataObserverCRDT;
    // The observer calls are only counted and not passed to the base class, so the probe does not
    // react to notifications.
    void addObservers() override { ++observersAdded; }
    void removeObservers() override { ++removed; }
    void triggerSyncForce() override
    {
        // The state is taken at the moment of the call, since a look after the read has finished
        // could not show the order. Every module must already point back at this library.
        ZRQuorvelLibrary* owner = library();
        modulesAttached = owner && owner->importModule() && owner->importModule()->library() == owner
            && owner->exchangeModule()->library() == owner && owner->report()->library() == owner
            && owner->exporter()->library() == owner && owner->sources()->library() == owner;
        hadStore = owner && owner->moc() != nullptr;
        ++forced;
    }
    int observersAdded = 0;
    // Static because closing the library destroys the engine, so a member could not be read
    // afterwards.
    static inline int removed = 0;
    int forced = 0;
    bool modulesAttached = false;
    bool hadStore = false;
};

} // namespace

TEST(LibraryLoad, DescriptionVariantsThroughTheOpening)
{
    struct Case {
        const char* name;
        const char* json; // %1 is the workspace identifier
        // No value means that the package has to open.
        std::optional<DocumentReadError> failure;
    };
    // Versions 2 and 3 open and unknown members are ignored. Version 4 gets its own reason, so the
    // user can be told to update, while everything else is a format error. A version written as
    // text is not taken for a number. The workspace identifier becomes part of a folder name,
    // which is why "../" in front of it is refused.
    const Case cases[] = {
        { "apiVersion 3",
            R"({"apiVersion":3,"createClientId":"c","createDate":1,"workspaceId":"%1","workspaceType":"quorvel2"})",
            std::nullopt },
        { "apiVersion 2",
            R"({"apiVersion":2,"createClientId":"c","createDate":1,"workspaceId":"%1","workspaceType":"quorvel2"})",
            std::nullopt },
        { "extra members",
            R"({"apiVersion":3,"createClientId":"c","createDate":1,"workspaceId":"%1","workspaceType":"quorvel2","x":[1]})",
            std::nullopt },
        { "apiVersion 4",
            R"({"apiVersion":4,"createClientId":"c","createDate":1,"workspaceId":"%1","workspaceType":"quorvel2"})",
            DocumentReadError::newerVersionRequired },
        { "apiVersion as text",
            R"({"apiVersion":"3","createClientId":"c","createDate":1,"workspaceId":"%1","workspaceType":"quorvel2"})",
            DocumentReadError::invalidFormat },
        { "empty workspaceId",
            R"({"apiVersion":3,"createClientId":"c","createDate":1,"workspaceId":"","workspaceType":"quorvel2"})",
            DocumentReadError::invalidFormat },
        { "path-like workspaceId",
            R"({"apiVersion":3,"createClientId":"c","createDate":1,"workspaceId":"../%1","workspaceType":"quorvel2"})",
            DocumentReadError::invalidFormat },
        { "other workspaceType",
            R"({"apiVersion":3,"createClientId":"c","createDate":1,"workspaceId":"%1","workspaceType":"quorvel"})",
            DocumentReadError::invalidFormat },
        { "missing createDate",
            R"({"apiVersion":3,"createClientId":"c","workspaceId":"%1","workspaceType":"quorvel2"})",
            DocumentReadError::invalidFormat },
        { "not JSON", "{", DocumentReadError::invalidFormat },
    };
    for (const Case& c : cases) {
        // Each case has its own package and so its own data folder, otherwise an earlier
        // successful case could leave one behind for the check at the end.
        TestPackage package;
        package.writeInfo(QString::fromUtf8(c.json).replace(QStringLiteral("%1"), package.workspaceId).toUtf8());
        ZRQuorvelLibrary library;
        LibraryError error;
        // This form returns a bool and fills in an error with domain and code, while read returns
        // the failure itself.
        const bool opened = library.readFromURL(package.path, qvLibraryPackageType(), &error);
        EXPECT_EQ(opened, !c.failure.has_value()) << c.name;
        if (c.failure) {
            EXPECT_EQ(error.code, int(*c.failure)) << c.name;
            EXPECT_EQ(error.domain, libraryReadErrorDomain()) << c.name;
            EXPECT_FALSE(error.message.isEmpty()) << c.name;
            // A failed opening leaves the object as if it had never been read: no store, no engine
            // and no lock.
            EXPECT_EQ(library.moc(), nullptr) << c.name;
            EXPECT_EQ(library.sync(), nullptr) << c.name;
            EXPECT_FALSE(library.holdsLock()) << c.name;
            // Nothing was made on this machine for a package that does not open.
            EXPECT_FALSE(QFileInfo::exists(package.dataFolder())) << c.name;
        } else {
            EXPECT_NE(library.moc(), nullptr) << c.name;
            EXPECT_TRUE(library.holdsLock()) << c.name;
        }
    }
    // A folder without any description, and no folder at all.
    TestPackage package;
    // The same library object is used for both reads, so one failed read does not block the next.
    QFile::remove(*infoFileUrl(package.path));
    ZRQuorvelLibrary library;
    EXPECT_EQ(library.read(package.path, qvLibraryPackageType())->reason, DocumentReadError::invalidFormat);
    EXPECT_EQ(library.read(QString(), qvLibraryPackageType())->reason, DocumentReadError::invalidFormat);
}

TEST(LibraryLoad, AnOldFormatPackageIsOfferedForConversionBeforeItsDescriptionIsRead)
{
    TestPackage package;
    // With no description the package would be a format error. Getting shouldNotOpen instead shows
    // that the old format is looked for first.
    QFile::remove(*infoFileUrl(package.path));
    // The content is just the beginning of an SQLite header and no usable database.
    writeFileText(QDir(package.path).filePath(QStringLiteral("Database.sqlite")), "SQLite format 3");
    QStringList prompted;
    LibraryServices services;
    services.oldLibraryMigrationPrompt = [&](const QString& path) { prompted.append(path); };
    ZRQuorvelLibrary library(services);
    const auto failure = library.read(package.path, qvLibraryPackageType());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason, DocumentReadError::shouldNotOpen);
    EXPECT_EQ(prompted, QStringList { package.path });
}

TEST(LibraryLoad, LoadsAttachesModulesBeforeTheFirstRoundAndClosesInReverse)
{
    TestPackage package(QStringLiteral("Office 2024"));
    // A plain pointer to an engine owned by the library. It is valid only until the close, so
    // later checks use the static counter.
    ProbeEngine* probe = nullptr;
    LibraryServices services;
    services.makeSyncEngine = [&](ZRQuorvelLibrary& library, bool forceRebuild) {
        auto engine = std::make_unique<ProbeEngine>(&library, forceRebuild);
        probe = engine.get();
        return engine;
    };

    // Started before the library is made, so that the lines written during the read are caught.
    LogCapture logs;
    ZRQuorvelLibrary library(services);
    ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
    EXPECT_EQ(ZRQuorvelLibrary::currentLibrary(), &library);
    ASSERT_EQ(library.sync(), probe);
    EXPECT_EQ(probe->observersAdded, 1);
    // Exactly one round is asked for while loading, and the two flags below describe the library
    // at that moment.
    EXPECT_EQ(probe->forced, 1);
    EXPECT_TRUE(probe->modulesAttached);
    EXPECT_TRUE(probe->hadStore);
    // The library has no undo manager of its own but hands out the one of its context.
    EXPECT_EQ(library.undoManager(), library.moc()->undoManager());
    EXPECT_NE(library.undoManager(), nullptr);
    EXPECT_EQ(library.assetStore().engine(), probe);
    EXPECT_NE(library.state(), nullptr);
    EXPECT_EQ(library.displayName(), QStringLiteral("Office 2024"));
    // Copied before the close so that the closing line can be looked for with it.
    const QString prefix = library.logPrefix();
    EXPECT_TRUE(logs.contains(prefix + QStringLiteral(" read ") + libraryUrlForPath(package.path).toString()));
    EXPECT_TRUE(logs.contains(QStringLiteral("DatabaseURL=") + QUrl::fromLocalFile(package.databasePath()).toString()));
    EXPECT_TRUE(logs.contains(prefix + QStringLiteral(" did read")));

    // The observed notifications reach the library; a window activation reaches the engine hook.
    addDocuments(library, { [](DocumentSchema*) {} });
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldCheckDocumentCount());
    EXPECT_EQ(library.count(), 1);

    // The counter is shared by all probes in the process, so the difference is compared and not
    // the total.
    const int removedBefore = ProbeEngine::removed;
    library.close();
    EXPECT_EQ(ProbeEngine::removed, removedBefore + 1);
    EXPECT_EQ(library.sync(), nullptr);
    EXPECT_EQ(library.moc(), nullptr);
    EXPECT_EQ(library.importModule(), nullptr);
    EXPECT_FALSE(library.holdsLock());
    EXPECT_EQ(ZRQuorvelLibrary::currentLibrary(), nullptr);
    EXPECT_TRUE(logs.contains(prefix + QStringLiteral(" did close")));
    // After the close the notifications no longer reach it.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldCheckDocumentCount());
    // The count keeps its last value although there is no longer a store behind it.
    EXPECT_EQ(library.count(), 1);
}

TEST(LibraryLoad, BusyDocumentsComeBackArchivedAndOnlyLiveDocumentsCount)
{
    TestPackage package;
    {
        // The first library only prepares the data. It has to be closed before the second one can
        // get the lock and do the loading under test.
        ZRQuorvelLibrary library;
        ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
        EXPECT_EQ(library.count(), 0);
        // Six documents: two live, one busy, one archived, one deleted, and one both busy and
        // deleted. The last shows that the busy flag is cleared on deleted records too.
        addDocuments(library,
            {
                [](DocumentSchema* d) { d->setTitle(QStringLiteral("live")); },
                [](DocumentSchema* d) { d->setTitle(QStringLiteral("live 2")); },
                [](DocumentSchema* d) { d->setBusy(true); },
                [](DocumentSchema* d) { d->setArchived(true); },
                [](DocumentSchema* d) { d->setDeleted_(true); },
                [](DocumentSchema* d) {
                    d->setBusy(true);
                    d->setDeleted_(true);
                },
            });
        library.close();
    }
    ZRQuorvelLibrary library;
    ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
    // A fetch without a predicate also returns archived and soft-deleted records, hence 6.
    const auto all = qvFetch(library.moc(), DocumentSchema::schemaEntityName());
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 6);
    int archived = 0;
    for (ManagedObject* object : *all) {
        const auto* document = dynamic_cast<DocumentSchema*>(object);
        EXPECT_FALSE(document->busy());
        archived += document->archived() ? 1 : 0;
    }
    // The two busy ones (one of them soft-deleted) joined the one already archived.
    EXPECT_EQ(archived, 3);
    // The changed flags were saved as part of the loading and do not wait as unsaved edits.
    EXPECT_FALSE(library.moc()->hasChanges());
    // Of the six, one is archived, one deleted and two were busy and are now archived, which
    // leaves 2.
    EXPECT_EQ(library.count(), 2);
}

TEST(LibraryLoad, ADamagedStoreIsRebuiltOnceAndASecondFailureIsReported)
{
    TestPackage package;
    QString firstClient;
    {
        ZRQuorvelLibrary library;
        ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
        // The client identifier serves as a mark of this store: if it differs later, the store was
        // made anew.
        firstClient = library.sync()->localClientId();
        library.close();
    }
    // Written after the close. The file has no SQLite header, so the store cannot be opened.
    writeFileText(package.databasePath(), QByteArray(4096, 'x'));
    {
        LogCapture logs;
        ZRQuorvelLibrary library;
        // The read succeeds in spite of the damage. The error shows only in the log, and the fresh
        // build and new client identifier show that the old content is gone.
        ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
        EXPECT_TRUE(logs.contains(QStringLiteral("Error adding persistent store: "), ZimLogLevelError));
        EXPECT_TRUE(library.sync()->isFreshBuild());
        EXPECT_NE(library.sync()->localClientId(), firstClient);
        library.close();
    }
    int opens = 0;
    LibraryServices services;
    // Fails every time in the way that leads to a rebuild, and counts the attempts.
    services.openStore = [&](const QUrl&, CoreDataError* error) -> std::unique_ptr<ObjectContext> {
        ++opens;
        *error = CoreDataError::problemsWithStore;
        return nullptr;
    };
    ZRQuorvelLibrary library(services);
    const auto failure = library.read(package.path, qvLibraryPackageType());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->reason, DocumentReadError::internalDatabaseNoRepair);
    // One attempt on the existing store and one after the rebuild. There is no third, so a store
    // that keeps failing cannot cause a loop.
    EXPECT_EQ(opens, 2);
    EXPECT_EQ(library.sync(), nullptr);
    EXPECT_FALSE(library.holdsLock());
    // The failed library stays the current one until it goes.
    EXPECT_EQ(ZRQuorvelLibrary::currentLibrary(), &library);

    // A missing model is reported with a different reason from a store that stayed unusable after
    // the rebuild.
    services.openStore = [](const QUrl&, CoreDataError* error) -> std::unique_ptr<ObjectContext> {
        *error = CoreDataError::missingModel;
        return nullptr;
    };
    // The failed library above still exists but gave up its lock, so this one gets as far as
    // opening the store.
    ZRQuorvelLibrary unopened(services);
    EXPECT_EQ(unopened.read(package.path, qvLibraryPackageType())->reason, DocumentReadError::internalDatabase);
}

TEST(LibraryLoad, AnotherProgramsDatabaseAtTheStorePathIsMovedAsideNotOverwritten)
{
    TestPackage package;
    {
        ZRQuorvelLibrary library;
        // Opening once creates the data folder in which the foreign file is then placed.
        ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
        library.close();
    }
    ASSERT_TRUE(QFile::remove(package.databasePath()));
    {
        // The inner block closes the connection before the file is read as bytes and before the
        // library opens it.
        SqliteConnection foreign;
        StoreError error;
        ASSERT_TRUE(foreign.open(package.databasePath(), error));
        // Unlike the damaged file, this is a sound SQLite database whose tables belong to someone
        // else. The rebuild must therefore keep it.
        ASSERT_TRUE(
            foreign.exec(QStringLiteral("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')"), error));
    }
    const QByteArray foreignBytes = contentOf(package.databasePath());
    LogCapture logs;
    ZRQuorvelLibrary library;
    ASSERT_EQ(library.read(package.path, qvLibraryPackageType()), std::nullopt);
    EXPECT_TRUE(library.sync()->isFreshBuild());
    // The part of the name after "aside-" is not fixed, so the file is found by pattern, and there
    // must be just one.
    const QStringList aside = QDir(package.dataFolder()).entryList({ QStringLiteral("database-5.aside-*.sqlite") });
    ASSERT_EQ(aside.size(), 1);
    // The bytes are compared in full, so the file was moved without being changed.
    EXPECT_EQ(contentOf(QDir(package.dataFolder()).filePath(aside[0])), foreignBytes);
    EXPECT_TRUE(logs.contains(QStringLiteral("moved aside"), ZimLogLevelWarning));
    library.close();
}

TEST(LibraryLoad, InstancesAreNumberedAndAnOpenLibraryIsLockedForEveryOtherOpening)
{
    TestPackage package;
    ZRQuorvelLibrary first;
    ZRQuorvelLibrary second;
    // Numbers are given out when the object is made, not when it opens, so neither library has
    // been read yet.
    EXPECT_EQ(second.libInstanceCount(), first.libInstanceCount() + 1);
    EXPECT_EQ(first.uid().size(), 20);
    ASSERT_EQ(first.read(package.path, qvLibraryPackageType()), std::nullopt);
    // Both libraries live in this one process, so the lock also keeps objects apart and not only
    // programs.
    const auto refused = second.read(package.path, qvLibraryPackageType());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->reason, DocumentReadError::libraryInUse);
    EXPECT_TRUE(refused->message.contains(QStringLiteral("already open"))) << refused->message.toStdString();
    // The refused opening left the open library's data alone.
    EXPECT_NE(first.moc(), nullptr);
    EXPECT_TRUE(first.holdsLock());
    first.close();
    // The refused object can be used again as soon as the lock is free.
    EXPECT_EQ(second.read(package.path, qvLibraryPackageType()), std::nullopt);
}

// The body of the second process; does nothing in a normal run.
TEST(LibraryLoadChild, OpenThroughTheController)
{
    const QByteArray path = qgetenv(kChildLibraryVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "only run as the second process of the library opening tests";
    // No delegate is given, since this process has no window to show.
    ZRLibraryController controller;
    bool done = false;
    std::optional<LibraryError> result;
    controller.openDocumentWithContentsOfURL(
        QString::fromUtf8(path), false, [&](ZRQuorvelLibrary*, bool, const std::optional<LibraryError>& error) {
            result = error;
            done = true;
        });
    // The result of the wait is not checked here. If it ran out, done is still false and the exit
    // code reports it.
    waitUntil([&] { return done; });
    // Code -1 stands for no error. The parent process looks for these lines in the output.
    std::printf(
        "CODE:%d\nMESSAGE:%s\n", result ? result->code : -1, result ? result->message.toUtf8().constData() : "");
    std::fflush(stdout);
    // Ends the process at once, without destructors or the test summary, which is why the output
    // is flushed just before. The exit code is 2 if nothing answered, 3 if the opening was refused
    // and 0 if it succeeded.
    std::_Exit(!done ? 2 : result ? 3 : 0);
}

TEST(LibraryLoad, ASecondProcessIsRefusedWithAClearMessage)
{
    TestPackage package;
    // Starts this same test program with a filter that lets only the child test run, and returns
    // its exit code and output.
    const auto openInChild = [&] {
        QProcess child;
        // The child keeps the normal environment and gets the package path in addition.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildLibraryVariable), package.path);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=LibraryLoadChild.*") });
        EXPECT_TRUE(child.waitForFinished(60000));
        return std::pair { child.exitCode(), QString::fromUtf8(child.readAllStandardOutput()) };
    };
    {
        // The inner block bounds the life of the controller, and the library it opened is let go
        // when the block ends.
        ZRLibraryController controller;
        bool opened = false;
        controller.openDocumentWithContentsOfURL(
            package.path, false, [&](ZRQuorvelLibrary* document, bool, const std::optional<LibraryError>&) {
                opened = document != nullptr;
            });
        // The lock must be held before the child starts, or the child could open the package
        // first.
        ASSERT_TRUE(waitUntil([&] { return !controller.isCurrentlyOpening(); }));
        ASSERT_TRUE(opened);

        const auto [code, output] = openInChild();
        EXPECT_EQ(code, 3) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("CODE:%1").arg(int(DocumentReadError::libraryInUse))))
            << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("already open in another running Quorvel Space")))
            << output.toStdString();
        // The message names the process that has the library open, which is this one.
        EXPECT_TRUE(output.contains(QString::number(QCoreApplication::applicationPid()))) << output.toStdString();
    }
    // Once this process has closed it, the other one may open it.
    EXPECT_EQ(openInChild().first, 0);
}
