/*
 * Drags documents onto nodes of the browse tree and checks both what hovering answers and what the
 * drop saves. Payloads come from zrPasteboardItem, are wrapped in a QMimeData and go to
 * zrTreeNodeAcceptsDrop and zrTreeNodePerformDrop, so the writer and the reader of the format are
 * tested against each other. SetUp must write the payloads before it deletes two of the documents,
 * because the tests need payloads that name dead records. The last test calls the uid reader
 * alone, also with malformed JSON.
 */
#include "browse_fixture.h"

#include "browse/tree_drop.h"
#include "browse/tree_factory.h"
#include "import/pasteboard_formats.h"
#include "model/document_tags.h"

#include <QMimeData>

namespace {

class TreeDropTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        for (const char* uid : { "a", "b", "gone", "missing" })
            document(QString::fromLatin1(uid), at(2024, 1, 1));
        category = record<CategorySchema>(QStringLiteral("cat1"), QStringLiteral("Rent"));
        contact = record<ContactSchema>(QStringLiteral("con1"), QStringLiteral("Landlord"));
        tag = record<TagSchema>(QStringLiteral("tag1"), QStringLiteral("Tax"));
        save();
        // Dragged while all of them lived; one is marked deleted and one removed before the drop.
        everything = written(library, { "a", "b", "gone", "missing" });
        justA = written(library, { "a" });
        ofAnotherLibrary = written(QStringLiteral("another library"), { "a" });
        onlyDead = written(library, { "gone", "missing" });
        // The two deletions differ: this record stays in the store with its flag set, while the
        // next line removes the other record altogether. A drop has to pass over both.
        DocumentSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("gone"))->setDeleted_(true);
        moc->deleteObject(DocumentSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("missing")));
        save();
    }
    template <class T> ZRTreeNodePtr node(const QString& uid, BaseSchema* entity = nullptr)
    {
        auto n = ZRTreeObject::nodeWithTitle<T>(uid);
        n->setUid(uid);
        if (entity)
            n->setEntity(entity->objectId());
        return n;
    }
    /// The payload the document list writes for a drag of these documents out of `libraryUid`.
    QByteArray written(const QString& libraryUid, const QStringList& uids)
    {
        // The lookups are appended unchecked, so each uid must still have its record when this
        // runs.
        QList<DocumentSchema*> documents;
        for (const QString& uid : uids)
            documents.append(DocumentSchema::qvGetRecordWithMoc(moc.get(), uid));
        return zrPasteboardItem(documents.value(0), documents, libraryUid).r3;
    }
    static std::unique_ptr<QMimeData> drag(const QByteArray& payload)
    {
        auto data = std::make_unique<QMimeData>();
        // This format marks a drag of documents. The file URLs in RefusedAndIgnoredDrops come
        // without it and are ignored.
        data->setData(ZRPasteboardType::quorvel3(), payload);
        return data;
    }
    DocumentSchema* doc(const char* uid)
    {
        return DocumentSchema::qvGetRecordWithMoc(moc.get(), QString::fromLatin1(uid));
    }

    const QString library = QStringLiteral("library-uid");
    CategorySchema* category = nullptr;
    ContactSchema* contact = nullptr;
    TagSchema* tag = nullptr;
    // ofAnotherLibrary names the same live document as justA, so only its library id can be the
    // reason for a refusal.
    QByteArray everything, justA, ofAnotherLibrary, onlyDead;
};

