/*
 * Checks what happens to a document and its neighbours when it is given a contact or a category.
 * The fixture builds documents from two texts, and those made from the same text count as similar
 * through their token strings. A contact spreads along that similarity, while a category spreads
 * along a shared contact. Documents built earlier in a test can vote in a guess or be changed by
 * an assignment, so an added document can alter the outcome.
 */
#include "document_fixture.h"

#include "model/document_links.h"
#include "model/document_values.h"
#include "model/smart_assignment.h"

namespace {

const QString kShopText
    = QStringLiteral("Bakery Miller & Sons GmbH\nMain Street 5, 10115 Berlin\nInvoice 2024-17\nBread 3.50");
const QString kOtherText
    = QStringLiteral("Northern Power Utilities Ltd\nHarbour Road 12, Leeds\nElectricity bill\nTotal 80.00");

class SmartAssignmentTest : public DocumentTest {
protected:
    // A document as the import leaves it: its text and the token string of that text.
    DocumentSchema* doc(const QString& text, const char* contact = nullptr, const char* category = nullptr)
    {
        DocumentSchema* d = newDocument();
        d->setContent(text);
        // The token string is computed from the document itself, so its content has to be set
        // first. A contact or category that is not given is left absent rather than set to an
        // empty text, and the tests tell the two apart.
        d->setMetaData(tokenStringForPosition(*d));
        if (contact)
            d->setContact(QString::fromLatin1(contact));
        if (category)
            d->setCategory(QString::fromLatin1(category));
        return d;
    }
};

// The other tests need two token strings that are filled and different. Otherwise their similar
// and dissimilar documents could not be told apart.
TEST_F(SmartAssignmentTest, FixtureTextsHaveDistinctTokenStrings)
{
    DocumentSchema* a = doc(kShopText);
    DocumentSchema* b = doc(kOtherText);
    ASSERT_FALSE(a->metaData().isEmpty());
    ASSERT_FALSE(b->metaData().isEmpty());
    ASSERT_NE(a->metaData(), b->metaData());
}

TEST_F(SmartAssignmentTest, GuessIsTheMostFrequentContactOfLiveSimilarDocuments)
{
    for (const char* c : { "A", "A", "A", "B", "B" })
        doc(kShopText, c);
    // Each round adds votes that must not count. If archived or deleted documents voted, B would
    // have at least 2 + 5 = 7, and if the other text voted, C would have 5. Either beats the 3 of
    // A, so each filter is tested by itself.
    for (int i = 0; i < 5; ++i) {
        doc(kShopText, "B")->setArchived(true);
        doc(kShopText, "B")->setDeleted_(true);
        doc(kOtherText, "C");
    }
    DocumentSchema* target = doc(kShopText);
    EXPECT_EQ(qvGuessContact(*target), QStringLiteral("A"));
    target->setContact(QStringLiteral("B")); // the document itself never votes
    EXPECT_EQ(qvGuessContact(*target), QStringLiteral("A"));

    // A very short or empty text yields no guess, although several contacts are in use.
    EXPECT_FALSE(qvGuessContact(*doc(QStringLiteral("tiny"))));
    EXPECT_FALSE(qvGuessContact(*doc(QString())));
}

TEST_F(SmartAssignmentTest, ContactBringsItsMostUsedCategory)
{
    // X leads Y by 4 to 1. These documents have the other text, so the category can reach the
    // target only through contact A, and it replaces the target's "own".
    for (const char* k : { "X", "X", "X", "X", "Y" })
        doc(kOtherText, "A", k);
    DocumentSchema* target = doc(kShopText, nullptr, "own");
    qvAssignSmartContactWithUid(*target, QStringLiteral("A"), false, true);
    EXPECT_EQ(target->contact(), QStringLiteral("A"));
    EXPECT_EQ(target->category(), QStringLiteral("X"));

    DocumentSchema* second = doc(kShopText, nullptr, "own");
    qvAssignSmartContactWithUid(*second, QStringLiteral("Fresh"), false, true); // no categories: keep its own
    EXPECT_EQ(second->category(), QStringLiteral("own"));
    // Passing no contact removes the link and leaves the category as it was.
    qvAssignSmartContactWithUid(*second, std::nullopt, false, true);
    EXPECT_TRUE(second->isAbsent(QStringLiteral("contact")));
    EXPECT_EQ(second->category(), QStringLiteral("own"));
}

TEST_F(SmartAssignmentTest, SpreadsOnlyToSimilarDocumentsWithNeitherLink)
{
    // Gives contact A its category X, so that the spread below has both links to carry.
    doc(kOtherText, "A", "X");
    DocumentSchema* unlinked = doc(kShopText);
    DocumentSchema* withCategory = doc(kShopText, nullptr, "K");
    DocumentSchema* archived = doc(kShopText);
    archived->setArchived(true);
    DocumentSchema* different = doc(kOtherText);
    DocumentSchema* target = doc(kShopText);
    // The first flag lets the assignment reach other documents. A category alone is enough to keep
    // a document out of the spread, which is why the one with K gets no contact.
    qvAssignSmartContactWithUid(*target, QStringLiteral("A"), true, true);
    EXPECT_EQ(unlinked->contact(), QStringLiteral("A"));
    EXPECT_EQ(unlinked->category(), QStringLiteral("X"));
    EXPECT_TRUE(withCategory->isAbsent(QStringLiteral("contact")));
    EXPECT_TRUE(archived->isAbsent(QStringLiteral("contact")));
    EXPECT_TRUE(different->isAbsent(QStringLiteral("contact")));
}

TEST_F(SmartAssignmentTest, AnEmptyTokenStringReachesNoOtherDocument)
{
    DocumentSchema* emptyA = doc(QStringLiteral("x"));
    DocumentSchema* emptyB = doc(QString());
    // Two empty token strings are equal, yet must not count as similar, or a contact would spread
    // among unrelated documents that merely have hardly any text.
    ASSERT_EQ(emptyA->metaData(), QString(""));
    DocumentSchema* target = doc(QStringLiteral("y"));
    qvAssignSmartContactWithUid(*target, QStringLiteral("A"), true, true);
    EXPECT_EQ(target->contact(), QStringLiteral("A"));
    EXPECT_TRUE(emptyA->isAbsent(QStringLiteral("contact")));
    EXPECT_TRUE(emptyB->isAbsent(QStringLiteral("contact")));
}

TEST_F(SmartAssignmentTest, CategorySpreadsToTheContactsDocumentsWithoutOne)
{
    // Has the other text on purpose: the category follows the contact, not the similarity.
    DocumentSchema* sameContact = doc(kOtherText, "C");
    DocumentSchema* sorted = doc(kOtherText, "C", "Old");
    DocumentSchema* otherContact = doc(kOtherText, "D");
    DocumentSchema* target = doc(kShopText, "C");
    qvAssignSmartCategoryWithUid(*target, QStringLiteral("K"), true);
    EXPECT_EQ(target->category(), QStringLiteral("K"));
    EXPECT_EQ(sameContact->category(), QStringLiteral("K"));
    EXPECT_EQ(sorted->category(), QStringLiteral("Old"));
    EXPECT_TRUE(otherContact->isAbsent(QStringLiteral("category")));

    DocumentSchema* loose = doc(kShopText);
    DocumentSchema* bystander = doc(kShopText);
    // Without a contact there is nothing to follow. Two absent contacts are not a shared one, so
    // the bystander stays without a category in spite of its equal text.
    qvAssignSmartCategoryWithUid(*loose, QStringLiteral("L"), true);
    EXPECT_EQ(loose->category(), QStringLiteral("L"));
    EXPECT_TRUE(bystander->isAbsent(QStringLiteral("category")));
}

TEST_F(SmartAssignmentTest, ByTitleFindsOrCreatesAndAssigns)
{
    DocumentSchema* similar = doc(kShopText);
    DocumentSchema* target = doc(kShopText);
    // Outer spaces are dropped and inner runs shrink to one before the contact is created. The
    // similar document has neither link, so it receives the same contact.
    qvAssignContactWithTitle(*target, QStringLiteral("  Bakery   Miller "));
    ContactSchema* contact = qvContact(*target);
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->title(), QStringLiteral("Bakery Miller"));
    EXPECT_EQ(similar->contact(), contact->uid());

    qvAssignCategoryWithTitle(*target, QStringLiteral("Food"));
    ASSERT_NE(qvCategory(*target), nullptr);
    EXPECT_EQ(similar->category(), target->category()); // same contact, no category yet
    // A title of nothing but spaces leaves the present contact in place instead of clearing it.
    qvAssignContactWithTitle(*target, QStringLiteral("   "));
    EXPECT_EQ(target->contact(), contact->uid());
}

} // namespace
