/*
 * Drives the commands on listed documents, such as confirm, flag, paid, trash, duplicate and copy,
 * from the context menu, the main menus, the inspector's buttons and drops on the sidebar. The
 * tests save their records before opening the window, then pick rows and run a command. The rows
 * of a context menu take the place of the selection until clearContextRows is called. Results are
 * read back from the records, the list's selection, the clipboard and the undo manager. The
 * selection and the inspector may follow a command late, so the tests poll for them with
 * waitUntil.
 */
#include "document_actions_fixture.h"
#include "widget_test_helpers.h"

#include "model/context_helpers.h"
#include "model/document_tags.h"
#include "settings/template_storage.h"
#include "settings/token.h"
#include "store/undo_manager.h"
#include "ui/detail/detail_view_controller.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/sidebar/tree_model.h"
#include "ui/toolkit/text_field.h"
#include "zimkit/date.h"

#include "import/pasteboard_formats.h"

#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <QWindow>

namespace {

TEST_F(DocumentActionsTest, TheContextMenuShowsTheItemsForTheRowsItActsOn)
{
    document(QStringLiteral("open"));
    document(QStringLiteral("linked"), QDate(2024, 2, 1))->setUrlString(QStringLiteral("https://example.com/x"));
    document(QStringLiteral("trashed"), QDate(2024, 3, 1))->setArchived(true);
    // Payments start switched off, which hides doConfirmAndPaid in the first menus.
    shared()->setSShowPayment(false);
    save();
    openWindow();
    show(QStringLiteral("all"));
    // A missing item is reported as a failure here as well as returned as false. Without that,
    // EXPECT_FALSE(shown(...)) would also pass for a misspelled action name.
    const auto shown = [&](QMenu* menu, const char* action) {
        QAction* a = item(menu, QString::fromLatin1(action));
        EXPECT_TRUE(a) << action;
        return a && a->isVisible();
    };
    QMenu* menu = contextMenuAt(QStringLiteral("open"));
    EXPECT_TRUE(shown(menu, "doTrash"));
    EXPECT_FALSE(shown(menu, "doTrashRestore"));
    EXPECT_FALSE(shown(menu, "doTrashDeletePermanently"));
    EXPECT_FALSE(shown(menu, "doConfirmAndPaid")) << "payments are off";
    EXPECT_FALSE(shown(menu, "doMenuOpenOriginalSourceURL"));
    menu = contextMenuAt(QStringLiteral("linked"));
    EXPECT_TRUE(shown(menu, "doMenuOpenOriginalSourceURL"));
    // A null uid asks for the menu with no row under it. The two items react differently: doTrash
    // is hidden, while doFlag stays in the menu and is disabled.
    menu = contextMenuAt(QString());
    EXPECT_FALSE(shown(menu, "doTrash")) << "no rows";
    EXPECT_FALSE(item(menu, QStringLiteral("doFlag"))->isEnabled());

    // The setting changes while the window is already open, so the next menu has to go by the
    // current value and not by one read when the window was made.
    shared()->setSShowPayment(true);
    save();
    show(QStringLiteral("journal/trash"));
    menu = contextMenuAt(QStringLiteral("trashed"));
    EXPECT_FALSE(shown(menu, "doTrash")) << "every row is in the trash";
    EXPECT_TRUE(shown(menu, "doTrashRestore"));
    EXPECT_TRUE(shown(menu, "doTrashDeletePermanently"));
    EXPECT_TRUE(shown(menu, "doConfirmAndPaid"));
    controller()->clearContextRows();
}

TEST_F(DocumentActionsTest, CopyFromTheContextMenuPutsTheRowsItActsOnOnTheClipboard)
{
    document(QStringLiteral("first"));
    document(QStringLiteral("second"), QDate(2024, 2, 1));
    save();
    openWindow();
    show(QStringLiteral("all"));
    // Emptied first, so that whatever is found on the clipboard later was put there by this test's
    // copy.
    QGuiApplication::clipboard()->clear();
    QMenu* menu = contextMenuAt(QString());
    EXPECT_FALSE(item(menu, QStringLiteral("copy"))->isEnabled()) << "no rows";

    // No row is selected at this point. The copy has to take its document from the row under the
    // menu.
    menu = contextMenuAt(QStringLiteral("second"));
    QAction* copy = item(menu, QStringLiteral("copy"));
    ASSERT_TRUE(copy && copy->isEnabled());
    copy->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat(ZRPasteboardType::quorvel3()));
    const QString payload = QString::fromUtf8(data->data(ZRPasteboardType::quorvel3()));
    // The uids are searched with their JSON quotes, so a match is a whole string and not a part of
    // a longer one.
    EXPECT_TRUE(payload.contains(QStringLiteral("\"second\""))) << "the right-clicked row";
    EXPECT_FALSE(payload.contains(QStringLiteral("\"first\"")));
    controller()->clearContextRows();
}

