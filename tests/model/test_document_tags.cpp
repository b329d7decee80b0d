/*
 * Exercises the tags of a document, which are stored as a JSON object with tag uids as keys and
 * true as value. Setters write that object from uids, records or titles, and readers turn it back
 * into uids, live tag records or display text. Reading tolerates malformed content by treating it
 * as no tags. Setting by title also creates the tags that do not exist yet and saves them at once.
 */
#include "document_fixture.h"

#include "foundation/json_value.h"
#include "model/document_tags.h"

#include <QSet>

namespace {

// Comparing as sets ignores the order of the keys. It would also hide duplicates, so list sizes
// are checked separately where they matter.
QSet<QString> asSet(const QStringList& list) { return QSet<QString>(list.begin(), list.end()); }

// Sorting gives a stable order to compare, since the order of the returned records is not what is
// being checked.
QStringList titlesOf(const QList<TagSchema*>& tags)
{
    QStringList titles;
    for (const TagSchema* t : tags)
        titles.append(t->title());
    titles.sort();
    return titles;
}

class DocumentTagsTest : public DocumentTest { };

TEST_F(DocumentTagsTest, StoredFormIsAnObjectOfTrueFlags)
{
    DocumentSchema* d = newDocument();
    // The repeated uid collapses into one key, which leaves two entries.
    qvTagsSetByUID(*d, { QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b/c") });
    const auto parsed = JsonValue::parse(QByteArrayView(d->tagsJson()));
    ASSERT_TRUE(parsed && parsed->isObject());
    EXPECT_EQ(parsed->toObject().size(), 2);
    EXPECT_TRUE(d->tagsJson().contains("b\\/c")); // serialiser without options escapes "/"
    EXPECT_EQ(asSet(qvTagsUIDList(*d)), (QSet<QString> { QStringLiteral("a"), QStringLiteral("b/c") }));

    qvTagsSetByUID(*d, {});
    // Clearing the tags stores an empty object and does not remove the attribute.
    EXPECT_EQ(d->tagsJson(), QByteArray("{}"));
    EXPECT_TRUE(qvTagsUIDList(*d).isEmpty());
    EXPECT_TRUE(qvTags(*d).isEmpty());
    EXPECT_EQ(qvTagsAsCommaSeparatedString(*d), QString());
}

TEST_F(DocumentTagsTest, LenientReadingAndSingleTagChanges)
{
    // Each case holds the stored text, the uids read from it and the keys present after tag x is
    // turned on.
    struct Case {
        const char* stored;
        QStringList uids;
        QStringList afterTurningXOn;
    };
    // A false flag is not reported as a tag, but its key survives a change. One value that is not
    // a boolean, like the 1 here, discards the whole object, so turning x on starts again from
    // nothing.
    const Case cases[] = {
        { R"({"a":true,"b":false})", { "a" }, { "a", "b", "x" } },
        { R"(["a","b"])", {}, { "x" } },
        { "not json", {}, { "x" } },
        { R"({"a":true,"b":1})", {}, { "x" } },
        { R"({"a":true})", { "a" }, { "a", "x" } },
    };
    for (const Case& c : cases) {
        DocumentSchema* d = newDocument();
        d->setTagsJson(QByteArray(c.stored));
        EXPECT_EQ(asSet(qvTagsUIDList(*d)), asSet(c.uids)) << c.stored;
        qvSetTag(*d, QStringLiteral("x"), true);
        const auto parsed = JsonValue::parse(QByteArrayView(d->tagsJson()));
        ASSERT_TRUE(parsed) << c.stored;
        // The raw keys are compared, not the uid list, because the latter would leave out the
        // false entry.
        EXPECT_EQ(asSet(parsed->toObject().keys()), asSet(c.afterTurningXOn)) << c.stored;
    }

    DocumentSchema* d = newDocument();
    qvTagsSetByUID(*d, { QStringLiteral("a"), QStringLiteral("b") });
    const QByteArray before = d->tagsJson();
    qvSetTag(*d, QStringLiteral("zzz"), false); // not set: content stays the same
    EXPECT_EQ(d->tagsJson(), before);
    // Turning a tag off takes it out of the list and leaves the others in place.
    qvSetTag(*d, QStringLiteral("a"), false);
    EXPECT_EQ(qvTagsUIDList(*d), QStringList { QStringLiteral("b") });
    // An absent attribute turned on gives an object of that one tag.
    DocumentSchema* fresh = newDocument();
    qvSetTag(*fresh, QStringLiteral("t"), true);
    EXPECT_EQ(fresh->tagsJson(), QByteArray(R"({"t":true})"));
}

TEST_F(DocumentTagsTest, RecordsSkipSoftDeletedTagsWithAWarning)
{
    TagSchema* red = TagSchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("Red"));
    TagSchema* gone = TagSchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("Gone"));
    TagSchema* old = TagSchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("Old"));
    // An archived tag still resolves; the soft-deleted one is left out.
    old->setArchived(true);
    gone->setDeleted_(true);
    DocumentSchema* d = newDocument();
    setQvTags(*d, { red, gone, old });
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));

    // The capture has to be in place before qvTags() runs, since that call writes the warning
    // about 3 uids against 2 records.
    LogCapture capture;
    EXPECT_EQ(qvTagsUIDList(*d).size(), 3);
    EXPECT_EQ(titlesOf(qvTags(*d)), (QStringList { QStringLiteral("Old"), QStringLiteral("Red") }));
    EXPECT_EQ(capture.startingWith(QStringLiteral("#tags uid count 3 does not match tags count 2")).size(), 1);
}

