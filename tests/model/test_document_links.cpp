/*
 * Exercises the links from a document to its contact and category: resolving a stored link,
 * detaching it when the target is deleted, and finding or creating a target by title. A link is
 * stored as the target's uid text, so the checks look at both that text and the record it resolves
 * to. The title lookup just returns a record, and writing the link is left to the caller. Most
 * cases work in the fixture's main context, while the last two run the lookup from child contexts,
 * where a new record is made in the parent and saved there.
 */
#include "document_fixture.h"

#include "model/document_links.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <latch>
#include <thread>

namespace {

class DocumentLinksTest : public DocumentTest {
protected:
    // Shorthand for the find-or-create lookup, which searches and creates in the context of the
    // given document. Title comes before entity here so that the entity can default to contacts;
    // the wrapped function takes them the other way round.
    BaseSchema* assign(
        DocumentSchema* d, const QString& title, const QString& entity = ContactSchema::schemaEntityName())
    {
        return qvAssignByTitleWithEntityName(*d, entity, title);
    }
    // Soft-deleted contacts are counted too, so a result of 2 can mean one live and one deleted
    // record.
    qint64 contacts() { return qvCount(moc.get(), ContactSchema::schemaEntityName()); }
};

TEST_F(DocumentLinksTest, LinksResolveOnlyToLiveRecords)
{
    ContactSchema* c = ContactSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("c1"), QStringLiteral("ACME"));
    CategorySchema* k
        = CategorySchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("k1"), QStringLiteral("Travel"));
    DocumentSchema* d = newDocument();
    d->setContact(QStringLiteral("c1"));
    d->setCategory(QStringLiteral("k1"));
    EXPECT_EQ(qvContact(*d), c);
    EXPECT_EQ(qvCategory(*d), k);
    EXPECT_EQ(qvContactTitle(*d), QStringLiteral("ACME"));
    EXPECT_EQ(qvCategoryTitle(*d), QStringLiteral("Travel"));

    c->setDeleted_(true); // soft deletion through the flag alone keeps the document's link text
    EXPECT_EQ(qvContact(*d), nullptr);
    EXPECT_TRUE(qvContactTitle(*d).isNull());
    EXPECT_EQ(d->contact(), QStringLiteral("c1"));
    // A uid without a record is accepted and stored; it just resolves to null.
    d->setCategory(QStringLiteral("missing"));
    EXPECT_EQ(qvCategory(*d), nullptr);
    EXPECT_EQ(keyPathsForValuesAffectingQvContactTitle(), QStringList { QStringLiteral("contact") });
    EXPECT_EQ(keyPathsForValuesAffectingQvCategory(), QStringList { QStringLiteral("category") });
}

TEST_F(DocumentLinksTest, DeletingDetachesOnlyWhenTheFlagTurnsOn)
{
    ContactSchema* c = ContactSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("c1"), QStringLiteral("ACME"));
    DocumentSchema* early = newDocument();
    early->setContact(QStringLiteral("c1"));
    // Unlike the bare setDeleted_ flag, this setter also clears the link in documents that point
    // at the contact, leaving the attribute absent.
    c->setQvIsDeleted(true);
    EXPECT_TRUE(early->isAbsent(QStringLiteral("contact")));
    DocumentSchema* later = newDocument();
    later->setContact(QStringLiteral("c1"));
    c->setQvIsDeleted(true); // already deleted: a repeated flag leaves later links alone
    EXPECT_EQ(later->contact(), QStringLiteral("c1"));
    // Turning the flag off is not a detaching change either, so the link made in the meantime
    // survives.
    c->setQvIsDeleted(false);
    EXPECT_EQ(later->contact(), QStringLiteral("c1"));
}

TEST_F(DocumentLinksTest, FindsByCleanedFoldedTitle)
{
    ContactSchema* acme = ContactSchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("ACME GmbH"));
    DocumentSchema* d = newDocument();
    // The spellings differ in case, accent and white space, including a line break. Each must
    // reach the existing record, otherwise the contact count would rise above 1.
    for (const char* title : { "acme gmbh", "Ácme GmbH", "  ACME \n  GmbH ", "ACME GMBH" })
        EXPECT_EQ(assign(d, QString::fromUtf8(title)), acme) << title;
    EXPECT_EQ(contacts(), 1);
    // A title that is empty after cleaning gives null and creates nothing.
    EXPECT_EQ(assign(d, QStringLiteral(" \t ")), nullptr);
    EXPECT_EQ(assign(d, QString()), nullptr);
    EXPECT_EQ(contacts(), 1);
    EXPECT_TRUE(d->isAbsent(QStringLiteral("contact"))); // the caller links, not the lookup
}