TEST_F(DocumentActionsTest, ConfirmSelectsTheNextUnconfirmedDocumentUnlessFromAContextMenu)
{
    // Newest first: d3, d2, d1, d0.
    for (int i = 0; i < 4; ++i)
        document(QStringLiteral("d%1").arg(i), QDate(2024, 1, 1 + i));
    save();
    openWindow();
    // The search for the next unconfirmed document goes down from the selected row and then starts
    // again at the top. With nothing confirmed, d2 leads to d1. With d1 and d0 confirmed, d2 leads
    // to d3. From d0, the last row, it is d3 and not the nearer d1, which shows the wrap. When no
    // other is left, or when the command comes from a context menu, the selection stays.
    const struct {
        const char* node;
        QStringList confirmed; // before the action
        QStringList selected;
        bool fromContextMenu;
        QStringList expected;
    } cases[] = {
        { "all", {}, { "d2" }, false, { "d1" } },
        { "all", { "d1", "d0" }, { "d2" }, false, { "d3" } },
        { "all", { "d3", "d1", "d0" }, { "d2" }, false, { "d2" } },
        { "all", {}, { "d2" }, true, { "d2" } },
        { "filter/inbox", {}, { "d0" }, false, { "d3" } },
        { "filter/inbox", { "d1" }, { "d2" }, false, { "d0" } },
    };
    for (const auto& c : cases) {
        // The cases share four documents, and each case confirms one of them, so all four are set
        // again to what the case needs.
        for (int i = 0; i < 4; ++i) {
            const QString uid = QStringLiteral("d%1").arg(i);
            get(uid)->setConfirmed(c.confirmed.contains(uid));
        }
        save();
        // Passing through "all" makes a case enter its node anew. The last two cases both use the
        // inbox, and the first of them has just confirmed d0 there.
        show(QStringLiteral("all"));
        show(QString::fromLatin1(c.node));
        select(c.selected);
        // The menu is opened on the selected row itself, so this case differs from the first one
        // in where the command comes from and not in the document it acts on.
        if (c.fromContextMenu)
            controller()->openContextMenuAtRow(rowOf(c.selected.first()));
        target()->actions().confirmAndPaid(false);
        // The context rows would otherwise still be in force for the next case, which acts on a
        // plain selection.
        controller()->clearContextRows();
        EXPECT_TRUE(get(c.selected.first())->confirmed());
        EXPECT_TRUE(waitUntil([&] { return selected() == c.expected; }))
            << c.node << " from " << c.selected.first().toStdString() << ": " << selected().join(u',').toStdString();
    }
}

