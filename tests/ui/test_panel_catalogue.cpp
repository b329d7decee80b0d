/*
 * Works the inspector's field panels with key presses and clicks and checks what reaches the
 * record, the undo stack and the screen. panel() makes a panel through the standard factory, binds
 * it to the shared document doc and keeps it until TearDown. A test then edits through the panel's
 * field, reads the record, and goes back and forth with undoStep and redoStep, which also send the
 * change notices that the fields follow. Edits through the panels are saved as part of the step,
 * hence the checks that the context has no changes; a bare combo box leaves saving to others.
 */
#include "detail_fixture.h"

#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "settings/template_storage.h"
#include "settings/token.h"
#include "store/undo_manager.h"
#include "test_pictures.h"
#include "ui/inspector/info_in_out.h"
#include "ui/inspector/info_notes.h"
#include "ui/inspector/info_records.h"
#include "ui/inspector/info_reference.h"
#include "ui/inspector/info_tags.h"
#include "ui/inspector/info_view_controller.h"
#include "ui/inspector/listed_view.h"
#include "ui/inspector/stored_values_view.h"
#include "ui/toolkit/combo_box.h"
#include "ui/toolkit/localize.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

namespace {

class InfoFieldPanelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(zrLoadStringTable());
        doc = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("d1"), QStringLiteral("Receipt"));
        metro = ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("c-metro"), QStringLiteral("Metro Bakery"));
        ContactSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("c-garden"), QStringLiteral("Garden Shop"));
        food = CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("k-food"), QStringLiteral("Food"));
        save();
        // Without this, the undo steps of a test could go on to take back the records made above.
        undo()->removeAllActions();
    }
    void TearDown() override
    {
        // Every panel lets go of the document before the first one is destroyed, and all this
        // happens while the library still exists.
        for (auto& panel : panels)
            panel->setRepresentedObject(QVariant());
        panels.clear();
    }

    ObjectContext* moc() { return library.open.library.moc(); }
    ZRQuorvelLibrary& lib() { return library.open.library; }
    ZRUndoManager* undo() { return moc()->undoManager(); }
    /// Undoes (redoes) the last step; the change notices the panels follow go out as the event
    /// loop would send them.
    void undoStep()
    {
        undo()->undo();
        moc()->processPendingChanges();
    }
    void redoStep()
    {
        undo()->redo();
        moc()->processPendingChanges();
    }
    void save() { ASSERT_TRUE(qvSaveAndHandleError(moc())); }
    int count(const QString& entity) { return int(qvCount(moc(), entity)); }

    /// The program's panel of that name for the document, shown at the width.
    template <class T> T* panel(const char* name, int width = 320)
    {
        // The factory knows panels by name. A panel of another type than the caller asked for ends
        // as null, which the callers assert on.
        auto* made = dynamic_cast<T*>(zrStandardInspectorPanels()->makePanel(QString::fromLatin1(name), &lib()));
        EXPECT_TRUE(made) << name;
        if (!made)
            return nullptr;
        // Owned by the fixture from here on. The width is set before the document, so that its
        // contents are laid out for that width from the start.
        panels.emplace_back(made);
        made->view()->resize(width, 200);
        made->setRepresentedObject(zrDocumentVariant(doc));
        return made;
    }
    static QStringList titles(const QList<BaseSchema*>& records)
    {
        QStringList t;
        for (const BaseSchema* r : records)
            t.append(r->title());
        return t;
    }
    /// Types the text key by key; letters beyond ASCII arrive as the text of a key event, as
    /// from a keyboard layout that has them.
    static void type(QWidget* widget, const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(widget, char(c.unicode()));
                continue;
            }
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            // sendEvent delivers at once and does not take the event over, so an event on the
            // stack will do and the letters keep their order.
            QApplication::sendEvent(widget, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(widget, &release);
        }
    }
    /// Replaces the field's text by typing, as the user does, and ends the edit with Return.
    static void retype(QLineEdit* field, const QString& text)
    {
        // Backspace on the full selection empties the field even when nothing is typed after it:
        // retype(field, QString()) is how a test clears a field. Return then commits the edit.
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        type(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    ImportLibrary library;
    DocumentSchema* doc = nullptr;
    ContactSchema* metro = nullptr;
    CategorySchema* food = nullptr;
    std::vector<std::unique_ptr<ZRViewController>> panels;
};

TEST_F(InfoFieldPanelsTest, TheContactPickerNarrowsCompletesAndPicksByTitle)
{
    auto* contact = panel<ZRInfoContact>("ZRInfoContact");
    ASSERT_TRUE(contact && showActive(contact->view()));
    ZRComboBox* box = contact->comboBox();
    QLineEdit* field = box->lineEdit();
    EXPECT_EQ(box->property("tag").toInt(), ZRInfoContact::kContactFieldTag);
    EXPECT_EQ(box->count(), 2);

    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("me"));
    // The typed letters keep their case and the rest comes from "Metro Bakery": "me" plus "tro
    // Bakery". The added part is selected, so the next key replaces it.
    EXPECT_EQ(field->text(), QStringLiteral("metro Bakery"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("tro Bakery"));
    EXPECT_EQ(titles(box->comboBoxContents()), QStringList { "Metro Bakery" });
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), QStringLiteral("Metro Bakery"));

    // The first deletion takes the completed part, the second a typed letter.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("m"));
    // What narrows the list is the part the user typed. "m" still leaves only Metro Bakery, and
    // the empty field brings both contacts back.
    EXPECT_EQ(box->completion().partialString(), QStringLiteral("m"));
    EXPECT_EQ(box->count(), 1);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(box->count(), 2);

    // Another case and accents still pick the existing contact, as one undoable step.
    retype(field, QStringLiteral("METRO bäkery"));
    EXPECT_EQ(doc->contact(), QStringLiteral("c-metro"));
    // Still the two contacts of SetUp: nothing was made for the different spelling, and the field
    // takes over the record's own title.
    EXPECT_EQ(count(ContactSchema::schemaEntityName()), 2);
    EXPECT_FALSE(moc()->hasChanges());
    EXPECT_EQ(field->text(), QStringLiteral("Metro Bakery"));
    undoStep();
    EXPECT_TRUE(doc->contact().isEmpty());
    EXPECT_TRUE(field->text().isEmpty());
    redoStep();
    EXPECT_EQ(field->text(), QStringLiteral("Metro Bakery"));

    // A cleared field removes the contact.
    save();
    // An emptied contact field is an edit of its own that can be undone, whereas the category
    // picker puts the old title back.
    retype(field, QString());
    EXPECT_TRUE(doc->contact().isEmpty());
    undoStep();
    EXPECT_EQ(doc->contact(), QStringLiteral("c-metro"));
    EXPECT_EQ(field->text(), QStringLiteral("Metro Bakery"));
    redoStep();
    EXPECT_TRUE(doc->contact().isEmpty());

    // The field follows a new title of the linked record.
    undoStep();
    // The undo before has linked the contact again. The title is changed on the record and not
    // through the panel, so the field has to learn of it from the change notice.
    metro->setTitle(QStringLiteral("Metro Bakery & Café"));
    save();
    EXPECT_EQ(field->text(), QStringLiteral("Metro Bakery & Café"));
}

