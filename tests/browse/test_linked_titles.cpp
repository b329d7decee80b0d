// The list's rows show their contact and category titles without a query per row, and the titles
// follow renames, deletions and merges from another machine.
#include "browse_fixture.h"

#include "browse/document_list_model.h"
#include "browse/document_list_predicate.h"
#include "browse/linked_titles.h"
#include "model/document_links.h"

namespace {

// Records are written through the fixture's own context and read back through a second one on the
// same file, so the reads of a cold start can be counted. `makeLibrary` has to run before
// `freshContext`, which finds only what was saved.
class LinkedTitlesTest : public BrowseTest {
protected:
    // 300 documents over 30 contacts and 10 categories; every seventh has neither.
    void makeLibrary()
    {
        for (int i = 0; i < 30; ++i)
            record<ContactSchema>(QStringLiteral("c%1").arg(i), QStringLiteral("Contact %1").arg(i));
        for (int i = 0; i < 10; ++i)
            record<CategorySchema>(QStringLiteral("k%1").arg(i), QStringLiteral("Category %1").arg(i));
        // Two links that give no title: "gone" is a deleted record, "untitled" a live one whose
        // title is set to null after creation.
        record<ContactSchema>(QStringLiteral("gone"), QStringLiteral("Gone"))->setQvIsDeleted(true);
        record<ContactSchema>(QStringLiteral("untitled"), QString())->setValue(QStringLiteral("title"), QVariant());
        for (int i = 0; i < 300; ++i) {
            // The number is padded to three digits so that sorting by uid keeps number order: d002
            // comes before d010, while d10 would come before d2.
            DocumentSchema* d = document(QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')), at(2024, 1, 1));
            d->setTitle(QStringLiteral("Title %1").arg(i));
            if (i % 7 == 0)
                continue;
            // The conditions are tried in order, so 143, a multiple of both 11 and 13, links to
            // "gone". Number 31 matches neither and gets contact c1 and category k1.
            d->setContact(i % 11 == 0 ? QStringLiteral("gone")
                    : i % 13 == 0     ? QStringLiteral("untitled")
                                      : QStringLiteral("c%1").arg(i % 30));
            d->setCategory(QStringLiteral("k%1").arg(i % 10));
        }
        save();
    }
    // A main context of the same file that holds nothing yet, as after a restart.
    std::unique_ptr<ObjectContext> freshContext()
    {
        auto fresh = QuorvelManagedObjectModel::shared().createManagedObjectContext(
            QUrl::fromLocalFile(dir.filePath(QStringLiteral("library.sqlite"))));
        // Creation can give null, so the environment is set only on a real context and the caller
        // has to check the result.
        if (fresh)
            fresh->setEnvironment(environment);
        return fresh;
    }
    static QStringList shownTitles(ZRDocumentListModel& model)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.append(model.data(model.index(row)).toString());
        return out;
    }
};

TEST_F(LinkedTitlesTest, RowsShowTheirContactsWithoutAQueryEach)
{
    makeLibrary();
    const auto fresh = freshContext();
    ASSERT_TRUE(fresh);
    ZRDocumentListModel model(fresh.get());
    model.setPredicate(zrNotDeletedPredicate());
    model.setSortDescriptors({ { QStringLiteral("uid"), true } });
    ASSERT_EQ(model.rowCount(), 300);
    // Fetches the documents before the counter is read, so that loading them is not charged to the
    // titles.
    for (int row = 0; row < model.rowCount(); ++row)
        ASSERT_TRUE(model.documentAt(row));

    PersistentStore* store = fresh->store();
    const qint64 before = store->fileRequestCount();
    const QStringList shown = shownTitles(model);
    // One request may serve all 300 rows. The second check below counts from the same start, so
    // both passes together may cost one request.
    EXPECT_LE(store->fileRequestCount() - before, 1) << "the rows looked their contacts up one by one";
    shownTitles(model);
    EXPECT_LE(store->fileRequestCount() - before, 1) << "the second pass read again";

    // The same as each document's own lookup, with the document title where no live titled contact is.
    for (int row = 0; row < model.rowCount(); ++row) {
        // Document d001 shows "Contact 1". Documents d007 (no contact), d011 (deleted contact) and
        // d013 (untitled contact) fall back to "Title 7", "Title 11" and "Title 13".
        const DocumentSchema* d = model.documentAt(row);
        const QString contact = qvContactTitle(*d);
        EXPECT_EQ(shown[row], contact.isEmpty() ? d->title() : contact) << d->uid().toStdString();
        EXPECT_EQ(zrListCategoryTitle(*d), qvCategoryTitle(*d)) << d->uid().toStdString();
    }
}

// The steps build on each other: the read counter keeps running, and a title asked for once counts
// as known in later steps.
TEST_F(LinkedTitlesTest, TitlesFollowRenamesDeletionsAndRemoteMerges)
{
    makeLibrary();
    ZRLinkedTitles* titles = ZRLinkedTitles::of(moc.get());
    ASSERT_TRUE(titles);
    EXPECT_EQ(ZRLinkedTitles::of(moc.get()), titles) << "one per context";
    // Seven uids of two kinds cost two reads. The three contacts without a title are remembered as
    // well, since asking for them below adds no read.
    titles->prefetch({ "c1", "c2", "gone", "untitled", "unknown" }, { "k2", "k3" });
    const int reads = titles->readCount();
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(titles->contactTitle(QStringLiteral("c1")), QStringLiteral("Contact 1"));
    EXPECT_EQ(titles->contactTitle(QStringLiteral("gone")), QString());
    EXPECT_EQ(titles->contactTitle(QStringLiteral("untitled")), QString());
    EXPECT_EQ(titles->contactTitle(QStringLiteral("unknown")), QString());
    EXPECT_EQ(titles->categoryTitle(QStringLiteral("k2")), QStringLiteral("Category 2"));
    EXPECT_EQ(titles->categoryTitle(QStringLiteral("k3")), QStringLiteral("Category 3"));
    EXPECT_EQ(titles->readCount(), reads) << "prefetched titles were read again";
    EXPECT_EQ(titles->contactTitle(QStringLiteral("c3")), QStringLiteral("Contact 3")) << "read when asked";

    ContactSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("c1"))->setTitle(QStringLiteral("Renamed"));
    save();
    // Taken after the save and before the first question, so the difference is the refresh alone.
    // That one read covers c1, c2 and also c3, which was not prefetched but asked for earlier.
    const int beforeRename = titles->readCount();
    EXPECT_EQ(titles->contactTitle(QStringLiteral("c1")), QStringLiteral("Renamed"));
    EXPECT_EQ(titles->contactTitle(QStringLiteral("c2")), QStringLiteral("Contact 2"));
    EXPECT_EQ(titles->contactTitle(QStringLiteral("c3")), QStringLiteral("Contact 3"));
    EXPECT_EQ(titles->readCount(), beforeRename + 1) << "the titles known before the change in one read";
    EXPECT_EQ(titles->categoryTitle(QStringLiteral("k2")), QStringLiteral("Category 2"));
    EXPECT_EQ(titles->readCount(), beforeRename + 1) << "a contact's change made the categories due";

    // A deletion and an insertion in one save: the known title has to go, and the new uid has to
    // be found.
    ContactSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("c1"))->setQvIsDeleted(true);
    record<ContactSchema>(QStringLiteral("c99"), QStringLiteral("Added"));
    save();
    EXPECT_EQ(titles->contactTitle(QStringLiteral("c1")), QString());
    EXPECT_EQ(titles->contactTitle(QStringLiteral("c99")), QStringLiteral("Added"));

    // Another machine's rename, merged by a child context as the sync engine does.
    {
        // The child's save passes the change to its parent, the main context, and the save after
        // the block writes it on. The title of k2 was already known there, so the merge has to
        // make it due again.
        ObjectContext child(moc.get());
        RemoteOriginScope remote(child);
        CategorySchema::qvGetRecordWithMoc(&child, QStringLiteral("k2"))->setTitle(QStringLiteral("From afar"));
        ASSERT_TRUE(child.save());
    }
    save();
    EXPECT_EQ(titles->categoryTitle(QStringLiteral("k2")), QStringLiteral("From afar"));

    // A child context has none: its readers look the record up.
    ObjectContext child(moc.get());
    EXPECT_FALSE(ZRLinkedTitles::of(&child));
}

} // namespace
