/*
 * Tests the actions of the sidebar: context menus, archive, delete, rename, new entries, paste and
 * the reset of recent imports. Building a menu with `menuForIndex` also remembers the row it was
 * made for, and the entry actions called afterwards work on that row, so the tests build a menu,
 * delete it and then call the action. Changes are saved by the actions themselves, which the tests
 * confirm by finding no unsaved changes. The tree is rebuilt later than the data changes, so
 * checks on rows wait with `rebuildUntil`. While a title is being edited, new tree content is held
 * back until the editor closes.
 */
#include "sidebar_fixture.h"

#include "model/document_tags.h"
#include "ui/toolkit/text_field.h"
#include "zimkit/string.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTreeView>

namespace {

class SidebarActionsTest : public SidebarActionsFixture {
protected:
    // The base fixture comes first, as it prepares the library. One contact, one category and one
    // tag with fixed uids are added, so that tests can address their rows by uid.
    void SetUp() override
    {
        SidebarActionsFixture::SetUp();
        ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("con1"), QStringLiteral("Hardware Store"));
        CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("cat1"), QStringLiteral("Office"));
        TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("tag1"), QStringLiteral("Tax 2024"));
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
    }

    // What a test compares of a menu item. The strings are copies, so they outlive the menu.
    struct Item {
        // The object name of the `QAction`, which is the name of the method it stands for.
        QString action;
        QString title;
        bool enabled;
        bool operator==(const Item&) const = default;
    };
    // Also makes this row the one that the entry actions work on, as any call of `menuForIndex`
    // does.
    QList<Item> menuItems(const QString& uid)
    {
        QMenu* menu = controller->menuForIndex(row(uid));
        QList<Item> items;
        for (QAction* a : menu->actions())
            items.append({ a->objectName(), a->text(), a->isEnabled() });
        // The caller owns the menu, so each call must be paired with a delete.
        delete menu;
        return items;
    }
    /// The text editor of the row being edited, if any (a closed one may wait for its deletion).
    QLineEdit* editor()
    {
        // Gives the first visible field and null when no title is being edited, so waits can use
        // it for both the opening and the closing of an editor.
        for (QLineEdit* field : tree()->treeView()->viewport()->findChildren<QLineEdit*>())
            if (field->isVisible())
                return field;
        return nullptr;
    }
    BaseSchema* recordOf(const QString& uid)
    {
        // Goes from the row to its tree node, from there to the id of the record and on to the
        // record. A uid without a row leads to an empty id.
        return dynamic_cast<BaseSchema*>(moc()->existingObject(row(uid).isValid()
                ? static_cast<ZRTreeObject*>(row(uid).data(ZRTreeModel::NodeRole).value<void*>())->entity()
                : ObjectId()));
    }
};

TEST_F(SidebarActionsTest, ContextMenuOfEachKindOfRow)
{
    auto* archivedTag = TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("tagOld"), QStringLiteral("Old"));
    // An archived record has a row only while the setting below is on, so both are saved before
    // the sidebar is shown.
    archivedTag->setArchived(true);
    library.open.library.settingsLocal()->setLShowArchived(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show();
    ASSERT_TRUE(shows(QStringLiteral("tagOld")));

    const QList<Item> entry { { QStringLiteral("doToggleArchive"), lc(QStringLiteral("Archive")), true },
        { QStringLiteral("doRenameFromMenu"), lc(QStringLiteral("Rename")), true },
        { QStringLiteral("doDeleteFromContextMenu"), lc(QStringLiteral("Delete")), true } };
    // A copy of the normal entry menu in which only the title of the first item differs.
    QList<Item> archivedEntry = entry;
    archivedEntry[0].title = lc(QStringLiteral("Unarchive"));
    const QList<Item> newContact { { QStringLiteral("doAddSender"), lc(QStringLiteral("New Contact")), true } };
    const QList<Item> newCategory { { QStringLiteral("doAddCategory"), lc(QStringLiteral("New Category")), true } };
    const QList<Item> newTag { { QStringLiteral("doAddTag"), lc(QStringLiteral("New Tag")), true } };
    // The uids cover fixed rows, group headings, the "unassigned" rows and real records. An empty
    // list means that the row's menu has no items.
    const struct {
        const char* uid;
        QList<Item> items;
    } cases[] = {
        { "all", {} },
        { "filter/starred", {} },
        { "journal/trash", { { QStringLiteral("doEmptyTrash"), lc(QStringLiteral("Empty Trash")), true } } },
        { "journal", {} },
        { "filter/recent",
            { { QStringLiteral("doResetRecentList"), lc(QStringLiteral("Reset List")), true },
                { QStringLiteral("doResetRecentList24h"), lc(QStringLiteral("Last 24h group")), true } } },
        { "senders", newContact },
        { "senders/unassigned", newContact },
        { "categories", newCategory },
        { "category/unassigned", newCategory },
        { "tags", newTag },
        { "tags/unassigned", newTag },
        { "con1", entry },
        { "cat1", entry },
        { "tag1", entry },
        { "tagOld", archivedEntry },
    };
    for (const auto& c : cases) {
        const QString uid = QString::fromLatin1(c.uid);
        ASSERT_TRUE(shows(uid)) << c.uid;
        const QList<Item> items = menuItems(uid);
        EXPECT_EQ(items.size(), c.items.size()) << c.uid;
        // Stops at the shorter list, so a wrong number of items is reported above and does not
        // lead to reading past the end.
        for (int i = 0; i < std::min(items.size(), c.items.size()); ++i) {
            EXPECT_EQ(items[i].action, c.items[i].action) << c.uid;
            EXPECT_EQ(items[i].title, c.items[i].title) << c.uid;
            EXPECT_EQ(items[i].enabled, c.items[i].enabled) << c.uid;
        }
    }
    // A click beside the rows remembers no node, so the entry actions do nothing.
    delete controller->menuForIndex(QModelIndex());
    EXPECT_FALSE(controller->selectedNodeFromContextMenu());
    // Both actions are called with no remembered node; the check after them shows that they left
    // all records alone.
    controller->doToggleArchive();
    controller->doDeleteFromContextMenu();
    EXPECT_FALSE(moc()->hasChanges());
}

