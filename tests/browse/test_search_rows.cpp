// The rows a search finds in the store, for every form of the search language, on a library with
// texts that trip up a text index: composed and decomposed accents, case, fragments shorter than
// the index's trigrams, amounts, quotes and index query syntax, negation and the OR of linked
// titles. Enough plain documents follow that a search meets more rows than a few lookups cover.
// Every case is read from the file and evaluated in memory alike (BrowseTest::rows).
#include "browse_fixture.h"

#include "browse/data_search_predicate.h"
#include "model/document_tags.h"

#include "decimal_text.h"

namespace {

constexpr int kPlain = 300;

class SearchRows : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        record<ContactSchema>(QStringLiteral("c1"), QStringLiteral("Acme Hotels"));
        record<CategorySchema>(QStringLiteral("k1"), QStringLiteral("Hôtel supplies"));
        record<TagSchema>(QStringLiteral("t1"), QStringLiteral("Hotel stays"));
        record<TagSchema>(QStringLiteral("t2"), QStringLiteral("ab"));

        DocumentSchema* d = document(QStringLiteral("a01"));
        d->setTitle(QStringLiteral("Café Müller"));
        d = document(QStringLiteral("a02"));
        d->setContent(QStringLiteral("cafe\u0301 mu\u0308ller am See"));
        d = document(QStringLiteral("a03"));
        d->setNotes(QStringLiteral("STRASSE 12"));
        d = document(QStringLiteral("a04"));
        d->setName(QStringLiteral("Straße 7"));
        d = document(QStringLiteral("a05"));
        d->setContent(QStringLiteral("say \"hi\" twice, o\"k"));
        d = document(QStringLiteral("a06"));
        d->setTitle(QStringLiteral("ab"));
        d = document(QStringLiteral("a07"));
        d->setCurrencyCode(QStringLiteral("EUR"));
        d->setGross(dec("42"));
        d = document(QStringLiteral("a08"));
        d->setContent(QStringLiteral("Hotel Zürich invoice"));
        d->setAmount(dec("100"));
        d->setCredit(true);
        d = document(QStringLiteral("a09"));
        d->setTitle(QStringLiteral("hotel-bar"));
        d->setGross(dec("12.5"));
        d->setContact(QStringLiteral("c1"));
        d = document(QStringLiteral("a10"));
        d->setNotes(QStringLiteral("ÆON Ünïcödé"));
        d->setCategory(QStringLiteral("k1"));
        d = document(QStringLiteral("a11"));
        d->setTitle(QStringLiteral("stay"));
        qvTagsSetByUID(*d, { QStringLiteral("t1"), QStringLiteral("t2") });
        d = document(QStringLiteral("a12"));
        d->setContent(QStringLiteral("1.000 EUR"));
        d->setGross(dec("1"));
        d = document(QStringLiteral("a13"));
        d->setContent(QStringLiteral("a*b and NEAR(x y) {title} : x AND -y ^z"));
        d = document(QStringLiteral("a14"));
        d->setTitle(QStringLiteral("\U0001F600 smile"));
        d->setNotes(QStringLiteral("hotel"));
        d->setGross(dec("0"));
        d->setAmount(dec("12.5"));
        for (int i = 0; i < kPlain; ++i)
            document(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')))->setContent(QStringLiteral("plain paper"));
        save();
    }
};

