/*
 * Tests how a picker field links a document to a contact or category by its title. The first tests
 * cover what the field shows while someone types: the completion, the filtered list and its
 * sorting. The later ones end an edit or set a panel's value, then check the link, the number of
 * records and the undo steps. The fixture saves two contacts and one unlinked document and empties
 * the undo stack before each test.
 */
#include "browse_fixture.h"

#include "browse/record_picker.h"
#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "model/document_links.h"
#include "store/undo_manager.h"

namespace {

class RecordPickerTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        metro = record<ContactSchema>(QStringLiteral("c-metro"), QStringLiteral("Metro Bakery"));
        garden = record<ContactSchema>(QStringLiteral("c-garden"), QStringLiteral("Garden Shop"));
        doc = document(QStringLiteral("d1"));
        save();
        // Drops the steps that making the records may have registered, so that undo() in a test
        // reaches only what the test itself did.
        moc->undoManager()->removeAllActions();
    }
    // Given in title order, the order in which the expected lists name them.
    QList<BaseSchema*> contacts() const { return { garden, metro }; }
    static QStringList titles(const QList<BaseSchema*>& records)
    {
        QStringList t;
        for (const BaseSchema* r : records)
            t.append(r->title());
        return t;
    }
    // Counts without a filter, so a contact made where an existing one should have been picked
    // shows up as a higher number.
    int contactCount() { return int(qvCount(moc.get(), ContactSchema::schemaEntityName())); }

    ContactSchema* metro = nullptr;
    ContactSchema* garden = nullptr;
    DocumentSchema* doc = nullptr;
};

TEST_F(RecordPickerTest, CompletesTheTypedPrefixInTheUsersCaseAndListsWhatContainsIt)
{
    // Each step is what the field reports: typed text to complete (the field then shows the
    // completion, a change the typed text ignores), or a plain change (a deletion, which the field
    // does not complete).
    const struct {
        const char* label;
        bool complete;
        const char* text;
        // What partialString() must return after the step: the text as typed, without the
        // completion.
        const char* partial;
        // The typed characters followed by the rest of the title, so "GÄR" gives "GÄRden Shop". It
        // is nullopt when no title begins with the text.
        std::optional<QString> completed;
        QStringList listed;
    } steps[] = {
        { "m completes", true, "m", "m", QStringLiteral("metro Bakery"), { "Metro Bakery" } },
        { "me keeps the typed case", true, "me", "me", QStringLiteral("metro Bakery"), { "Metro Bakery" } },
        { "deleting back to m", false, "m", "m", std::nullopt, { "Metro Bakery" } },
        { "deleting everything lists all", false, "", "", std::nullopt, { "Garden Shop", "Metro Bakery" } },
        { "g", true, "g", "g", QStringLiteral("garden Shop"), { "Garden Shop" } },
        { "no title begins with gx", true, "gx", "gx", std::nullopt, {} },
        { "deleting again", false, "", "", std::nullopt, { "Garden Shop", "Metro Bakery" } },
        { "the list holds what contains the text, the completion what begins with it", true, "E", "E", std::nullopt,
            { "Garden Shop", "Metro Bakery" } },
        { "deleting once more", false, "", "", std::nullopt, { "Garden Shop", "Metro Bakery" } },
        { "diacritics and case are ignored", true, "GÄR", "GÄR", QStringLiteral("GÄRden Shop"), { "Garden Shop" } },
    };
    // One object serves all steps, so each step starts from the state the step before left and
    // their order matters.
    ZRComboCompletion completion;
    for (const auto& step : steps) {
        const QString text = QString::fromUtf8(step.text);
        if (step.complete) {
            const ZRComboCompletion::Completion result = completion.completedString(text, contacts());
            EXPECT_EQ(result.completed, step.completed) << step.label;
            EXPECT_EQ(result.fieldText, QString::fromUtf8(step.partial)) << step.label;
            // Hands back the text the field now shows, as a real field would. After "m" this is
            // "metro Bakery", yet the partial string must stay "m"; otherwise the list would be
            // filtered by the completion.
            completion.textDidChange(result.completed.value_or(result.fieldText));
        } else {
            // Without a completion pending, the changed text becomes the new partial string, so
            // going from "me" to "m" filters by "m".
            completion.textDidChange(text);
        }
        EXPECT_EQ(completion.partialString(), QString::fromUtf8(step.partial)) << step.label;
        EXPECT_FALSE(completion.partialVisited()) << step.label;
        EXPECT_EQ(titles(completion.contents(contacts())), step.listed) << step.label;
    }
}

