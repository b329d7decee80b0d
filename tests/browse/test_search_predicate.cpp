/*
 * Checks how a search text becomes a predicate and which documents that predicate finds. The main
 * test compares both the predicate's text and its rows, with own(), amount() and paren() building
 * the expected text. Further tests cover dates under different locales, option words supplied by a
 * subclass, and the base class, which knows no key paths. The fixture's titles overlap on purpose,
 * so that one word can match several linked records or a deleted one.
 */
#include "browse_fixture.h"

#include "browse/data_search_predicate.h"
#include "model/document_tags.h"

#include "decimal_text.h"
#include "foundation/log.h"
#include "settings/locale_guard.h"

#include <algorithm>

namespace {

class SearchLanguage : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        record<ContactSchema>(QStringLiteral("c1"), QStringLiteral("Acme Corp"));
        record<ContactSchema>(QStringLiteral("c2"), QStringLiteral("Big Shop"));
        // Matches "acme" once accents are ignored, but is deleted. The predicate for "@acme" must
        // name c1 alone, so d07, which links this contact, is not found.
        record<ContactSchema>(QStringLiteral("c3"), QStringLiteral("Acmé Old"))->setDeleted_(true);
        record<CategorySchema>(QStringLiteral("k1"), QStringLiteral("Office"));
        // Shares "Big Shop" with contact c2, so the plain word "big" has to add both a category
        // and a contact to the free text.
        record<CategorySchema>(QStringLiteral("k2"), QStringLiteral("Big Shop Supplies"));
        // Begins with "off" like Office, which makes "$off" a test of several matches: category IN
        // {"k1", "k3"}.
        record<CategorySchema>(QStringLiteral("k3"), QStringLiteral("Offsite"));
        record<TagSchema>(QStringLiteral("t1"), QStringLiteral("travel"));
        record<TagSchema>(QStringLiteral("t2"), QStringLiteral("Work"));
        record<TagSchema>(QStringLiteral("t3"), QStringLiteral("Alpha"));
        record<TagSchema>(QStringLiteral("t4"), QStringLiteral("Travelogue"))->setDeleted_(true);
        // Together with "tax-free" this gives "#tax" two matching tags, which takes the SUBQUERY
        // form instead of a single IN.
        record<TagSchema>(QStringLiteral("t5"), QStringLiteral("Tax year"));
        record<TagSchema>(QStringLiteral("t6"), QStringLiteral("tax-free"));

        DocumentSchema* d = document(QStringLiteral("d01"));
        d->setTitle(QStringLiteral("Coffee beans"));
        d->setContent(QStringLiteral("Receipt 42.00"));
        d->setGross(dec("42"));
        d->setContact(QStringLiteral("c1"));
        d->setCategory(QStringLiteral("k1"));
        qvTagsSetByUID(*d, { QStringLiteral("t2") });

        d = document(QStringLiteral("d02"));
        d->setNotes(QStringLiteral("tea and COFFEE"));
        d->setGross(dec("100"));
        d->setCredit(true);
        d->setContact(QStringLiteral("c2"));
        qvTagsSetByUID(*d, { QStringLiteral("t1") });

        d = document(QStringLiteral("d03"));
        d->setContent(QStringLiteral("Late fee for the invoice"));
        d->setGross(dec("12.5"));
        d->setCategory(QStringLiteral("k2"));
        qvTagsSetByUID(*d, { QStringLiteral("t3"), QStringLiteral("t1") });

        d = document(QStringLiteral("d04"));
        d->setName(QStringLiteral("foo3 debit"));
        d->setGross(dec("3"));
        // Set to false here, while d01 never sets it. A minus sign becomes credit != TRUE, which
        // has to find both: "-foo3" finds this document and "-42" finds d01.
        d->setCredit(false);

        d = document(QStringLiteral("d05"));
        d->setTitle(QStringLiteral("foo3 credit"));
        d->setGross(dec("3"));
        d->setCredit(true);
        d->setCategory(QStringLiteral("k3"));
        qvTagsSetByUID(*d, { QStringLiteral("t5") });

