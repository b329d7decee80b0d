/*
 * Tests the conversions between stored document values and what the info fields show: the
 * debit/credit/document switch, tag titles and tag records, the debug text, and the sizes of a few
 * panels. Tests that touch the store use a fixture with one saved document. They write through the
 * function under test, save, and then read back, some of them also after undo and redo. The layout
 * tests need no store, so they are plain table checks.
 */
#include "browse_fixture.h"

#include "browse/debug_info.h"
#include "browse/inout_kind.h"
#include "browse/panel_heights.h"
#include "browse/tags_transformer.h"
#include "foundation/json_value.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "store/undo_manager.h"

#include <QLocale>

namespace {

// Gives a test one saved document, d1, in the context moc, with nothing left to undo. A test that
// makes further records before its real step has to save and clear the undo actions again.
class InfoFieldValuesTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        doc = document(QStringLiteral("d1"));
        save();
        // Drops what the set-up may have registered, so that the first undo() in a test takes back
        // the test's own change and not the making of d1.
        moc->undoManager()->removeAllActions();
    }
    // Reads the tags from the document anew on every call, so it can be compared before and after
    // undo and redo. The titles keep the order that qvTags returns.
    QStringList tagTitles() const
    {
        QStringList titles;
        for (const TagSchema* tag : qvTags(*doc))
            titles.append(tag->title());
        return titles;
    }

    // Set in SetUp, after the base fixture is ready. The fixture does not delete it.
    DocumentSchema* doc = nullptr;
};

TEST_F(InfoFieldValuesTest, TheKindSwitchReadsAndWritesTheTypeAndTheCreditFlag)
{
    // From a document with a type and the credit flag set, choose each segment in turn.
    setQvIsDocument(*doc, true);
    doc->setCredit(true);
    save();
    EXPECT_EQ(zrInOutSegmentValue(doc), ZRInOutDocument);
    EXPECT_EQ(zrInOutSegmentTitleKey(doc), QStringLiteral("inout.document"));
    // The steps run on the same document, so their order matters: choosing 2 shows that the credit
    // flag is kept because the step before has just set it. "chosen" is the value written and
    // "shown" the segment read back, which differ for 7 (shown as 2) and -1 (shown as 0).
    const struct {
        const char* label;
        int chosen;
        int shown;
        bool typed;
        bool credit;
        const char* titleKey;
    } steps[] = {
        { "0 clears the type and the credit flag", 0, 0, false, false, "inout.debit" },
        { "1 makes a credit", 1, 1, false, true, "inout.credit" },
        { "2 gives the type and keeps the credit flag", 2, 2, true, true, "inout.document" },
        { "1 again clears the type", 1, 1, false, true, "inout.credit" },
        { "above 2 counts as a document", 7, 2, true, true, "inout.document" },
        { "below 0 counts as a debit", -1, 0, false, false, "inout.debit" },
    };
    for (const auto& step : steps) {
        // Taken before the write as the value that undo has to bring back. For the first step it
        // is the document segment.
        const int before = zrInOutSegmentValue(doc);
        zrSetInOutSegmentValue(doc, step.chosen);
        save();
        EXPECT_EQ(zrInOutSegmentValue(doc), step.shown) << step.label;
        EXPECT_EQ(qvIsDocument(*doc), step.typed) << step.label;
        EXPECT_EQ(doc->credit(), step.credit) << step.label;
        EXPECT_EQ(zrInOutSegmentTitleKey(doc), QString::fromLatin1(step.titleKey)) << step.label;
        // One undo must restore both fields. The first step clears the type and the credit flag
        // together, and a single undo has to lead back to the document segment.
        moc->undoManager()->undo();
        EXPECT_EQ(zrInOutSegmentValue(doc), before) << step.label;
        // The redo also puts the document into the state from which the next step starts.
        moc->undoManager()->redo();
        EXPECT_EQ(zrInOutSegmentValue(doc), step.shown) << step.label;
    }
    // Without a document: the debit, and nothing written.
    EXPECT_EQ(zrInOutSegmentValue(nullptr), ZRInOutDebit);
    EXPECT_EQ(zrInOutSegmentTitleKey(nullptr), QStringLiteral("inout.debit"));
    // Nothing is checked after this call: the test passes when it returns with no document to
    // write to.
    zrSetInOutSegmentValue(nullptr, 2);
}

