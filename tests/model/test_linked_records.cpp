/*
 * Compares two ways of resolving a document's contact, category and tags: the functions that look
 * up one record at a time, and ZRLinkedRecords, built once from a context and then asked about
 * many documents. The per-record functions serve as the reference, so expectSame passes when both
 * agree, and a few explicit values are checked beside it. The fixture supplies live and
 * soft-deleted records, and the tests add documents that point at them, at nothing, or at records
 * of another context.
 */
#include "document_fixture.h"

#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/linked_records.h"

namespace {

class LinkedRecordsTest : public DocumentTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, since the records below are created in the context it
        // provides.
        DocumentTest::SetUp();
        ContactSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("c1"), QStringLiteral("ACME"));
        ContactSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("c2"), QStringLiteral("Gone"))
            ->setDeleted_(true);
        CategorySchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("k1"), QStringLiteral("Travel"));
        // In uid order the titles run zeta, Alpha, beta, so a tag list sorted by uid cannot pass
        // for one sorted by title.
        for (const auto& [uid, title] : { std::pair { "t1", "zeta" }, std::pair { "t2", "Alpha" },
                 std::pair { "t3", "beta" }, std::pair { "t4", "Deleted" } })
            TagSchema::qvCreateRecordWithMoc(moc.get(), QString::fromLatin1(uid), QString::fromLatin1(title));
        TagSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("t4"))->setDeleted_(true);
    }

    /// The links of one document, as the per-record functions and the records fetched once give them.
    void expectSame(const DocumentSchema& d, const ZRLinkedRecords& links, const char* what)
    {
        EXPECT_EQ(links.contact(d), qvContact(d)) << what;
        EXPECT_EQ(links.category(d), qvCategory(d)) << what;
        EXPECT_EQ(links.contactTitle(d), qvContactTitle(d)) << what;
        // Checked separately because QString's equality treats a null string and an empty one as
        // the same.
        EXPECT_EQ(links.contactTitle(d).isNull(), qvContactTitle(d).isNull()) << what;
        EXPECT_EQ(links.categoryTitle(d), qvCategoryTitle(d)) << what;
        EXPECT_EQ(links.tags(d), qvTags(d)) << what;
        EXPECT_EQ(links.tagsText(d), qvTagsAsCommaSeparatedString(d)) << what;
    }
};

TEST_F(LinkedRecordsTest, AnswersAsThePerRecordLookups)
{
    struct Case {
        const char* what;
        const char* contact;
        const char* category;
        const char* tagsJson;
    };
    // The documents are created in the order of this table, and the loop further down pairs them
    // with it by index, so a row's label belongs to the document at the same position.
    const Case cases[] = {
        { "live links, tags in another order than their titles", "c1", "k1", R"({"t3":true,"t1":true,"t2":true})" },
        { "a soft-deleted contact and tag", "c2", "k1", R"({"t4":true,"t2":true})" },
        { "uids that name no record", "missing", "missing", R"({"nope":true})" },
        { "a tag flagged false", "c1", nullptr, R"({"t1":false,"t3":true})" },
        { "no links at all", nullptr, nullptr, nullptr },
    };
    QList<DocumentSchema*> documents;
    for (const Case& c : cases) {
        DocumentSchema* d = newDocument();
        // A null entry leaves the field untouched, which is not the same as storing an empty uid.
        if (c.contact)
            d->setContact(QString::fromLatin1(c.contact));
        if (c.category)
            d->setCategory(QString::fromLatin1(c.category));
        if (c.tagsJson)
            d->setTagsJson(QByteArray(c.tagsJson));
        documents.append(d);
    }
    const ZRLinkedRecords links(moc.get());
    for (int i = 0; i < documents.size(); ++i)
        expectSame(*documents[i], links, cases[i].what);
    EXPECT_EQ(links.tagsText(*documents[0]), QStringLiteral("Alpha, beta, zeta"));
    // Of t4 and t2 only t2 is left, because t4 is soft-deleted.
    EXPECT_EQ(links.tags(*documents[1]).size(), 1);
}

TEST_F(LinkedRecordsTest, ADocumentOfAnotherContextIsReadThere)
{
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    auto child = qvPrivateMOC(moc.get());
    ContactSchema::qvCreateRecordWithMoc(child.get(), QStringLiteral("c9"), QStringLiteral("Only in the child"));
    DocumentSchema* d = newDocument(child.get());
    d->setContact(QStringLiteral("c9"));
    d->setTagsJson(QByteArray(R"({"t1":true})"));
    const ZRLinkedRecords links(moc.get());
    // The contact c9 was created in the child alone and links was built from the main context, so
    // this title can come only from the document's own context.
    EXPECT_EQ(links.contactTitle(*d), QStringLiteral("Only in the child"));
    // The tag t1 was made in the main context, yet the object returned must belong to the child,
    // so that records of two contexts are not mixed.
    EXPECT_EQ(links.tags(*d).value(0)->context(), child.get());
    expectSame(*d, links, "a child's document");

    // With a null context there is nothing to fetch in advance, and the answers must still equal
    // the per-record ones.
    const ZRLinkedRecords none(nullptr);
    DocumentSchema* own = newDocument();
    own->setContact(QStringLiteral("c1"));
    expectSame(*own, none, "no context fetched");
}

} // namespace
