/*
 * Checks the sidebar's tree controller, its model and the cell geometry against nodes that the
 * factory builds from a library store. A test saves records, calls content() for a fresh, counted
 * node list and hands it to setContent(); a later tree is simply another round of the two.
 * Selection and expansion are kept in QSettings, which outlast a controller, so SetUp removes both
 * keys or one test would start from the state of another. The nodes announced by
 * selectedNodeChanged collect in posted, which lets a test tell one announcement from a repeated
 * one or none.
 */
#include "browse/browse_fixture.h"

#include "browse/tree_drop.h"
#include "browse/tree_factory.h"
#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "import/pasteboard_formats.h"
#include "model/document_tags.h"
#include "ui/sidebar/tree_cell_delegate.h"
#include "ui/sidebar/tree_controller.h"
#include "ui/sidebar/tree_model.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QScrollBar>
#include <QTreeView>

#include <thread>

namespace {

// A sidebar over a real library store: the factory's tree, counted as the sidebar counts it, in
// a tree view driven by the controller.
class SidebarTreeTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        QSettings().remove(ZRTreeController::selectionKey());
        QSettings().remove(ZRTreeController::expansionKey());
        factory.setContext(moc.get());
        // The tests look up the rows senders, categories and tags, so all three sections are
        // switched on.
        shared->setSShowContact(true);
        shared->setSShowCategory(true);
        shared->setSShowTag(true);
        save();
    }

    // Builds the nodes on the calling thread, counts on a worker, and puts the badges on the nodes
    // back on the calling thread. The join makes this synchronous: the two threads do not touch
    // the nodes at the same time, and the badges are complete on return.
    ZRTreeNodeList content()
    {
        const ZRTreeNodeList nodes = factory.generateContent();
        std::thread worker([&] {
            // Created and released inside the worker, so this context stays on one thread.
            auto child = qvPrivateMOC(moc.get());
            factory.updateBadgeCountsForNodes(nodes, child.get());
        });
        worker.join();
        factory.updateBadgesForNodes(nodes);
        return nodes;
    }

    // The controller keeps working on the view it is given, so callers declare the view first and
    // it is destroyed last. The signal is connected before any content is set, which is why the
    // announcement for the first tree is recorded as well.
    std::unique_ptr<ZRTreeController> makeController(QTreeView& view)
    {
        auto controller = std::make_unique<ZRTreeController>(&view);
        controller->model()->setContext(moc.get());
        QObject::connect(controller.get(), &ZRTreeController::selectedNodeChanged,
            [this](const ZRTreeNodePtr& node) { posted.append(node); });
        return controller;
    }

    QModelIndex row(ZRTreeController& c, const QString& uid) { return c.model()->indexForUid(uid); }

    ZRTreeFactory factory;
    // Collects over all controllers of a test, in the order of the announcements; a test clears it
    // to leave out earlier ones.
    ZRTreeNodeList posted;
};

