// The member table of a flag map attribute: it holds exactly the true members the in-memory count
// reads from each record's map, through saves of single records and of many, edits, deletions and
// undo; older files get it filled on opening; and the tests of whether any of some members is set
// read it, while other counts still read each map.
#include "store_test_model.h"

#include "foundation/json_value.h"
#include "store/predicate.h"
#include "store/sqlite_connection.h"

#include <set>

namespace {

using Pairs = std::set<std::pair<QString, QString>>; ///< (uid, member)

class FlagIndexTest : public StoreFixture {
protected:
    // The maps as the in-memory count reads them, from every record of the context.
    Pairs fromMaps()
    {
        Pairs pairs;
        const auto objects = main->fetch(FetchRequest(QStringLiteral("Doc")));
        EXPECT_TRUE(objects);
        for (ManagedObject* o : objects.value_or(QList<ManagedObject*>()))
            if (const auto flags = jsonFlagMap(o->value(QStringLiteral("blob")).toByteArray()))
                for (const auto& member : *flags)
                    if (member.second.toBool())
                        pairs.emplace(o->textValue(QStringLiteral("uid")), member.first);
        return pairs;
    }
    Pairs fromTable()
    {
        StoreError error;
        SqliteConnection c;
        EXPECT_TRUE(c.open(path(), error, false));
        SqliteStatement st = c.prepare(QStringLiteral("SELECT d.uid, m.member FROM \"Doc_blob_members\" AS m JOIN "
                                                      "\"Doc\" AS d ON d.pk = m.pk"),
            error);
        EXPECT_TRUE(st.isValid()) << error.description().toStdString();
        Pairs pairs;
        while (st.isValid() && st.step())
            pairs.emplace(st.column(0).toString(), st.column(1).toString());
        return pairs;
    }
    ManagedObject* mapped(const QString& uid, const char* json)
    {
        ManagedObject* o = doc(*main, uid);
        if (json)
            o->setValue(QStringLiteral("blob"), QByteArray(json));
        return o;
    }
    ManagedObject* find(const QString& uid)
    {
        return main->fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", uid)))->front();
    }
    void expectInStep(const char* when)
    {
        ASSERT_TRUE(main->save()) << when;
        EXPECT_EQ(fromTable(), fromMaps()) << when;
    }
};

TEST_F(FlagIndexTest, HoldsTheTrueMembersThroughEveryKindOfWrite)
{
    mapped("a", R"({"t1":true,"t2":false})");
    mapped("b", R"({"t2":true,"t3":true})");
    mapped("c", nullptr);
    mapped("d", R"({"t1":1,"t2":true})"); // not a flag map: no member at all
    mapped("e", R"({"t\u0033":true,"q\"x":true})"); // escaped names
    mapped("f", R"({"t1":true,"t1":true})"); // a name twice
    expectInStep("inserted");
    EXPECT_EQ(fromTable().size(), 6u);

    find("a")->setValue(QStringLiteral("blob"), QByteArray(R"({"t1":false,"t2":true})"));
    find("b")->setValue(QStringLiteral("blob"), QVariant());
    find("c")->setValue(QStringLiteral("blob"), QByteArray(R"({"t9":true})"));
    find("d")->setValue(QStringLiteral("blob"), QByteArray(R"({"t1":true,"t2":true})"));
    find("e")->setValue(QStringLiteral("title"), QStringLiteral("an edit of another attribute"));
    main->deleteObject(find("f"));
    expectInStep("edited");

    main->undoManager()->undo();
    expectInStep("undone");
    EXPECT_EQ(fromTable().count({ "b", "t3" }), 1u);
    main->undoManager()->redo();
    expectInStep("redone");

    // Many new records in one save fill the table in one pass, beside an edit and a deletion.
    find("a")->setValue(QStringLiteral("blob"), QByteArray(R"({"t4":true})"));
    main->deleteObject(find("c"));
    for (int i = 0; i < 200; ++i)
        mapped(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')),
            i % 3 ? R"({"t1":true,"t5":true})" : R"({"t5":false})");
    expectInStep("many new");
    // And the triggers write again afterwards.
    find("n001")->setValue(QStringLiteral("blob"), QByteArray(R"({"t6":true})"));
    expectInStep("edited after many");
}

