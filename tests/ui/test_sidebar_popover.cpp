/*
 * Drives the settings popover of sidebar rows with mouse and key events and checks what reaches
 * the records, the store and the tree. The fixture saves one contact, one category and one tag
 * under fixed uids; a test adds what else it needs, saves, shows the sidebar and then clicks the
 * button of a row. A popover is held in a QPointer because it is destroyed some time after it
 * closes, so a test that opens several waits for the pointer to become null in between. Two tests
 * reach further: one paints rows through the delegate, the other places the controller in a
 * library window and triggers that window's actions.
 */
#include "sidebar_fixture.h"

#include "test_pictures.h"
#include "ui/sidebar/settings_popover.h"
#include "ui/toolkit/localize.h"
#include "ui/toolkit/text_field.h"
#include "ui/window/library_window.h"
#include "zimkit/string.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

class SidebarPopoverTest : public SidebarActionsFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since moc() is used for the records right below.
        SidebarActionsFixture::SetUp();
        contact = ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("con1"), QStringLiteral("Hardware Store"));
        category = CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("cat1"), QStringLiteral("Office"));
        tag = TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("tag1"), QStringLiteral("Tax 2024"));
        // A fatal failure in SetUp keeps the test body from running. Saving here also leaves the
        // context without changes, so a later hasChanges() check speaks only of what the test did.
        ASSERT_TRUE(qvSaveAndHandleError(moc()));
    }

    /// Clicks the settings button of the row, as the user does once the mouse is over it.
    ZRSettingsPopover* clickActionButton(const QString& uid)
    {
        QTreeView* view = tree()->treeView();
        const QModelIndex index = row(uid);
        // Scroll before measuring: visualRect() is in viewport coordinates, and a click at a row
        // outside the viewport would miss it.
        view->scrollTo(index);
        const QRect cell = view->visualRect(index);
        const QPoint at = ZRTreeCellDelegate::actionButtonRect(cell).center();
        QTest::mouseMove(view->viewport(), at);
        // A button that an earlier test left pressed would make this press the second of a
        // double click.
        if (QGuiApplication::mouseButtons() & Qt::LeftButton)
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // Null when the click opened nothing. Callers count on that for rows without a button, so
        // it is no failure here.
        ZRSettingsPopover* popover = controller->settingsPopover();
        // Typing goes to it once it is the active window.
        if (popover) {
            QApplication::setActiveWindow(popover);
            EXPECT_TRUE(QTest::qWaitForWindowActive(popover));
        }
        return popover;
    }

    // Made anew by each SetUp and not deleted by the fixture. Tests read these directly to see
    // what the popover wrote.
    ContactSchema* contact = nullptr;
    CategorySchema* category = nullptr;
    TagSchema* tag = nullptr;
};

// The mouse over a contact, category or tag row puts the settings button where the badge was;
// other rows look the same with the mouse over them.
TEST_F(SidebarPopoverTest, HoverShowsTheSettingsButtonInPlaceOfTheBadge)
{
    // Three documents in cat1 make its badge read 3; tag1 gets none, so the test covers a row with
    // documents and one without.
    for (int i = 0; i < 3; ++i) {
        auto* d = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("doc%1").arg(i));
        d->setCategory(QStringLiteral("cat1"));
    }
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    QSettings().setValue(QStringLiteral("ShowUnconfirmed"), true);
    show();
    // Drawing waits for the count, so that cat1 has a badge for the button to replace. The setting
    // is removed only afterwards, to keep it out of later tests.
    ASSERT_TRUE(waitUntil(
        [&] { return row(QStringLiteral("cat1")).data(ZRTreeModel::BadgeRole).toString() == QStringLiteral("3"); },
        30000));
    QSettings().remove(QStringLiteral("ShowUnconfirmed"));
    QTreeView* view = tree()->treeView();
    // Paints one row into an image of its own. Everything but the State_MouseOver flag is the same
    // for both calls, so a difference between two images comes from hovering alone.
    auto draw = [&](const QModelIndex& index, bool hovered) {
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = QRect(0, 0, 220, 20);
        option.state = QStyle::State_Enabled | (hovered ? QStyle::State_MouseOver : QStyle::State_None);
        option.widget = view;
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels; without the fill, two equal drawings could compare as
        // different.
        image.fill(Qt::white);
        QPainter painter(&image);
        tree()->delegate()->paint(&painter, option, index);
        return image;
    };
    const struct {
        const char* uid;
        bool changes;
    } cases[] = { { "cat1", true }, { "tag1", true }, { "all", false }, { "filter/inbox", false } };
    for (const auto& c : cases) {
        const QModelIndex index = row(QString::fromLatin1(c.uid));
        ASSERT_TRUE(index.isValid()) << c.uid;
        EXPECT_EQ(draw(index, true) != draw(index, false), c.changes) << c.uid;
    }
}

