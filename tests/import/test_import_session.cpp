/*
 * Checks the state that the operations of one import batch share through ZRImportSession:
 * counters, messages and tags. Worker threads call the session at the same time, each operation
 * with its own private context, so the session must keep counts exact and give the same tag for
 * the same name. setTagNames looks among stored tags and those the batch has already made before
 * it creates one.
 */
#include "import/import_session.h"

#include "import_fixture.h"
#include "model/document_tags.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Leaves out tags flagged as deleted, and sorts because the fetch asks for no order. A failed
// fetch gives an empty list, which the caller's comparison then reports.
QStringList liveTagTitles(ObjectContext* moc)
{
    QStringList titles;
    for (ManagedObject* object :
        qvFetch(moc, TagSchema::schemaEntityName(), Predicate::notEqual(QStringLiteral("deleted_"), true))
            .value_or(QList<ManagedObject*>()))
        titles.append(dynamic_cast<TagSchema*>(object)->title());
    titles.sort();
    return titles;
}

} // namespace

TEST(ImportSession, StartsEmptyAndCountsAndCollectsFromManyThreads)
{
    ZRImportSession session;
    EXPECT_FALSE(session.id().isEmpty());
    EXPECT_TRUE(session.date().isValid());
    EXPECT_FALSE(session.isAltMode) << "no keyboard on the test's core application";
    EXPECT_FALSE(session.isManualMode);
    EXPECT_EQ(session.importCount(), 0);

    // Starts as true so that the check passes only if the thread really stored its result; join
    // makes it safe to read afterwards.
    bool altOffMain = true;
    std::thread([&] { altOffMain = ZRImportSession().isAltMode; }).join();
    EXPECT_FALSE(altOffMain);

    // 8 threads times 50 rounds make 400, so a lost update would show as a smaller number.
    ASSERT_TRUE(runOnThreads(8, [&](int i) {
        for (int n = 0; n < 50; ++n) {
            session.incrementImportCount();
            session.addErrorMessage(QStringLiteral("%1-%2").arg(i).arg(n));
        }
    }));
    EXPECT_EQ(session.importCount(), 400);
    EXPECT_EQ(session.errorMessages().size(), 400);
    EXPECT_TRUE(session.duplicateMessages().isEmpty());
}

TEST(ImportSession, TagNamesReuseStoredAndCachedTagsAndSkipDeletedOnes)
{
    OpenLibrary open;
    ObjectContext* moc = open.library.moc();
    auto* paid = TagSchema::qvCreateRecordWithMoc(moc, qvUUID(), QStringLiteral("Bezahlt"));
    auto* gone = TagSchema::qvCreateRecordWithMoc(moc, qvUUID(), QStringLiteral("Tax"));
    // The record stays in the store with only its flag set, so a lookup by title alone would still
    // find it.
    gone->setDeleted_(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc));

    ZRImportSession session;
    auto* document = qvMakeDocumentSchemaWithMOC(moc);
    // Three names give two uids: BEZAHLT finds the stored Bezahlt, the first Tax creates a tag,
    // and the second Tax gets that new tag again and is not listed twice.
    session.setTagNames(*document, { QStringLiteral("BEZAHLT"), QStringLiteral("Tax"), QStringLiteral("Tax") });
    const QStringList uids = qvTagsUIDList(*document);
    ASSERT_EQ(uids.size(), 2) << "the repeated name gives the same uid";
    EXPECT_EQ(uids.at(0), paid->uid()) << "case-insensitive title match";
    EXPECT_NE(uids.at(1), gone->uid()) << "a deleted tag is not reused";

    // The names replace the document's tags instead of adding to them, so an empty list clears
    // them.
    session.setTagNames(*document, {});
    EXPECT_TRUE(qvTagsUIDList(*document).isEmpty());
}

TEST(ImportSession, TwoOperationsOfOneBatchCreateOneTag)
{
    OpenLibrary open;
    auto session = std::make_shared<ZRImportSession>();
    std::vector<std::unique_ptr<ZRImportOperation>> operations;
    for (int i = 0; i < 2; ++i)
        operations.push_back(open.operation(session));
    // Sized in advance so that each thread writes only its own slot.
    QStringList uids(2);
    ASSERT_TRUE(runOnThreads(2, [&](int i) {
        ZRImportOperation& op = *operations[i];
        op.doc = qvMakeDocumentSchemaWithMOC(op.privateMOC.get());
        // Neither private context can be relied on to see the other's unsaved tag, so the shared
        // session has to supply the common uid.
        session->setTagNames(*op.doc, { QStringLiteral("Tax") });
        uids[i] = qvTagsUIDList(*op.doc).value(0);
        op.privateMOC->qvSaveToParent();
    }));
    EXPECT_FALSE(uids[0].isEmpty());
    EXPECT_EQ(uids[0], uids[1]);
    // Both contexts have saved by now, and still only one live tag may exist.
    EXPECT_EQ(liveTagTitles(open.library.moc()), QStringList { QStringLiteral("Tax") });
}
