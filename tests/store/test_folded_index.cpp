// The indexes on folded titles and the covering indexes: [cd] lookups find exactly what the
// unindexed comparison finds, SQLite uses the indexes, older files get them on opening, and a bulk
// insertion that drops them for its writing leaves them as they were.
#include "store_test_model.h"

#include "store/predicate.h"
#include "store/sqlite_connection.h"

namespace {

using Op = Predicate::Op;

// The place of a title in this list is its uid: insertPeople() and byComparison() both turn index
// 0 into "p00" and index 15 into "p15". Moving a title or putting one in between therefore changes
// the uids that the test of older files names outright.
const QStringList kTitles = {
    QStringLiteral("Café Müller"),
    QStringLiteral("CAFE MULLER"),
    QStringLiteral("cafe\u0301 mu\u0308ller"), // decomposed accents
    QStringLiteral("Straße"),
    QStringLiteral("STRASSE"),
    QStringLiteral("strasse"),
    QStringLiteral("\uFB01le"), // the fi ligature
    QStringLiteral("file"),
    QStringLiteral("\U00010400dam"), // beyond the basic plane, capital and small
    QStringLiteral("\U00010428dam"),
    QStringLiteral("\U0001F600 smile"),
    QStringLiteral("Øre"),
    QStringLiteral("ore"),
    QStringLiteral("İstanbul"),
    QStringLiteral("istanbul"),
    QStringLiteral(""),
};

class FoldedIndexTest : public StoreFixture {
protected:
    // Leaves the people unsaved in the main context, so that a test can look at them before the
    // save, or choose how they are saved.
    void insertPeople()
    {
        int i = 0;
        for (const QString& t : kTitles) {
            ManagedObject* o = main->insertObject(QStringLiteral("Person"));
            // Padded to two digits because fetchUids() sorts uids as text: "p02" comes before
            // "p10", as in the list, where "p2" would come after it.
            o->setValue(QStringLiteral("uid"), QStringLiteral("p%1").arg(i++, 2, 10, QLatin1Char('0')));
            o->setValue(QStringLiteral("title"), t);
        }
        // A person with a null title, which is not the empty title of p15. byComparison() knows
        // nothing of p99, so a lookup that takes null for a match, say for the empty prefix, fails
        // the comparison.
        ManagedObject* untitled = main->insertObject(QStringLiteral("Person"));
        untitled->setValue(QStringLiteral("uid"), QStringLiteral("p99"));
        untitled->setValue(QStringLiteral("title"), QVariant());
    }
    // What comparing every title, one by one, finds.
    static QStringList byComparison(Op op, int options, const QStringList& values)
    {
        // Titles are the outer loop, so the uids come out in ascending order, the order in which
        // fetchUids() returns them, and the two lists can be compared directly.
        QStringList out;
        for (int i = 0; i < kTitles.size(); ++i)
            for (const QString& v : values)
                if (Predicate::matchText(int(op), options, kTitles[i], v)) {
                    out.append(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')));
                    // One matching value is enough: without the break, a title that matches two
                    // values of an In query would be listed twice, while a fetch lists its record
                    // once.
                    break;
                }
        return out;
    }
    // Asks SQLite how it would run the SQL of the predicate, over a connection of its own to the
    // file. The checks inside are EXPECT because an ASSERT returns without a value, which a
    // function with a result does not allow.
    QString queryPlan(const Predicate& p)
    {
        QString where;
        QVariantList params;
        StoreError error;
        EXPECT_TRUE(p.toSql(*model->entity(QStringLiteral("Person")), where, params, error));
        SqliteConnection c;
        EXPECT_TRUE(c.open(path(), error, false)) << error.description().toStdString();
        SqliteStatement st
            = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT pk FROM \"Person\" WHERE ") + where, error);
        EXPECT_TRUE(st.isValid()) << error.description().toStdString();
        // SQLite numbers parameters from 1, the list from 0.
        for (int i = 0; i < params.size(); ++i)
            st.bind(i + 1, params[i]);
        // Column 3 of a plan row is its readable text, which names the index in use.
        QString plan;
        while (st.step())
            plan += st.column(3).toString() + QLatin1Char('\n');
        return plan;
    }
};

