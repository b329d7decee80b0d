#include "browse_fixture.h"

#include "browse/tree_drop.h"
#include "browse/tree_factory.h"
#include "model/document_tags.h"

#include <QMimeData>

namespace {

class TreeDropTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        for (const char* uid : { "a", "b", "gone" })
            document(QString::fromLatin1(uid), at(2024, 1, 1));
        category = record<CategorySchema>(QStringLiteral("cat1"), QStringLiteral("Rent"));
        contact = record<ContactSchema>(QStringLiteral("con1"), QStringLiteral("Landlord"));
        tag = record<TagSchema>(QStringLiteral("tag1"), QStringLiteral("Tax"));
        DocumentSchema::qvGetRecordWithMoc(moc.get(), QStringLiteral("gone"))->setDeleted_(true);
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
    static std::unique_ptr<QMimeData> drag(const QString& library, const QStringList& uids)
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(zrDraggedDocumentsFormat(), zrDraggedDocumentsData(library, uids));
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
};

TEST_F(TreeDropTest, EachNodeChangesTheDroppedDocuments)
{
    struct Case {
        const char* name;
        ZRTreeNodePtr node;
        bool remove;
        std::function<bool(DocumentSchema*)> changed;
    };
    auto hasTag = [](DocumentSchema* d) { return qvTagsUIDList(*d).contains(QStringLiteral("tag1")); };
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
        const auto data = drag(library, { "a", "b", "gone", "missing" });
        EXPECT_EQ(zrTreeNodeAcceptsDrop(*c.node, data.get(), c.remove), c.remove ? Qt::MoveAction : Qt::LinkAction)
            << c.name;
        EXPECT_TRUE(zrTreeNodePerformDrop(*c.node, data.get(), moc.get(), library, c.remove)) << c.name;
        EXPECT_FALSE(moc->hasChanges()) << c.name << ": saved";
        EXPECT_TRUE(c.changed(doc("a")) && c.changed(doc("b"))) << c.name;
    }
}

TEST_F(TreeDropTest, RefusedAndIgnoredDrops)
{
    const ZRTreeNodePtr starred = node<ZRStarTreeObject>("filter/starred");
    const ZRTreeNodePtr all = node<ZRTreeObject>("all");
    QMimeData files;
    files.setUrls({ QUrl::fromLocalFile(QStringLiteral("/tmp/a.pdf")) });
    EXPECT_EQ(zrTreeNodeAcceptsDrop(*starred, &files, false), Qt::IgnoreAction);
    EXPECT_FALSE(zrTreeNodePerformDrop(*starred, &files, moc.get(), library, false));

    const auto data = drag(library, { "a" });
    EXPECT_EQ(zrTreeNodeAcceptsDrop(*all, data.get(), false), Qt::IgnoreAction);
    EXPECT_FALSE(zrTreeNodePerformDrop(*all, data.get(), moc.get(), library, false));

    const auto other = drag(QStringLiteral("another library"), { "a" });
    EXPECT_EQ(zrTreeNodeAcceptsDrop(*starred, other.get(), false), Qt::LinkAction) << "hovering reads no ids";
    EXPECT_FALSE(zrTreeNodePerformDrop(*starred, other.get(), moc.get(), library, false));
    const auto dead = drag(library, { "gone", "missing" });
    EXPECT_FALSE(zrTreeNodePerformDrop(*starred, dead.get(), moc.get(), library, false));
    EXPECT_FALSE(doc("a")->star());
}

TEST_F(TreeDropTest, PayloadOfSeveralItemsAndOfOtherShapes)
{
    const QByteArray two = "[{\"id\":\"L\",\"items\":[{\"id\":\"a\"},{\"x\":1},{\"id\":7}]},"
                           "{\"id\":\"M\",\"items\":[{\"id\":\"m\"}]},{\"id\":\"L\",\"items\":[{\"id\":\"b\"}]},"
                           "{\"id\":\"L\",\"items\":{}},{},3]";
    EXPECT_EQ(zrDraggedDocumentUids(two, QStringLiteral("L")), QStringList({ "a", "b" }));
    for (const QByteArray& odd : { QByteArray(), QByteArray("{"), QByteArray("{\"id\":\"L\"}"), QByteArray("[[]]") })
        EXPECT_TRUE(zrDraggedDocumentUids(odd, QStringLiteral("L")).isEmpty()) << odd.constData();
    EXPECT_EQ(zrDraggedDocumentUids(zrDraggedDocumentsData("L", { "x", "y" }), "L"), QStringList({ "x", "y" }));
}

} // namespace