TEST_F(InfoFieldPanelsTest, APickerWithoutActionMakesTheRecordAndAsksToOpenIt)
{
    QStringList opened;
    const QVObserverToken token = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_shouldOpenTreeItem(), [&](const QVNotification& n) { opened.append(n.object.toString()); });
    // A combo box on its own, without a panel around it: it is bound by the relation's name and
    // offers the contacts of the array controller.
    ZRComboBox box;
    box.setArrayController(lib().sendersArrayController());
    box.setRepresentedObject(doc, QStringLiteral("qvContact"));
    ASSERT_TRUE(showActive(&box));

    retype(box.lineEdit(), QStringLiteral("Corner Café"));
    ContactSchema* made = qvContact(*doc);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), QStringLiteral("Corner Café"));
    EXPECT_EQ(opened, QStringList { made->uid() });
    EXPECT_EQ(count(ContactSchema::schemaEntityName()), 3);
    // The picker leaves saving to the context's owner.
    EXPECT_TRUE(moc()->hasChanges());
    save();
    // One step takes back the link and the new record together.
    undoStep();
    EXPECT_TRUE(doc->contact().isEmpty());
    EXPECT_EQ(count(ContactSchema::schemaEntityName()), 2);
    redoStep();
    EXPECT_EQ(qvContactTitle(*doc), QStringLiteral("Corner Café"));
    EXPECT_EQ(box.lineEdit()->text(), QStringLiteral("Corner Café"));
    // TearDown unbinds only the panels, so this local box has to let go of the document itself.
    box.setRepresentedObject(nullptr, QString());
}