// Each option set gives 44 queries: 32 equalities, 11 prefixes and one In. All 88 run twice, first
// on unsaved records and then on saved ones, and must find what byComparison() finds.
TEST_F(FoldedIndexTest, FoldedLookupFindsWhatTheComparisonFindsBeforeAndAfterSave)
{
    insertPeople();
    struct Query {
        Op op;
        int options;
        QStringList values;
    };
    std::vector<Query> queries;
    for (const int options : { int(Predicate::CaseDiacriticInsensitive), int(Predicate::CaseInsensitive) }) {
        for (const QString& t : kTitles) {
            // The upper case form can differ from the title in length too: "Straße" becomes
            // "STRASSE".
            queries.push_back({ Op::Equal, options, { t.toUpper() } });
            queries.push_back({ Op::Equal, options, { t } });
        }
        // The two escaped prefixes are four-byte UTF-8 sequences, each a surrogate pair in a
        // QString, so a prefix range that counts in single UTF-16 units is put to the test. The
        // empty prefix tests the range without a bound.
        for (const char* prefix :
            { "cafe", "CAFÉ M", "str", "STRAß", "\xF0\x90\x90\x80", "\xF0\x9F\x98\x80", "o", "İ", "i", "fi", "" })
            queries.push_back({ Op::BeginsWith, options, { QString::fromUtf8(prefix) } });
        queries.push_back({ Op::In, options, { QStringLiteral("cafe muller"), QStringLiteral("ØRE") } });
    }
    // The unsaved pass has to come first, as nothing here takes a save back.
    for (const bool saved : { false, true }) {
        if (saved) {
            ASSERT_TRUE(main->save());
        }
        for (const Query& q : queries) {
            const Predicate p = q.op == Op::In
                ? Predicate::in("title", QVariantList(q.values.begin(), q.values.end()), q.options)
                : Predicate::compare("title", q.op, q.values.front(), q.options);
            EXPECT_EQ(fetchUids(*main, p, QStringLiteral("Person")), byComparison(q.op, q.options, q.values))
                << (saved ? "saved: " : "unsaved: ") << p.toString().toStdString();
        }
    }
}

// The comparison of results above would also pass with a scan of the whole table, so this test
// looks for the name of the index in the plan.
TEST_F(FoldedIndexTest, CaseDiacriticEqualityAndPrefixUseTheIndex)
{
    insertPeople();
    ASSERT_TRUE(main->save());
    const int cd = Predicate::CaseDiacriticInsensitive;
    for (const Predicate& p : { Predicate::equal("title", QStringLiteral("CAFE MULLER"), cd),
             Predicate::compare("title", Op::BeginsWith, QStringLiteral("straß"), cd),
             Predicate::in("title", { QStringLiteral("file"), QStringLiteral("ore") }, cd) })
        EXPECT_TRUE(queryPlan(p).contains(QStringLiteral("Person_title_folded"))) << p.toString().toStdString();
}

