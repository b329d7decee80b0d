/*
 * Checks how long undo groups and a filtered list follow changes in the main context. The first
 * two tests save records through child contexts, step the undo manager back and forth, and compare
 * the uids a fetch finds after the steps. The third sorts and filters records of the same entity
 * in an ObjectArrayModel. Edits made directly in the main context are handed on with
 * processPendingChanges() before the checks that rely on them.
 */
#include "store_test_model.h"

#include "foundation/zim_log.h"
#include "log_capture.h"
#include "store/object_array_model.h"

#include <QAbstractItemModelTester>

namespace {

using ImportUndoTest = StoreFixture;

// Each "import" inserts documents in a child context and saves them into the main context, as
// the import queue does, while the long group is open.
void importDocs(StoreFixture& f, ObjectContext& main, const QStringList& uids)
{
    for (const QString& uid : uids) {
        // The child and both saves are made anew for each uid, so three uids mean three separate
        // saves of the main context, which the open group has to hold together.
        ObjectContext child(&main);
        ManagedObject* o = child.insertObject(QStringLiteral("Doc"));
        o->setValue(QStringLiteral("uid"), uid);
        ASSERT_TRUE(child.save());
        ASSERT_TRUE(main.save());
    }
    (void)f;
}

TEST_F(ImportUndoTest, TwoImportsInOneLongGroupUndoAsOneStepAndRedoBack)
{
    LogCapture logs;
    ZRUndoManager* um = main->undoManager();
    doc(*main, QStringLiteral("before"));
    // Registers the insert of "before" while no group is open. Left pending, it could fall into
    // the long group and vanish with the import on the first undo.
    main->processPendingChanges();
    um->beginLongGroup();
    um->beginLongGroup(); // ignored while open
    importDocs(*this, *main, { QStringLiteral("i1"), QStringLiteral("i2") });
    // A step for "before" exists already, yet none is offered while the group is open.
    EXPECT_FALSE(um->canUndo());
    importDocs(*this, *main, { QStringLiteral("i3") });
    um->endLongGroup();
    ASSERT_TRUE(um->canUndo());
    EXPECT_EQ(um->undoActionName(), QStringLiteral("Import"));

    um->undo();
    EXPECT_EQ(fetchUids(*main, Predicate()), QStringList { "before" });
    const QStringList lines = logs.startingWith(QStringLiteral("Undo:"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Undo: undo, 5 times"))) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Undo: Long Marker = 1 | end")));
    um->redo();
    EXPECT_EQ(fetchUids(*main, Predicate()), (QStringList { "before", "i1", "i2", "i3" }));
    um->undo();
    um->undo(); // the plain insert before the import is its own step
    EXPECT_TRUE(fetchUids(*main, Predicate()).isEmpty());
}

TEST_F(ImportUndoTest, UndoDuringAnOpenGroupClosesItAndAnEditAfterIsItsOwnStep)
{
    ZRUndoManager* um = main->undoManager();
    um->beginLongGroup();
    importDocs(*this, *main, { QStringLiteral("i1") });
    um->undo(); // closes the group first, then removes the import
    EXPECT_FALSE(um->groupActive());
    EXPECT_TRUE(fetchUids(*main, Predicate()).isEmpty());
    um->redo();

    // The child context that made i1 is gone, so the record is fetched from the main context.
    ManagedObject* o = main->fetch(FetchRequest(QStringLiteral("Doc")))->front();
    o->setValue(QStringLiteral("title"), QStringLiteral("edited"));
    main->processPendingChanges();
    // Takes back the title alone; had the edit joined the import's group, i1 would disappear as
    // well.
    um->undo();
    EXPECT_EQ(o->textValue(QStringLiteral("title")), QString());
    EXPECT_EQ(fetchUids(*main, Predicate()), QStringList { "i1" });
    um->undo();
    EXPECT_TRUE(fetchUids(*main, Predicate()).isEmpty());

    um->beginLongGroup();
    um->removeAllActions();
    EXPECT_FALSE(um->groupActive());
    um->endLongGroup(); // nothing to close
    EXPECT_FALSE(um->canUndo());
}

TEST_F(ImportUndoTest, ArrayModelNeverShowsSoftDeletedRecordsWhateverItsFilter)
{
    for (const char* u : { "b", "a", "c" })
        doc(*main, QString::fromLatin1(u), QStringLiteral("T ") + QString::fromLatin1(u));
    doc(*main, QStringLiteral("gone"), QStringLiteral("T gone"))->setValue(QStringLiteral("deleted_"), true);
    ASSERT_TRUE(main->save());
    const Predicate live = Predicate::notEqual("deleted_", true);
    // The live predicate is passed apart from the filter, which starts empty, so replacing the
    // filter later leaves the exclusion of deleted records in place.
    ObjectArrayModel arrayModel(main.get(), QStringLiteral("Doc"), live, {}, { { QStringLiteral("uid"), true } });
    // Watches the model's signals through the changes below; in Fatal mode the first inconsistency
    // aborts the program.
    QAbstractItemModelTester tester(&arrayModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    arrayModel.forceLoad();
    EXPECT_EQ(uids(arrayModel.arrangedObjects()), (QStringList { "a", "b", "c" }));
    EXPECT_EQ(arrayModel.data(arrayModel.index(0, 0)).toString(), QStringLiteral("T a"));

    // Each of these would let "gone" through on its own: no filter, one asking for deleted records
    // outright, and a title prefix, where "t" matches "T gone" because case is ignored.
    for (const Predicate& filter : { Predicate(), Predicate::equal("deleted_", true),
             Predicate::compare("title", Predicate::Op::BeginsWith, QStringLiteral("t"), Predicate::CaseInsensitive) }) {
        arrayModel.setFilterPredicate(filter);
        EXPECT_FALSE(uids(arrayModel.arrangedObjects()).contains(QStringLiteral("gone"))) << filter.toString().toStdString();
    }
    // A record soft-deleted after loading leaves the list with the next change set.
    arrayModel.setFilterPredicate({});
    main->fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", QStringLiteral("a"))))
        ->front()
        ->setValue(QStringLiteral("deleted_"), true);
    main->processPendingChanges();
    EXPECT_EQ(uids(arrayModel.arrangedObjects()), (QStringList { "b", "c" }));
    doc(*main, QStringLiteral("d"));
    main->processPendingChanges();
    // The rows are b, c and the new d; "a" does not come back.
    EXPECT_EQ(arrayModel.rowCount(), 3);
}

} // namespace