// The menu items of the library window ask the sidebar whether they apply.
TEST_F(SidebarActionsTest, ValidationFollowsTheSettings)
{
    show();
    const struct {
        const char* action;
        std::function<void(bool)> set;
    } cases[] = {
        { "doAddSender", [&](bool on) { shared->setSShowContact(on); } },
        { "doAddCategory", [&](bool on) { shared->setSShowCategory(on); } },
        { "doAddTag", [&](bool on) { shared->setSShowTag(on); } },
    };
    // The action is recognised by its object name, so a bare `QAction` with that name is enough to
    // ask. Each setting is turned off and then on, and the answer must follow it both times.
    for (const auto& c : cases) {
        QAction item;
        item.setObjectName(QString::fromLatin1(c.action));
        for (bool on : { false, true }) {
            c.set(on);
            EXPECT_EQ(controller->validateUserInterfaceItem(&item), on) << c.action << " " << on;
        }
    }

    controller->doJournalView(3);
    EXPECT_EQ(shared->sJournalViewPerYear(), 3);
    EXPECT_FALSE(moc()->hasChanges()) << "saved";
    // Each choice can be used, but just the one that equals the stored number is ticked: with 3
    // stored, the item for 3 is checked and those for 1, 4, 6 and 52 are not.
    for (int periods : { 1, 3, 4, 6, 52 }) {
        QAction item;
        item.setObjectName(QStringLiteral("doJournalView"));
        item.setCheckable(true);
        item.setData(periods);
        EXPECT_TRUE(controller->validateUserInterfaceItem(&item));
        EXPECT_EQ(item.isChecked(), periods == 3) << periods;
    }
}

TEST_F(SidebarActionsTest, PasteOnTheSidebarImportsWhatTheClipboardHolds)
{
    show();
    QAction item;
    item.setObjectName(QStringLiteral("paste"));
    auto* text = new QMimeData;
    text->setText(QStringLiteral("just words"));
    // The clipboard takes ownership of the data, so neither of the two objects is deleted here.
    QGuiApplication::clipboard()->setMimeData(text);
    EXPECT_FALSE(controller->validateUserInterfaceItem(&item)) << "nothing importable";
    EXPECT_FALSE(controller->paste());
    EXPECT_EQ(library.queued().count(QStringLiteral("completion")), 0);

    auto* pdf = new QMimeData;
    pdf->setData(QStringLiteral("application/pdf"), "%PDF-1.4\n%%EOF\n");
    QGuiApplication::clipboard()->setMimeData(pdf);
    EXPECT_TRUE(controller->validateUserInterfaceItem(&item));
    // Ctrl+V on the sidebar reaches the same import.
    QAction* shortcut = controller->view()->findChild<QTreeView*>(QStringLiteral("sidebarOutline"))->actions().value(0);
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->shortcut(), QKeySequence(QKeySequence::Paste));
    shortcut->trigger();
    EXPECT_FALSE(library.queued().isEmpty()) << "the PDF is queued for import";
    // The import itself is of no interest here; it is cancelled and the waiting calls are run so
    // that nothing goes on after the test.
    library.module().importQueue()->cancelAllOperations();
    ImportLibrary::drainMainQueue();
    // The clipboard belongs to the whole application, so its content would otherwise be there for
    // the next test.
    QGuiApplication::clipboard()->clear();
}