TEST_F(SearchRows, EveryFormFindsWhatComparingEachValueFinds)
{
    struct Case {
        const char* text;
        QStringList named; ///< the rows among the a… documents
        bool plain = false; ///< whether every plain document is found too
    };
    const std::vector<Case> cases = {
        // Free text through the index: folding of case and accents, composed or not.
        { "cafe", { "a01", "a02" } },
        { "CAFÉ MÜ", { "a01", "a02" } },
        { "\"CAFÉ MÜ\"", { "a01", "a02" } },
        { "müller", { "a01", "a02" } },
        { "mu\u0308l", { "a01", "a02" } },
        { "strasse", { "a03" } },
        { "straß", { "a04" } },
        { "zür", { "a08" } },
        { "æon", { "a10" } },
        { "unicode", { "a10" } },
        { "eur", { "a07", "a12" } },
        { "\U0001F600 s", { "a14" } },
        { "\"\U0001F600 s\"", { "a14" } },
        // Fragments shorter than the index's trigrams, alone and beside indexed words.
        { "ab", { "a06", "a11" } },
        { "zu", { "a08" } },
        { "ö", { "a05", "a08", "a09", "a10", "a11", "a14" } },
        { "\U0001F600", { "a14" } },
        { "hotel ab", { "a11" } },
        { "a*b near", { "a13" } },
        // Quotes and the index's own query syntax are plain text.
        { "\"hi\"", { "a05" } },
        { "say \"hi\" twice", { "a05" } },
        { "\"am see\"", { "a02" } },
        { "\"hi", { "a05" } },
        { "near(x", { "a13" } },
        { "\"near(x y)\"", { "a13" } },
        { "{title}", { "a13" } },
        { "\"x and -y\"", { "a13" } },
        { "^z", { "a13" } },
        { "o\"k", { "a05" } },
        // Linked titles join the free text (an OR beside the index).
        { "hotel", { "a08", "a09", "a10", "a11", "a14" } },
        { "hotels", { "a09" } },
        { "hôtel", { "a08", "a09", "a10", "a11", "a14" } },
        // Negation, alone and beside other terms.
        { "-hotel", { "a01", "a02", "a03", "a04", "a05", "a06", "a07", "a12", "a13" }, true },
        { "hotel -bar", { "a08", "a10", "a11", "a14" } },
        { "-cafe -strasse -plain", { "a04", "a05", "a06", "a07", "a08", "a09", "a10", "a11", "a12", "a13", "a14" } },
        { "-ab", { "a01", "a02", "a03", "a04", "a05", "a07", "a08", "a09", "a10", "a12", "a13", "a14" }, true },
        { "plain", {}, true },
        { "plain -paper", {} },
        // Amounts, with and without text, sign and operator.
        { "12", { "a03" } },
        { "12,5", { "a09", "a14" } },
        { "12.50 hotel", { "a09", "a14" } },
        { "-12,5", { "a09", "a14" } },
        { "+12,5", {} },
        { "+100", { "a08" } },
        { ">=100", { "a08" } },
        { "<2 eur", { "a12" } },
        { "<2 \"1.0\"", { "a12" } },
        { "1.000", { "a12" } },
        { "42 eur", { "a07" } },
        { "42 -eur", {} },
        { "0", { "a12" } },
        // Domains and shorthands.
        { "#hotel", { "a11" } },
        { "t:ab", { "a11" } },
        { "@acme", { "a09" } },
        { "$hôt", { "a10" } },
        { "-ca:hotel", { "a01", "a02", "a03", "a04", "a05", "a06", "a07", "a08", "a09", "a11", "a12", "a13", "a14" },
            true },
        { "co:\"acme hotels\" 12,5", { "a09" } },
        { "x:12,5", { "a09", "a14" } },
        // A four-term search with free text, an amount, a tag and a fragment.
        { "hotel >10 -#ab zu", { "a08" } },
        { "hotel >10 -#ab", { "a08", "a09", "a14" } },
    };
    for (const Case& c : cases) {
        // A case's note follows a colon and a blank; the search text is what comes before.
        QString text = QString::fromUtf8(c.text);
        if (const qsizetype note = text.indexOf(QLatin1String(": ")); note >= 0)
            text.truncate(note);
        const std::optional<Predicate> p = ZRDataSearchPredicate(moc.get()).predicateFromSearchString(text);
        ASSERT_TRUE(p) << c.text;
        const QStringList found = rows(*p);
        QStringList named;
        qsizetype plain = 0;
        for (const QString& uid : found)
            uid.startsWith(QLatin1Char('a')) ? void(named.append(uid)) : void(++plain);
        EXPECT_EQ(named, c.named) << c.text;
        EXPECT_EQ(plain, c.plain ? kPlain : 0) << c.text;
        // The list's count and first page agree with the rows.
        FetchRequest page(QStringLiteral("DocumentSchema"), *p);
        page.sortDescriptors = { { QStringLiteral("uid"), true } };
        page.fetchLimit = 3;
        const auto first = moc->fetch(page);
        ASSERT_TRUE(first) << c.text;
        QStringList firstUids;
        for (ManagedObject* o : *first)
            firstUids.append(o->textValue(QStringLiteral("uid")));
        EXPECT_EQ(firstUids, found.mid(0, 3)) << c.text;
    }
}

} // namespace
