/*
 * Checks that a predicate picks the same rows whichever way it is evaluated: compiled and matched
 * against objects in memory, run through a fetch, or run through a count. Most of the store tests
 * start from three saved Doc rows and walk a table that pairs a predicate with the uids it must
 * find. The text order test starts from unsaved objects instead and repeats its table after a
 * save, so both comparison paths are used. The last tests need no store: they check the printed
 * form of predicates, text folding, and the agreement of UTF-8 and QString matching.
 */
#include "store_test_model.h"

#include "store/predicate.h"

#include <QSet>

namespace {

using Op = Predicate::Op;

// The values of a and b fall on opposite sides of the limits used in the cases (pages 3 and 12
// around 10, for example), while c shows how absent values count. Changing a value here shifts the
// expected lists of several tests.
class PredicateTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // a: full values; b: other values; c: every optional attribute absent.
        ManagedObject* a = doc(*main, QStringLiteral("a"), QStringLiteral("Café Müller"));
        a->setValue(QStringLiteral("star"), true);
        a->setValue(QStringLiteral("pages"), 3);
        // Text order and number order disagree for this value: 10.50 is above 9.999 as a decimal,
        // but "10.50" sorts before "9.999" as text, because 1 comes before 9.
        a->setValue(QStringLiteral("gross"), QStringLiteral("10.50"));
        a->setValue(QStringLiteral("ratio"), 0.25);
        // The date conditions compare with 1650000000, which lies between this moment and the one
        // given to b.
        a->setValue(QStringLiteral("date"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
        a->setValue(QStringLiteral("content"), QStringLiteral("invoice for coffee"));
        ManagedObject* b = doc(*main, QStringLiteral("b"), QStringLiteral("MÜLLER GmbH"));
        b->setValue(QStringLiteral("star"), false);
        b->setValue(QStringLiteral("pages"), 12);
        b->setValue(QStringLiteral("gross"), QStringLiteral("9.99"));
        b->setValue(QStringLiteral("ratio"), 2.0);
        b->setValue(QStringLiteral("date"), QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC));
        b->setValue(QStringLiteral("deleted_"), true);
        // Inserted directly and given null variants for title and deleted_, so that the nil
        // conditions have a row to find. The numbers, date and content are left unset, which must
        // count as absent in the same way.
        ManagedObject* c = main->insertObject(QStringLiteral("Doc"));
        c->setValue(QStringLiteral("uid"), QStringLiteral("c"));
        c->setValue(QStringLiteral("title"), QVariant());
        c->setValue(QStringLiteral("deleted_"), QVariant());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on rows
        // that were not written. After the save SQLite holds the rows, which the SQL half of the
        // comparisons needs.
        ASSERT_TRUE(main->save());
    }
};

// One row of a test table. The name goes into failure messages; expected must list the uids in
// ascending order, because the matches found in memory are sorted before they are compared with
// it.
struct Case {
    const char* name;
    Predicate predicate;
    QStringList expected;
};