TEST_F(SidebarActionsTest, ArchiveFromTheMenuAndBack)
{
    show();
    auto* contact = ContactSchema::qvGetRecordWithMoc(moc(), QStringLiteral("con1"));
    ASSERT_FALSE(contact->archived());
    // The menu is built just to make "con1" the remembered row; it is not shown.
    delete controller->menuForIndex(row(QStringLiteral("con1")));
    controller->doToggleArchive();
    EXPECT_TRUE(contact->archived());
    EXPECT_FALSE(moc()->hasChanges()) << "saved";
    // With archived entries hidden the row would be gone, and the way back needs it.
    library.open.library.settingsLocal()->setLShowArchived(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // Waits for the row and for its full menu of three items, since the tree is rebuilt some time
    // after the save.
    ASSERT_TRUE(
        rebuildUntil([&] { return shows(QStringLiteral("con1")) && menuItems(QStringLiteral("con1")).size() == 3; }));
    EXPECT_EQ(menuItems(QStringLiteral("con1")).first().title, lc(QStringLiteral("Unarchive")));
    delete controller->menuForIndex(row(QStringLiteral("con1")));
    controller->doToggleArchive();
    // Read from the record itself, so no rebuild has to be waited for.
    EXPECT_FALSE(contact->archived());
}

// A record that documents use is deleted only once the user agrees; the deletion is one undo step.
TEST_F(SidebarActionsTest, DeleteAsksWhenDocumentsUseItAndCanBeUndone)
{
    // doc0 and doc1 get the contact and the category, and doc0 alone gets the tag. doc2 uses none
    // of them.
    for (int i = 0; i < 3; ++i) {
        auto* d = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("doc%1").arg(i));
        d->setContact(i < 2 ? QStringLiteral("con1") : QString());
        d->setCategory(i < 2 ? QStringLiteral("cat1") : QString());
        qvSetTag(*d, QStringLiteral("tag1"), i == 0);
    }
    // Still counted as using its contact and category, which is why the table below expects 2 for
    // both.
    DocumentSchema::qvGetRecordWithMoc(moc(), QStringLiteral("doc1"))->setArchived(true); // in the Trash
    // No document names this one, so it is the case that must be deleted without a question.
    CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("cat2"), QStringLiteral("Unused"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show();
    ASSERT_TRUE(shows(QStringLiteral("cat2")));

    const struct {
        const char* uid;
        const char* field; // the document attribute that names the record; none for a tag
        int using_; // documents that name it
    } cases[]
        = { { "con1", "contact", 2 }, { "cat1", "category", 2 }, { "tag1", nullptr, 1 }, { "cat2", "category", 0 } };
    for (const auto& c : cases) {
        const QString uid = QString::fromLatin1(c.uid);
        // Fetched while the row exists. The pointer stays usable after the deletion, because
        // deleting marks the record and does not destroy it.
        BaseSchema* record = recordOf(uid);
        ASSERT_TRUE(record) << c.uid;
        // Reads the documents afresh on each call, so the same lambda gives the state before,
        // after the deletion and after the undo.
        auto named = [&] {
            QStringList docs;
            for (const char* d : { "doc0", "doc1", "doc2" }) {
                auto* doc = DocumentSchema::qvGetRecordWithMoc(moc(), QString::fromLatin1(d));
                // Without a field the entry is a tag, and tags are looked up in the document's
                // list of tag uids.
                if (c.field ? doc->textValue(QString::fromLatin1(c.field)) == uid : qvTagsUIDList(*doc).contains(uid))
                    docs.append(QString::fromLatin1(d));
            }
            return docs;
        };
        const QStringList before = named();
        EXPECT_EQ(before.size(), c.using_) << c.uid;

        // Asked, and cancelled: nothing changes.
        QString question;
        bool asked = false;
        // The button is found by its translated label, so the test also works in another language.
        // `button` is copied because the parameter is gone when the box appears.
        auto answer = [&](const char* button) {
            return answerNextMessageBox([&, button](QMessageBox* box) -> QAbstractButton* {
                asked = true;
                question = box->text();
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == lc(QString::fromLatin1(button)))
                        return b;
                return nullptr;
            });
        };
        // Nobody is asked about an unused record, so there is nothing to cancel.
        if (c.using_ > 0) {
            auto cancel = answer("Cancel");
            EXPECT_FALSE(controller->deleteItem(tree()->model()->sharedNodeForIndex(row(uid)))) << c.uid;
            EXPECT_TRUE(asked) << c.uid;
            EXPECT_TRUE(question.contains(record->title())) << question.toStdString();
            EXPECT_FALSE(record->qvIsDeleted()) << c.uid;
            EXPECT_EQ(named(), before) << c.uid;
        }

        // Reset, as the cancelled attempt has already set it and the check below must be about
        // this attempt alone.
        asked = false;
        {
            auto confirm = answer("Delete");
            EXPECT_TRUE(controller->deleteItem(tree()->model()->sharedNodeForIndex(row(uid)))) << c.uid;
        }
        // For "cat2" the count is 0, so the prepared answer must stay unused.
        EXPECT_EQ(asked, c.using_ > 0) << c.uid;
        // A deleted record is marked as deleted and as archived; the undo has to clear both.
        EXPECT_TRUE(record->qvIsDeleted()) << c.uid;
        EXPECT_TRUE(record->archived()) << c.uid;
        EXPECT_FALSE(moc()->hasChanges()) << "saved: " << c.uid;
        // A contact or category leaves its documents; a tag stays in their lists.
        EXPECT_EQ(named(), c.field ? QStringList() : before) << c.uid;
        ASSERT_TRUE(rebuildUntil([&] { return !shows(uid); })) << c.uid;

        ZRUndoManager* undo = moc()->undoManager();
        // One single undo has to bring back the record and, for a contact or category, its name in
        // the documents.
        ASSERT_TRUE(undo && undo->canUndo()) << c.uid;
        EXPECT_EQ(undo->undoActionName(), lc(QStringLiteral("Delete")));
        undo->undo();
        // The undo changes the records but leaves saving to the caller.
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
        EXPECT_FALSE(record->qvIsDeleted()) << c.uid;
        EXPECT_FALSE(record->archived()) << c.uid;
        EXPECT_EQ(named(), before) << "undone: " << c.uid;
        // With the row back, the next case starts from the same data as this one.
        EXPECT_TRUE(rebuildUntil([&] { return shows(uid); })) << c.uid;
    }
}