TEST_F(SidebarTreeTest, FirstTreeSelectsAllExpandsTheSectionsAndShowsCounts)
{
    document(QStringLiteral("d1"), at(2024, 3, 1));
    document(QStringLiteral("d2"), at(2024, 3, 2));
    record<TagSchema>(QStringLiteral("tag1"), QStringLiteral("Tax"));
    auto* archived = record<ContactSchema>(QStringLiteral("con1"), QStringLiteral("Old Shop"));
    archived->setArchived(true);
    archived->setNotes(QStringLiteral("closed in May"));
    // Lets the archived contact have a row, which the checks on con1 need.
    local->setLShowArchived(true);
    save();

    QTreeView view;
    auto controller = makeController(view);
    // Attached before the first content, so it watches the model while that is set. In Warning
    // mode it logs a broken model rule and does not fail the test.
    QAbstractItemModelTester tester(controller->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    controller->setContent(content());

    ASSERT_TRUE(controller->selectedNode());
    EXPECT_EQ(controller->selectedNode()->uid(), QStringLiteral("all"));
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first()->predicate(), controller->selectedNode()->predicate());
    EXPECT_TRUE(view.selectionModel()->isSelected(row(*controller, QStringLiteral("all"))));
    for (const char* group : { "journal", "senders", "categories", "tags" })
        EXPECT_TRUE(view.isExpanded(row(*controller, QString::fromLatin1(group)))) << group;

    const QModelIndex inbox = row(*controller, QStringLiteral("filter/inbox"));
    // The two documents saved above, d1 and d2.
    EXPECT_EQ(inbox.data(ZRTreeModel::BadgeRole).toString(), QStringLiteral("2"));
    // An empty node has no badge value at all, rather than the text 0.
    EXPECT_FALSE(row(*controller, QStringLiteral("journal/trash")).data(ZRTreeModel::BadgeRole).isValid());

    const QModelIndex tags = row(*controller, QStringLiteral("tags"));
    EXPECT_TRUE(tags.data(ZRTreeModel::GroupRole).toBool());
    EXPECT_FALSE(tags.flags() & Qt::ItemIsSelectable);
    EXPECT_TRUE(inbox.flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(controller->model()->hasChildren(inbox));

    const QModelIndex shop = row(*controller, QStringLiteral("con1"));
    EXPECT_TRUE(shop.data(ZRTreeModel::ArchivedRole).toBool());
    EXPECT_EQ(shop.data(Qt::ToolTipRole).toString(), QStringLiteral("closed in May"));
    EXPECT_FALSE(row(*controller, QStringLiteral("tag1")).data(ZRTreeModel::ArchivedRole).toBool());
    // Without notes the tooltip is an invalid variant, not an empty string.
    EXPECT_FALSE(row(*controller, QStringLiteral("tag1")).data(Qt::ToolTipRole).isValid());
}

TEST_F(SidebarTreeTest, TitleLeavesRoomForTheBadge)
{
    const QRect cell(10, 40, 200, 20);
    // The title starts 23 to the right of the cell, 10 + 23 = 33, and a badge takes 184 - 154 = 30
    // off its width. With a badge it ends at 33 + 154 - 1 = 186, which leaves 187 to 209, the
    // cell's right edge, for the badge.
    EXPECT_EQ(ZRTreeCellDelegate::titleRect(cell, true), QRect(33, 40, 154, 20));
    EXPECT_EQ(ZRTreeCellDelegate::titleRect(cell, false), QRect(33, 40, 184, 20));
    const QRect badge = ZRTreeCellDelegate::badgeRect(cell, QStringLiteral("5"), QFont());
    EXPECT_LE(badge.right(), cell.right());
    EXPECT_GE(badge.left(), ZRTreeCellDelegate::titleRect(cell, true).right()) << "a one-digit count fits beside";
}

// What the user selects, expands and collapses is what the next window shows.
TEST_F(SidebarTreeTest, SelectionAndExpansionAreKeptInTheSettings)
{
    record<CategorySchema>(QStringLiteral("cat1"), QStringLiteral("Rent"));
    // Only this one of the two documents is in the category, so the predicate of the node must
    // find "rent" and leave out "other".
    document(QStringLiteral("rent"), at(2024, 5, 1))->setCategory(QStringLiteral("cat1"));
    document(QStringLiteral("other"), at(2024, 5, 2));
    save();
    {
        QTreeView view;
        auto controller = makeController(view);
        controller->setContent(content());
        // Drops the announcement of the first selection, so the counts below start from zero.
        posted.clear();

        controller->selectNodeByUID(QStringLiteral("cat1"));
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted.first()->uid(), QStringLiteral("cat1"));
        ASSERT_TRUE(posted.first()->predicate());
        EXPECT_EQ(rows(*posted.first()->predicate()), QStringList { "rent" });
        EXPECT_EQ(QSettings().value(ZRTreeController::selectionKey()).toString(), QStringLiteral("cat1"));

        controller->selectNodeByUID(QStringLiteral("cat1"));
        controller->selectNodeByUID(QStringLiteral("no such node"));
        controller->selectNodeByUID(std::nullopt);
        EXPECT_EQ(posted.size(), 1) << "the same node again, an unknown one and none change nothing";

        view.collapse(row(*controller, QStringLiteral("senders")));
        EXPECT_FALSE(QSettings().value(ZRTreeController::expansionKey()).toStringList().contains("senders"));

        // A new tree keeps the selection and the collapsed section, and does not post again.
        controller->setContent(content());
        EXPECT_EQ(controller->selectedNode()->uid(), QStringLiteral("cat1"));
        EXPECT_FALSE(view.isExpanded(row(*controller, QStringLiteral("senders"))));
        EXPECT_TRUE(view.isExpanded(row(*controller, QStringLiteral("categories"))));
        EXPECT_EQ(posted.size(), 1);
    }
    // The first view and controller ended with the block above, so what the new pair shows of the
    // selection and the collapsed section comes from the settings.
    posted.clear();
    QTreeView view;
    auto controller = makeController(view);
    controller->setContent(content());
    ASSERT_TRUE(controller->selectedNode());
    EXPECT_EQ(controller->selectedNode()->uid(), QStringLiteral("cat1"));
    EXPECT_FALSE(view.isExpanded(row(*controller, QStringLiteral("senders"))));
    EXPECT_TRUE(view.isExpanded(row(*controller, QStringLiteral("tags"))));
}