        d = document(QStringLiteral("d06"));
        d->setContent(QStringLiteral("Crème brûlée café"));
        // Only the amount is set, so "<-12,50" can find this document only through the second half
        // of the amount comparison.
        d->setAmount(dec("1"));

        d = document(QStringLiteral("d07"));
        d->setTitle(QStringLiteral("0 balance, fee"));
        // A gross of zero is skipped, so "x:12" finds this document by its amount of 12. The "0"
        // in the title is what the search for "0" finds.
        d->setGross(dec("0"));
        d->setAmount(dec("12"));
        d->setContact(QStringLiteral("c3"));
        qvTagsSetByUID(*d, { QStringLiteral("t4") });
        save();
    }

    // Uses a new parser for each text. The result is nullopt when the text holds no usable term,
    // which the cases write as "nil".
    std::optional<Predicate> parse(const QString& text)
    {
        return ZRDataSearchPredicate(moc.get()).predicateFromSearchString(text);
    }
};

// The document's own text fields, each searched for the text ("the default OR" when no linked
// title matches).
QString own(const QString& x)
{
    QStringList parts;
    // The order of the keys is part of the expectation, because the whole predicate text is
    // compared literally.
    for (const char* key : { "content", "notes", "title", "name", "currencyCode" })
        parts.append(QStringLiteral("%1 CONTAINS[cd] \"%2\"").arg(QLatin1String(key), x));
    return parts.join(QStringLiteral(" OR "));
}

// Both amount attributes compared, absent and zero values skipped.
QString amount(const QString& op, const QString& n)
{
    // Both values are filled in by one call, and each use of a placeholder is replaced: ">=" and
    // "100" end in gross >= 100 and amount >= 100.
    return QStringLiteral(
        "(gross != nil AND gross != 0 AND gross %1 %2) OR (amount != nil AND amount != 0 AND amount %1 %2)")
        .arg(op, n);
}

// Needed around a compound that sits inside another one; a single comparison such as credit ==
// TRUE stands without brackets.
QString paren(const QString& s) { return QLatin1Char('(') + s + QLatin1Char(')'); }