TEST_F(PredicateTest, SameRowsInMemoryAndInSqlIncludingAbsentValues)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(1650000000, Qt::UTC);
    // Absent values follow fixed rules here. They differ from a given value, so notEqual finds c;
    // they are neither less nor greater, so ordering conditions leave c out; and negation is plain
    // two-valued logic. For !(pages < 10), a has 3 and drops out, b has 12 and stays, and c stays
    // because its inner comparison is false. Raw SQL would give NULL for c and lose the row. An
    // empty list matches nothing, while an empty predicate matches all rows.
    const std::vector<Case> cases = {
        { "flag not true (absent counts)", Predicate::notEqual("deleted_", true), { "a", "c" } },
        { "flag equal true", Predicate::equal("deleted_", true), { "b" } },
        { "equal nil", Predicate::equal("title", QVariant()), { "c" } },
        { "is null", Predicate::isNull("gross"), { "c" } },
        { "not equal text (absent differs)", Predicate::notEqual("title", QStringLiteral("MÜLLER GmbH")),
            { "a", "c" } },
        { "case-insensitive equality",
            Predicate::equal("title", QStringLiteral("müller gmbh"), Predicate::CaseInsensitive), { "b" } },
        { "[cd] equality",
            Predicate::equal("title", QStringLiteral("cafe muller"), Predicate::CaseDiacriticInsensitive), { "a" } },
        { "[cd] not equal",
            Predicate::notEqual("title", QStringLiteral("CAFE MULLER"), Predicate::CaseDiacriticInsensitive),
            { "b", "c" } },
        { "[d] keeps case", Predicate::equal("title", QStringLiteral("cafe muller"), Predicate::DiacriticInsensitive),
            {} },
        { "contains [cd]",
            Predicate::compare("title", Op::Contains, QStringLiteral("MULLER"), Predicate::CaseDiacriticInsensitive),
            { "a", "b" } },
        { "contains exact", Predicate::compare("title", Op::Contains, QStringLiteral("Müll")), { "a" } },
        { "begins with [c]",
            Predicate::compare("title", Op::BeginsWith, QStringLiteral("müller"), Predicate::CaseInsensitive),
            { "b" } },
        { "ends with", Predicate::compare("title", Op::EndsWith, QStringLiteral("GmbH")), { "b" } },
        { "less int (absent never)", Predicate::compare("pages", Op::Less, 10), { "a" } },
        { "greater or equal int", Predicate::compare("pages", Op::GreaterOrEqual, 3), { "a", "b" } },
        { "decimal compares exactly, not as text", Predicate::compare("gross", Op::Greater, QStringLiteral("9.999")),
            { "a" } },
        { "decimal equality ignores trailing zeros", Predicate::equal("gross", QStringLiteral("10.5")), { "a" } },
        { "double", Predicate::compare("ratio", Op::LessOrEqual, 0.25), { "a" } },
        { "date", Predicate::compare("date", Op::Greater, d), { "a" } },
        { "between", Predicate::between("pages", 1, 5), { "a" } },
        { "in", Predicate::in("uid", { QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("zz") }),
            { "a", "c" } },
        { "in [c]", Predicate::in("title", { QStringLiteral("café müller") }, Predicate::CaseInsensitive), { "a" } },
        { "not of a comparison with absent values", !Predicate::compare("pages", Op::Less, 10), { "b", "c" } },
        { "and/or",
            (Predicate::equal("star", true) || Predicate::equal("star", false))
                && Predicate::notEqual("deleted_", true),
            { "a" } },
        { "separate attribute in a predicate",
            Predicate::compare("content", Op::Contains, QStringLiteral("COFFEE"), Predicate::CaseInsensitive),
            { "a" } },
        { "empty in", Predicate::in("uid", {}), {} },
        { "empty predicate", Predicate(), { "a", "b", "c" } },
    };
    FetchRequest all(QStringLiteral("Doc"));
    // Fetched once and shared by the cases, since matching does not change the objects. The checks
    // below stop the test if a row is missing, which would otherwise show up as a wrong predicate
    // result.
    const auto objects = main->fetch(all);
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), 3);
    for (const Case& c : cases) {
        QStringList inMemory;
        StoreError error;
        // Compiling ties the predicate to the attributes of Doc and reports a bad one through
        // error. It is done once per case, then the result is applied to each object.
        const CompiledPredicate compiled = c.predicate.compile(*model->entity(QStringLiteral("Doc")), error);
        ASSERT_TRUE(compiled.isValid()) << c.name << error.message.toStdString();
        for (ManagedObject* o : *objects)
            if (compiled.matches(*o))
                inMemory.append(o->textValue(QStringLiteral("uid")));
        // The fetch names no sort order, so the uids are put in the order that expected uses.
        inMemory.sort();
        EXPECT_EQ(inMemory, c.expected) << c.name << " (memory) " << c.predicate.toString().toStdString();
        // The same uncompiled predicate now goes through the store, so a difference between the
        // two evaluations shows up as one failing line out of the pair.
        EXPECT_EQ(fetchUids(*main, c.predicate), c.expected)
            << c.name << " (SQL) " << c.predicate.toString().toStdString();
        // A count is a request of its own and could disagree with the fetch even when the rows are
        // right.
        const auto n = main->count(FetchRequest(QStringLiteral("Doc"), c.predicate));
        ASSERT_TRUE(n);
        EXPECT_EQ(*n, c.expected.size()) << c.name << " (count)";
    }
}