TEST_F(DocumentTagsTest, TitlesFindFoldedMatchesAndCreateEachMissingTagOnce)
{
    TagSchema* existing = TagSchema::qvCreateRecordWithMoc(moc.get(), QString(), QStringLiteral("Café"));
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    DocumentSchema* d = newDocument();
    // A uid without a tag record is enough here, because setting by title must replace whatever
    // was stored.
    qvTagsSetByUID(*d, { QStringLiteral("previous") });
    // Four titles lead to two tags: "CAFE" and "café" fold to the existing one, and "New one" and
    // "new ONE" share a single new tag.
    qvTagsSetByString(
        *d, { QStringLiteral("CAFE"), QStringLiteral("New one"), QStringLiteral("new ONE"), QStringLiteral("café") });

    const QStringList uids = qvTagsUIDList(*d);
    EXPECT_EQ(uids.size(), 2); // previous tags replaced, duplicates made once
    EXPECT_TRUE(uids.contains(existing->uid()));
    // An exact search for "New one" shows that the first spelling became the title.
    const auto created = qvFetch(
        moc.get(), TagSchema::schemaEntityName(), Predicate::equal(QStringLiteral("title"), QStringLiteral("New one")));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->size(), 1);
    EXPECT_EQ(qvCount(moc.get(), TagSchema::schemaEntityName()), 2);
    // The new tag was saved at once, not left for the caller.
    EXPECT_FALSE(dynamic_cast<TagSchema*>(created->front())->isInserted());
}

TEST_F(DocumentTagsTest, DisplayTextIsSortedIgnoringCase)
{
    DocumentSchema* d = newDocument();
    // The document keeps uids, so the text is built from the titles of the tag records and not in
    // the order given here.
    qvTagsSetByString(*d, { QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("Alpha") });
    EXPECT_EQ(qvTagsAsCommaSeparatedString(*d), QStringLiteral("Alpha, beta, gamma"));
}

TEST_F(DocumentTagsTest, KeyPathsNameTheStoredAttributes)
{
    // Lists compare in order, so this also fixes the order of the names. The deletion flag is
    // among them, so a change to it affects the derived values as well.
    const QStringList expected { QStringLiteral("tagsJson"), QStringLiteral("deleted_") };
    EXPECT_EQ(keyPathsForValuesAffectingQvTags(), expected);
    EXPECT_EQ(keyPathsForValuesAffectingQvTagsUIDList(), expected);
    EXPECT_EQ(keyPathsForValuesAffectingQvTagsAsCommaSeparatedString(), expected);
}

} // namespace