TEST_F(DocumentActionsTest, ConfirmWithOptionSetsThePaymentDateOnlyWhilePaymentsAreShown)
{
    const QDateTime today = dayStart(QDateTime::currentDateTime());
    // With payments shown, a dated document takes its own date as the payment date, here 1 January
    // 2024 at 9:00, and an undated one takes the start of today. With payments off, the document
    // is confirmed but gets no payment date, even though it has a date to offer.
    const struct {
        bool showPayment;
        bool dated;
        std::optional<QDateTime> paymentDate;
    } cases[] = {
        { true, true, QDateTime(QDate(2024, 1, 1), QTime(9, 0)) },
        { true, false, today },
        { false, true, std::nullopt },
    };
    document(QStringLiteral("doc"));
    save();
    openWindow();
    show(QStringLiteral("all"));
    for (const auto& c : cases) {
        DocumentSchema* d = get(QStringLiteral("doc"));
        // All cases use the same document, so the confirmation and the payment date left by the
        // previous case are taken back. An invalid QDateTime means that no date is set.
        d->setConfirmed(false);
        d->setPaymentDate(QDateTime());
        d->setDate(c.dated ? QDateTime(QDate(2024, 1, 1), QTime(9, 0)) : QDateTime());
        shared()->setSShowPayment(c.showPayment);
        save();
        select({ QStringLiteral("doc") });
        target()->actions().doConfirm(true);
        EXPECT_TRUE(d->confirmed());
        // An invalid payment date is turned into nullopt, so that "no date" can be compared with
        // the table like any other value.
        EXPECT_EQ(d->paymentDate().isValid() ? std::optional<QDateTime>(d->paymentDate()) : std::nullopt, c.paymentDate)
            << c.showPayment << c.dated;
    }
}

TEST_F(DocumentActionsTest, TwoDocumentsWithoutReferenceGetConsecutiveNumbers)
{
    shared()->setSShowReference(true);
    // The reference is the fixed text "R-" followed by a counter, so two documents numbered in a
    // row must get different texts.
    const ZRTemplate counterTemplate { QStringLiteral("R-"),
        ZRToken::make(ZRTokenKind::Counter, QStringLiteral("Counter"), QStringLiteral("counter")) };
    shared()->setSTemplateReference(qvQuorvelDataSerialize(ZRArchivedObject(counterTemplate)));
    document(QStringLiteral("a"));
    document(QStringLiteral("b"), QDate(2024, 1, 2));
    // This document already has a name. It is confirmed with the others but must keep the name and
    // use up no number, which is why the counter is expected to rise by two and not by three.
    document(QStringLiteral("named"), QDate(2024, 1, 3))->setName(QStringLiteral("R-1"));
    save();
    openWindow();
    show(QStringLiteral("all"));
    const qint64 counter = shared()->sReferenceCounter();
    // Asking for the next number leaves the counter as it is. Otherwise the check for counter + 2
    // below, which starts from the value read before this call, would not hold.
    const QString first = lib().nextReferenceNumber();
    select({ QStringLiteral("named"), QStringLiteral("b"), QStringLiteral("a") });
    target()->doConfirm();
    EXPECT_EQ(shared()->sReferenceCounter(), counter + 2);
    EXPECT_EQ(get(QStringLiteral("named"))->name(), QStringLiteral("R-1"));
    const QString b = get(QStringLiteral("b"))->name();
    const QString a = get(QStringLiteral("a"))->name();
    EXPECT_EQ(b, first) << "row order: b is listed above a";
    // a got the number after b's.
    shared()->setSReferenceCounter(counter + 1);
    EXPECT_EQ(a, lib().nextReferenceNumber());
    // Puts back the value the command had left.
    shared()->setSReferenceCounter(counter + 2);
    EXPECT_NE(a, b);
}

TEST_F(DocumentActionsTest, FlagFlipsEachDocumentAndPaidKeepsADocumentWithoutDateUnpaid)
{
    // One document starts with the star and one without, which tells a flip of each from setting
    // the same value on both.
    document(QStringLiteral("starred"))->setStar(true);
    document(QStringLiteral("plain"), QDate(2024, 1, 2));
    document(QStringLiteral("undated"), QDate());
    save();
    openWindow();
    show(QStringLiteral("all"));
    select({ QStringLiteral("starred"), QStringLiteral("plain") });
    target()->doFlag();
    EXPECT_FALSE(get(QStringLiteral("starred"))->star());
    EXPECT_TRUE(get(QStringLiteral("plain"))->star());

    // The two paid commands run one after the other on the same selection, so the second one meets
    // a document that already has a payment date and one that does not.
    select({ QStringLiteral("plain"), QStringLiteral("undated") });
    // Takes each document's own date as its payment date. The undated one has none to take and
    // stays unpaid.
    target()->doMenuPaid();
    EXPECT_EQ(get(QStringLiteral("plain"))->paymentDate(), QDateTime(QDate(2024, 1, 2), QTime(9, 0)));
    EXPECT_FALSE(get(QStringLiteral("undated"))->paymentDate().isValid());
    // Fills in today where a payment date is missing. For "plain" that changes nothing: it keeps 2
    // January.
    target()->doMenuPaidToday();
    EXPECT_EQ(get(QStringLiteral("plain"))->paymentDate(), QDateTime(QDate(2024, 1, 2), QTime(9, 0)))
        << "a payment date stays";
    EXPECT_EQ(get(QStringLiteral("undated"))->paymentDate(), dayStart(QDateTime::currentDateTime()));
    // The commands save by themselves; the test has not saved since the window was opened.
    EXPECT_FALSE(moc()->hasChanges());
}