TEST_F(SidebarActionsTest, ResetRecentImportsSelectsThem)
{
    show();
    // Each action is given as a member pointer together with whether it should store the current
    // time.
    const struct {
        void (ZRMainViewController::*action)();
        bool now;
    } cases[] = { { &ZRMainViewController::doResetRecentList, true },
        { &ZRMainViewController::doResetRecentList24h, false } };
    for (const auto& c : cases) {
        // Another row is selected first, so the selection checked at the end must come from the
        // action.
        tree()->selectNodeByUID(QStringLiteral("all"));
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        (controller->*c.action)();
        const double stored = shared->sImportDateRecent();
        if (c.now) {
            // Single precision keeps the time to about two minutes.
            EXPECT_NEAR(stored, double(before), 300.0);
        } else {
            // The 24 hour variant stores zero in place of a time, and zero is exact in a float, so
            // no tolerance is needed.
            EXPECT_EQ(stored, 0.0);
        }
        EXPECT_FALSE(moc()->hasChanges()) << "saved";
        ASSERT_TRUE(tree()->selectedNode());
        EXPECT_EQ(tree()->selectedNode()->uid(), QStringLiteral("filter/recent"));
    }
}

// A new entry arrives with the rebuilt tree, selected, with its empty title being edited.
TEST_F(SidebarActionsTest, NewEntriesAreSelectedAndNamedInPlace)
{
    show();
    const struct {
        void (ZRMainViewController::*action)();
        const char* entity;
        const char* title;
    } cases[] = { { &ZRMainViewController::doAddSender, "ContactSchema", "Bakery" },
        { &ZRMainViewController::doAddCategory, "CategorySchema", "Food" },
        { &ZRMainViewController::doAddTag, "TagSchema", "Holiday" } };
    for (const auto& c : cases) {
        (controller->*c.action)();
        // The record is saved with its empty title already; the name typed later is a second save.
        EXPECT_FALSE(moc()->hasChanges()) << "saved: " << c.entity;
        ASSERT_TRUE(tree()->nextUIDToBeSelected()) << c.entity;
        // Copied before the rebuild, which uses the noted uid to select the new row.
        const QString uid = *tree()->nextUIDToBeSelected();
        // There is no row to edit until the tree has been rebuilt, so the editor appears only
        // then.
        ASSERT_TRUE(rebuildUntil([&] { return editor() != nullptr; })) << c.entity;
        ASSERT_TRUE(tree()->selectedNode());
        EXPECT_EQ(tree()->selectedNode()->uid(), uid);
        EXPECT_TRUE(editor()->text().isEmpty());
        QTest::keyClicks(editor(), QString::fromLatin1(c.title));
        QTest::keyClick(editor(), Qt::Key_Return);
        // The editor closes after Return has been handled, and the title is read once it has gone.
        EXPECT_TRUE(waitUntil([&] { return editor() == nullptr; }));
        const auto records
            = qvFetch(moc(), QString::fromLatin1(c.entity), Predicate::equal(QStringLiteral("uid"), uid));
        // Exactly one record must have the uid: none would mean that it was lost, two that it was
        // created twice.
        ASSERT_TRUE(records && records->size() == 1) << c.entity;
        EXPECT_EQ(records->first()->textValue(QStringLiteral("title")), QString::fromLatin1(c.title));
        EXPECT_FALSE(moc()->hasChanges()) << "the new title is saved";
        // The row must show the new title as well, not just the record.
        EXPECT_EQ(row(uid).data().toString(), QString::fromLatin1(c.title));
    }
}

