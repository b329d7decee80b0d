// The recorder against the user's undo stack, against restarts, and against a round that saves
// while the user goes on editing.
#include "sync_machine.h"

#include <chrono>
#include <future>
#include <string_view>
#include <thread>

namespace {

using SyncRecordingTest = SyncSimulationTest;

QString text(const char* value) { return QString::fromUtf8(value); }

/// Every machine holds the same records as the first.
void expectEqualDumps(const std::vector<Machine*>& machines)
{
    for (size_t i = 1; i < machines.size(); ++i)
        EXPECT_EQ(machines[i]->dump(), machines[0]->dump()) << "machine " << i;
}

} // namespace

TEST_F(SyncRecordingTest, UndoAndRedoOfAnEditAreTheUsersOwnStepsAndEachReachesTheOtherMachine)
{
    Machine a(package, clientIdStartingWith('a'));
    Machine b(package, clientIdStartingWith('b'));
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), text("d"), text("one"));
    a.commit();
    b.sync();

    // The recorder's bookkeeping of the edit is no change of the user's: no second change set.
    int localChangeSets = 0;
    QObject::connect(a.moc(), &ObjectContext::objectsDidChange,
        [&](const ChangeSet& changes) { localChangeSets += changes.origin == ChangeOrigin::Local ? 1 : 0; });
    a.document(text("d"))->setTitle(text("two"));
    a.moc()->processPendingChanges();
    a.moc()->processPendingChanges();
    EXPECT_EQ(localChangeSets, 1);
    a.commit();
    EXPECT_FALSE(a.moc()->hasChanges());
    b.sync();
    ASSERT_EQ(b.document(text("d"))->title(), text("two"));

    ZRUndoManager* undo = a.moc()->undoManager();
    const struct {
        const char* step;
        bool isUndo;
        const char* title;
    } steps[] = { { "undo", true, "one" }, { "redo", false, "two" }, { "undo again", true, "one" } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        ASSERT_TRUE(step.isUndo ? undo->canUndo() : undo->canRedo());
        const qint64 index = a.engine->status().localIndex;
        step.isUndo ? undo->undo() : undo->redo();
        a.commit();
        EXPECT_EQ(a.document(text("d"))->title(), text(step.title));
        EXPECT_EQ(a.engine->status().localIndex, index + 1); // one transaction file per step
        b.sync();
        EXPECT_EQ(b.document(text("d"))->title(), text(step.title));
    }
    // Below the edit lies the creation of the record.
    undo->undo();
    EXPECT_TRUE(a.document(text("d")) == nullptr);
}

TEST_F(SyncRecordingTest, AfterUndoRedoOrRestoreAndARestartTheNextEditReachesEveryMachine)
{
    const struct {
        const char* name;
        std::function<void(Machine&)> steps;
    } cases[] = {
        { "undo of an edit",
            [](Machine& m) {
                m.document(text("d"))->setTitle(text("two"));
                m.commit();
                m.moc()->undoManager()->undo();
                m.commit();
            } },
        { "undo and redo of an edit",
            [](Machine& m) {
                m.document(text("d"))->setTitle(text("two"));
                m.commit();
                m.moc()->undoManager()->undo();
                m.commit();
                m.moc()->undoManager()->redo();
                m.commit();
            } },
        { "a removed record restored by undo",
            [](Machine& m) {
                m.moc()->deleteObject(m.document(text("d")));
                m.commit();
                m.moc()->undoManager()->undo();
                m.commit();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedPackage shared;
        Machine a(shared, clientIdStartingWith('a'));
        Machine b(shared, clientIdStartingWith('b'));
        Machine c3(shared, clientIdStartingWith('c'));
        DocumentSchema::qvCreateRecordWithMoc(a.moc(), text("d"), text("one"));
        a.commit();
        b.sync();
        c3.sync();

        c.steps(a);
        b.sync(); // B takes every step as it happens, C only at the end
        a.reopen();
        ASSERT_TRUE(a.document(text("d")));
        a.document(text("d"))->setTitle(text("last"));
        a.commit();
        b.sync();
        c3.sync();
        for (Machine* m : { &a, &b, &c3 }) {
            ASSERT_TRUE(m->document(text("d")));
            EXPECT_EQ(m->document(text("d"))->title(), text("last"));
        }
        expectEqualDumps({ &a, &b, &c3 });
    }
}

TEST_F(SyncRecordingTest, AnEditMadeWhileARoundSavesIsRecordedAndEveryMachineAgrees)
{
    const struct {
        const char* name;
        const char* uid;
        const char* key;
        bool processed; ///< the main context processes the edit before the round saves
    } cases[] = {
        { "another record", "e", "notes", true },
        { "another key of the record the round changes", "d", "notes", true },
        { "the key the round changes", "d", "title", true },
        { "the key the round changes, the edit not processed yet", "d", "title", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SharedPackage shared;
        Machine user(shared, clientIdStartingWith('a'));
        Machine other(shared, clientIdStartingWith('b'));
        Machine third(shared, clientIdStartingWith('c'));
        DocumentSchema::qvCreateRecordWithMoc(other.moc(), text("d"), text("d0"));
        DocumentSchema::qvCreateRecordWithMoc(other.moc(), text("e"), text("e0"));
        other.commit();
        user.sync();
        third.sync();
        // The user's machine is ahead: its versions of d are above the one the other machine sends.
        for (const char* notes : { "n1", "n2" }) {
            user.document(text("d"))->setNotes(text(notes));
            user.commit();
        }
        other.document(text("d"))->setTitle(text("from other"));
        other.commit();

        // The user's round runs on a worker thread and is held just before its save; the user edits
        // meanwhile.
        std::promise<void> held;
        std::promise<void> go;
        std::shared_future<void> goSignal = go.get_future().share();
        bool first = true;
        user.engine->setRoundSaveHook([&] {
            if (!std::exchange(first, false))
                return;
            held.set_value();
            goSignal.wait();
        });
        std::thread round([&] { user.engine->runSyncOperation(); });
        const bool reached = held.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (reached) {
            user.document(text(c.uid))->setValue(text(c.key), text("from user"));
            if (c.processed)
                user.moc()->processPendingChanges();
        }
        go.set_value();
        round.join();
        user.engine->setRoundSaveHook({});
        ASSERT_TRUE(reached);
        user.commit();
        // Whichever save committed the edit's batch (the round's own, from its thread), its file is
        // on disk now, before the user's machine runs its event loop or its next round.
        other.sync();
        EXPECT_EQ(other.document(text(c.uid))->textValue(text(c.key)), text("from user"));

        for (Machine* m : { &user, &other, &third, &user, &other, &third })
            m->sync();
        const bool roundsKey = std::string_view(c.uid) == "d" && std::string_view(c.key) == "title";
        for (Machine* m : { &user, &other, &third }) {
            EXPECT_EQ(m->document(text(c.uid))->textValue(text(c.key)), text("from user"));
            if (!roundsKey) {
                EXPECT_EQ(m->document(text("d"))->title(), text("from other"));
            }
        }
        expectEqualDumps({ &user, &other, &third });

        // The next edits take versions above all the user's machine has sent, before and after a
        // restart.
        for (const bool restart : { false, true }) {
            if (restart)
                user.reopen();
            const QString edit = restart ? text("after a restart") : text("again from user");
            user.document(text(c.uid))->setValue(text(c.key), edit);
            user.commit();
            other.sync();
            third.sync();
            for (Machine* m : { &other, &third })
                EXPECT_EQ(m->document(text(c.uid))->textValue(text(c.key)), edit);
            expectEqualDumps({ &user, &other, &third });
        }
    }
}