TEST_F(DocumentActionsTest, TrashStopsTheImportAndRestoreBringsItBack)
{
    // The busy flag marks a document whose import is still running.
    document(QStringLiteral("busy"))->setBusy(true);
    save();
    openWindow();
    show(QStringLiteral("all"));
    select({ QStringLiteral("busy") });
    target()->doTrash();
    // The fixture's import module notes the uids it was told to stop. Exactly one entry means that
    // the import was stopped once, for this document.
    EXPECT_EQ(importModule().stopped, QStringList({ "busy" }));
    EXPECT_TRUE(get(QStringLiteral("busy"))->archived());
    // The flag has to go together with the import, or the document would stay marked as busy in
    // the trash.
    EXPECT_FALSE(get(QStringLiteral("busy"))->busy());
    // Restore acts on the selection as well, so the row has to be picked again in the node that
    // now lists it.
    show(QStringLiteral("journal/trash"));
    select({ QStringLiteral("busy") });
    target()->doTrashRestore();
    EXPECT_FALSE(get(QStringLiteral("busy"))->archived());
}

TEST_F(DocumentActionsTest, DeletePermanentlyDeletesTheRightClickedTrashedRowAfterOK)
{
    // Three trashed documents play three parts: t1 is selected, t2 is right-clicked and t3 is
    // neither. Each kind of mistaken target shows up as a different record being deleted.
    for (const char* uid : { "t1", "t2", "t3" })
        document(QString::fromLatin1(uid))->setArchived(true);
    document(QStringLiteral("open"));
    save();
    openWindow();
    // The order of the cases matters: the cancelled question must leave t2 in place for the one
    // that is answered with OK.
    const struct {
        const char* node;
        const char* clicked;
        const char* answer; // none: no question is expected
        bool deleted;
    } cases[] = {
        { "journal/trash", "t2", "Cancel", false },
        { "journal/trash", "t2", "OK", true },
        { "all", "open", nullptr, false },
    };
    for (const auto& c : cases) {
        show(QString::fromLatin1(c.node));
        select({ QStringLiteral("t1") });
        controller()->openContextMenuAtRow(rowOf(QString::fromLatin1(c.clicked)));
        bool asked = false;
        // Set up before the command, so that it is ready when the box opens. The return type is
        // written out because the lambda returns both a button and nullptr, which could not be
        // deduced to one type.
        auto answer = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
            asked = true;
            for (QAbstractButton* b : box->buttons())
                if (c.answer && b->text() == QString::fromLatin1(c.answer))
                    return b;
            return nullptr;
        });
        target()->doTrashDeletePermanently();
        controller()->clearContextRows();
        // Both halves of the condition are needed. There is no modal widget before the box has
        // opened either, so without the flag the wait could end before the question was asked.
        if (c.answer)
            EXPECT_TRUE(waitUntil([&] { return asked && !QApplication::activeModalWidget(); })) << c.answer;
        else
            EXPECT_FALSE(QApplication::activeModalWidget()) << "no question outside the trash";
        // A document deleted for good can still be fetched by its uid here; it is told apart by
        // its deleted_ mark.
        EXPECT_EQ(get(QString::fromLatin1(c.clicked))->deleted_(), c.deleted) << c.clicked;
        EXPECT_FALSE(get(QStringLiteral("t1"))->deleted_()) << "the selection is not what was clicked";
        EXPECT_FALSE(get(QStringLiteral("t3"))->deleted_());
    }
}

