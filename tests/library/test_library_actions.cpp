/*
 * Drives the user-level actions of an opened library: search, count, export, import, emptying the
 * trash and the record lists. The fixture opens a fresh package for each test and puts in import
 * and export modules that only note what they are handed. Effects are then read from those notes,
 * from the notifications posted during a call, or from the store. Records are created in the
 * library's own context, and the tests that need them stored save explicitly.
 */
#include "library/quorvel_library.h"

#include "foundation/constants.h"
#include "library/library_fixture.h"
#include "model/schema.h"

#include <gtest/gtest.h>

namespace {

struct KeptImport : ZRImport {
    QStringList paths;
    void importFiles(const QStringList& list) override { paths += list; }
};

// Keeps the uids of the exported documents in sorted order, so the check does not depend on the
// order in which the library hands them over.
struct KeptExport : ZRExport {
    QStringList uids;
    void exportForPositions(const QList<DocumentSchema*>& documents, QObject*) override
    {
        for (DocumentSchema* d : documents)
            uids.append(d->uid());
        uids.sort();
    }
};

class LibraryActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LibraryServices services;
        // The modules are made through these factories, so the services must be filled in before
        // the library is constructed.
        services.makeImport = [] { return std::make_unique<KeptImport>(); };
        services.makeExport = [] { return std::make_unique<KeptExport>(); };
        library = std::make_unique<ZRQuorvelLibrary>(services);
        // A fatal failure here keeps the test body from running, so the tests can take an open
        // library for granted.
        ASSERT_EQ(library->read(package.path, qvLibraryPackageType()), std::nullopt);
    }
    void TearDown() override { library->close(); }
    ObjectContext* moc() { return library->moc(); }
    DocumentSchema* document(const QString& uid) { return DocumentSchema::qvCreateRecordWithMoc(moc(), uid); }
    /// The objects of the notifications of `name` posted while `work` runs.
    static QVariantList posted(const QString& name, const std::function<void()>& work)
    {
        QVariantList objects;
        // The handler writes to a local list by reference, so the observation must not outlast
        // this call. The token is therefore a local too.
        QVObserverToken token = QVNotificationCenter::defaultCenter().addObserver(
            name, [&](const QVNotification& n) { objects.append(n.object); });
        work();
        return objects;
    }

    // Members are destroyed in reverse order, so the library goes before the package it was read
    // from.
    TestPackage package;
    std::unique_ptr<ZRQuorvelLibrary> library;
};

TEST_F(LibraryActionsTest, EverySetOfTheSearchPostsItAndATermIsAddedWithOneSpace)
{
    EXPECT_EQ(library->searchString(), QString());
    // Setting the same text twice posts twice, unlike the document count, which stays silent when
    // nothing changes.
    const QVariantList objects = posted(NOTIFICATION_didChangeSearchString(), [&] {
        library->setSearchString(QStringLiteral("bakery"));
        library->setSearchString(QStringLiteral("bakery"));
    });
    EXPECT_EQ(objects, QVariantList({ QStringLiteral("bakery"), QStringLiteral("bakery") }));

    // One space is put before the term whenever the search is not empty, with no look at what is
    // already there. So "a " plus "x" ends up with two spaces, and an empty term still leaves "a
    // ".
    const struct {
        const char* search;
        const char* term;
        const char* expected;
    } cases[] = {
        { "", "x", "x" },
        { "a", "x", "a x" },
        { "a ", "x", "a  x" },
        { "a", "", "a " },
    };
    for (const auto& c : cases) {
        // Set outside the watched call, so that only the notification of the added term is
        // collected.
        library->setSearchString(QString::fromLatin1(c.search));
        const QVariantList added = posted(
            NOTIFICATION_didChangeSearchString(), [&] { library->doAddSearchTerm(QString::fromLatin1(c.term)); });
        EXPECT_EQ(library->searchString(), QString::fromLatin1(c.expected)) << c.search << "+" << c.term;
        EXPECT_EQ(added, QVariantList({ QString::fromLatin1(c.expected) }));
    }
}