TEST_F(FlagIndexTest, AnOlderFileGetsTheTableOnOpening)
{
    mapped("a", R"({"t1":true})");
    mapped("b", R"({"t1":true,"t2":true})");
    mapped("c", R"({"t2":false})");
    ASSERT_TRUE(main->save());
    const Pairs expected = fromMaps();
    main.reset();
    store.reset();
    {
        StoreError error;
        SqliteConnection c;
        ASSERT_TRUE(c.open(path(), error, false));
        ASSERT_TRUE(c.exec(QStringLiteral("DROP TABLE \"Doc_blob_members\"; DROP TRIGGER \"Doc_blob_members_insert\"; "
                                          "DROP TRIGGER \"Doc_blob_members_update\"; "
                                          "DROP TRIGGER \"Doc_blob_members_delete\"; "
                                          "UPDATE qv_store_meta SET value = '3' WHERE key = 'layout_version'"),
            error))
            << error.description().toStdString();
    }
    openMain();
    EXPECT_EQ(fromTable(), expected);
    EXPECT_EQ(fetchUids(*main, Predicate::hasFlag("blob", "t2")), QStringList { "b" });
    mapped("d", R"({"t2":true})");
    ASSERT_TRUE(main->save());
    EXPECT_EQ(fetchUids(*main, Predicate::hasFlag("blob", "t2")), (QStringList { "b", "d" }));
}

// Whether any (or none) of some members is set reads the table; other counts read each map; and
// SQLite looks the members up by the table's index.
TEST_F(FlagIndexTest, AnyOrNoneOfSomeMembersIsALookupInTheTable)
{
    const EntityDescription& entity = *model->entity(QStringLiteral("Doc"));
    using Op = Predicate::Op;
    const struct {
        Predicate predicate;
        bool table;
    } cases[] = {
        { Predicate::hasFlag("blob", "t1"), true },
        { Predicate::flagCount("blob", Op::Greater, 0, QStringList { "t1", "t2" }), true },
        { Predicate::flagCount("blob", Op::NotEqual, 0), true },
        { Predicate::flagCount("blob", Op::Equal, 0, QStringList { "t1" }), true },
        { Predicate::flagCount("blob", Op::Less, 1), true },
        { Predicate::flagCount("blob", Op::LessOrEqual, 0, QStringList()), true },
        { Predicate::flagCount("blob", Op::GreaterOrEqual, 2), false },
        { Predicate::flagCount("blob", Op::Equal, 1, QStringList { "t1" }), false },
        { Predicate::flagCount("blob", Op::GreaterOrEqual, 0), false },
        { Predicate::flagCount("title", Op::GreaterOrEqual, 1), false }, // no table for it
    };
    for (const auto& c : cases) {
        QString sql;
        QVariantList params;
        StoreError error;
        ASSERT_TRUE(c.predicate.toSql(entity, sql, params, error)) << error.message.toStdString();
        EXPECT_EQ(sql.contains(QLatin1String("\"Doc_blob_members\"")), c.table) << sql.toStdString();
        EXPECT_EQ(sql.contains(QLatin1String("qv_flagcount")), !c.table) << sql.toStdString();
    }
    mapped("a", R"({"t1":true})");
    ASSERT_TRUE(main->save());
    QString where;
    QVariantList params;
    StoreError error;
    ASSERT_TRUE(Predicate::hasFlag("blob", "t1").toSql(entity, where, params, error));
    SqliteConnection c;
    ASSERT_TRUE(c.open(path(), error, false));
    SqliteStatement plan
        = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT count(*) FROM \"Doc\" WHERE ") + where, error);
    ASSERT_TRUE(plan.isValid()) << error.description().toStdString();
    for (int i = 0; i < params.size(); ++i)
        plan.bind(i + 1, params[i]);
    QStringList steps;
    while (plan.step())
        steps.append(plan.column(3).toString());
    EXPECT_TRUE(steps.join(u'\n').contains(QLatin1String("SEARCH Doc_blob_members USING PRIMARY KEY (member=?)")))
        << steps.join(u'\n').toStdString();
}

} // namespace