TEST_F(DocumentActionsTest, ANewDocumentCarriesTheShownRecordAndIsSelected)
{
    ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("contact1"), QStringLiteral("Bakery"));
    CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("category1"), QStringLiteral("Food"));
    TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("tag1"), QStringLiteral("Trip"));
    document(QStringLiteral("existing"));
    save();
    openWindow();
    // A new document takes over the contact or the category of the node being shown. A tag is
    // taken over when the modifier is set and left out otherwise, and the node of unassigned
    // senders gives nothing. An empty string in the table stands for "none", as Qt treats a null
    // and an empty QString as equal.
    const struct {
        const char* node;
        bool modifier;
        const char* contact;
        const char* category;
        bool tagged;
    } cases[] = {
        { "category1", false, "", "category1", false },
        { "contact1", false, "contact1", "", false },
        { "tag1", false, "", "", false },
        { "tag1", true, "", "", true },
        { "senders/unassigned", false, "", "", false },
    };
    for (const auto& c : cases) {
        show(QString::fromLatin1(c.node));
        DocumentSchema* made = target()->actions().doNewEntry(c.modifier);
        ASSERT_TRUE(made) << c.node;
        // doNewEntry has already saved the record by the time it returns.
        EXPECT_FALSE(moc()->hasChanges());
        EXPECT_EQ(made->contact(), QString::fromLatin1(c.contact)) << c.node;
        EXPECT_EQ(made->category(), QString::fromLatin1(c.category)) << c.node;
        EXPECT_EQ(qvTagsUIDList(*made).contains(QStringLiteral("tag1")), c.tagged) << c.node;
        // The document is made by hand and not by an import, so it is not busy, and it gets a date
        // although no node supplies one.
        EXPECT_FALSE(made->busy());
        EXPECT_TRUE(made->date().isValid());
        const QString uid = made->uid();
        EXPECT_TRUE(waitUntil([&] { return selected() == QStringList { uid }; })) << c.node;
    }
}

TEST_F(DocumentActionsTest, DuplicatingTwoMakesTwoNewRecordsInOneSaveAndSelectsTheSecondCopy)
{
    document(QStringLiteral("first"), QDate(2024, 1, 2))->setNotes(QStringLiteral("one"));
    document(QStringLiteral("second"), QDate(2024, 1, 1))->setNotes(QStringLiteral("two"));
    save();
    openWindow();
    show(QStringLiteral("all"));
    select({ QStringLiteral("first"), QStringLiteral("second") });
    // Counts the saves of the context while the command runs. The connection is cut right
    // afterwards, because the lambda refers to this local variable.
    int saves = 0;
    const auto counting = QObject::connect(moc(), &ObjectContext::didSave, [&] { ++saves; });
    const QList<DocumentSchema*> copies = target()->actions().doDuplicateEntry();
    QObject::disconnect(counting);
    EXPECT_EQ(saves, 1);
    ASSERT_EQ(copies.size(), 2);
    // The copies come back in the order of the rows: "first" has the later date and is listed
    // above "second".
    EXPECT_EQ(copies.at(0)->notes(), QStringLiteral("one"));
    EXPECT_EQ(copies.at(1)->notes(), QStringLiteral("two"));
    for (DocumentSchema* copy : copies) {
        // The originals have short uids given by the test. A length of 26 shows that the copies
        // got generated ones.
        EXPECT_EQ(copy->uid().size(), 26);
        EXPECT_NE(copy->uid(), QStringLiteral("first"));
        EXPECT_NE(copy->uid(), QStringLiteral("second"));
    }
    EXPECT_NE(copies.at(0)->uid(), copies.at(1)->uid());
    const QString last = copies.at(1)->uid();
    EXPECT_TRUE(waitUntil([&] { return selected() == QStringList { last }; }));
}