TEST_F(FoldedIndexTest, AnOlderFileGetsTheIndexesOnOpening)
{
    insertPeople();
    ASSERT_TRUE(main->save());
    // The context and the store are let go before another connection changes the tables under
    // them.
    main.reset();
    store.reset();
    // Table and attribute names joined by underscores; "deleted_" brings its own, hence the two
    // before "gross".
    const QStringList indexes { QStringLiteral("Person_title_folded"), QStringLiteral("Doc_date_deleted__gross") };
    StoreError error;
    {
        // The layout before these indexes, and folded values from other Unicode tables.
        SqliteConnection c;
        ASSERT_TRUE(c.open(path(), error, false));
        for (const QString& index : indexes)
            ASSERT_TRUE(c.exec(QStringLiteral("DROP INDEX \"%1\"").arg(index), error));
        ASSERT_TRUE(c.exec(QStringLiteral("UPDATE qv_store_meta SET value = '2' WHERE key = 'layout_version'"), error));
        // QChar keeps 0 for unassigned characters, so this value differs from the version of any
        // running Qt and the folded titles count as outdated.
        ASSERT_TRUE(
            c.exec(QStringLiteral("UPDATE qv_local_meta SET value = '0' WHERE key = 'fold_unicode_version'"), error));
    }
    openMain();
    SqliteConnection c;
    ASSERT_TRUE(c.open(path(), error, false));
    // A missing row or a bad statement gives a null string, which equals none of the expected
    // values, so the check fails with a readable message.
    auto value = [&](const QString& sql) {
        SqliteStatement st = c.prepare(sql, error);
        return st.isValid() && st.step() ? st.column(0).toString() : QString();
    };
    for (const QString& index : indexes)
        EXPECT_EQ(
            value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = '%1'").arg(index)),
            QStringLiteral("1"))
            << index.toStdString();
    // One opening takes the file from layout 2 to 4. The number is written out here and has to
    // follow the layout version of the store.
    EXPECT_EQ(
        value(QStringLiteral("SELECT value FROM qv_store_meta WHERE key = 'layout_version'")), QStringLiteral("4"));
    EXPECT_EQ(value(QStringLiteral("SELECT value FROM qv_local_meta WHERE key = 'fold_unicode_version'")),
        QString::number(int(QChar::currentUnicodeVersion())));
    // The first three titles differ in case and in how their accents are encoded, and fold to the
    // same text.
    EXPECT_EQ(
        fetchUids(*main, Predicate::equal("title", QStringLiteral("cafe muller"), Predicate::CaseDiacriticInsensitive),
            QStringLiteral("Person")),
        (QStringList { QStringLiteral("p00"), QStringLiteral("p01"), QStringLiteral("p02") }));
}

TEST_F(FoldedIndexTest, ABulkInsertionKeepsEveryIndexWhetherItIsWrittenOrNot)
{
    // The SQL is listed beside the name, so an index that comes back with other columns shows as a
    // difference; sorting by name makes the order of creation irrelevant.
    auto indexes = [&] {
        StoreError error;
        SqliteConnection c;
        EXPECT_TRUE(c.open(path(), error, false));
        SqliteStatement st = c.prepare(
            QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name"), error);
        QStringList out;
        while (st.step())
            out.append(st.column(0).toString() + QLatin1Char(' ') + st.column(1).toString());
        return out;
    };
    const QStringList before = indexes();
    // Without this check, two lists that both lack the index would compare as equal.
    ASSERT_EQ(before.filter(QStringLiteral("Person_title_folded")).size(), 1);
    main->setBulkInsert(true);
    insertPeople();
    for (int i = 0; i < 3; ++i)
        doc(*main, QStringLiteral("d%1").arg(i));
    // A failed save gives the indexes back with the rest of the transaction.
    ManagedObject* twin = main->insertObject(QStringLiteral("Person"));
    // The uid repeats that of the first person, which makes the save below fail.
    twin->setValue(QStringLiteral("uid"), QStringLiteral("p00"));
    EXPECT_FALSE(main->save());
    EXPECT_EQ(indexes(), before);
    // With the twin gone, the same pending records are saved again, this time with success.
    main->deleteObject(twin);
    ASSERT_TRUE(main->save());
    EXPECT_EQ(indexes(), before);
    // An equal definition does not show that the index was filled, so the plan and then the
    // records found are checked too.
    const int cd = Predicate::CaseDiacriticInsensitive;
    const Predicate p = Predicate::equal("title", QStringLiteral("CAFE MULLER"), cd);
    EXPECT_TRUE(queryPlan(p).contains(QStringLiteral("Person_title_folded")));
    EXPECT_EQ(
        fetchUids(*main, p, QStringLiteral("Person")), byComparison(Op::Equal, cd, { QStringLiteral("CAFE MULLER") }));
}

} // namespace