TEST_F(SidebarTreeTest, ANewTreeKeepsTheScrollOffset)
{
    for (int i = 0; i < 40; ++i)
        record<TagSchema>(QStringLiteral("tag%1").arg(i), QStringLiteral("Tag %1").arg(i));
    save();
    QTreeView view;
    view.resize(220, 160);
    auto controller = makeController(view);
    controller->setContent(content());
    view.show();
    QScrollBar* bar = view.verticalScrollBar();
    // Guards the check below: with a maximum above 100, half of it is at least 50, so a view that
    // jumped back to the top could not pass.
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(bar->maximum() / 2);
    const int offset = bar->value();
    controller->setContent(content());
    EXPECT_EQ(bar->value(), offset);
    EXPECT_EQ(controller->selectedNode()->uid(), QStringLiteral("all"));
}

// Documents dragged from the list onto a row go to that row's node; between rows nothing is taken.
TEST_F(SidebarTreeTest, DocumentsDroppedOnTagAndCategoryRows)
{
    record<TagSchema>(QStringLiteral("tag1"), QStringLiteral("Tax"));
    record<CategorySchema>(QStringLiteral("cat1"), QStringLiteral("Rent"));
    DocumentSchema* a = document(QStringLiteral("a"), at(2024, 1, 1));
    DocumentSchema* b = document(QStringLiteral("b"), at(2024, 1, 2));
    save();
    QTreeView view;
    auto controller = makeController(view);
    ZRTreeModel* model = controller->model();
    // The same uid that the drag data names as its source, so the drop counts as one from this
    // library.
    model->setLibraryUid(QStringLiteral("lib"));
    controller->setContent(content());
    // What the document list writes for a drag of the two out of the library "lib".
    QMimeData data;
    data.setData(zrDraggedDocumentsFormat(), zrPasteboardItem(a, { a, b }, QStringLiteral("lib")).r3);

    const QModelIndex tagRow = row(*controller, QStringLiteral("tag1"));
    const QModelIndex categoryRow = row(*controller, QStringLiteral("cat1"));
    // Qt passes row -1 for a drop on the parent index itself, while row 0 means a place before its
    // first child. That is why the same data is refused here and accepted on the same tag below.
    EXPECT_FALSE(model->canDropMimeData(&data, Qt::LinkAction, 0, 0, tagRow)) << "between rows";
    EXPECT_FALSE(model->canDropMimeData(&data, Qt::LinkAction, -1, 0, row(*controller, QStringLiteral("all"))));
    ASSERT_TRUE(model->canDropMimeData(&data, Qt::LinkAction, -1, 0, tagRow));
    EXPECT_TRUE(model->dropMimeData(&data, Qt::LinkAction, -1, 0, tagRow));
    EXPECT_TRUE(model->dropMimeData(&data, Qt::LinkAction, -1, 0, categoryRow));
    for (const char* uid : { "a", "b" }) {
        DocumentSchema* d = DocumentSchema::qvGetRecordWithMoc(moc.get(), QString::fromLatin1(uid));
        EXPECT_EQ(qvTagsUIDList(*d), QStringList { "tag1" }) << uid;
        EXPECT_EQ(d->category(), QStringLiteral("cat1")) << uid;
    }
    // The test does not save after dropping, so a context without changes shows that the drop did.
    EXPECT_FALSE(moc->hasChanges());
}

// A record made elsewhere reaches the sidebar only with a later tree; its uid waits until then.
TEST_F(SidebarTreeTest, ANewRecordIsSelectedOnceATreeHoldsIt)
{
    QTreeView view;
    auto controller = makeController(view);
    controller->setContent(content());
    // No record has this uid yet, so the controller can only remember it.
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldOpenTreeItem(), QStringLiteral("tagNew"));
    EXPECT_EQ(controller->nextUIDToBeSelected(), std::optional<QString>(QStringLiteral("tagNew")));

    // A tree without the record neither moves the selection nor drops the waiting uid.
    controller->setContent(content());
    EXPECT_EQ(controller->selectedNode()->uid(), QStringLiteral("all"));
    EXPECT_TRUE(controller->nextUIDToBeSelected());

    record<TagSchema>(QStringLiteral("tagNew"), QStringLiteral("Travel"));
    save();
    // This tree holds the tag, so the selection moves to it and the waiting uid is used up.
    controller->setContent(content());
    EXPECT_EQ(controller->selectedNode()->uid(), QStringLiteral("tagNew"));
    EXPECT_FALSE(controller->nextUIDToBeSelected());
    EXPECT_FALSE(QSettings().contains(ZRTreeController::selectionKey())) << "only a selection by the user is stored";
}

} // namespace