TEST_F(DocumentActionsTest, ConfirmingTwoIsOneStepToUndoAndToRedo)
{
    document(QStringLiteral("a"));
    document(QStringLiteral("b"), QDate(2024, 1, 2));
    // With references shown, confirming also writes a name into each document. The undo step
    // therefore has two kinds of change to take back.
    shared()->setSShowReference(true);
    save();
    openWindow();
    show(QStringLiteral("all"));
    ZRUndoManager* undo = moc()->undoManager();
    // Drops the steps left by the setup. Otherwise the check that nothing remains after one undo
    // could not tell one step from several.
    undo->removeAllActions();
    select({ QStringLiteral("a"), QStringLiteral("b") });
    target()->doConfirm();
    ASSERT_TRUE(get(QStringLiteral("a"))->confirmed() && get(QStringLiteral("b"))->confirmed());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Confirm"));
    QMenu* edit = windowController->libraryWindow()->findChild<QMenu*>(QStringLiteral("editMenu"));
    ASSERT_TRUE(edit);
    QAction* undoItem = item(edit, QStringLiteral("undoAction"));
    QAction* redoItem = item(edit, QStringLiteral("redoAction"));
    // Triggered through the menu's own actions, which also shows that they act on this library's
    // undo manager.
    undoItem->trigger();
    EXPECT_FALSE(get(QStringLiteral("a"))->confirmed());
    EXPECT_FALSE(get(QStringLiteral("b"))->confirmed());
    EXPECT_TRUE(get(QStringLiteral("a"))->name().isEmpty()) << "the references go with the step";
    EXPECT_FALSE(undo->canUndo()) << "one step";
    // One redo has to bring back both confirmations and leave nothing more to redo.
    redoItem->trigger();
    EXPECT_TRUE(get(QStringLiteral("a"))->confirmed());
    EXPECT_TRUE(get(QStringLiteral("b"))->confirmed());
    EXPECT_FALSE(undo->canRedo());
}

TEST_F(DocumentActionsTest, TheDocumentMenuReachesTheListAndFollowsItsSelection)
{
    document(QStringLiteral("a"));
    save();
    openWindow();
    show(QStringLiteral("all"));
    ZRLibraryWindow* window = windowController->libraryWindow();
    QMenu* menu = window->findChild<QMenu*>(QStringLiteral("documentMenu"));
    ASSERT_TRUE(menu);
    QAction* flag = item(menu, QStringLiteral("doFlag"));
    ASSERT_TRUE(flag);
    EXPECT_FALSE(flag->isEnabled()) << "nothing selected";
    // The button may be enabled as long as the list has current documents. What fails is an
    // enabled button with none to share.
    EXPECT_FALSE(window->shareButton()->isEnabled() && rows()->currentDocuments().isEmpty());
    select({ QStringLiteral("a") });
    // The action is read without opening the menu, so its state has to follow the change of
    // selection and cannot wait for the menu to be shown.
    EXPECT_TRUE(flag->isEnabled()) << "validated when the selection changes";
    EXPECT_TRUE(window->shareButton()->isEnabled());
    flag->trigger();
    EXPECT_TRUE(get(QStringLiteral("a"))->star());
}

} // namespace

namespace {

TEST_F(DocumentActionsTest, TheInspectorsConfirmButtonMovesTheListOn)
{
    for (int i = 0; i < 4; ++i)
        document(QStringLiteral("d%1").arg(i), QDate(2024, 1, 1 + i));
    save();
    openWindow();
    // The second case runs with d2 already confirmed by the first. From d0, the last row of the
    // inbox, the search starts again at the top and finds d3.
    const struct {
        const char* node;
        const char* selected;
        const char* expected;
    } cases[] = {
        { "all", "d2", "d1" },
        { "filter/inbox", "d0", "d3" },
    };
    for (const auto& c : cases) {
        show(QString::fromLatin1(c.node));
        select({ QString::fromLatin1(c.selected) });
        // Asked for again in each case, since the list has moved to another node in between.
        auto* detail = qobject_cast<ZRPDFDetailViewController*>(list()->detailViewController());
        ASSERT_TRUE(detail && detail->infoController() && detail->infoController()->confirmButton());
        // The button acts on the document the inspector is showing. Clicked too early, it could
        // confirm the one from the previous case.
        ASSERT_TRUE(
            waitUntil([&] { return detail->infoController()->document() == get(QString::fromLatin1(c.selected)); }));
        detail->infoController()->confirmButton()->click();
        EXPECT_TRUE(get(QString::fromLatin1(c.selected))->confirmed());
        EXPECT_TRUE(waitUntil([&] { return selected() == QStringList { QString::fromLatin1(c.expected) }; }))
            << c.node << ": " << selected().join(u',').toStdString();
    }
}

} // namespace