TEST_F(TreeDropTest, EachNodeChangesTheDroppedDocuments)
{
    // `remove` goes to both drop functions: it makes a tag node take its tag off and changes the
    // expected action from link to move. `changed` is asked about "a" and "b" after the drop.
    struct Case {
        const char* name;
        ZRTreeNodePtr node;
        bool remove;
        std::function<bool(DocumentSchema*)> changed;
    };
    auto hasTag = [](DocumentSchema* d) { return qvTagsUIDList(*d).contains(QStringLiteral("tag1")); };
    // The rows share one database and run in this order. "no category" and "no contact" have
    // something to clear because the row before each has just set it, and "tag removed" needs the
    // tag set by "tag".
    const std::vector<Case> cases {
        { "starred", node<ZRStarTreeObject>("filter/starred"), false, [](auto* d) { return d->star(); } },
        { "trash", node<ZRTrashTreeObject>("journal/trash"), false, [](auto* d) { return d->archived(); } },
        { "category", node<ZRCategoryTreeObject>("cat1", category), false,
            [](auto* d) { return d->category() == QStringLiteral("cat1"); } },
        { "no category", node<ZRCategoryTreeObject>("category/unassigned"), false,
            [](auto* d) { return d->category().isNull(); } },
        { "contact", node<ZRContactTreeObject>("con1", contact), false,
            [](auto* d) { return d->contact() == QStringLiteral("con1"); } },
        { "no contact", node<ZRContactTreeObject>("senders/unassigned"), false,
            [](auto* d) { return d->contact().isNull(); } },
        { "tag", node<ZRTagTreeObject>("tag1", tag), false, hasTag },
        { "tag removed", node<ZRTagTreeObject>("tag1", tag), true, [&](auto* d) { return !hasTag(d); } },
        { "tags cleared", node<ZRTagTreeObject>("tags/unassigned"), false,
            [](auto* d) { return qvTagsUIDList(*d).isEmpty(); } },
    };
    for (const Case& c : cases) {
        const auto data = drag(everything);
        EXPECT_EQ(zrTreeNodeAcceptsDrop(*c.node, data.get(), c.remove), c.remove ? Qt::MoveAction : Qt::LinkAction)
            << c.name;
        // The payload also names "gone" and "missing", yet the drop succeeds: dead uids don't
        // spoil it while live documents remain.
        EXPECT_TRUE(zrTreeNodePerformDrop(*c.node, data.get(), moc.get(), library, c.remove)) << c.name;
        // The drop must save by itself, so the context is left with no pending changes.
        EXPECT_FALSE(moc->hasChanges()) << c.name << ": saved";
        EXPECT_TRUE(c.changed(doc("a")) && c.changed(doc("b"))) << c.name;
    }
}

TEST_F(TreeDropTest, RefusedAndIgnoredDrops)
{
    const ZRTreeNodePtr starred = node<ZRStarTreeObject>("filter/starred");
    // A plain node stands for no property that a drop could set, so it refuses even a valid
    // payload.
    const ZRTreeNodePtr all = node<ZRTreeObject>("all");
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")) });
    EXPECT_EQ(zrTreeNodeAcceptsDrop(*starred, &files, false), Qt::IgnoreAction);
    EXPECT_FALSE(zrTreeNodePerformDrop(*starred, &files, moc.get(), library, false));

    const auto data = drag(justA);
    EXPECT_EQ(zrTreeNodeAcceptsDrop(*all, data.get(), false), Qt::IgnoreAction);
    EXPECT_FALSE(zrTreeNodePerformDrop(*all, data.get(), moc.get(), library, false));

    const auto other = drag(ofAnotherLibrary);
    EXPECT_EQ(zrTreeNodeAcceptsDrop(*starred, other.get(), false), Qt::LinkAction) << "hovering reads no ids";
    EXPECT_FALSE(zrTreeNodePerformDrop(*starred, other.get(), moc.get(), library, false));
    // This payload is well formed and from the right library, but no live document is left in it,
    // so nothing can change.
    const auto dead = drag(onlyDead);
    EXPECT_FALSE(zrTreeNodePerformDrop(*starred, dead.get(), moc.get(), library, false));
    EXPECT_FALSE(doc("a")->star());
}

TEST_F(TreeDropTest, PayloadsOfOtherShapesGiveNoDocuments)
{
    // The reader gets no context and can't tell dead uids from live ones. It returns all four in
    // payload order and leaves the sorting out to the drop.
    EXPECT_EQ(zrDraggedDocumentUids(everything, library), QStringList({ "a", "b", "gone", "missing" }));
    EXPECT_TRUE(zrDraggedDocumentUids(everything, QStringLiteral("L")).isEmpty()) << "another library's";
    // The objects here carry the id "L" that is asked for, so it is their shape that gives the
    // empty result: missing items, items that are not an array, or an array around the whole
    // object.
    const QByteArray odd[]
        = { QByteArray(), QByteArray("{"), QByteArray("{\"id\":\"L\"}"), QByteArray("{\"id\":\"L\",\"items\":{}}"),
              QByteArray("[{\"id\":\"L\",\"items\":[{\"id\":\"a\"}]}]"), QByteArray("[[]]") };
    for (const QByteArray& payload : odd)
        EXPECT_TRUE(zrDraggedDocumentUids(payload, QStringLiteral("L")).isEmpty()) << payload.constData();
    // Of the four entries, {"x":1} has no id, 7 is a number and 3 is not an object, which leaves
    // "a".
    EXPECT_EQ(zrDraggedDocumentUids("{\"id\":\"L\",\"items\":[{\"id\":\"a\"},{\"x\":1},{\"id\":7},3]}", "L"),
        QStringList({ "a" }))
        << "entries without a text id are left out";
}

} // namespace