TEST(InOutLayout, TheControlIsThirtyPointsNarrowerWithWholePointSegments)
{
    // The segment is a third of the control, rounded down. A panel of 332 gives a control of 302,
    // and 302 / 3 = 100.67 becomes 100; a panel of 333 gives 303 and exactly 101.
    const struct {
        double panel;
        double control;
        int segment;
    } cases[] = { { 330, 300, 100 }, { 331, 301, 100 }, { 332, 302, 100 }, { 333, 303, 101 }, { 260, 230, 76 } };
    for (const auto& c : cases) {
        const ZRInOutLayout layout = zrInOutLayout(c.panel);
        EXPECT_EQ(layout.controlWidth, c.control) << c.panel;
        EXPECT_EQ(layout.segmentWidth, c.segment) << c.panel;
    }
}

TEST_F(InfoFieldValuesTest, TagRecordsBecomeTheirTitlesInTheUsersOrder)
{
    // The titles are sorted by the rules of the default locale, so the test fixes it and does not
    // depend on the machine's language.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    auto* b = record<TagSchema>(QStringLiteral("t-b"), QStringLiteral("b"));
    auto* empty = record<TagSchema>(QStringLiteral("t-empty"), QString());
    auto* a = record<TagSchema>(QStringLiteral("t-a"), QStringLiteral("A"));
    auto* umlaut = record<TagSchema>(QStringLiteral("t-u"), QStringLiteral("Äpfel"));
    // A tag without a title is left out, as an empty title would show nothing in the field.
    EXPECT_EQ(QvTagsTransformer::transformedValue({ b, empty, a }), (QStringList { "A", "b" }));
    // Null entries are skipped. "Äpfel" stands between "A" and "b", where a comparison by code
    // point would put it last.
    EXPECT_EQ(QvTagsTransformer::transformedValue({ b, nullptr, umlaut, a }), (QStringList { "A", "Äpfel", "b" }));
    EXPECT_TRUE(QvTagsTransformer::transformedValue({}).isEmpty());
}

TEST_F(InfoFieldValuesTest, TitlesBecomeTagRecordsMadeWhenMissingAndMatchedExactly)
{
    auto* tax = record<TagSchema>(QStringLiteral("t-tax"), QStringLiteral("Tax"));
    auto* gone = record<TagSchema>(QStringLiteral("t-gone"), QStringLiteral("Old"));
    gone->setQvIsDeleted(true);
    save();
    // Counted after the save, so the difference further down comes from the conversion alone.
    const int before = int(qvCount(moc.get(), TagSchema::schemaEntityName()));

    // The result has one entry for each title, in the order given and with repeats kept. Entries 0
    // and 3 are therefore the same record.
    const auto tags = QvTagsTransformer::reverseTransformedValue(
        moc.get(), { QStringLiteral("Tax"), QStringLiteral("tax"), QStringLiteral("Old"), QStringLiteral("Tax") });
    ASSERT_TRUE(tags);
    ASSERT_EQ(tags->size(), 4);
    EXPECT_EQ(tags->at(0), tax);
    // Another capitalisation is another tag; a deleted tag is not taken back.
    EXPECT_NE(tags->at(1), tax);
    EXPECT_EQ(tags->at(1)->title(), QStringLiteral("tax"));
    EXPECT_NE(tags->at(2), gone);
    EXPECT_EQ(tags->at(2)->title(), QStringLiteral("Old"));
    EXPECT_EQ(tags->at(3), tax);
    // Four titles make two records, "tax" and a new "Old", while "Tax" is found twice. The count
    // is taken before a save, so it includes pending records.
    EXPECT_EQ(qvCount(moc.get(), TagSchema::schemaEntityName()), before + 2);
    EXPECT_TRUE(moc->hasChanges()) << "the new tags wait for the library's save";

    // A title typed twice before a save gives one new record.
    const auto twice
        = QvTagsTransformer::reverseTransformedValue(moc.get(), { QStringLiteral("Fresh"), QStringLiteral("Fresh") });
    ASSERT_TRUE(twice && twice->size() == 2);
    EXPECT_EQ(twice->at(0), twice->at(1));

    // An empty list of titles is a valid answer, "no tags", and differs from nullopt, which says
    // that without a context nothing could be converted.
    EXPECT_EQ(QvTagsTransformer::reverseTransformedValue(moc.get(), {}), QList<TagSchema*>());
    EXPECT_EQ(QvTagsTransformer::reverseTransformedValue(nullptr, { QStringLiteral("Tax") }), std::nullopt);
}