TEST_F(DocumentLinksTest, CreatesInTheMainContextUnsavedWithTheCleanedTitle)
{
    DocumentSchema* d = newDocument();
    BaseSchema* created = assign(d, QStringLiteral("  New   Shop "), CategorySchema::schemaEntityName());
    ASSERT_NE(created, nullptr);
    EXPECT_NE(dynamic_cast<CategorySchema*>(created), nullptr);
    EXPECT_EQ(created->title(), QStringLiteral("New Shop"));
    EXPECT_EQ(created->uid().size(), 26);
    // In the main context the new record stays a pending insert, so saving it is up to the caller.
    EXPECT_TRUE(created->isInserted());
    // The optional last argument supplies the uid of a newly created record in place of a
    // generated one of 26 characters.
    BaseSchema* withUid = qvAssignByTitleWithEntityName(
        *d, ContactSchema::schemaEntityName(), QStringLiteral("Given"), QStringLiteral("fixeduid"));
    ASSERT_NE(withUid, nullptr);
    EXPECT_EQ(withUid->uid(), QStringLiteral("fixeduid"));
}

TEST_F(DocumentLinksTest, NeverReturnsASoftDeletedRecord)
{
    ContactSchema* old = ContactSchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("Bakery"));
    old->setQvIsDeleted(true);
    DocumentSchema* d = newDocument();
    // The folded title matches the deleted record, yet a second one is created, which brings the
    // count to 2.
    BaseSchema* found = assign(d, QStringLiteral("bakery"));
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, old);
    EXPECT_FALSE(found->deleted_());
    EXPECT_EQ(contacts(), 2);
}

TEST_F(DocumentLinksTest, ChildContextCreatesInTheParentAndSavesThereAtOnce)
{
    // Saving first leaves the main context without changes, so the later hasChanges() check speaks
    // about the new contact alone.
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    auto child = qvPrivateMOC(moc.get());
    DocumentSchema* d = newDocument(child.get());
    BaseSchema* created = assign(d, QStringLiteral("Shop"));
    ASSERT_NE(created, nullptr);
    // The record is created in the parent, but the caller gets the object belonging to its own
    // context. Both objects share one uid, as the lookup in the parent confirms below.
    EXPECT_EQ(created->context(), child.get());
    EXPECT_FALSE(moc->hasChanges()); // saved to the file already
    ContactSchema* inParent = ContactSchema::qvGetRecordWithMocTitle(moc.get(), QStringLiteral("Shop"));
    ASSERT_NE(inParent, nullptr);
    EXPECT_EQ(inParent->uid(), created->uid());
    EXPECT_FALSE(inParent->isInserted());
}

// Two imports in their own child contexts ask for the same new contact at once, while the GUI thread
// is busy with the main context and never runs its event loop: one record, and everyone finishes.
TEST_F(DocumentLinksTest, ConcurrentChildContextsMakeOneRecordWithoutWaitingForTheGuiThread)
{
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    constexpr int workers = 4;
    // The extra count is for the main thread, so the workers enter the lookup together once it
    // arrives too.
    std::latch start(workers + 1);
    std::vector<std::future<QString>> results;
    for (int i = 0; i < workers; ++i) {
        // The async policy forces real threads. A deferred task would not start before get(), and
        // the latch would never open. The index is captured by value because the loop changes it.
        results.push_back(std::async(std::launch::async, [&, i] {
            auto child = qvPrivateMOC(moc.get());
            DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(child.get());
            start.arrive_and_wait();
            BaseSchema* contact = qvAssignByTitleWithEntityName(*d, ContactSchema::schemaEntityName(),
                i % 2 ? QStringLiteral("Same Shop") : QStringLiteral("same shop"));
            // The uid text is handed back instead of the record, because the child context ends
            // with this lambda.
            const QString uid = contact ? contact->uid() : QString();
            d->setContact(uid);
            child->qvSaveToParent();
            return uid;
        }));
    }
    start.arrive_and_wait();
    // The GUI thread stays busy on the main context until every worker is through.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    DocumentSchema* mine = newDocument();
    bool allReady = false;
    while (!allReady) {
        mine->setNotes(QString::number(qvCount(moc.get(), DocumentSchema::schemaEntityName())));
        allReady = true;
        for (auto& r : results)
            allReady = allReady && r.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready;
        // Aborting is deliberate: futures from std::async block in their destructors, so a normal
        // test failure would hang on the stuck workers.
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "find-or-create did not finish: deadlock\n");
            std::abort();
        }
    }
    QSet<QString> uids;
    for (auto& r : results)
        uids.insert(r.get());
    EXPECT_EQ(uids.size(), 1);
    // Four failed lookups would also collapse into a single set entry, the null string, so that
    // case is ruled out separately.
    EXPECT_FALSE(uids.contains(QString()));
    EXPECT_EQ(contacts(), 1);
    // A caller on the main context now finds the same record.
    EXPECT_EQ(assign(mine, QStringLiteral("SAME SHOP"))->uid(), *uids.begin());
}

} // namespace
