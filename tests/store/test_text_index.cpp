// The full-text index behind text searches: it finds exactly what comparing every value finds
// (folded alike, whatever query syntax the text holds), follows every write, is used by SQLite,
// and older files get it on opening.
#include "store_test_model.h"

#include "store/predicate.h"
#include "store/sqlite_connection.h"

namespace {

const QStringList kTexts = {
    QStringLiteral("Café Müller"),
    QStringLiteral("cafe\u0301 mu\u0308ller am See"), // decomposed accents
    QStringLiteral("Straße 12"),
    QStringLiteral("STRASSE"),
    QStringLiteral("say \"hi\" twice"),
    QStringLiteral("a*b and NEAR(x y)"),
    QStringLiteral("title:abc (or not)"),
    QStringLiteral("{title} : x AND -y ^z"),
    QStringLiteral("back\\slash 'single'"),
    QStringLiteral("\U0001F600 smile"),
    QStringLiteral("ab"),
};

const QStringList kKeys { QStringLiteral("title"), QStringLiteral("content") };

class TextIndexTest : public StoreFixture {
protected:
    // Each text once as a title (t…) and once as a content (c…), and records with neither: enough
    // that a search tests the first rows one by one and then reads every match at once, some
    // texts falling in each part.
    void insertDocs()
    {
        const auto fillers = [&](int from, int to) {
            for (int i = from; i < to; ++i)
                doc(*main, QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')))
                    ->setValue(QStringLiteral("title"), QVariant());
        };
        fillers(0, kFillers - 60);
        for (int i = 0; i < kTexts.size(); ++i) {
            doc(*main, QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0')), kTexts[i]);
            ManagedObject* c = doc(*main, QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0')));
            c->setValue(QStringLiteral("title"), QVariant());
            c->setValue(QStringLiteral("content"), kTexts[i]);
        }
        doc(*main, QStringLiteral("z-empty"))->setValue(QStringLiteral("title"), QVariant());
        fillers(kFillers - 60, kFillers);
    }
    static constexpr int kFillers = 300;
    static qsizetype records() { return 2 * kTexts.size() + 1 + kFillers; }
    // What comparing every value of `keys`, one by one, finds.
    static QStringList byComparison(const QStringList& keys, const QString& term)
    {
        QStringList out;
        for (int i = 0; i < kTexts.size(); ++i)
            if (Predicate::matchText(
                    int(Predicate::Op::Contains), Predicate::CaseDiacriticInsensitive, kTexts[i], term))
                for (const char* prefix : { "c", "t" })
                    if (keys.contains(QLatin1String(*prefix == 'c' ? "content" : "title")))
                        out.append(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 2, 10, QLatin1Char('0')));
        out.sort();
        return out;
    }
    // The uids the index itself holds for the term, read from it directly.
    QStringList indexRows(const QString& term)
    {
        StoreError error;
        SqliteConnection c;
        EXPECT_TRUE(c.open(path(), error, false));
        SqliteStatement st
            = c.prepare(QStringLiteral("SELECT uid FROM \"Doc\" JOIN \"Doc_text\" ON \"Doc_text\".rowid = "
                                       "\"Doc\".pk WHERE \"Doc_text\" MATCH ? ORDER BY uid"),
                error);
        EXPECT_TRUE(st.isValid()) << error.description().toStdString();
        st.bind(1, Predicate::textIndexQuery({}, storevalue::fold(term, Predicate::CaseDiacriticInsensitive)));
        QStringList out;
        while (st.step())
            out.append(st.column(0).toString());
        return out;
    }
    void exec(const QString& sql)
    {
        StoreError error;
        SqliteConnection c;
        ASSERT_TRUE(c.open(path(), error, false));
        ASSERT_TRUE(c.exec(sql, error)) << error.description().toStdString();
    }
    QString scalar(const QString& sql)
    {
        StoreError error;
        SqliteConnection c;
        EXPECT_TRUE(c.open(path(), error, false));
        SqliteStatement st = c.prepare(sql, error);
        return st.isValid() && st.step() ? st.column(0).toString() : QString();
    }
};

TEST_F(TextIndexTest, FindsWhatComparingFindsWhateverSyntaxTheTextHolds)
{
    // Folding, texts too short for the index, and every piece of full-text query syntax.
    const QStringList terms { "cafe", "CAFÉ MÜ", "müller", "strasse", "straß", "12", "e", "", "\"hi\"", "\"", "\"\"",
        "y \"h", "a*b", "*", "near(", "NEAR(x y)", "title:abc", "title:", "(or not)", ") OR (", "{title}", " : x",
        "AND -y", "-y", "^z", "\\", "h\\s", "'single'", "\U0001F600 s", "\U0001F600", "ab", "abc", "nothing" };
    insertDocs();
    for (const bool saved : { false, true }) {
        if (saved) {
            ASSERT_TRUE(main->save());
        }
        for (const QStringList& keys : { kKeys, QStringList { QStringLiteral("title") } })
            for (const QString& term : terms) {
                const Predicate p = Predicate::containsText(keys, term);
                EXPECT_EQ(fetchUids(*main, p), byComparison(keys, term))
                    << (saved ? "saved: " : "unsaved: ") << keys.join(',').toStdString() << " " << term.toStdString();
                EXPECT_EQ(fetchUids(*main, !p).size(), records() - byComparison(keys, term).size())
                    << term.toStdString();
            }
    }
}

TEST_F(TextIndexTest, TheIndexAnswersTextsOfThreeCharactersOrMore)
{
    insertDocs();
    ASSERT_TRUE(main->save());
    // With the index emptied behind the store's back, what it answers finds nothing.
    exec(QStringLiteral("DELETE FROM \"Doc_text\""));
    struct Case {
        QString term;
        bool indexed;
    };
    for (const Case& c : std::vector<Case> { { "caf", true }, { "\"*)", true }, { "\U0001F600 s", true },
             { "ca", false }, { "\U0001F600s", false }, { "", false } }) {
        const Predicate p = Predicate::containsText(kKeys, c.term);
        EXPECT_EQ(fetchUids(*main, p).isEmpty(), c.indexed || byComparison(kKeys, c.term).isEmpty())
            << c.term.toStdString();
    }
    // The term is a bound value: the statement's text is the same for any term.
    QString sqlA, sqlB;
    QVariantList params;
    StoreError error;
    const EntityDescription& entity = *model->entity(QStringLiteral("Doc"));
    ASSERT_TRUE(Predicate::containsText(kKeys, QStringLiteral("abc")).toSql(entity, sqlA, params, error));
    ASSERT_TRUE(Predicate::containsText(kKeys, QStringLiteral("a\") OR (\"b")).toSql(entity, sqlB, params, error));
    EXPECT_EQ(sqlA, sqlB);
    EXPECT_FALSE(sqlA.contains(QLatin1String("abc")));
}

TEST_F(TextIndexTest, RowsFollowSavesEditsAndDeletions)
{
    const Predicate coffee = Predicate::containsText(kKeys, QStringLiteral("COFFEE"));
    auto found = [&] { return fetchUids(*main, coffee); };
    ManagedObject* a = doc(*main, QStringLiteral("a"), QStringLiteral("Coffee beans"));
    ManagedObject* b = doc(*main, QStringLiteral("b"), QStringLiteral("Tea"));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(found(), QStringList { "a" });
    b->setValue(QStringLiteral("content"), QStringLiteral("tea and coffée"));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(found(), (QStringList { "a", "b" }));
    a->setValue(QStringLiteral("title"), QStringLiteral("Cocoa"));
    b->setValue(QStringLiteral("content"), QVariant());
    ASSERT_TRUE(main->save());
    EXPECT_TRUE(found().isEmpty());
    b->setValue(QStringLiteral("title"), QStringLiteral("iced coffee"));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(found(), QStringList { "b" });
    main->deleteObject(b);
    ASSERT_TRUE(main->save());
    EXPECT_TRUE(found().isEmpty());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM \"Doc_text\"")), QStringLiteral("1"));
    // A bulk insertion writes through the same triggers.
    main->setBulkInsert(true);
    for (int i = 0; i < 3; ++i)
        doc(*main, QStringLiteral("bulk%1").arg(i))->setValue(QStringLiteral("content"), QStringLiteral("more coffee"));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(found(), (QStringList { "bulk0", "bulk1", "bulk2" }));
    EXPECT_EQ(indexRows(QStringLiteral("Coffée")), (QStringList { "bulk0", "bulk1", "bulk2" }));
    // Later saves keep it again.
    main->setBulkInsert(false);
    main->fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", "bulk0")))
        ->front()
        ->setValue(QStringLiteral("content"), QStringLiteral("tea"));
    doc(*main, QStringLiteral("late"), QStringLiteral("coffee late"));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(indexRows(QStringLiteral("coffee")), (QStringList { "bulk1", "bulk2", "late" }));
}