TEST_F(SidebarPopoverTest, TheActionButtonOpensThePopoverOfContactsCategoriesAndTags)
{
    show();
    // The offered column covers both the button and the popover, and iban tells whether the
    // popover has that field, which is so for the contact only.
    const struct {
        const char* uid;
        bool offered;
        bool iban;
    } cases[] = { { "con1", true, true }, { "cat1", true, false }, { "tag1", true, false }, { "all", false, false },
        { "tags/unassigned", false, false }, { "filter/starred", false, false } };
    for (const auto& c : cases) {
        const QString uid = QString::fromLatin1(c.uid);
        ASSERT_TRUE(shows(uid)) << c.uid;
        EXPECT_EQ(ZRTreeCellDelegate::hasActionButton(row(uid)), c.offered) << c.uid;
        // Rows without a button are clicked at the same place too, and there the click must yield
        // null.
        QPointer<ZRSettingsPopover> popover = clickActionButton(uid);
        EXPECT_EQ(bool(popover), c.offered) << c.uid;
        if (!popover)
            continue;
        EXPECT_TRUE(popover->isVisible()) << c.uid;
        EXPECT_EQ(popover->ibanField() != nullptr, c.iban) << c.uid;
        EXPECT_EQ(popover->titleField()->text(), row(uid).data().toString()) << c.uid;
        // To the right of the row.
        EXPECT_GE(popover->geometry().left(), tree()->treeView()->viewport()->mapToGlobal(QPoint(0, 0)).x());
        popover->okButton()->click();
        // The next pass asks the controller for its popover again, so the old one must be gone or
        // it could be taken for the new one.
        EXPECT_TRUE(waitUntil([&] { return !popover; })) << c.uid;
    }
}

TEST_F(SidebarPopoverTest, EditsTheTitleAndTheCommentAndSavesOnClosing)
{
    show();
    QPointer<ZRSettingsPopover> popover = clickActionButton(QStringLiteral("cat1"));
    ASSERT_TRUE(popover);
    popover->titleField()->setFocus();
    // With the old title selected, the first key typed replaces it; otherwise "Stationery" would
    // be added to "Office".
    popover->titleField()->selectAll();
    QTest::keyClicks(popover->titleField(), QStringLiteral("Stationery"));
    // Moving on to the comment writes the title into the record at once.
    popover->commentField()->setFocus();
    EXPECT_EQ(category->title(), QStringLiteral("Stationery"));
    QTest::keyClicks(popover->commentField(), QStringLiteral("paper and pens"));
    // Ctrl+Return is the OK button.
    QTest::keyClick(popover->commentField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !popover; }));
    EXPECT_EQ(category->notes(), QStringLiteral("paper and pens")) << "the focused field writes on closing";
    EXPECT_FALSE(moc()->hasChanges()) << "saved";
    // The record already has the new title, but the row shows it only after the tree is built
    // again.
    EXPECT_TRUE(
        rebuildUntil([&] { return row(QStringLiteral("cat1")).data().toString() == QStringLiteral("Stationery"); }));
}

