#include "store_test_model.h"

#include "foundation/log.h"
#include "log_capture.h"

namespace {

using ImportUndoTest = StoreFixture;

// Each "import" inserts documents in a child context and saves them into the main context, as
// the import queue does, while the long group is open.
void importDocs(StoreFixture& f, ObjectContext& main, const QStringList& uids)
{
    for (const QString& uid : uids) {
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
    main->processPendingChanges();
    um->beginLongGroup();
    um->beginLongGroup(); // ignored while open
    importDocs(*this, *main, { QStringLiteral("i1"), QStringLiteral("i2") });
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

    ManagedObject* o = main->fetch(FetchRequest(QStringLiteral("Doc")))->front();
    o->setValue(QStringLiteral("title"), QStringLiteral("edited"));
    main->processPendingChanges();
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

} // namespace