namespace {

/// Drags `data` over the sidebar row of `uid` and drops it there, as the pointer does.
bool dropOnSidebarRow(ZRMainViewController& main, const QString& uid, const QMimeData& data)
{
    QTreeView* view = main.treeView();
    // The helper returns false in three cases: the sidebar has no row for the uid, the row refuses
    // the move, or it refuses the drop.
    const QModelIndex index = main.treeController()->model()->indexForUid(uid);
    if (!index.isValid())
        return false;
    // The row may lie outside the visible part of the tree. It has to be scrolled into view before
    // its rectangle can give a point inside the viewport.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // Enter, move and drop are sent straight to the viewport in the order a real drag has, which
    // avoids the blocking loop of QDrag. Data passed in stays with the caller and must live until
    // the drop has been handled.
    QDragEnterEvent enter(at, Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    // A row that refuses the move would get no drop in a real drag, so none is sent to it here.
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    return drop.isAccepted();
}

// What the list's own drag carries is what the sidebar's rows take.
TEST_F(DocumentActionsTest, DocumentsDraggedFromTheListChangeOnTheSidebarsRows)
{
    // "c" is never selected. It shows that a drop changes the dragged documents and leaves the
    // others alone.
    for (const char* uid : { "a", "b", "c" })
        document(QString::fromLatin1(uid));
    TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("tag1"), QStringLiteral("Tax"));
    CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("cat1"), QStringLiteral("Rent"));
    ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("con1"), QStringLiteral("Landlord"));
    save();
    openWindow();
    show(QStringLiteral("all"));
    // Each row of the sidebar is paired with the one field a drop on it should change. The changes
    // add up from case to case, which is harmless because each check looks at its own field. The
    // trash comes last, so that the earlier drops work on documents that are not archived yet.
    const struct {
        const char* row;
        std::function<bool(DocumentSchema*)> changed;
    } cases[] = {
        { "filter/starred", [](DocumentSchema* d) { return d->star(); } },
        { "tag1", [](DocumentSchema* d) { return qvTagsUIDList(*d).contains(QStringLiteral("tag1")); } },
        { "cat1", [](DocumentSchema* d) { return d->category() == QStringLiteral("cat1"); } },
        { "con1", [](DocumentSchema* d) { return d->contact() == QStringLiteral("con1"); } },
        { "journal/trash", [](DocumentSchema* d) { return d->archived(); } },
    };
    for (const auto& c : cases) {
        show(QStringLiteral("all"));
        ASSERT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("a")) >= 0 && rowOf(QStringLiteral("b")) >= 0; }))
            << c.row;
        select({ QStringLiteral("a"), QStringLiteral("b") });
        // The data the list itself would drag is used, not a hand-made payload, so the two ends
        // have to agree on the format.
        const std::unique_ptr<QMimeData> dragged = list()->pasteboardDataForSelection();
        ASSERT_TRUE(dragged);
        EXPECT_TRUE(dropOnSidebarRow(*main, QString::fromLatin1(c.row), *dragged)) << c.row;
        EXPECT_TRUE(c.changed(get(QStringLiteral("a"))) && c.changed(get(QStringLiteral("b")))) << c.row;
        EXPECT_FALSE(c.changed(get(QStringLiteral("c")))) << c.row;
        EXPECT_FALSE(moc()->hasChanges()) << c.row << ": saved";
    }
}

// A copy of the list pasted into the sidebar is known as this library's own: taken, nothing imported.
TEST_F(DocumentActionsTest, DocumentsCopiedFromTheListAndPastedIntoTheSidebarImportNothing)
{
    document(QStringLiteral("a"));
    save();
    openWindow();
    // Selected without choosing a node first; the list that the window opens with is enough.
    select({ QStringLiteral("a") });
    list()->doCopy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied && copied->hasFormat(ZRPasteboardType::quorvel3()));
    // value(0) returns null for an empty list of actions, so a missing action fails the next check
    // and does not crash. The name check makes sure that the first action is in fact the paste.
    QAction* paste = main->treeView()->actions().value(0);
    ASSERT_TRUE(paste && paste->objectName() == QStringLiteral("paste"));
    EXPECT_TRUE(main->validateUserInterfaceItem(paste));
    // True means that the paste was taken. The count of one below shows that it added no document.
    EXPECT_TRUE(main->paste());
    EXPECT_EQ(qvCount(moc(), DocumentSchema::schemaEntityName()), 1);
    // The clipboard belongs to the whole application and would carry the documents over into later
    // tests.
    QGuiApplication::clipboard()->clear();
}