TEST_F(InfoFieldPanelsTest, TheCategoryPickerMakesNewCategoriesAndKeepsOneForAClearedField)
{
    doc->setCategory(QStringLiteral("k-food"));
    save();
    auto* category = panel<ZRInfoCategory>("ZRInfoCategory");
    ASSERT_TRUE(category && showActive(category->view()));
    QLineEdit* field = category->comboBox()->lineEdit();
    EXPECT_EQ(field->text(), QStringLiteral("Food"));
    // The list shows a category made after the picker was bound.
    CategorySchema::qvCreateRecordWithMoc(moc(), QStringLiteral("k-office"), QStringLiteral("Office"));
    save();
    // Still one entry: the list is filled again when the popup opens, and then holds both
    // categories although the field reads "Food".
    EXPECT_EQ(category->comboBox()->count(), 1);
    category->comboBox()->showPopup();
    EXPECT_EQ(category->comboBox()->count(), 2);
    category->comboBox()->hidePopup();

    // Unlike the contact, the category is not removed by clearing the field: the link stays and
    // the field shows the title again.
    retype(field, QString());
    EXPECT_EQ(doc->category(), QStringLiteral("k-food"));
    EXPECT_EQ(field->text(), QStringLiteral("Food"));

    retype(field, QStringLiteral("Travel"));
    EXPECT_EQ(qvCategoryTitle(*doc), QStringLiteral("Travel"));
    EXPECT_FALSE(moc()->hasChanges());
    undoStep();
    EXPECT_EQ(doc->category(), QStringLiteral("k-food"));
    EXPECT_EQ(field->text(), QStringLiteral("Food"));
    redoStep();
    EXPECT_EQ(field->text(), QStringLiteral("Travel"));
}

TEST_F(InfoFieldPanelsTest, AnEmptyReferenceShowsTheNumberConfirmingGives)
{
    SettingsSchema* shared = lib().settingsShare();
    // With a single counter token as the template the number is the counter alone, so counter 42
    // gives "42".
    shared->setSTemplateReference(qvQuorvelDataSerialize(ZRArchivedObject(
        ZRTemplate { ZRToken::make(ZRTokenKind::Counter, QStringLiteral("Counter"), QStringLiteral("counter")) })));
    shared->setSReferenceCounter(42);
    save();
    ASSERT_EQ(lib().nextReferenceNumber(), QStringLiteral("42"));
    auto* reference = panel<ZRInfoReference>("ZRInfoReference");
    ASSERT_TRUE(reference && showActive(reference->view()));
    ZRTextField* field = reference->textField();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(field->placeholderText(), QStringLiteral("42 (will be set on confirm)"));
    lib().updateNextReferenceNumber();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("43 (will be set on confirm)"));
    // Clears the steps made by the preparation above, so that the undo below takes back the typed
    // reference.
    undo()->removeAllActions();

    retype(field, QStringLiteral("R-7"));
    // What the user types as the reference is kept in the document's name.
    EXPECT_EQ(doc->name(), QStringLiteral("R-7"));
    EXPECT_FALSE(moc()->hasChanges());
    undoStep();
    EXPECT_TRUE(doc->name().isEmpty());
    EXPECT_TRUE(field->text().isEmpty());
    redoStep();
    EXPECT_EQ(field->text(), QStringLiteral("R-7"));
}