TEST_F(LibraryActionsTest, AnEqualCountPostsNothing)
{
    // Brings the count to 3 unwatched, so the next call with 3 is the equal one.
    library->setCount(3);
    EXPECT_TRUE(posted(NOTIFICATION_didChangeDocumentCount(), [&] { library->setCount(3); }).isEmpty());
    EXPECT_EQ(posted(NOTIFICATION_didChangeDocumentCount(), [&] { library->setCount(4); }),
        QVariantList({ QVariant(qint64(4)) }));
}

TEST_F(LibraryActionsTest, ExportingTheLibraryLeavesOutBusyTrashedAndDeletedDocuments)
{
    // Each excluded document carries just one of the three flags, so each flag is shown to be
    // enough by itself.
    document(QStringLiteral("live"));
    document(QStringLiteral("busy"))->setBusy(true);
    document(QStringLiteral("trashed"))->setArchived(true);
    document(QStringLiteral("deleted"))->setDeleted_(true);
    document(QStringLiteral("live2"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    library->doExport(nullptr);
    // The cast relies on the factory in SetUp having made the exporter. No report factory is set
    // there, so canReport below is answered by the default module.
    EXPECT_EQ(dynamic_cast<KeptExport*>(library->exporter())->uids, QStringList({ "live", "live2" }));
    EXPECT_TRUE(library->canExport());
    EXPECT_FALSE(library->canReport()) << "the base module does nothing";
}

TEST_F(LibraryActionsTest, EmptyingTheTrashSoftDeletesEveryTrashedDocumentInOneSave)
{
    document(QStringLiteral("live"));
    document(QStringLiteral("t1"))->setArchived(true);
    document(QStringLiteral("t2"))->setArchived(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    int saves = 0;
    // Connected after the save of the test data, so only saves made by emptyTrash are counted.
    const auto counting = QObject::connect(moc(), &ObjectContext::didSave, [&] { ++saves; });
    EXPECT_EQ(library->emptyTrash(), 2);
    QObject::disconnect(counting);
    EXPECT_EQ(saves, 1);
    // Soft deletion only sets a flag: the records are still in the store and can be fetched by it.
    const auto deleted
        = qvFetch(moc(), DocumentSchema::schemaEntityName(), Predicate::equal(QStringLiteral("deleted_"), true));
    ASSERT_TRUE(deleted);
    QStringList uids;
    for (ManagedObject* o : *deleted)
        uids.append(o->textValue(QStringLiteral("uid")));
    uids.sort();
    EXPECT_EQ(uids, QStringList({ "t1", "t2" }));
    EXPECT_EQ(library->emptyTrash(), 0) << "nothing left";
    // The description counts every record, deleted ones too.
    EXPECT_EQ(library->description(), QStringLiteral("<ZRQuorvelLibrary docs=3 contacts=0 categories=0 tags=0>"));
}

TEST_F(LibraryActionsTest, ChosenFilesAreImportedInTheirOrder)
{
    // The web address is dropped because it is no local file, and the folder is passed on as it
    // stands. The paths need not exist, since the recording module never opens them. The result
    // keeps b before a, so nothing is sorted.
    library->importChosenFiles(
        { QUrl::fromLocalFile(QStringLiteral("/in/b.pdf")), QUrl(QStringLiteral("https://example.com/a.pdf")),
            QUrl::fromLocalFile(QStringLiteral("/in/folder")), QUrl::fromLocalFile(QStringLiteral("/in/a.pdf")) });
    EXPECT_EQ(dynamic_cast<KeptImport*>(library->importModule())->paths,
        QStringList({ "/in/b.pdf", "/in/folder", "/in/a.pdf" }));
}

TEST_F(LibraryActionsTest, TheRecordListsLeaveOutArchivedRecords)
{
    ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("c1"), QStringLiteral("Bakery"));
    ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("c2"), QStringLiteral("Archived"))->setArchived(true);
    ObjectArrayModel* list = library->sendersArrayController();
    ASSERT_TRUE(list);
    // The contacts were never saved. Pending changes are processed first so that the list is read
    // in a settled state.
    moc()->processPendingChanges();
    ASSERT_EQ(list->arrangedObjects().size(), 1);
    EXPECT_EQ(list->arrangedObjects().first()->textValue(QStringLiteral("uid")), QStringLiteral("c1"));
}

} // namespace