TEST_F(SearchLanguage, TextsGiveTheirPredicateAndRows)
{
    struct Case {
        const char* text;
        QString predicate; ///< "nil" for none
        QStringList rows;
    };
    const QString nil = QStringLiteral("nil");
    // A number is searched both as an amount and as text: "42" gives amount == 42 OR the text
    // "42". A sign drops the text half and adds the credit test, and it may follow the operator,
    // so "<-12,50" means below 12.5 and no credit. A zero gives only the text half, since amounts
    // of zero are skipped. An unclosed quote does not hold words together: "late fee" with only
    // its opening quote becomes two terms joined by AND.
    const std::vector<Case> cases = {
        { "coffee", own("coffee"), { "d01", "d02" } },
        { "coffee -tea", paren(own("coffee")) + " AND NOT (" + own("tea") + ")", { "d01" } },
        { "42", paren(amount("==", "42")) + " OR " + paren(own("42")), { "d01" } },
        { ">=100", amount(">=", "100"), { "d02" } },
        { "+42", "credit == TRUE AND " + paren(amount("==", "42")), {} },
        { "-42", "credit != TRUE AND " + paren(amount("==", "42")), { "d01" } },
        { "<-12,50", "credit != TRUE AND " + paren(amount("<", "12.5")), { "d04", "d06", "d07" } },
        { "0", own("0"), { "d01", "d07" } },
        { "ca:office", "category == \"k1\"", { "d01" } },
        { "#travel: any tag title may begin with it, deleted tags never", "\"t1\" IN tagsJson", { "d02", "d03" } },
        { "@acme: a deleted contact is no match", "contact == \"c1\"", { "d01" } },
        { "-co:\"big shop\"", "NOT (contact == \"c2\")", { "d01", "d03", "d04", "d05", "d06", "d07" } },
        { "\"late fee\"", own("late fee"), { "d03" } },
        { "x:abc", nil, {} },
        { "x:12", amount("==", "12"), { "d07" } },
        { "/paid", nil, {} },
        { "fee 12", paren(own("fee")) + " AND (" + paren(amount("==", "12")) + " OR " + paren(own("12")) + ")",
            { "d07" } },
        // Edge cases.
        { "", nil, {} },
        { " \t ", nil, {} },
        { "+foo", own("foo"), { "d04", "d05" } },
        { "-foo3", "credit != TRUE AND " + paren(amount("==", "3")), { "d04" } },
        { "1.000", paren(amount("==", "1")) + " OR " + paren(own("1.000")), { "d06" } },
        { ">= 5: the lone operator is no term", paren(amount("==", "5")) + " OR " + paren(own("5")), {} },
        { ">=", nil, {} },
        { "ca:\"big shop\"", "category == \"k2\"", { "d03" } },
        { "ca:\"big: an unclosed quote keeps the last letter", "category == \"k2\"", { "d03" } },
        { "tag:a:b", "\"t3\" IN tagsJson", { "d03" } },
        { "fee 50abc",
            paren(own("fee")) + " AND (" + paren(amount("==", "50")) + " OR " + paren(own("50")) + ") AND ("
                + own("abc") + ")",
            {} },
        { "50abc", paren(amount("==", "50")) + " OR " + paren(own("50abc")), {} },
        { "\"late fee", paren(own("late")) + " AND (" + own("fee") + ")", { "d03" } },
        { "cafe CREME: case and diacritics folded", paren(own("cafe")) + " AND (" + own("CREME") + ")", { "d06" } },
        { "big: linked titles join the free text", paren(own("big")) + " OR category == \"k2\" OR contact == \"c2\"",
            { "d02", "d03" } },
        { "$off", "category IN {\"k1\", \"k3\"}", { "d01", "d05" } },
        { "#tax", "SUBQUERY(tagsJson, $m, $m IN {\"t5\", \"t6\"}).@count >= 1", { "d05" } },
        { "ca:nothing", "FALSEPREDICATE", {} },
        { "-ca:nothing", "NOT (FALSEPREDICATE)", { "d01", "d02", "d03", "d04", "d05", "d06", "d07" } },
        { "#", nil, {} },
        { "x:", nil, {} },
        { "\"\"", nil, {} },
        { "p:big", "contact == \"c2\"", { "d02" } },
        { "T:work", "\"t2\" IN tagsJson", { "d01" } },
    };
    for (const Case& c : cases) {
        // A case's note follows a colon and a blank; the search text is what comes before.
        QString text = QString::fromUtf8(c.text);
        // A colon without a blank belongs to the search, so "ca:office" stays whole while
        // "#travel: any tag..." is cut to "#travel". A search text that itself contains a colon
        // and a blank cannot be written as a case here.
        if (const qsizetype note = text.indexOf(QLatin1String(": ")); note >= 0)
            text.truncate(note);
        const std::optional<Predicate> p = parse(text);
        EXPECT_EQ(p ? p->toString() : nil, c.predicate) << c.text;
        // Without a predicate there is nothing to run, so the row list of a "nil" case is not
        // compared.
        if (p) {
            EXPECT_EQ(rows(*p), c.rows) << c.text;
        }
    }
}