TEST_F(PredicateTest, ValuesThatLookLikeSqlAreMatchedLiterally)
{
    // Quotes, comment marks and the LIKE wildcards % and _ would change the meaning of a statement
    // or pattern if they were taken as syntax. No title in the fixture contains any of these
    // strings, so the right answer is an empty list; a wildcard reading of % would return a and b.
    const QStringList hostile = { QStringLiteral("x' OR '1'='1"), QStringLiteral("\" OR 1=1 --"),
        QStringLiteral("a'); DROP TABLE \"Doc\"; --"), QStringLiteral("%"), QStringLiteral("_") };
    for (const QString& value : hostile) {
        // Exact and folded matching are both tried, because folding handles the value before it is
        // compared.
        for (int options : { 0, int(Predicate::CaseDiacriticInsensitive) }) {
            EXPECT_TRUE(fetchUids(*main, Predicate::equal("title", value, options)).isEmpty()) << value.toStdString();
            EXPECT_TRUE(fetchUids(*main, Predicate::compare("title", Op::Contains, value, options)).isEmpty());
        }
    }
    // The opposite check: once a title really holds such a string, equality must find that row and
    // no other.
    doc(*main, QStringLiteral("evil"), hostile[2]);
    ASSERT_TRUE(main->save());
    EXPECT_EQ(fetchUids(*main, Predicate::equal("title", hostile[2], Predicate::CaseDiacriticInsensitive)),
        QStringList { QStringLiteral("evil") });
    // Three rows from the fixture plus the one just added, which also shows that the Doc table is
    // still there.
    EXPECT_EQ(*main->count(FetchRequest(QStringLiteral("Doc"))), 4);
}

// The SQL of a condition is kept per form, its values bound each time: conditions of one form in
// a row, each with other values, must each give their own rows (by fetch, by count, by a limited
// fetch over every table of the abstract entity where it applies), also where a value changes the form of the SQL
// (absent, empty, another length of list).
TEST_F(PredicateTest, ConditionsOfOneFormWithOtherValuesGiveTheirOwnRows)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(1650000000, Qt::UTC);
    // Order matters within a run. "uid b" follows "uid a", so a value left bound from the previous
    // condition would return a and fail. The list run goes through lengths one, two, none and one
    // again: the last step returns to the first form with another value and must give b, not the
    // earlier c. An empty prefix matches every title that is present, so it finds a and b but not
    // c. The gross ranges again need decimal order, as 9.99 lies between 1 and 10 but "9.99" does
    // not as text.
    const std::vector<std::vector<Case>> runs = {
        { { "uid a", Predicate::equal("uid", QStringLiteral("a")), { "a" } },
            { "uid b", Predicate::equal("uid", QStringLiteral("b")), { "b" } },
            { "uid nil", Predicate::equal("uid", QVariant()), {} } },
        { { "[cd] title a",
              Predicate::equal("title", QStringLiteral("CAFE MULLER"), Predicate::CaseDiacriticInsensitive), { "a" } },
            { "[cd] title b",
                Predicate::equal("title", QStringLiteral("muller gmbh"), Predicate::CaseDiacriticInsensitive),
                { "b" } },
            { "[cd] title nil", Predicate::equal("title", QVariant(), Predicate::CaseDiacriticInsensitive), { "c" } } },
        { { "prefix m", Predicate::compare("title", Op::BeginsWith, QStringLiteral("M"), Predicate::CaseInsensitive),
              { "b" } },
            { "prefix c", Predicate::compare("title", Op::BeginsWith, QStringLiteral("c"), Predicate::CaseInsensitive),
                { "a" } },
            { "empty prefix", Predicate::compare("title", Op::BeginsWith, QString(""), Predicate::CaseInsensitive),
                { "a", "b" } } },
        { { "in one", Predicate::in("uid", { QStringLiteral("c") }), { "c" } },
            { "in two", Predicate::in("uid", { QStringLiteral("a"), QStringLiteral("b") }), { "a", "b" } },
            { "in none", Predicate::in("uid", {}), {} },
            { "in one again", Predicate::in("uid", { QStringLiteral("b") }), { "b" } } },
        { { "pages below 10", Predicate::compare("pages", Op::Less, 10), { "a" } },
            { "pages below 20", Predicate::compare("pages", Op::Less, 20), { "a", "b" } },
            { "pages below nil", Predicate::compare("pages", Op::Less, QVariant()), {} } },
        { { "gross between", Predicate::between("gross", QStringLiteral("1"), QStringLiteral("10")), { "b" } },
            { "gross between higher", Predicate::between("gross", QStringLiteral("10"), QStringLiteral("11")),
                { "a" } },
            { "date not after", !Predicate::compare("date", Op::Greater, d), { "b", "c" } },
            { "date not after earlier", !Predicate::compare("date", Op::Greater, d.addYears(-5)), { "c" } } },
    };
    for (const std::vector<Case>& run : runs) {
        for (const Case& c : run) {
            EXPECT_EQ(fetchUids(*main, c.predicate), c.expected) << c.name;
            const auto n = main->count(FetchRequest(QStringLiteral("Doc"), c.predicate));
            ASSERT_TRUE(n);
            EXPECT_EQ(*n, c.expected.size()) << c.name << " (count)";
            StoreError error;
            // Validation against Base decides whether the condition can be asked of the parent
            // entity at all; a failure here is a reason to skip, not an error.
            if (!c.predicate.validate(*model->entity(QStringLiteral("Base")), error))
                continue; // an attribute of Doc only
            FetchRequest first(QStringLiteral("Base"), c.predicate);
            first.fetchLimit = 1;
            const auto found = main->fetch(first);
            ASSERT_TRUE(found) << c.name;
            // mid(0, 1) gives an empty list when nothing is expected, so cases without matches
            // need no branch. With two matches the first listed uid must come back: "in two"
            // expects a alone.
            EXPECT_EQ(uids(*found), c.expected.mid(0, 1)) << c.name << " (limited, every table)";
        }
    }
}