TEST_F(InfoFieldValuesTest, WritingTheTransformedTagsIsOneUndoableStep)
{
    record<TagSchema>(QStringLiteral("t-tax"), QStringLiteral("Tax"));
    qvTagsSetByUID(*doc, { QStringLiteral("t-tax") });
    save();
    // The tag record and its assignment came after the fixture's clearing, so the undo actions are
    // cleared once more.
    moc->undoManager()->removeAllActions();

    // Makes the missing "Travel" record and assigns both tags before one save, so that a single
    // undo returns the document to "Tax" alone.
    setQvTags(*doc, *QvTagsTransformer::reverseTransformedValue(moc.get(), { "Tax", "Travel" }));
    save();
    EXPECT_EQ(tagTitles(), (QStringList { "Tax", "Travel" }));
    moc->undoManager()->undo();
    EXPECT_EQ(tagTitles(), (QStringList { "Tax" }));
    moc->undoManager()->redo();
    EXPECT_EQ(tagTitles(), (QStringList { "Tax", "Travel" }));
}

TEST_F(InfoFieldValuesTest, CompletionsBeginWithTheTypedTextAndLeaveHiddenTagsOut)
{
    auto* tax = record<TagSchema>(QStringLiteral("t1"), QStringLiteral("Tax"));
    auto* taxi = record<TagSchema>(QStringLiteral("t2"), QStringLiteral("taxi"));
    auto* archived = record<TagSchema>(QStringLiteral("t3"), QStringLiteral("Tape"));
    archived->setArchived(true);
    auto* deleted = record<TagSchema>(QStringLiteral("t4"), QStringLiteral("Tablet"));
    deleted->setQvIsDeleted(true);
    auto* accented = record<TagSchema>(QStringLiteral("t5"), QStringLiteral("Täglich"));
    auto* other = record<TagSchema>(QStringLiteral("t6"), QStringLiteral("Rent"));
    // The completions keep this order and are not sorted again: "Tax" comes before "Täglich" in
    // the results because it does here.
    const QList<ManagedObject*> arranged { tax, archived, deleted, accented, taxi, other };
    // Case and accents are ignored in both directions: "ta" finds "Täglich" and "tä" finds "Tax".
    // The text must match at the start, so "x" finds nothing although "Tax" contains it.
    const struct {
        const char* typed;
        QStringList titles;
    } cases[] = {
        { "ta", { "Tax", "Täglich", "taxi" } },
        { "TAX", { "Tax", "taxi" } },
        { "tä", { "Tax", "Täglich", "taxi" } },
        { "x", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(zrTagTitles(zrTagCompletions(arranged, QString::fromUtf8(c.typed))), c.titles) << c.typed;
}

TEST_F(InfoFieldValuesTest, TheDebugTextHoldsTheStoredValuesSorted)
{
    DocumentSchema* fresh = qvMakeDocumentSchemaWithMOC(moc.get());
    ASSERT_TRUE(fresh);
    const auto json = JsonValue::parse(zrDebugInfo(fresh).toUtf8());
    ASSERT_TRUE(json && json->isObject());
    const QStringList keys = json->toObject().keys();
    EXPECT_EQ(keys,
        (QStringList { "X1_token", "X2_text", "_deleted", "_id", "amount", "archived", "asset", "category", "contact",
            "credit", "currency", "date", "doctype", "gross", "iban", "notes", "paymentDate", "tags", "taxDetails",
            "title" }))
        << "the text lists the members in sorted order";
    // Unset values appear as null members and are not left out, as the list of keys above shows.
    for (const char* key : { "date", "paymentDate", "amount", "gross", "tags" })
        EXPECT_TRUE((*json)[key].isNull()) << key;
    EXPECT_EQ((*json)["_id"].toString(), fresh->uid());
    EXPECT_EQ((*json)["credit"], JsonValue(false));

    // Given in UTC, so the expected text can state the hour unchanged with the offset +0000.
    fresh->setDate(QDateTime(QDate(2024, 5, 17), QTime(10, 30), Qt::UTC));
    fresh->setGross(Decimal::fromString(QStringLiteral("119.50")));
    fresh->setValue(QStringLiteral("asset"), QStringLiteral("asset:///client/1/scan.pdf"));
    fresh->setTagsJson(QByteArray(R"({"t1":true})"));
    // Deliberately not JSON: the text as a whole must still parse, with null for this one member.
    fresh->setValue(QStringLiteral("taxDetailsJson"), QByteArray("not json"));
    const QString text = zrDebugInfo(fresh);
    // The slashes of the address must appear as they are, without a backslash before them.
    EXPECT_TRUE(text.contains(QStringLiteral("\"asset\" : \"asset:///client/1/scan.pdf\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"date\" : \"2024-05-17 10:30:00 +0000\""))) << text.toStdString();
    // The amount is written as a JSON number without its trailing zero, so 119.50 reads 119.5.
    EXPECT_TRUE(text.contains(QStringLiteral("\"gross\" : 119.5"))) << text.toStdString();
    const auto changed = JsonValue::parse(text.toUtf8());
    ASSERT_TRUE(changed);
    EXPECT_EQ((*changed)["tags"], JsonValue(JsonObject { { QStringLiteral("t1"), true } }));
    EXPECT_TRUE((*changed)["taxDetails"].isNull()) << "unreadable JSON shows as null";

    EXPECT_EQ(zrDebugInfo(nullptr), QString());
    // A change of dateUpdated must refresh the text although it is not among the members listed.
    EXPECT_TRUE(zrDebugInfoAffectingKeys().contains(QStringLiteral("dateUpdated")));
}

TEST(PanelHeights, GrowWithTheContentAboveTheMinimum)
{
    // Above the minimum of 77 the height is the tokens' height plus 38: 60 gives 98, while 20
    // would give 58 and is raised to 77. An unknown token height also gives the minimum.
    const struct {
        std::optional<double> tokens;
        int height;
    } tags[] = { { 20, 77 }, { 39, 77 }, { 60, 98 }, { std::nullopt, 77 } };
    for (const auto& c : tags)
        EXPECT_EQ(zrTagsPanelHeight(c.tokens), c.height) << c.tokens.value_or(-1);
    // The notes add 52 to the height used, with a minimum of 85. That makes 33 the last value at
    // the minimum, and 34 gives 86.
    const struct {
        double used;
        int height;
    } notes[] = { { 0, 85 }, { 17, 85 }, { 33, 85 }, { 34, 86 }, { 68, 120 } };
    for (const auto& c : notes)
        EXPECT_EQ(zrNotesPanelHeight(c.used), c.height) << c.used;
}

} // namespace