TEST_F(RecordPickerTest, OffersTheRecordsByTitleIgnoringCaseAndFindsAnItemExactly)
{
    auto* lower = record<ContactSchema>(QStringLiteral("c-lower"), QStringLiteral("acme"));
    // Deliberately unsorted. Comparing by character code would put "acme" last, since small
    // letters come after capitals; ignoring case puts it first.
    const QList<ManagedObject*> arranged { metro, garden, lower };
    const QList<BaseSchema*> sorted = ZRComboCompletion::sortedRecords(arranged);
    EXPECT_EQ(titles(sorted), (QStringList { "acme", "Garden Shop", "Metro Bakery" }));
    // The index refers to the sorted list: acme 0, Garden Shop 1, Metro Bakery 2. This lookup is
    // exact, so another case gives -1, whereas ending an edit matches titles regardless of case.
    EXPECT_EQ(ZRComboCompletion::indexOfItemWithStringValue(sorted, QStringLiteral("Metro Bakery")), 2);
    EXPECT_EQ(ZRComboCompletion::indexOfItemWithStringValue(sorted, QStringLiteral("metro bakery")), -1);
}

TEST_F(RecordPickerTest, EndingAnEditLinksFindsOrMakesTheRecord)
{
    QStringList opened;
    // Collects the id carried by each notification that asks to open an item; it is checked once
    // after the loop.
    const QVObserverToken token = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_shouldOpenTreeItem(), [&](const QVNotification& n) { opened.append(n.object.toString()); });
    const struct {
        const char* label;
        const char* text;
        ZRPickerResult result;
        const char* contactTitle; ///< of the linked contact afterwards
        // Contacts in the store after the case. Only the created one raises it, from 2 to 3.
        int contacts;
    } cases[] = {
        { "case and accents of an existing title pick it", "  METRO bäkery ", ZRPickerResult::Picked, "Metro Bakery",
            2 },
        { "a blank text removes the link", " \t", ZRPickerResult::Cleared, "", 2 },
        { "a new title makes the record", "Corner Café", ZRPickerResult::Created, "Corner Café", 3 },
        { "the made record is found again", "corner cafe", ZRPickerResult::Picked, "Corner Café", 3 },
    };
    // The cases share one document and build on each other: the last one finds the contact that
    // the third one made.
    for (const auto& c : cases) {
        // Fetched again for each case, because a list taken before the loop would lack the new
        // "Corner Café" when "corner cafe" is looked up.
        const auto arranged = ZRComboCompletion::sortedRecords(*qvFetch(
            moc.get(), ContactSchema::schemaEntityName(), Predicate::notEqual(QStringLiteral("deleted_"), true)));
        EXPECT_EQ(zrPickerEndEditing(*doc, QStringLiteral("qvContact"), QString::fromUtf8(c.text),
                      ContactSchema::schemaEntityName(), arranged),
            c.result)
            << c.label;
        EXPECT_EQ(qvContactTitle(*doc), QString::fromUtf8(c.contactTitle)) << c.label;
        EXPECT_EQ(zrPickerValueText(*doc, QStringLiteral("qvContact")), QString::fromUtf8(c.contactTitle)) << c.label;
        EXPECT_EQ(contactCount(), c.contacts) << c.label;
    }
    // Four edits ran but only the creation may ask to open an item. The last case links the same
    // contact again, so the document's contact is still the created one. The assertion also keeps
    // first() from running on an empty list.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), doc->contact());

    // The same on the category link; a key path no picker edits changes nothing.
    auto* food = record<CategorySchema>(QStringLiteral("k-food"), QStringLiteral("Food"));
    EXPECT_EQ(zrPickerEndEditing(*doc, QStringLiteral("qvCategory"), QStringLiteral("FOOD"),
                  CategorySchema::schemaEntityName(), { food }),
        ZRPickerResult::Picked);
    EXPECT_EQ(doc->category(), QStringLiteral("k-food"));
    EXPECT_EQ(zrPickerEndEditing(
                  *doc, QStringLiteral("title"), QStringLiteral("Food"), CategorySchema::schemaEntityName(), { food }),
        ZRPickerResult::Unchanged);
}