TEST_F(PredicateTest, InvalidPredicatesFailTheFetch)
{
    // Four different reasons to refuse: an unknown attribute, text that is no number for an
    // integer attribute, a text operator on an integer, and a case option on an integer.
    const std::vector<Predicate> invalid = {
        Predicate::equal("nosuchkey", 1),
        Predicate::equal("pages", QStringLiteral("three")),
        Predicate::compare("pages", Op::Contains, 1),
        Predicate::equal("pages", 1, Predicate::CaseInsensitive),
    };
    for (const Predicate& p : invalid) {
        // Made anew for each predicate, so the code checked below cannot be left over from the
        // previous one.
        StoreError error;
        EXPECT_FALSE(main->fetch(FetchRequest(QStringLiteral("Doc"), p), &error)) << p.toString().toStdString();
        EXPECT_EQ(error.code, StoreError::InvalidPredicate);
        // Count must fail too, rather than report zero rows, which would look like a valid answer.
        EXPECT_FALSE(main->count(FetchRequest(QStringLiteral("Doc"), p)));
    }
}

// U+1F600 is a surrogate pair in UTF-16 (0xD83D…), which sorts before U+FF5E by code unit, while
// SQLite's UTF-8 bytes put it after: unsaved objects (compared in memory) and saved ones (compared
// by SQLite) must give the same rows and the same order.
class TextOrderTest : public StoreFixture { };

TEST_F(TextOrderTest, TextBeyondTheBasicPlaneOrdersByCodePointBeforeAndAfterSave)
{
    const QString wave = QStringLiteral("\uFF5E");
    const QString grin = QStringLiteral("\U0001F600");
    doc(*main, QStringLiteral("ascii"), QStringLiteral("z"));
    doc(*main, QStringLiteral("bmp"), wave);
    doc(*main, QStringLiteral("astral"), grin);
    // Code point order is z, U+FF5E, U+1F600. The bound U+FFFF tells the two orders apart: by code
    // point the emoji is above it, but its first code unit 0xD83D is below, so a code unit
    // comparison would wrongly include astral. The between case includes both ends. The expected
    // lists are in uid order, not in title order.
    const std::vector<Case> cases = {
        { "less", Predicate::compare("title", Op::Less, wave), { "ascii" } },
        { "greater", Predicate::compare("title", Op::Greater, wave), { "astral" } },
        { "less or equal than the last BMP character",
            Predicate::compare("title", Op::LessOrEqual, QStringLiteral("\uFFFF")), { "ascii", "bmp" } },
        { "greater or equal", Predicate::compare("title", Op::GreaterOrEqual, grin), { "astral" } },
        { "less [c]", Predicate::compare("title", Op::Less, wave, Predicate::CaseInsensitive), { "ascii" } },
        { "greater or equal [c]", Predicate::compare("title", Op::GreaterOrEqual, grin, Predicate::CaseInsensitive),
            { "astral" } },
        { "between", Predicate::between("title", wave, grin), { "astral", "bmp" } },
    };
    // Uses EXPECT_TRUE because GoogleTest's ASSERT macros return without a value, which a lambda
    // returning a list does not allow. A failed fetch therefore yields an empty list, and the
    // caller's comparison fails as well.
    auto sortedByTitle = [&](bool ascending) {
        FetchRequest r(QStringLiteral("Doc"));
        r.sortDescriptors = { { QStringLiteral("title"), ascending } };
        const auto result = main->fetch(r);
        EXPECT_TRUE(result);
        return result ? uids(*result) : QStringList();
    };
    // Unsaved must come first, since the save turns the same objects into stored rows for the
    // second pass.
    for (const bool saved : { false, true }) {
        const char* phase = saved ? "saved" : "unsaved";
        if (saved) {
            ASSERT_TRUE(main->save());
        }
        for (const Case& c : cases) {
            EXPECT_EQ(fetchUids(*main, c.predicate), c.expected) << phase << ": " << c.name;
            EXPECT_EQ(*main->count(FetchRequest(QStringLiteral("Doc"), c.predicate)), c.expected.size())
                << phase << ": " << c.name;
        }
        // Unlike the case lists, these are in title order. Code unit order would put astral
        // between ascii and bmp.
        EXPECT_EQ(sortedByTitle(true), (QStringList { "ascii", "bmp", "astral" })) << phase;
        EXPECT_EQ(sortedByTitle(false), (QStringList { "astral", "bmp", "ascii" })) << phase;
    }
}