// Reject moves the shown document to the Trash, as one undoable step.
TEST_F(DocumentActionsTest, TheInspectorsRejectButtonMovesTheDocumentToTheTrash)
{
    document(QStringLiteral("a"));
    document(QStringLiteral("b"), QDate(2024, 1, 2));
    save();
    openWindow();
    select({ QStringLiteral("a") });
    auto* detail = qobject_cast<ZRPDFDetailViewController*>(list()->detailViewController());
    ASSERT_TRUE(detail && detail->infoController() && detail->infoController()->rejectButton());
    // Reject acts on the document in the inspector, so the click has to wait until "a" has arrived
    // there.
    ASSERT_TRUE(waitUntil([&] { return detail->infoController()->document() == get(QStringLiteral("a")); }));
    QPushButton* reject = detail->infoController()->rejectButton();
    // A simulated mouse click on a hidden or disabled button would have no effect. Checking first
    // makes such a failure easier to place.
    ASSERT_TRUE(reject->isVisibleTo(main->view()->window()) && reject->isEnabled());
    QTest::mouseClick(reject, Qt::LeftButton);
    EXPECT_TRUE(get(QStringLiteral("a"))->archived());
    EXPECT_FALSE(get(QStringLiteral("b"))->archived());
    EXPECT_FALSE(moc()->hasChanges()) << "saved";
    ZRUndoManager* undo = moc()->undoManager();
    ASSERT_TRUE(undo && undo->canUndo());
    // One call has to be enough to bring the document back.
    undo->undo();
    EXPECT_FALSE(get(QStringLiteral("a"))->archived());
}

// With the cursor in an inspector field that has no typing of its own to undo, Ctrl+Z undoes the
// document's last step, as Edit ▸ Undo does.
TEST_F(DocumentActionsTest, CtrlZInAFieldWithNothingTypedUndoesTheDocumentsStep)
{
    // d2 has the latest date and is listed first, so after it is confirmed there are still two
    // documents for the inspector to move on to.
    for (int i = 0; i < 3; ++i)
        document(QStringLiteral("d%1").arg(i), QDate(2024, 1, 1 + i));
    save();
    openWindow();
    show(QStringLiteral("filter/inbox"));
    select({ QStringLiteral("d2") });
    auto* detail = qobject_cast<ZRPDFDetailViewController*>(list()->detailViewController());
    ASSERT_TRUE(detail && detail->infoController());
    ASSERT_TRUE(waitUntil([&] { return detail->infoController()->document() == get(QStringLiteral("d2")); }));
    QTest::mouseClick(detail->infoController()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(get(QStringLiteral("d2"))->confirmed());
    // The inspector must have left d2 before a field is picked, so that the undo has to reach a
    // document that is no longer shown.
    ASSERT_TRUE(waitUntil([&] { return detail->infoController()->document() != get(QStringLiteral("d2")); }));

    // The cursor goes back into a field of the next document's panels.
    ZRTextField* field = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Takes the first field that can be typed in; hidden, disabled and read-only ones cannot
        // hold a cursor for editing. The panels may still be filling, which is why the search is
        // repeated.
        for (ZRTextField* f : detail->infoController()->view()->findChildren<ZRTextField*>())
            if (!field && f->isVisible() && f->isEnabled() && !f->isReadOnly())
                field = f;
        return field != nullptr;
    }));
    QWidget* window = main->view()->window();
    // Qt reports a focus widget for the active window, so the window is activated before the field
    // gets the focus.
    window->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }));
    // The key goes to the native window and not to the field, so it takes the same path as a typed
    // one: through the window to whichever widget has the focus.
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !get(QStringLiteral("d2"))->confirmed(); })) << "undone";
}

} // namespace