// A save of many new records fills their rows of the index in one pass; the edits and deletions
// of the same save still reach it.
TEST_F(TextIndexTest, ASaveOfManyNewRecordsBesideEditsAndDeletionsKeepsTheIndex)
{
    ManagedObject* edited = doc(*main, QStringLiteral("edited"), QStringLiteral("old coffee"));
    ManagedObject* cleared = doc(*main, QStringLiteral("cleared"), QStringLiteral("coffee to clear"));
    ManagedObject* removed = doc(*main, QStringLiteral("removed"), QStringLiteral("coffee to remove"));
    ASSERT_TRUE(main->save());
    edited->setValue(QStringLiteral("title"), QStringLiteral("fresh espresso"));
    cleared->setValue(QStringLiteral("title"), QVariant());
    main->deleteObject(removed);
    for (int i = 0; i < 300; ++i)
        doc(*main, QStringLiteral("new%1").arg(i, 3, 10, QLatin1Char('0')),
            i % 100 == 7 ? QStringLiteral("new coffee %1").arg(i) : QStringLiteral("tea %1").arg(i));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(indexRows(QStringLiteral("coffee")), (QStringList { "new007", "new107", "new207" }));
    EXPECT_EQ(indexRows(QStringLiteral("espresso")), QStringList { "edited" });
    EXPECT_EQ(indexRows(QStringLiteral("tea 299")), QStringList { "new299" });
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM \"Doc_text\"")), QStringLiteral("302"));
    // The next save writes through the triggers again.
    edited->setValue(QStringLiteral("title"), QStringLiteral("coffee again"));
    ASSERT_TRUE(main->save());
    EXPECT_EQ(indexRows(QStringLiteral("coffee")), (QStringList { "edited", "new007", "new107", "new207" }));
}

