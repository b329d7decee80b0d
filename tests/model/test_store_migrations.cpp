/*
 * Checks that stores of an older shape are upgraded when they are opened. Each test first lets the
 * model create and save a current store, then turns the file back into an older one with plain
 * SQL, including the version numbers in qv_store_meta, and opens it again through the model. The
 * three stages share only the file path. The first two run in blocks of their own, so that the
 * context and the raw connection are gone before the next stage opens the file.
 */
#include "model/context_helpers.h"
#include "model/document_tags.h"
#include "model/schema.h"
#include "model/settings_schema.h"
#include "store/sqlite_connection.h"
#include "store/store_error.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A store written before the workbook grouping became a number holds it as a flag: 0, 1, or a
// text a hand or an older program wrote. Opening it upgrades each to the grouping it meant.
TEST(StoreMigrations, TheWorkbookGroupingFlagBecomesANumber)
{
    // Declared before the contexts and so destroyed after them: the folder is removed only when
    // nothing in this test has the store open any more.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    const struct {
        const char* uid;
        // Goes into the UPDATE unchanged, so 1 is stored as a number and 'true', with its quotes,
        // as a text. The upgrade has to cope with both. It ignores case and outer spaces (' YES '
        // gives 1), keeps a valid 2 and turns the unknown 7 into 0.
        const char* stored; // SQL literal
        qint64 expected;
    } cases[] = {
        { "flag-off", "0", 0 },
        { "flag-on", "1", 1 },
        { "text-true", "'true'", 1 },
        { "text-yes", "' YES '", 1 },
        { "text-false", "'false'", 0 },
        { "out-of-range", "7", 0 },
        { "by-contact", "2", 2 },
    };
    {
        auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path));
        ASSERT_TRUE(moc);
        for (const auto& c : cases)
            LocalSchema::qvCreateRecordWithMoc(moc.get(), QString::fromLatin1(c.uid), QStringLiteral("local"));
        // This record gets no value at any stage, to show that the upgrade does not invent a 0 for
        // it.
        auto* untouched = LocalSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("never-set"), QString());
        ASSERT_NE(untouched, nullptr);
        // The records must be in the file before the block ends, because the UPDATE statements
        // below find them there by uid.
        ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    }
    {
        SqliteConnection c;
        StoreError error;
        ASSERT_TRUE(c.open(path, error, false));
        // For "text-yes" this runs SET "lExportXLSGrouped" = ' YES ' WHERE uid = 'text-yes'. Going
        // past the model is what makes it possible to store a text in a field that the model now
        // treats as a number.
        for (const auto& row : cases)
            ASSERT_TRUE(c.exec(QStringLiteral("UPDATE \"LocalSchema\" SET \"lExportXLSGrouped\" = %1 WHERE uid = '%2'")
                                   .arg(QString::fromLatin1(row.stored), QString::fromLatin1(row.uid)),
                error));
        // The store was created with the current model version. Setting it back makes the file
        // count as an older one, so that the next opening upgrades it.
        ASSERT_TRUE(c.exec(QStringLiteral("UPDATE qv_store_meta SET value = '1' WHERE key = 'model_version'"), error));
    }
    auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path));
    ASSERT_TRUE(moc);
    for (const auto& c : cases) {
        auto* local = LocalSchema::qvGetRecordWithMoc(moc.get(), QString::fromLatin1(c.uid));
        ASSERT_NE(local, nullptr) << c.uid;
        EXPECT_EQ(local->lExportXLSGrouped(), c.expected) << c.uid;
        // Checks the type of the held value as well, since a getter that converts could return the
        // right number from a value that is still a text or a flag.
        EXPECT_EQ(local->value(QStringLiteral("lExportXLSGrouped")).typeId(), QMetaType::LongLong) << c.uid;
    }
    EXPECT_TRUE(LocalSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("never-set"))
                    ->isAbsent(QStringLiteral("lExportXLSGrouped")));
    // The new values are stored as numbers.
    auto* grouped = LocalSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("flag-on"));
    // Uses 2 because a flag could not hold it: a value still treated as true or false would not
    // come back as 2.
    grouped->setLExportXLSGrouped(2);
    ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    EXPECT_EQ(grouped->lExportXLSGrouped(), 2);
}