TEST_F(SidebarActionsTest, RenameFromTheMenuEditsTheTitle)
{
    show();
    // "All" has no record: nothing to edit.
    delete controller->menuForIndex(row(QStringLiteral("all")));
    controller->doRenameFromMenu();
    EXPECT_EQ(editor(), nullptr);

    delete controller->menuForIndex(row(QStringLiteral("cat1")));
    controller->doRenameFromMenu();
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->text(), QStringLiteral("Office"));
    // Selected so that typing replaces "Office"; otherwise the keys could be added to the old
    // text.
    editor()->selectAll();
    QTest::keyClicks(editor(), QStringLiteral("Office Supplies"));
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return editor() == nullptr; }));
    EXPECT_EQ(
        CategorySchema::qvGetRecordWithMoc(moc(), QStringLiteral("cat1"))->title(), QStringLiteral("Office Supplies"));
    EXPECT_FALSE(moc()->hasChanges());

    // Escape leaves the title as it was.
    delete controller->menuForIndex(row(QStringLiteral("cat1")));
    controller->doRenameFromMenu();
    ASSERT_TRUE(editor());
    QTest::keyClicks(editor(), QStringLiteral("xyz"));
    QTest::keyClick(editor(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return editor() == nullptr; }));
    // The title from the first rename must still be there, without the "xyz" typed before Escape.
    EXPECT_EQ(
        CategorySchema::qvGetRecordWithMoc(moc(), QStringLiteral("cat1"))->title(), QStringLiteral("Office Supplies"));
}

// A tree rebuilt while a title is edited waits for the editor, which keeps what was typed.
TEST_F(SidebarActionsTest, RefreshWhileEditingKeepsTheEditorAndAppliesAfter)
{
    show();
    delete controller->menuForIndex(row(QStringLiteral("tag1")));
    controller->doRenameFromMenu();
    // Turns null if the editor is destroyed, so the check after the rebuild can tell whether this
    // very field survived.
    QPointer<QLineEdit> field = editor();
    ASSERT_TRUE(field);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Tax 2025"));
    // Badge passes repaint every row meanwhile; what was typed stays.
    tree()->model()->badgesDidChange();
    EXPECT_EQ(field->text(), QStringLiteral("Tax 2025"));

    // Another computer's change arrives meanwhile.
    TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("tag2"), QStringLiteral("Receipts"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    // The new content is ready but held, because putting it in would replace the rows under the
    // open editor.
    ASSERT_TRUE(rebuildUntil([&] { return tree()->hasHeldContent(); }));
    EXPECT_TRUE(field) << "the editor stays open";
    EXPECT_EQ(field->text(), QStringLiteral("Tax 2025"));
    // The record is already saved, but its row must wait until editing ends.
    EXPECT_FALSE(shows(QStringLiteral("tag2")));

    QTest::keyClick(field, Qt::Key_Return);
    // Return ends the editing, which lets the held content in; "tag2" then gets its row without a
    // further change.
    EXPECT_TRUE(waitUntil([&] { return !tree()->hasHeldContent() && shows(QStringLiteral("tag2")); }));
    // The typed title has to be stored, although the held content was built while the old one was
    // still in the record.
    EXPECT_EQ(TagSchema::qvGetRecordWithMoc(moc(), QStringLiteral("tag1"))->title(), QStringLiteral("Tax 2025"));
    ASSERT_TRUE(tree()->selectedNode());
    EXPECT_EQ(tree()->selectedNode()->uid(), QStringLiteral("tag1")) << "the selection survives";
}

} // namespace
