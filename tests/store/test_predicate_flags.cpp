/*
 * Checks conditions on JSON maps of named flags: whether a name is set to true, and how many flags
 * are set, with or without a list of names to count among. A shared set of seven documents covers
 * good, absent, empty and malformed maps. The main test matches them through a compiled predicate,
 * a fetch and a count, first unsaved and then saved, so in-memory and SQL reading of the JSON must
 * agree. Further tests cover unusual names, very long name lists, refused conditions, and the text
 * form and equality of predicates.
 */
#include "store_test_model.h"

#include "store/predicate.h"

namespace {

using Op = Predicate::Op;

// Flag maps in a data attribute: counted in memory and by SQLite with the same rows, before and
// after the save (unsaved objects are matched in memory by the fetch itself).
class FlagPredicateTest : public StoreFixture {
protected:
    // Leaves the new objects unsaved, so a test that wants SQLite to do the matching must call
    // save() itself.
    void fill()
    {
        const std::vector<std::pair<const char*, const char*>> maps = {
            { "a", R"({"t1":true,"t2":false})" }, { "b", R"({"t2":true,"t3":true})" }, { "c", nullptr },
            { "d", R"({"t1":1})" }, // not a flag map: no flags at all
            { "e", "{}" }, { "f", "not json" }, { "g", R"({"t\u0033":true})" }, // t3, its name escaped
        };
        for (const auto& [uid, json] : maps) {
            ManagedObject* o = doc(*main, QString::fromLatin1(uid));
            // For c the attribute is not set at all, which differs from the empty map of e and the
            // unreadable text of f.
            if (json)
                o->setValue(QStringLiteral("blob"), QByteArray(json));
        }
    }
};

struct Case {
    const char* name;
    Predicate predicate;
    QStringList expected;
};

TEST_F(FlagPredicateTest, SameRowsInMemoryAndInSql)
{
    fill();
    // "Not one" keeps b with two flags and c, d, e and f with none; a and g have exactly one. A
    // list limits what is counted: among t1 and t9 only a has a hit. An empty list counts nothing,
    // so its count is 0 even for a and b, whereas leaving the list out counts every flag.
    const std::vector<Case> cases = {
        { "member t1", Predicate::hasFlag("blob", "t1"), { "a" } },
        { "member set false", Predicate::hasFlag("blob", "t2"), { "b" } },
        { "no flags (absent, empty, unreadable)", Predicate::flagCount("blob", Op::Equal, 0), { "c", "d", "e", "f" } },
        { "member with an escaped name", Predicate::hasFlag("blob", "t3"), { "b", "g" } },
        { "no flags among a list", Predicate::flagCount("blob", Op::Equal, 0, QStringList { "t1", "t9" }),
            { "b", "c", "d", "e", "f", "g" } },
        { "none counted among an empty list", Predicate::flagCount("blob", Op::Equal, 0, QStringList()),
            { "a", "b", "c", "d", "e", "f", "g" } },
        { "two or more", Predicate::flagCount("blob", Op::GreaterOrEqual, 2), { "b" } },
        { "not one", Predicate::flagCount("blob", Op::NotEqual, 1), { "b", "c", "d", "e", "f" } },
        { "fewer than two", Predicate::flagCount("blob", Op::Less, 2), { "a", "c", "d", "e", "f", "g" } },
        { "not a member (absent maps included)", !Predicate::hasFlag("blob", "t3"), { "a", "c", "d", "e", "f" } },
        { "with another condition", Predicate::hasFlag("blob", "t3") && Predicate::equal("uid", QStringLiteral("b")),
            { "b" } },
        { "in a text attribute", Predicate::flagCount("title", Op::Equal, 0), { "a", "b", "c", "d", "e", "f", "g" } },
    };
    const EntityDescription& entity = *model->entity(QStringLiteral("Doc"));
    for (const bool saved : { false, true }) {
        if (saved) {
            ASSERT_TRUE(main->save());
        }
        // Fetched again in each phase, so the compiled predicate is tested on objects from before
        // and after the save.
        const auto objects = main->fetch(FetchRequest(QStringLiteral("Doc")));
        ASSERT_TRUE(objects);
        for (const Case& c : cases) {
            StoreError error;
            const CompiledPredicate compiled = c.predicate.compile(entity, error);
            ASSERT_TRUE(compiled.isValid()) << c.name << error.message.toStdString();
            QStringList inMemory;
            for (ManagedObject* o : *objects)
                if (compiled.matches(*o))
                    inMemory.append(o->textValue(QStringLiteral("uid")));
            inMemory.sort();
            EXPECT_EQ(inMemory, c.expected) << c.name << " (memory)";
            EXPECT_EQ(fetchUids(*main, c.predicate), c.expected) << (saved ? "saved: " : "unsaved: ") << c.name;
            EXPECT_EQ(*main->count(FetchRequest(QStringLiteral("Doc"), c.predicate)), c.expected.size())
                << c.name << " (count)";
        }
    }
}

TEST_F(FlagPredicateTest, NamesAreBoundNotPasted)
{
    fill();
    // The flag name itself contains a quote and a closing bracket. Looking it up must find this
    // document alone, and the similar name that no map holds must find nothing.
    doc(*main, QStringLiteral("evil"))->setValue(QStringLiteral("blob"), QByteArray(R"({"x') OR 1=1 --":true})"));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(fetchUids(*main, Predicate::hasFlag("blob", QStringLiteral("x') OR 1=1 --"))), QStringList { "evil" });
    EXPECT_TRUE(fetchUids(*main, Predicate::hasFlag("blob", QStringLiteral("' OR 1=1 --"))).isEmpty());
}

// A library can hold more tags than SQLite takes function arguments.
TEST_F(FlagPredicateTest, ManyNamesInOneCount)
{
    fill();
    ASSERT_TRUE(main->save());
    QStringList names;
    for (int i = 0; i < 1000; ++i)
        names.append(QStringLiteral("n%1").arg(i));
    // The one name that occurs in the data comes last, after 1000 that do not. If the end of the
    // list were dropped, b and g would count 0 and wrongly join the result.
    names.append(QStringLiteral("t3"));
    const Predicate p = Predicate::flagCount("blob", Op::Equal, 0, names);
    EXPECT_EQ(fetchUids(*main, p), (QStringList { "a", "c", "d", "e", "f" }));
    EXPECT_EQ(*main->count(FetchRequest(QStringLiteral("Doc"), p)), 5);
}

TEST_F(FlagPredicateTest, InvalidFlagCountsFailTheFetch)
{
    // An integer attribute cannot hold a flag map, the second key does not exist, and Contains is
    // no way to compare a count.
    for (const Predicate& p : { Predicate::flagCount("pages", Op::Equal, 0), Predicate::hasFlag("nosuchkey", "t1"),
             Predicate::flagCount("blob", Op::Contains, 1) }) {
        StoreError error;
        EXPECT_FALSE(main->fetch(FetchRequest(QStringLiteral("Doc"), p), &error)) << p.toString().toStdString();
        EXPECT_EQ(error.code, StoreError::InvalidPredicate);
    }
}

TEST(PredicateText, FlagCountsAndEquality)
{
    // Printing and comparing need no entity, so attribute names that are not checked against a
    // model will do here.
    EXPECT_EQ(Predicate::hasFlag("tagsJson", "T1").toString(), QStringLiteral("\"T1\" IN tagsJson"));
    EXPECT_EQ(Predicate::flagCount("tagsJson", Op::Equal, 0).toString(), QStringLiteral("tagsJson.@count == 0"));
    EXPECT_EQ(Predicate::flagCount("tagsJson", Op::Equal, 0, QStringList { "a", "b" }).toString(),
        QStringLiteral("SUBQUERY(tagsJson, $m, $m IN {\"a\", \"b\"}).@count == 0"));

    const QDateTime d = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // Builds a new tree on each call, so the equality below has to come from comparing contents,
    // down to the flag name in the innermost condition.
    auto build = [&](const QString& uid) {
        return Predicate::notEqual("deleted_", true)
            && (Predicate::compare("date", Op::GreaterOrEqual, d) || Predicate::hasFlag("tagsJson", uid));
    };
    EXPECT_EQ(build("a"), build("a")) << "separately built trees";
    EXPECT_NE(build("a"), build("b"));
    // The type of a value counts: the number 1 and the text "1" are different conditions. The
    // operator and the options count in the same way.
    EXPECT_NE(Predicate::equal("n", 1), Predicate::equal("n", QStringLiteral("1")));
    EXPECT_NE(Predicate::equal("n", 1), Predicate::notEqual("n", 1));
    EXPECT_NE(Predicate::equal("t", QStringLiteral("x")), Predicate::equal("t", QStringLiteral("x"), 1));
    EXPECT_NE(Predicate::flagCount("t", Op::Equal, 0), Predicate::flagCount("t", Op::Equal, 0, { { "a" } }));
    // No list and an empty list must stay apart because they select different rows: the first
    // counts all flags, the second none.
    EXPECT_NE(Predicate::flagCount("t", Op::Equal, 0), Predicate::flagCount("t", Op::Equal, 0, QStringList()));
    EXPECT_EQ(Predicate(), Predicate());
    // Equality is about form, not about which rows match: an empty predicate also matches every
    // row, yet it is not the constant true.
    EXPECT_NE(Predicate(), Predicate::constant(true));
}

} // namespace