TEST(PredicateText, TextFormIsStable)
{
    // Covers a boolean value, an option suffix and quotes inside a text, which are printed with a
    // backslash before them.
    const Predicate p = Predicate::notEqual("deleted_", true)
        && Predicate::equal("title", QStringLiteral("Say \"hi\""), Predicate::CaseDiacriticInsensitive);
    EXPECT_EQ(p.toString(), QStringLiteral("deleted_ != TRUE AND title ==[cd] \"Say \\\"hi\\\"\""));
    // The brackets are needed for the meaning: without them NOT would seem to apply to the first
    // condition alone.
    EXPECT_EQ((!(Predicate::isNull("a") || Predicate::in("b", { 1, 2 }))).toString(),
        QStringLiteral("NOT (a == nil OR b IN {1, 2})"));
    EXPECT_EQ(Predicate::between("n", 1, 5).toString(), QStringLiteral("n BETWEEN {1, 5}"));
}

TEST(PredicateFold, CaseAndDiacriticFolding)
{
    using storevalue::fold;
    // The number is the option set: 3 removes both case and accents, while 1 must leave some
    // difference between "Café" and "cafe".
    EXPECT_EQ(fold(QStringLiteral("MÜLLER"), 3), fold(QStringLiteral("Müller"), 3));
    EXPECT_EQ(fold(QStringLiteral("Café"), 3), QStringLiteral("cafe"));
    EXPECT_NE(fold(QStringLiteral("Café"), 1), QStringLiteral("cafe"));
}

// Only agreement between the two functions is checked, not which answer is right. The texts mix
// plain ASCII with accents in composed and combining form, ß, a ligature, an emoji and the empty
// string, so pairs cross between the ASCII and the folded route.
TEST(PredicateFold, SqliteTextComparisonsMatchTheFoldedOnes)
{
    // SQLite's values arrive as UTF-8; ASCII is compared where it lies, the rest folded.
    const QStringList texts { "", "a", "4", "49999", "Invoice 4999", "INVOICE", "invoice", "In", "e", "ss", "SS",
        "Straße", "strasse", "Café", "cafe", "CAFE\u0301", "ﬁle", "file", "\U0001F600 smile", "%_*" };
    const Op ops[]
        = { Op::Contains, Op::BeginsWith, Op::EndsWith, Op::Equal, Op::NotEqual, Op::In, Op::Less, Op::GreaterOrEqual };
    // Each text is compared with each other one in both directions and with itself: 20 × 20 pairs,
    // 8 operators and 4 option sets make 12800 checks. A new text adds to both sides of the pairs.
    for (const int options : { 0, 1, 2, 3 })
        for (const Op op : ops)
            for (const QString& left : texts)
                for (const QString& right : texts)
                    EXPECT_EQ(Predicate::matchTextUtf8(int(op), options, left.toUtf8(), right.toUtf8()),
                        Predicate::matchText(int(op), options, left, right))
                        << int(op) << " " << options << " " << left.toStdString() << " / " << right.toStdString();
}

} // namespace