TEST_F(InfoFieldPanelsTest, TheKindSegmentsShowAndSwitchTheKind)
{
    setQvIsDocument(*doc, true);
    // Both flags are set: the document kind wins in the display, segment 2 and not 1, and the
    // single undo further down must bring both flags back.
    doc->setCredit(true);
    save();
    undo()->removeAllActions();
    auto* kind = panel<ZRInfoInOutDoc>("ZRInfoInOutDoc", 330);
    ASSERT_TRUE(kind && showActive(kind->view()));
    ZRInfoInOutDocSegmented* segments = kind->segmented();
    EXPECT_EQ(segments->selectedSegment(), 2);
    EXPECT_EQ(kind->segmentTitle(), QStringLiteral("Document"));
    const QStringList tips { "Debit", "Credit", "Document" };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(segments->segment(i)->toolTip(), tips.at(i));
        EXPECT_FALSE(segments->segment(i)->icon().isNull());
    }

    // The control is 30 narrower than the panel and each segment gets a whole third: 331 − 30 =
    // 301, and 301 / 3 is 100 with one point left over.
    const struct {
        int width;
        int control;
        int segment;
    } widths[] = { { 330, 300, 100 }, { 331, 301, 100 } };
    for (const auto& w : widths) {
        kind->view()->resize(w.width, kind->view()->height());
        QApplication::processEvents();
        EXPECT_EQ(segments->width(), w.control) << w.width;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(segments->segment(i)->width(), w.segment) << w.width;
    }

    QTest::mouseClick(segments->segment(0), Qt::LeftButton);
    EXPECT_TRUE(qvReadIsReceipt(*doc));
    EXPECT_FALSE(doc->credit());
    EXPECT_FALSE(moc()->hasChanges());
    EXPECT_EQ(kind->view()->findChild<QLabel*>(QStringLiteral("kindTitle"))->text(), QStringLiteral("Debit"));
    undoStep();
    EXPECT_EQ(segments->selectedSegment(), 2);
    EXPECT_TRUE(doc->credit());
    redoStep();
    EXPECT_EQ(segments->selectedSegment(), 0);
}