TEST_F(SidebarPopoverTest, ArchivesAndUnarchives)
{
    // Keeps the tag's row in the tree once it is archived; the second pass has to click that row
    // to unarchive it.
    library.open.library.settingsLocal()->setLShowArchived(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show();
    // The passes depend on their order. The first finds the button reading Archive and leaves the
    // tag archived, the second starts from there, finds Unarchive and leaves it as it was.
    for (bool archived : { true, false }) {
        QPointer<ZRSettingsPopover> popover = clickActionButton(QStringLiteral("tag1"));
        ASSERT_TRUE(popover);
        EXPECT_EQ(
            popover->archiveButton()->text(), lc(archived ? QStringLiteral("Archive") : QStringLiteral("Unarchive")));
        popover->archiveButton()->click();
        EXPECT_TRUE(waitUntil([&] { return !popover; })) << "closes";
        EXPECT_EQ(tag->archived(), archived);
        EXPECT_FALSE(moc()->hasChanges()) << "saved";
        // Waits until the row itself carries the new state, so the next pass clicks in an
        // up-to-date tree.
        EXPECT_TRUE(rebuildUntil(
            [&] { return row(QStringLiteral("tag1")).data(ZRTreeModel::ArchivedRole).toBool() == archived; }));
    }
}

// An IBAN that fails its check is shown so and never written; a valid one is written as it is
// stored everywhere (upper case, no blanks), and an emptied field clears it.
TEST_F(SidebarPopoverTest, AnInvalidIbanIsMarkedAndNotStored)
{
    contact->setIban(QStringLiteral("DE89370400440532013000"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show();
    QPointer<ZRSettingsPopover> popover = clickActionButton(QStringLiteral("con1"));
    ASSERT_TRUE(popover && popover->ibanField());
    ZRTextField* field = popover->ibanField();
    EXPECT_EQ(field->text(), QStringLiteral("DE89370400440532013000"));
    EXPECT_FALSE(popover->isIbanMarkedInvalid());

    // The rows run in order on one contact, so stored is what it holds after each step. The two
    // invalid entries leave DE89370400440532013000 in place, "gb29 nwbk 6016 1331 9268 19"
    // replaces it with GB29NWBK60161331926819, and the empty entry clears that.
    const struct {
        const char* typed;
        bool invalid;
        const char* stored;
    } cases[] = {
        { "DE89370400440532013001", true, "DE89370400440532013000" }, // check digits wrong
        { "XX12", true, "DE89370400440532013000" },
        { "gb29 nwbk 6016 1331 9268 19", false, "GB29NWBK60161331926819" },
        { "", false, "" },
    };
    for (const auto& c : cases) {
        field->setFocus();
        field->selectAll();
        // Empties the field by key. For the last case this is the whole edit, since keyClicks()
        // with an empty string sends nothing.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(popover->isIbanMarkedInvalid(), c.invalid) << c.typed << " while typing";
        // Moving the focus away is what writes the field, so the mark is checked on both sides of
        // this step and the record only after it.
        popover->titleField()->setFocus();
        EXPECT_EQ(popover->isIbanMarkedInvalid(), c.invalid) << c.typed;
        EXPECT_EQ(contact->iban(), QString::fromLatin1(c.stored)) << c.typed;
    }
    // The last case left the stored IBAN empty, so anything written on closing would show up as a
    // non-empty value.
    field->setText(QStringLiteral("DE89370400440532013001"));
    popover->okButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !popover; }));
    EXPECT_EQ(contact->iban(), QString()) << "closing writes no invalid IBAN either";
}

TEST_F(SidebarPopoverTest, DeleteAsksYesOrNo)
{
    // A document that refers to the contact shows whether deleting also clears the reference: it
    // must survive No and be empty after Yes.
    auto* d = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("doc1"));
    d->setContact(QStringLiteral("con1"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show();
    int treeUpdates = 0;
    const QVObserverToken token = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_shouldUpdateTree(), [&](const QVNotification&) { ++treeUpdates; });
    // No comes first because it leaves the contact in place for the second pass.
    for (const char* button : { "No", "Yes" }) {
        QPointer<ZRSettingsPopover> popover = clickActionButton(QStringLiteral("con1"));
        ASSERT_TRUE(popover);
        QString question;
        {
            // The answer is set up before the click that brings up the question, and its scope
            // ends right after it. The button is found by its localized text; null means that no
            // button matched.
            auto answer = answerNextMessageBox([&](QMessageBox* box) -> QAbstractButton* {
                question = box->text();
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == lc(QString::fromLatin1(button)))
                        return b;
                return nullptr;
            });
            popover->deleteButton()->click();
        }
        EXPECT_EQ(question, QStringLiteral("Are you sure you want to delete Hardware Store?"));
        const bool yes = QString::fromLatin1(button) == QLatin1String("Yes");
        EXPECT_EQ(contact->qvIsDeleted(), yes) << button;
        EXPECT_EQ(d->contact(), yes ? QString() : QStringLiteral("con1")) << button;
        // The count runs over both passes: 0 after No shows that nothing was posted, 1 after Yes
        // that the deletion posted exactly once.
        EXPECT_EQ(treeUpdates, yes ? 1 : 0) << button;
        if (!yes) {
            EXPECT_TRUE(popover && popover->isVisible()) << "stays open";
            // After No the popover is still open and has to be closed by hand; after Yes it goes
            // away by itself. The wait below serves both.
            popover->close();
        }
        EXPECT_TRUE(waitUntil([&] { return !popover; })) << button;
        EXPECT_FALSE(moc()->hasChanges()) << button;
    }
    EXPECT_TRUE(rebuildUntil([&] { return !shows(QStringLiteral("con1")); }));
}