// A date of day, month and year, as typed or as the list shows it, finds the documents of that day;
// numbers that are no whole date stay amounts, and a date in quotes stays text.
TEST_F(SearchLanguage, DatesFindTheDocumentsOfThatDay)
{
    // These three lie around 15 March: d08 within the day, d09 at the midnight that ends it and
    // d10 in the minute before it begins. Only d08 may be found for that day.
    document(QStringLiteral("d08"), QDateTime(QDate(2024, 3, 15), QTime(10, 30)))->setTitle(QStringLiteral("Rent"));
    // Has the same gross as d03, so "12.5" shows by finding both that it was read as an amount and
    // not as a date.
    document(QStringLiteral("d09"), QDateTime(QDate(2024, 3, 16), QTime(0, 0)))->setGross(dec("12.5"));
    document(QStringLiteral("d10"), QDateTime(QDate(2024, 3, 14), QTime(23, 59)));
    save();
    struct Case {
        QLocale locale;
        const char* text;
        QStringList rows;
    };
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const std::vector<Case> cases = {
        { us, "2024-03-15", { "d08" } },
        { us, "15.03.2024", { "d08" } },
        { us, "15 Mar 2024", { "d08" } },
        { us, "March 15, 2024", { "d08" } },
        { us, "15. März 2024", { "d08" } },
        { us, "3/15/24: the locale's short date", { "d08" } },
        { de, "15.03.24: the locale's short date", { "d08" } },
        { us, "16 Mar 2024", { "d09" } },
        { us, "rent 15 Mar 2024: with a word", { "d08" } },
        { us, "15 Mar 2024 fee: with a word no document of the day has", {} },
        { us, "\"15 Mar 2024\": a phrase is text", {} },
        { us, "12.5: no year, an amount", { "d03", "d09" } },
        { us, "12.03 24: two numbers", {} },
    };
    for (const Case& c : cases) {
        // Must be set before parse(), because the short date forms depend on it: "3/15/24" is
        // tried under the US locale and "15.03.24" under the German one.
        const LocaleGuard locale(c.locale);
        QString text = QString::fromUtf8(c.text);
        if (const qsizetype note = text.indexOf(QLatin1String(": ")); note >= 0)
            text.truncate(note);
        const std::optional<Predicate> p = parse(text);
        // Even the cases that find no rows must yield a predicate, and the lines below dereference
        // it.
        ASSERT_TRUE(p) << c.text;
        EXPECT_EQ(rows(*p), c.rows) << c.text << ": " << p->toString().toStdString();
    }
}

// An option word of a list that knows one.
class StarOption : public ZRDataSearchPredicate {
public:
    using ZRDataSearchPredicate::ZRDataSearchPredicate;
    // The comparison is case-sensitive, so "/Starred" matches only if the caller has lower-cased
    // the word first. An unknown word returns nullopt and adds no term.
    std::optional<Predicate> predicateForOption(const QString& option) const override
    {
        asked.append(option);
        return option == QLatin1String("starred") ? std::optional(Predicate::equal(QStringLiteral("star"), true))
                                                  : std::nullopt;
    }
    // Records each word in the order it was asked for; mutable because the override is const.
    mutable QStringList asked;
};

TEST_F(SearchLanguage, OptionWordsAreLowerCasedAndNegatedWithoutAmount)
{
    // Used for all three searches, so the words they ask about add up in one list.
    StarOption search(moc.get());
    EXPECT_EQ(search.predicateFromSearchString(QStringLiteral("/Starred"))->toString(), QStringLiteral("star == TRUE"));
    // The minus negates the option alone. The 42 after it keeps its amount and text halves and
    // gets no credit test.
    EXPECT_EQ(search.predicateFromSearchString(QStringLiteral("-/STARRED 42"))->toString(),
        "NOT (star == TRUE) AND (" + paren(amount("==", "42")) + " OR " + paren(own("42")) + ")");
    // The digits stay part of the option word: "paid12" is asked for whole, and no amount of 12 is
    // split off.
    EXPECT_FALSE(search.predicateFromSearchString(QStringLiteral("/Paid12")));
    EXPECT_EQ(search.asked, QStringList({ "starred", "starred", "paid12" }));
}

TEST(SearchLanguageBase, WithoutKeyPathsOnlyAmountsRemainAndTheGapIsLogged)
{
    QStringList lines;
    const int token = ZimLog::sharedObject().addLogHandler([&](const ZimLogLine& line) { lines.append(line.message); });
    const ZRSearchPredicate base;
    // The base class can turn neither the word nor the option into a term, so nothing remains.
    // With "coffee 42" the amount comparison is left alone, without the text half that a number
    // has elsewhere.
    EXPECT_FALSE(base.predicateFromSearchString(QStringLiteral("coffee /paid")));
    EXPECT_EQ(base.predicateFromSearchString(QStringLiteral("coffee 42"))->toString(), amount("==", "42"));
    // The handler holds a reference to the local list and is registered with a shared object, so
    // it has to go before the test returns.
    ZimLog::sharedObject().removeLogHandler(token);
    // Other messages may be logged as well, so one line with this text is enough.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.contains("Do overwrite"); }));
}

} // namespace