TEST_F(InfoFieldPanelsTest, TagsAreTokensThatMakeMissingTagsAndGrowThePanel)
{
    // Of four titles starting with "ta" only two are offered: letter case does not matter, but the
    // archived Tape and the deleted Tablet are left out.
    auto* tax = TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("t-tax"), QStringLiteral("Tax"));
    TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("t-taxi"), QStringLiteral("taxi"));
    TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("t-tape"), QStringLiteral("Tape"))->setArchived(true);
    TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("t-tab"), QStringLiteral("Tablet"))->setQvIsDeleted(true);
    save();
    undo()->removeAllActions();
    auto* tags = panel<ZRInfoTags>("ZRInfoTags");
    ASSERT_TRUE(tags && showActive(tags->view()));
    ZRInfoTagsTokenField* field = tags->tokenField();

    EXPECT_EQ(tags->completionsForSubstring(QStringLiteral("ta")), (QStringList { "Tax", "taxi" }));
    EXPECT_EQ(
        tags->matches(), (QList<TagSchema*> { tax, TagSchema::qvGetRecordWithMoc(moc(), QStringLiteral("t-taxi")) }));
    QTest::keyClicks(field->lineEdit(), QStringLiteral("ta"));
    EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    // An open popup gets the keys, so it has to be closed before typing goes on.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);

    // A new title makes one tag; a comma ends the token as Return does.
    field->lineEdit()->clear();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Travel,"));
    QTest::keyClicks(field->lineEdit(), QStringLiteral("Tax"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(qvTagsAsCommaSeparatedString(*doc), QStringLiteral("Tax, Travel"));
    // The four tags above, archived and deleted included, plus Travel; typing "Tax" used the
    // existing tag. The tokens are then listed by title and not in the order of typing.
    EXPECT_EQ(count(TagSchema::schemaEntityName()), 5);
    EXPECT_EQ(field->tokens(), (QStringList { "Tax", "Travel" }));
    EXPECT_FALSE(moc()->hasChanges());
    EXPECT_EQ(tags->view()->height(), 77);

    // Each ended token was one step.
    undoStep();
    EXPECT_EQ(qvTagsAsCommaSeparatedString(*doc), QStringLiteral("Travel"));
    EXPECT_EQ(field->tokens(), QStringList { "Travel" });
    redoStep();
    EXPECT_EQ(field->tokens(), (QStringList { "Tax", "Travel" }));

    // A token's close button removes it.
    QList<QToolButton*> removers;
    // Remove buttons that are not shown can still be children of the field, so only the visible
    // ones are counted.
    for (QToolButton* button : field->findChildren<QToolButton*>(QStringLiteral("tagChipRemove")))
        if (button->isVisible())
            removers.append(button);
    ASSERT_EQ(removers.size(), 2);
    QTest::mouseClick(removers.at(1), Qt::LeftButton);
    EXPECT_EQ(qvTagsAsCommaSeparatedString(*doc), QStringLiteral("Tax"));

    // Enough tokens for three rows: 3 × 18 + 2 × 3 = 60 points of tokens.
    QStringList many { "Tax" };
    // How many tokens fit in a row depends on the font, so tags are added one by one until three
    // rows are reached; the limit of 40 ends the loop if that never happens, and the check after
    // it then fails.
    for (int i = 1; field->contentHeight() < 60 && i < 40; ++i) {
        many.append(QStringLiteral("Tag number %1").arg(i));
        tags->setTokens(many);
        QApplication::processEvents();
    }
    ASSERT_EQ(field->contentHeight(), 60);
    // 98 is 60 points of tokens and 38 around them. The 77 further up fits the same sum with two
    // rows: 2 × 18 + 3 + 38.
    EXPECT_TRUE(waitUntil([&] { return tags->view()->height() == 98; })) << tags->view()->height();
}

TEST_F(InfoFieldPanelsTest, NotesGrowThePanelAndTheDebugTextFollowsThem)
{
    auto* notes = panel<ZRInfoNotes>("ZRInfoNotes");
    auto* debug = panel<ZRInfoDebug>("ZRInfoDebug");
    ASSERT_TRUE(notes && debug && showActive(notes->view()));
    ZRInfoNotesTextView* text = notes->textView();
    EXPECT_EQ(text->property("tag").toInt(), 200);
    EXPECT_EQ(notes->view()->height(), 85);

    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("Paid in cash"));
    EXPECT_EQ(notes->view()->height(), 85);
    // The loss of focus ends the edit here, as Return does in the one-line fields; in this view
    // Return adds a line.
    text->clearFocus();
    EXPECT_EQ(doc->notes(), QStringLiteral("Paid in cash"));
    EXPECT_FALSE(moc()->hasChanges());
    EXPECT_TRUE(debug->textView()->toPlainText().contains(QStringLiteral("\"notes\" : \"Paid in cash\"")));

    undoStep();
    EXPECT_TRUE(doc->notes().isEmpty());
    EXPECT_TRUE(text->toPlainText().isEmpty());
    // Undo brings back the missing value, shown as null, and not an empty text.
    EXPECT_TRUE(debug->textView()->toPlainText().contains(QStringLiteral("\"notes\" : null")));
    redoStep();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Paid in cash"));

    // A longer text grows the panel with it.
    text->setFocus();
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(text, Qt::Key_Return);
    EXPECT_GT(notes->view()->height(), 85);
    // The height is that of the text plus 8 and 44: a text of 100 points gives 152. The 85 of a
    // short text corresponds to 33 points in this sum.
    EXPECT_EQ(notes->view()->height(), int(std::lround(text->usedHeight() + 8 + 44)));
}

