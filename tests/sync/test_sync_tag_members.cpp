// The table of the documents' tags that tag searches and the sidebar's tag counts read: after
// edits, undo, another machine's changes merged, a rebuild from the package and a restart it
// holds exactly the tags the documents' flag maps set, and a tag search finds what evaluating
// each document's map finds.
#include "sync_machine.h"

#include "library/library_data_folder.h"
#include "model/document_tags.h"
#include "store/sqlite_connection.h"

#include <set>

namespace {

using Pairs = std::set<std::pair<QString, QString>>; ///< (document uid, tag uid)

// What the documents' maps say, read from the records themselves.
Pairs fromMaps(const Machine& m)
{
    Pairs pairs;
    const auto documents = m.moc()->fetch(FetchRequest(DocumentSchema::schemaEntityName()));
    EXPECT_TRUE(documents);
    for (ManagedObject* o : documents.value_or(QList<ManagedObject*>()))
        for (const QString& tag : qvTagsUIDList(*static_cast<DocumentSchema*>(o)))
            pairs.emplace(o->textValue(QStringLiteral("uid")), tag);
    return pairs;
}

// What the store's member table holds, read from the file.
Pairs fromTable(const Machine& m)
{
    StoreError error;
    SqliteConnection c;
    EXPECT_TRUE(c.openForReading(QDir(m.dataFolder()).filePath(libraryDatabaseFileName()), error))
        << error.description().toStdString();
    SqliteStatement st
        = c.prepare(QStringLiteral("SELECT d.uid, t.member FROM \"DocumentSchema_tagsJson_members\" AS t "
                                   "JOIN \"DocumentSchema\" AS d ON d.pk = t.pk"),
            error);
    EXPECT_TRUE(st.isValid()) << error.description().toStdString();
    Pairs pairs;
    while (st.isValid() && st.step())
        pairs.emplace(st.column(0).toString(), st.column(1).toString());
    return pairs;
}

// The documents a search for each tag finds (through the table), beside evaluating every map.
void expectTagSearchesAgree(const Machine& m, const QStringList& tags)
{
    const auto documents = m.moc()->fetch(FetchRequest(DocumentSchema::schemaEntityName()));
    ASSERT_TRUE(documents);
    for (const QString& tag : tags)
        for (const Predicate& p : { Predicate::hasFlag(QStringLiteral("tagsJson"), tag),
                 Predicate::flagCount(QStringLiteral("tagsJson"), Predicate::Op::Equal, 0, tags) }) {
            QStringList evaluated;
            for (ManagedObject* o : *documents)
                if (p.evaluate(*o))
                    evaluated.append(o->textValue(QStringLiteral("uid")));
            evaluated.sort();
            FetchRequest request(DocumentSchema::schemaEntityName(), p);
            request.sortDescriptors = { { QStringLiteral("uid"), true } };
            QStringList found;
            for (ManagedObject* o : m.moc()->fetch(request).value_or(QList<ManagedObject*>()))
                found.append(o->textValue(QStringLiteral("uid")));
            EXPECT_EQ(found, evaluated) << p.toString().toStdString();
        }
}

class SyncTagMembersTest : public SyncSimulationTest {
protected:
    void expectInStep(const Machine& m, const char* when)
    {
        SCOPED_TRACE(when);
        const Pairs maps = fromMaps(m);
        EXPECT_FALSE(maps.empty());
        EXPECT_EQ(fromTable(m), maps);
        expectTagSearchesAgree(m, tags);
    }
    DocumentSchema* tagged(Machine& m, const QString& uid, const QStringList& tagUids)
    {
        DocumentSchema* d = DocumentSchema::qvCreateRecordWithMoc(m.moc(), uid);
        qvTagsSetByUID(*d, tagUids);
        return d;
    }
    QStringList tags;
};

TEST_F(SyncTagMembersTest, TheTableFollowsEditsUndoMergesRebuildsAndRestarts)
{
    Machine a(package);
    for (const char* title : { "travel", "work", "tax" })
        tags.append(TagSchema::qvCreateRecordWithMoc(a.moc(), QString(), QString::fromLatin1(title))->uid());
    tagged(a, QStringLiteral("d1"), { tags[0] });
    tagged(a, QStringLiteral("d2"), { tags[0], tags[1] });
    tagged(a, QStringLiteral("d3"), { tags[2] });
    tagged(a, QStringLiteral("d4"), {});
    DocumentSchema::qvCreateRecordWithMoc(a.moc(), QStringLiteral("d5"))->setTagsJson(QByteArray("not a map"));
    a.commit();
    expectInStep(a, "saved");

    // A tag set, one cleared, one switched off in the map, a tagged document removed.
    qvSetTag(*a.document(QStringLiteral("d4")), tags[1], true);
    qvTagsSetByUID(*a.document(QStringLiteral("d1")), {});
    qvSetTag(*a.document(QStringLiteral("d2")), tags[0], false);
    a.moc()->deleteObject(a.document(QStringLiteral("d3")));
    a.commit();
    expectInStep(a, "edited");

    a.moc()->undoManager()->undo();
    a.commit();
    ASSERT_TRUE(a.document(QStringLiteral("d3")));
    expectInStep(a, "undone");
    a.moc()->undoManager()->redo();
    a.commit();
    expectInStep(a, "redone");

    Machine b(package); // rebuilds its store from the package
    expectInStep(b, "rebuilt");
    ASSERT_TRUE(b.document(QStringLiteral("d4")));
    EXPECT_EQ(qvTagsUIDList(*b.document(QStringLiteral("d4"))), QStringList { tags[1] });

    // The other machine's edits, merged.
    qvTagsSetByUID(*a.document(QStringLiteral("d2")), { tags[2], tags[0] });
    tagged(a, QStringLiteral("d6"), { tags[1] });
    qvSetTag(*a.document(QStringLiteral("d4")), tags[1], false);
    a.commit();
    b.sync();
    expectInStep(b, "merged");
    ASSERT_TRUE(b.document(QStringLiteral("d6")));
    // A merged map holds the same members; their order within it is no part of what it says.
    QStringList merged = qvTagsUIDList(*b.document(QStringLiteral("d2")));
    merged.sort();
    QStringList expected { tags[2], tags[0] };
    expected.sort();
    EXPECT_EQ(merged, expected);

    b.reopen();
    expectInStep(b, "restarted");
}

} // namespace