TEST_F(RecordPickerTest, WithoutAContextTheLinkStays)
{
    // Built directly and not through a managed object context. Neither a blank text, which would
    // otherwise clear the link, nor a new title, which would need a new record, may change
    // anything then.
    DocumentSchema loose;
    EXPECT_EQ(zrPickerEndEditing(
                  loose, QStringLiteral("qvContact"), QString(), ContactSchema::schemaEntityName(), contacts()),
        ZRPickerResult::Unchanged);
    EXPECT_EQ(zrPickerEndEditing(loose, QStringLiteral("qvContact"), QStringLiteral("New One"),
                  ContactSchema::schemaEntityName(), contacts()),
        ZRPickerResult::Unchanged);
}

TEST_F(RecordPickerTest, TheContactPanelsChoiceIsOneUndoableStep)
{
    // Gives the first case a saved starting link, with no undo step for having set it.
    doc->setContact(QStringLiteral("c-garden"));
    save();
    moc->undoManager()->removeAllActions();
    // Each case's "before" is the "after" of the one above, so the rows cannot be reordered on
    // their own.
    const struct {
        const char* label;
        const char* text;
        const char* before;
        const char* after;
    } cases[] = {
        { "an existing title in other case", "metro bakery", "Garden Shop", "Metro Bakery" },
        { "a new title", "Corner Shop", "Metro Bakery", "Corner Shop" },
        { "a cleared field removes the contact", "  ", "Corner Shop", "" },
    };
    for (const auto& c : cases) {
        zrInfoContactSetValue(*doc, QString::fromUtf8(c.text));
        // Nothing here has called save() since the choice, so a context without changes means that
        // the setter saved it.
        EXPECT_FALSE(moc->hasChanges()) << c.label;
        EXPECT_EQ(qvContactTitle(*doc), QString::fromUtf8(c.after)) << c.label;
        // A single undo() has to restore the old link, even for "Corner Shop", where the choice
        // both makes a contact and links it.
        moc->undoManager()->undo();
        EXPECT_EQ(qvContactTitle(*doc), QString::fromUtf8(c.before)) << c.label;
        moc->undoManager()->redo();
        EXPECT_EQ(qvContactTitle(*doc), QString::fromUtf8(c.after)) << c.label;
        // Undo and redo can leave unsaved changes, which would make the hasChanges() check of the
        // next case fail.
        save();
    }
}

TEST_F(RecordPickerTest, TheCategoryPanelsChoiceKeepsTheCategoryForABlankText)
{
    record<CategorySchema>(QStringLiteral("k-food"), QStringLiteral("Food"));
    doc->setCategory(QStringLiteral("k-food"));
    save();
    moc->undoManager()->removeAllActions();

    // Blank text clears the contact in the contact panel, but here the category stays and no undo
    // step is registered.
    zrInfoCategorySetValue(*doc, QStringLiteral(" \t "));
    EXPECT_EQ(doc->category(), QStringLiteral("k-food"));
    EXPECT_FALSE(moc->undoManager()->canUndo());

    zrInfoCategorySetValue(*doc, QStringLiteral("Trävel"));
    EXPECT_FALSE(moc->hasChanges());
    EXPECT_EQ(qvCategoryTitle(*doc), QStringLiteral("Trävel"));
    moc->undoManager()->undo();
    EXPECT_EQ(qvCategoryTitle(*doc), QStringLiteral("Food"));
    moc->undoManager()->redo();
    EXPECT_EQ(qvCategoryTitle(*doc), QStringLiteral("Trävel"));

    // The same title in other capitals and without accents links the category made above.
    zrInfoCategorySetValue(*doc, QStringLiteral("TRAVEL"));
    EXPECT_EQ(qvCategoryTitle(*doc), QStringLiteral("Trävel"));
    // Food and Trävel. A count of 3 would mean that "TRAVEL" had made another category.
    EXPECT_EQ(qvCount(moc.get(), CategorySchema::schemaEntityName()), 2);
}

} // namespace