TEST_F(InfoFieldPanelsTest, AnEditInProgressStaysWithItsDocumentWhenAnotherIsShown)
{
    DocumentSchema* other = DocumentSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("d2"), QStringLiteral("Other"));
    save();
    // Each panel gets typed text that no Return and no focus change has ended yet.
    const struct {
        const char* panel;
        // Finds the widget to type in. The static_cast holds because the name in the same row
        // decides the panel's type.
        std::function<QWidget*(ZRViewController*)> field;
        const char* typed;
        std::function<QString(DocumentSchema*)> stored;
    } cases[] = {
        { "ZRInfoNotes", [](ZRViewController* p) { return static_cast<ZRInfoNotes*>(p)->textView(); }, "Call back",
            [](DocumentSchema* d) { return d->notes(); } },
        { "ZRInfoReference", [](ZRViewController* p) { return static_cast<ZRInfoReference*>(p)->textField(); }, "R-9",
            [](DocumentSchema* d) { return d->name(); } },
        { "ZRInfoContact", [](ZRViewController* p) { return static_cast<ZRInfoContact*>(p)->comboBox()->lineEdit(); },
            "Garden", [](DocumentSchema* d) { return qvContactTitle(*d); } },
        { "ZRInfoTags", [](ZRViewController* p) { return static_cast<ZRInfoTags*>(p)->tokenField()->lineEdit(); },
            "Urgent", [](DocumentSchema* d) { return qvTagsAsCommaSeparatedString(*d); } },
    };
    // In the order of the cases. "Garden" is completed to the existing "Garden Shop"; the other
    // texts are stored as typed.
    const QStringList expected { "Call back", "R-9", "Garden Shop", "Urgent" };
    for (int i = 0; i < 4; ++i) {
        const auto& c = cases[i];
        auto* made = panel<ZRViewController>(c.panel);
        ASSERT_TRUE(made && showActive(made->view())) << c.panel;
        QWidget* field = c.field(made);
        field->setFocus();
        // The edit counts as in progress only in a field that has the focus, and that can arrive
        // some time after the window is shown.
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); })) << c.panel;
        type(field, QString::fromUtf8(c.typed));
        // The new document arrives while the text is uncommitted. The panel has to finish the edit
        // on the old document before it loads the other, or the text would be lost or end up in
        // the wrong record.
        made->setRepresentedObject(zrDocumentVariant(other));
        EXPECT_EQ(c.stored(doc), expected.at(i)) << c.panel;
        EXPECT_TRUE(c.stored(other).isEmpty()) << c.panel;
        made->view()->hide();
    }
}

TEST_F(InfoFieldPanelsTest, ScreenshotOfTheInspectorOfAForeignReceipt)
{
    SettingsSchema* shared = lib().settingsShare();
    for (auto set : { &SettingsSchema::setSShowReference, &SettingsSchema::setSShowTitle, &SettingsSchema::setSShowTax,
             &SettingsSchema::setSShowContact, &SettingsSchema::setSShowCategory, &SettingsSchema::setSShowTag,
             &SettingsSchema::setSShowNotes, &SettingsSchema::setSShowPayment, &SettingsSchema::setSShowBank })
        (shared->*set)(true);
    doc->setCurrencyCode(QStringLiteral("CHF"));
    doc->setGross(decimal("119.00"));
    doc->setDate(QDateTime(QDate(2024, 5, 17), QTime(0, 0)));
    doc->setContact(QStringLiteral("c-metro"));
    doc->setCategory(QStringLiteral("k-food"));
    doc->setNotes(QStringLiteral("Paid at the counter."));
    auto* tag = TagSchema::qvCreateRecordWithMoc(moc(), QStringLiteral("t-tax"), QStringLiteral("Tax"));
    qvTagsSetByUID(*doc, { tag->uid() });
    save();

    // The program's panels, and labelled stand-ins for those it does not have here.
    auto factory = zrStandardInspectorPanels();
    const auto stand = testPanels();
    // Only names that the program's factory lacks are filled in, so its own panels stay in place.
    // The lambda copies name, as the loop's reference is gone by the time a panel is made.
    for (const QString& name : stand->registeredNames())
        if (!factory->hasPanel(name))
            factory->registerPanel(name, [stand, name](ZRQuorvelLibrary* l) { return stand->makePanel(name, l); });
    // The setting is there only while the inspector is made and bound, and it is removed before an
    // assertion can end the test; otherwise it would stay behind for later tests.
    QSettings().setValue(QStringLiteral("Debug"), true);
    ZRInfoViewController inspector(&lib(), factory);
    inspector.view()->resize(340, 1300);
    inspector.setRepresentedObject(zrDocumentVariant(doc));
    QSettings().remove(QStringLiteral("Debug"));
    inspector.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector.view()));
    QApplication::processEvents();
    EXPECT_EQ(inspector.listViewController()->viewControllerNames().size(), 13);

    ASSERT_NO_FATAL_FAILURE(keepTestPicture(inspector.view()->grab().toImage(), QStringLiteral("field_panels.png")));
    // The inspector is local and unknown to TearDown, so it is unbound here, before it goes and
    // while the library exists.
    inspector.setRepresentedObject(QVariant());
}

} // namespace