// The popover as the user sees it. With QUORVEL_TEST_OUTPUT set (the virtual-display run) the
// picture is kept there.
TEST_F(SidebarPopoverTest, ScreenshotOfTheContactPopover)
{
    ASSERT_TRUE(zrLoadStringTable());
    contact->setNotes(QStringLiteral("Opening hours 8–18"));
    contact->setIban(QStringLiteral("DE89370400440532013000"));
    ASSERT_TRUE(qvSaveAndHandleError(moc()));
    show();
    QPointer<ZRSettingsPopover> popover = clickActionButton(QStringLiteral("con1"));
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->archiveButton()->text(), lc(QStringLiteral("Archive")));
    EXPECT_GE(popover->width(), ZRSettingsPopover::contentWidth);
    // A fatal failure inside a helper only returns from the helper; the macro makes it end this
    // test as well.
    ASSERT_NO_FATAL_FAILURE(keepTestPicture(popover->grab().toImage(), QStringLiteral("sidebar_popover.png")));
    // The popover is a window of its own, so rendering the sidebar's window leaves it out. It is
    // drawn on top afterwards, with its global position mapped into that window.
    QWidget* window = controller->view()->window();
    QPixmap both(window->size());
    both.fill(Qt::white);
    window->render(&both);
    {
        QPainter painter(&both);
        painter.drawPixmap(window->mapFromGlobal(popover->pos()), popover->grab());
    }
    keepTestPicture(both.toImage(), QStringLiteral("sidebar_popover_open.png"));
    popover->close();
}

// While shown in a library window, the sidebar answers the window's menu items.
TEST_F(SidebarPopoverTest, TheLibraryWindowsMenuItemsReachTheSidebar)
{
    ZRLibraryWindow window;
    window.mainView()->setViewController(controller);
    ASSERT_TRUE(showActive(&window));
    ASSERT_TRUE(waitUntil([&] { return controller->hasAppeared(); }));
    // Finds an action by its object name. Several journal items share the name doJournalView and
    // differ in their data, so a periods value other than 0 must match that too. Returns null when
    // nothing fits.
    auto item = [&](const char* action, int periods = 0) -> QAction* {
        for (QAction* a : window.targetActions())
            if (a->objectName() == QLatin1String(action) && (!periods || a->data().toInt() == periods))
                return a;
        return nullptr;
    };
    // Checked up front, so that a missing item ends the test here and is not dereferenced below.
    ASSERT_TRUE(item("doAddTag") && item("doJournalView", 52) && item("doToggleArchiveVisibility"));

    shared->setSShowTag(false);
    // The enabled state is worked out on validation, so the changed setting shows in the menu only
    // after this call. Hiding tags disables adding a tag but not adding a sender.
    window.validateTargetActions();
    EXPECT_FALSE(item("doAddTag")->isEnabled());
    EXPECT_TRUE(item("doAddSender")->isEnabled());
    shared->setSShowTag(true);
    ASSERT_TRUE(qvSaveAndHandleError(moc()));

    item("doJournalView", 52)->trigger();
    EXPECT_EQ(shared->sJournalViewPerYear(), 52);
    EXPECT_TRUE(item("doJournalView", 52)->isChecked());
    EXPECT_FALSE(item("doJournalView", 1)->isChecked());

    // Compared with its opposite, so the check holds whatever the setting was at the start.
    const bool showArchived = library.open.library.settingsLocal()->lShowArchived();
    item("doToggleArchiveVisibility")->trigger();
    EXPECT_EQ(library.open.library.settingsLocal()->lShowArchived(), !showArchived);
    EXPECT_EQ(item("doToggleArchiveVisibility")->isChecked(), !showArchived);

    item("doAddTag")->trigger();
    ASSERT_TRUE(tree()->nextUIDToBeSelected());
    // The new tag can be fetched at once, while its uid is still waiting to be selected in the
    // tree.
    EXPECT_TRUE(TagSchema::qvGetRecordWithMoc(moc(), *tree()->nextUIDToBeSelected()));

    // Gone from the window, the sidebar answers nothing.
    window.hide();
    ASSERT_TRUE(waitUntil([&] { return !controller->hasAppeared(); }));
    window.validateTargetActions();
    EXPECT_FALSE(item("doAddSender")->isEnabled());
    // The window is a local and dies at the end of this test, while the controller belongs to the
    // fixture, so it is taken out first.
    window.mainView()->setViewController(nullptr);
}

} // namespace