// A store from before the documents' tag table, the titles' text indexes and the covering index
// taking the date's place: opening it builds the first two from its records and drops the date's
// own index, and lookups by tag and by a word of a title find what they found before.
TEST(StoreMigrations, AnOlderStoreGetsTheSearchIndexesOnOpening)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    // Sorting by uid gives the result a fixed order, so it can be compared with a plain list. A
    // failed fetch gives an empty list, which none of the comparisons below expects.
    const auto uids = [&](ObjectContext* moc, const QString& entity, const Predicate& p) {
        QStringList found;
        for (ManagedObject* o : qvFetch(moc, entity, [&](FetchRequest& r) {
                 r.predicate = p;
                 r.sortDescriptors = { { QStringLiteral("uid"), true } };
             }).value_or(QList<ManagedObject*>()))
            found.append(o->textValue(QStringLiteral("uid")));
        return found;
    };
    {
        auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path));
        ASSERT_TRUE(moc);
        TagSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("t1"), QStringLiteral("Travel"));
        TagSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("t2"), QStringLiteral("Work"));
        ContactSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("c1"), QStringLiteral("Hotel Zürich"));
        // The tags make three pairs: d1 with t1, d2 with t1 and d2 with t2. The third document has
        // no tags, which matters for the lookup that counts them.
        qvTagsSetByUID(*DocumentSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("d1")), { "t1" });
        qvTagsSetByUID(*DocumentSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("d2")), { "t1", "t2" });
        DocumentSchema::qvCreateRecordWithMoc(moc.get(), QStringLiteral("d3"))->setContact(QStringLiteral("c1"));
        ASSERT_TRUE(qvSaveAndHandleError(moc.get()));
    }
    {
        SqliteConnection c;
        StoreError error;
        ASSERT_TRUE(c.open(path, error, false));
        // Restores the date's own index, which the upgrade should drop, and removes the tag table,
        // which it should build. Both version numbers go back as well, one for the layout and one
        // for the model.
        QStringList steps { "CREATE INDEX \"DocumentSchema_date\" ON \"DocumentSchema\" (\"date\")",
            "DROP TABLE \"DocumentSchema_tagsJson_members\"",
            "UPDATE qv_store_meta SET value = '3' WHERE key = 'layout_version'",
            "UPDATE qv_store_meta SET value = '2' WHERE key = 'model_version'" };
        for (const char* entity : { "ContactSchema", "CategorySchema", "TagSchema" })
            steps.append(QStringLiteral("DROP TABLE \"%1_text\"").arg(QLatin1String(entity)));
        // Dropping a table leaves the triggers on other tables that write to it, and those would
        // fail at the next change. The pattern picks the triggers of the tag table and those not
        // named after documents. Their names are collected first, so that nothing is dropped while
        // sqlite_master is still being read.
        SqliteStatement triggers = c.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' "
                                                            "AND (name LIKE '%members%' OR name NOT LIKE 'Document%')"),
            error);
        while (triggers.step())
            steps.append(QStringLiteral("DROP TRIGGER \"%1\"").arg(triggers.column(0).toString()));
        for (const QString& step : steps)
            ASSERT_TRUE(c.exec(step, error)) << step.toStdString() << error.description().toStdString();
    }
    auto moc = QuorvelManagedObjectModel::shared().createManagedObjectContext(QUrl::fromLocalFile(path));
    ASSERT_TRUE(moc);
    const QString documents = DocumentSchema::schemaEntityName();
    EXPECT_EQ(uids(moc.get(), documents, Predicate::hasFlag("tagsJson", "t1")), (QStringList { "d1", "d2" }));
    // Only t2 is counted, so d1 qualifies although it has another tag: the counts are 0 for d1, 1
    // for d2 and 0 for d3.
    EXPECT_EQ(
        uids(moc.get(), documents, Predicate::flagCount("tagsJson", Predicate::Op::Equal, 0, QStringList { "t2" })),
        (QStringList { "d1", "d3" }));
    // The word is found without its capital letter and without the umlaut of "Zürich".
    EXPECT_EQ(uids(moc.get(), ContactSchema::schemaEntityName(), Predicate::containsText({ "title" }, "zurich")),
        QStringList { "c1" });
    SqliteConnection c;
    StoreError error;
    ASSERT_TRUE(c.open(path, error, false));
    // A statement that cannot be prepared or has no row gives an empty text, which differs from
    // "0". A failed query therefore cannot pass for a count of nothing.
    const auto scalar = [&](const QString& sql) {
        SqliteStatement st = c.prepare(sql, error);
        return st.isValid() && st.step() ? st.column(0).toString() : QString();
    };
    // One row for each pair of document and tag, not one for each document.
    EXPECT_EQ(scalar("SELECT count(*) FROM \"DocumentSchema_tagsJson_members\""), "3");
    EXPECT_EQ(scalar("SELECT count(*) FROM \"ContactSchema_text\""), "1");
    EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE name = 'DocumentSchema_date'"), "0");
    EXPECT_EQ(scalar("SELECT value FROM qv_store_meta WHERE key = 'model_version'"), "3");
    // A list by date reads the amounts and the deletion from the covering index.
    SqliteStatement plan = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM \"DocumentSchema\" WHERE "
                                                    "\"date\" > 0 AND \"gross\" > 1 ORDER BY \"date\" DESC"),
        error);
    QString steps;
    // Column 3 of a query plan row is its readable description. The rows are joined because the
    // index may be named in any of them.
    while (plan.step())
        steps += plan.column(3).toString() + u'\n';
    EXPECT_TRUE(steps.contains(QLatin1String("USING INDEX DocumentSchema_date_deleted__gross_amount_tax")))
        << steps.toStdString();
}

} // namespace