// A word ANDed with terms that leave few rows is looked for in those rows' indexed values, one by
// one; with terms that leave many, or a word that few rows hold, the index's matches are joined.
// Both find what comparing every value finds.
TEST_F(TextIndexTest, AWordBesideNarrowerTermsFindsTheSameWhicheverWayItIsSearched)
{
    insertDocs();
    for (int i = 0; i < 200; ++i)
        doc(*main, QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0')))
            ->setValue(QStringLiteral("content"), i % 3 ? QStringLiteral("Coffee %1").arg(i) : QStringLiteral("tea"));
    ASSERT_TRUE(main->save());
    const QList<ManagedObject*> everything = *main->fetch(FetchRequest(QStringLiteral("Doc")));
    const QString lastWord = QStringLiteral("w190");
    const std::vector<Predicate> others { Predicate::compare("uid", Predicate::Op::GreaterOrEqual, lastWord),
        Predicate::compare("uid", Predicate::Op::GreaterOrEqual, "t"), Predicate::notEqual("uid", "none") };
    const QStringList terms { "coffee", "COFFÉE 19", "tea", "cafe", "müller", "\"hi\"", "NEAR(x y)", "ab", "nothing" };
    for (const Predicate& other : others)
        for (const QString& term : terms) {
            const Predicate p = Predicate::all({ other, Predicate::containsText(kKeys, term) });
            QStringList expected;
            for (ManagedObject* o : everything)
                if (p.evaluate(*o))
                    expected.append(o->value(QStringLiteral("uid")).toString());
            expected.sort();
            EXPECT_EQ(fetchUids(*main, p), expected) << other.toString().toStdString() << " " << term.toStdString();
            FetchRequest counted(QStringLiteral("Doc"), p);
            EXPECT_EQ(main->count(counted).value_or(-1), expected.size()) << term.toStdString();
        }
    // The ten last documents, in two thirds of which the word is, are checked one by one: with the
    // word taken out of one's indexed values behind the store's back, that one is no longer found,
    // while a search of the word alone still joins the index's matches, which hold it.
    exec(QStringLiteral("UPDATE \"Doc_text_content\" SET c1 = 'tea' WHERE id = (SELECT pk FROM \"Doc\" WHERE uid = "
                        "'w199')"));
    const Predicate coffee = Predicate::containsText(kKeys, QStringLiteral("coffee"));
    EXPECT_FALSE(fetchUids(*main, coffee && others[0]).contains(QStringLiteral("w199")));
    EXPECT_TRUE(fetchUids(*main, coffee).contains(QStringLiteral("w199")));
}

TEST_F(TextIndexTest, AnOlderFileGetsTheIndexOnOpening)
{
    insertDocs();
    ASSERT_TRUE(main->save());
    const QStringList expected = byComparison(kKeys, QStringLiteral("müller"));
    ASSERT_EQ(expected.size(), 4);
    struct Case {
        const char* name;
        const char* change; ///< SQL run on the closed file
    };
    const std::vector<Case> cases {
        { "a file from before the index",
            "DROP TABLE \"Doc_text\"; DROP TRIGGER \"Doc_text_insert\"; DROP TRIGGER \"Doc_text_update\"; "
            "DROP TRIGGER \"Doc_text_delete\"; DROP TRIGGER \"Doc_text_side_insert\"; "
            "DROP TRIGGER \"Doc_text_side_update\"; DROP TRIGGER \"Doc_text_side_delete\"" },
        { "folded under other Unicode tables",
            "DELETE FROM \"Doc_text\"; UPDATE qv_local_meta SET value = '0' WHERE key = 'fold_unicode_version'" },
    };
    for (const Case& c : cases) {
        main.reset();
        store.reset();
        {
            StoreError error;
            SqliteConnection connection;
            ASSERT_TRUE(connection.open(path(), error, false));
            ASSERT_TRUE(connection.exec(QString::fromUtf8(c.change), error)) << error.description().toStdString();
        }
        openMain();
        const Predicate p = Predicate::containsText(kKeys, QStringLiteral("müller"));
        EXPECT_EQ(fetchUids(*main, p), expected) << c.name;
        EXPECT_EQ(indexRows(QStringLiteral("müller")), expected) << c.name;
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM \"Doc_text\"")), QString::number(records())) << c.name;
        // And it is kept from then on.
        doc(*main, QStringLiteral("new"), QStringLiteral("MULLER"));
        ASSERT_TRUE(main->save());
        QStringList withNew = expected + QStringList { "new" };
        withNew.sort();
        EXPECT_EQ(fetchUids(*main, p), withNew) << c.name;
        main->deleteObject(main->fetch(FetchRequest(QStringLiteral("Doc"), Predicate::equal("uid", "new")))->front());
        ASSERT_TRUE(main->save());
    }
}

} // namespace
