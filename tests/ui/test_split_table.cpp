/*
 * Checks pane sizes, divider limits and collapsing of the split views, and column menus, row moves
 * and context menus of the table view. Two small fixtures build the widgets: one sets up a split
 * view with two panes before waking it, the other fills a table with a 4 by 3 model. Tests then
 * resize, drag or click and compare exact pixels or rows. Tests of remembered layouts first remove
 * the stored key, then build a second widget under the same name to read back what the first one
 * stored.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "ui/toolkit/split_view.h"
#include "ui/toolkit/table_view.h"
#include "widget_test_helpers.h"
#include "zimkit/string.h"

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// A window holding a split view of two empty panes at a given width.
template <class Split> struct SplitWindow {
    QWidget window;
    // Owned by the window once the layout has taken it, so it is never deleted here.
    Split* split = new Split(Qt::Horizontal);
    // The callback runs when both panes exist but before awakeFromNib(), the place for limits that
    // have to be known on waking. The width is set last.
    explicit SplitWindow(int width, std::function<void(Split*)> setUp = {})
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(split);
        split->addWidget(new QWidget);
        split->addWidget(new QWidget);
        if (setUp)
            setUp(split);
        split->awakeFromNib();
        window.resize(width, 200);
    }
    bool show() { return showActive(&window); }
    // Events are processed before returning, so that the layout has passed the new width on by the
    // time a test reads the sizes.
    void resizeTo(int width)
    {
        window.resize(width, 200);
        QApplication::processEvents();
    }
};

TEST(ZRSplitViewTest, WithoutLimitsTheFirstPaneFillsTheView)
{
    SplitWindow<ZRSplitView> w(1000);
    ASSERT_TRUE(w.show());
    // Without limits the divider has a single place, the far end: least and greatest width are
    // both the full 1000.
    EXPECT_EQ(w.split->minLeft(), 1000);
    EXPECT_EQ(w.split->maxLeft(), 1000);
    // The divider itself takes one pixel, so the panes share 999 of the 1000. The same pixel is
    // missing from the other sums of sizes in these tests.
    EXPECT_EQ(w.split->sizes(), QList<int>({ 999, 0 }));
    w.resizeTo(700);
    EXPECT_EQ(w.split->sizes(), QList<int>({ 699, 0 }));
}

TEST(ZRSplitViewTest, DividerStaysWithinTheFirstPaneLimits)
{
    SplitWindow<ZRSplitView> w(1000, [](ZRSplitView* split) {
        // Values may come as text or as numbers. The name minbottom sets the limit of the second
        // pane, in spite of its lower-case b, and an unknown name is refused with false.
        EXPECT_TRUE(split->setIBValue(QStringLiteral("minLeft"), QStringLiteral("200")));
        EXPECT_TRUE(split->setIBValue(QStringLiteral("minbottom"), 300));
        EXPECT_FALSE(split->setIBValue(QStringLiteral("middle"), 1));
    });
    ASSERT_TRUE(w.show());
    // Each greatest size is the width less the other pane's least size: 1000 - 300 = 700 for the
    // first pane, 1000 - 200 = 800 for the second.
    EXPECT_EQ(w.split->maxLeft(), 700);
    EXPECT_EQ(w.split->maxRight(), 800);
    w.split->setDividerPosition(500);

    // A real drag of the divider, far past each end; points are given in the split view.
    QSplitterHandle* handle = w.split->handle(1);
    // Mapped anew for each step, because the handle moves during the drag and a point in its own
    // coordinates would move with it.
    const auto at = [&](int x) { return handle->mapFrom(w.split, QPoint(x, 10)); };
    // Grabbed at offset 0, so the divider's position equals the pointer's x without a correction.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(0, 10)); // grabbed at its leading edge
    // The pointer at 50 is below the least width, so the divider stops at 200; at 990 further down
    // it stops at 700.
    QTest::mouseMove(handle, at(50));
    EXPECT_EQ(w.split->dividerPosition(), 200);
    QTest::mouseMove(handle, at(350));
    EXPECT_EQ(w.split->dividerPosition(), 350) << "moves freely inside the limits";
    QTest::mouseMove(handle, at(990));
    EXPECT_EQ(w.split->dividerPosition(), 700);
    // Releasing outside the limits must not move the divider again.
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at(990));
    EXPECT_EQ(w.split->dividerPosition(), 700);
}

TEST(ZRSplitViewTest, ResizingKeepsTheFixedPane)
{
    for (const bool fixRight : { false, true }) {
        SplitWindow<ZRSplitView> w(1000, [fixRight](ZRSplitView* split) {
            split->setMinLeft(100);
            split->setMinRight(100);
            split->setIBValue(QStringLiteral("fixRight"), fixRight);
        });
        ASSERT_TRUE(w.show());
        // Leaves panes of 400 and 599. Widened by 200, either the second keeps 599 and the first
        // gets 600, or the first keeps 400 and the second gets 799.
        w.split->setDividerPosition(400);
        w.resizeTo(1200);
        if (fixRight)
            EXPECT_EQ(w.split->sizes(), QList<int>({ 600, 599 })) << "only the first pane widens";
        else
            EXPECT_EQ(w.split->sizes(), QList<int>({ 400, 799 })) << "the first pane keeps its size";
        // Narrower than the limits allow: the limits leave the divider's pixel out.
        w.resizeTo(300);
        // At 300 the fixed pane can't keep its size and is cut to its greatest, 300 - 100 = 200.
        // The divider's pixel then comes off the other pane, which ends at 99, one below its limit
        // of 100.
        if (fixRight)
            EXPECT_EQ(w.split->sizes(), QList<int>({ 99, 200 }));
        else
            EXPECT_EQ(w.split->sizes(), QList<int>({ 200, 99 }));
    }
}

TEST(ZRSplitViewTest, OtherThanTwoPanesIsReported)
{
    LogCapture capture;
    ZRSplitView split;
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    // Three panes give both messages on waking, the special one and the general one, as warnings.
    split.awakeFromNib();
    EXPECT_TRUE(capture.contains(QStringLiteral("We need exactly 2 subviews, not more not less"), ZimLogLevelWarning));
    EXPECT_TRUE(capture.contains(QStringLiteral("self.subviews.count == 2"), ZimLogLevelWarning));
    // Emptied so that the following checks see only what the showing logs.
    capture.clear();
    split.show();
    EXPECT_TRUE(capture.contains(QStringLiteral("self.subviews.count == 2"), ZimLogLevelWarning));
    EXPECT_FALSE(capture.contains(QStringLiteral("We need exactly"))) << "the showing uses the general message";
}

TEST(ZRSplitViewTest, RemembersTheDividerUnderItsName)
{
    QSettings().remove(QStringLiteral("ZRSplitView/test.split"));
    {
        SplitWindow<ZRSplitView> w(800, [](ZRSplitView* split) {
            split->setMinLeft(100);
            split->setMinRight(100);
        });
        // Named after waking here, but before waking in the second window; remembering has to work
        // in either order.
        w.split->setAutosaveName(QStringLiteral("test.split"));
        ASSERT_TRUE(w.show());
        // Lies within the limits of 100 and 700, so clamping can't alter it. The window is
        // destroyed at the end of this block, so the position has to be stored by then.
        w.split->setDividerPosition(321);
    }
    SplitWindow<ZRSplitView> again(800, [](ZRSplitView* split) {
        split->setMinLeft(100);
        split->setMinRight(100);
        split->setAutosaveName(QStringLiteral("test.split"));
    });
    ASSERT_TRUE(again.show());
    EXPECT_EQ(again.split->dividerPosition(), 321);
}

TEST(ZRSplitViewCollapsableTest, ToggleHidesAndRestoresTheSecondPane)
{
    // Both widgets are created without a parent; adding them to the window's layout below hands
    // them over to the window.
    auto* toggle = new QPushButton(QStringLiteral("Details"));
    auto* group = new QWidget;
    SplitWindow<ZRSplitViewCollapsable> w(1000, [&](ZRSplitViewCollapsable* split) {
        split->setMinLeft(200);
        split->setMinRight(300);
    });
    w.window.layout()->addWidget(toggle);
    w.window.layout()->addWidget(group);
    w.split->setToggleButton(toggle);
    w.split->setToggleGroupView(group);
    ASSERT_TRUE(w.show());
    // The position to come back to. It lies between 200 and 1000 - 300 = 700, so it is taken as
    // given.
    w.split->setDividerPosition(450);
    EXPECT_FALSE(w.split->isCollapsed());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(group->isVisible());

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(w.split->isCollapsed());
    EXPECT_EQ(w.split->sizes().at(1), 0);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(group->isVisible()) << "the group view shows only while collapsed";
    // The position before the collapse is kept apart from the current one; the second click
    // restores from it.
    EXPECT_EQ(w.split->lastDividerPosition(), 450);

    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(w.split->isCollapsed());
    EXPECT_EQ(w.split->dividerPosition(), 450) << "toggled twice: back where it was";
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(group->isVisible());

    // Collapsed before any toggle: the first restore opens at the width minus minRight.
    SplitWindow<ZRSplitViewCollapsable> fresh(1000, [](ZRSplitViewCollapsable* split) {
        split->setMinLeft(200);
        split->setMinRight(300);
    });
    ASSERT_TRUE(fresh.show());
    // A position at the full width collapses the second pane instead of being held at the limit of
    // 700. No toggle has stored an earlier position for this view.
    fresh.split->setDividerPosition(1000);
    ASSERT_TRUE(fresh.split->isCollapsed());
    fresh.split->doToggleCollapse();
    EXPECT_EQ(fresh.split->dividerPosition(), 700);
}

struct TableFixture {
    QWidget window;
    ZRTableView* table = new ZRTableView;
    QLineEdit* field = new QLineEdit;
    QStandardItemModel model { 4, 3 };
    // Watches the model while the tests use it and aborts the run if the model breaks the rules of
    // Qt's item models.
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::Fatal };
    TableFixture()
    {
        // The first title is a key of the string table, the others are plain text, so the menu is
        // tested with both kinds.
        model.setHorizontalHeaderLabels({ "t.col.date", "Amount", "Notes" });
        for (int row = 0; row < 4; ++row)
            model.setItem(row, 0, new QStandardItem(QStringLiteral("row %1").arg(row)));
        table->setModel(&model);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(table);
    }
    // Lists only rows selected across all their columns, in the order the selection model gives
    // them; sort the result before comparing several rows.
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : table->selectionModel()->selectedRows())
            rows.append(index.row());
        return rows;
    }
};

TEST(ZRTableViewTest, HeaderMenuShowsAndHidesColumns)
{
    // Gives the key a text, so the menu has to show Date where the model holds t.col.date.
    lcAddStrings({ { "t.col.date", "Date" } });
    TableFixture f;
    f.table->setColumnHidden(2, true);
    QMenu* menu = f.table->headerMenu();
    ASSERT_TRUE(showActive(&f.window));
    QStringList titles;
    QList<bool> ticks;
    // Set up before the menu is asked for, because the titles and ticks are compared right after
    // the request.
    const auto answer = answerNextPopup([&](QMenu* shown) {
        for (QAction* item : shown->actions()) {
            titles << item->text();
            ticks << item->isChecked();
        }
    });
    QHeaderView* header = f.table->horizontalHeader();
    Q_EMIT header->customContextMenuRequested(QPoint(5, 5));
    EXPECT_EQ(titles, QStringList({ "Date", "Amount", "Notes" }));
    EXPECT_EQ(ticks, QList<bool>({ true, true, false })) << "the hidden column is listed unticked";

    // Triggering an entry flips its column: the hidden one appears, and the visible first one
    // goes.
    menu->actions().at(2)->trigger();
    EXPECT_FALSE(f.table->isColumnHidden(2));
    menu->actions().at(0)->trigger();
    EXPECT_TRUE(f.table->isColumnHidden(0));

    f.model.insertColumn(3);
    f.model.setHeaderData(3, Qt::Horizontal, QStringLiteral("Tax"));
    ASSERT_EQ(f.table->headerMenu()->actions().size(), 4) << "the menu follows the model's columns";
    EXPECT_EQ(f.table->headerMenu()->actions().at(3)->text(), QStringLiteral("Tax"));
}

TEST(ZRTableViewTest, ColumnsAreRememberedUnderTheirName)
{
    QSettings().remove(QStringLiteral("ZRTableView/test.table"));
    {
        // The first table is gone before the second is built, so the hidden column can only come
        // back from the settings.
        TableFixture f;
        f.table->setAutosaveName(QStringLiteral("test.table"));
        f.table->toggleVisible(1);
    }
    TableFixture again;
    again.table->setAutosaveName(QStringLiteral("test.table"));
    EXPECT_TRUE(again.table->isColumnHidden(1));
    again.table->headerMenu()->popup(QPoint());
    Q_EMIT again.table->headerMenu()->aboutToShow();
    EXPECT_FALSE(again.table->headerMenu()->actions().at(1)->isChecked());
    again.table->headerMenu()->close();
}

TEST(ZRTableViewTest, RowMovesSelectExactlyOneRow)
{
    struct Case {
        QList<int> selectedBefore;
        bool down;
        QList<int> selectedAfter;
    };
    // Without a selection either direction picks row 0, and at the first or last row a move stays
    // where it is.
    const Case cases[] = {
        { {}, false, { 0 } }, { {}, true, { 0 } }, { { 0 }, false, { 0 } }, { { 3 }, true, { 3 } },
        { { 2 }, false, { 1 } }, { { 1 }, true, { 2 } },
        { { 1, 2 }, true, { 3 } }, // from the current row, the last selected
    };
    for (const Case& c : cases) {
        TableFixture f;
        f.table->setSelectionMode(QAbstractItemView::ExtendedSelection);
        f.table->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Select adds each row without clearing the others, and the last one becomes current. For
        // rows 1 and 2 the current row is 2, so moving down gives 3 alone.
        for (int row : c.selectedBefore)
            f.table->selectionModel()->setCurrentIndex(
                f.model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (c.down)
            f.table->doMoveDown();
        else
            f.table->doMoveUp();
        QList<int> rows = f.selectedRows();
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.selectedAfter) << (c.down ? "down from " : "up from ") << c.selectedBefore.size();
    }

    // With no rows there is nothing to select, and the move must leave the selection empty.
    QStandardItemModel empty;
    ZRTableView table;
    table.setModel(&empty);
    table.doMoveDown();
    EXPECT_FALSE(table.selectionModel()->hasSelection());
}

TEST(ZRTableViewTest, MoveCommitsTheEditInProgress)
{
    TableFixture f;
    // The window has to be active for the field to get the keyboard focus, without which there is
    // no edit to finish.
    ASSERT_TRUE(showActive(&f.window));
    int finished = 0;
    QObject::connect(f.field, &QLineEdit::editingFinished, [&] { ++finished; });
    f.field->setFocus();
    QTest::keyClicks(f.field, QStringLiteral("query"));
    // Has to finish the edit exactly once and still move; as no row was selected before, it
    // selects row 0.
    f.table->doMoveDown();
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(f.selectedRows(), QList<int>({ 0 }));
}

// Hands out its own menu and notes who asked and which menu was closed. The table gets only a
// pointer, so this object has to live as long as the menu is in use.
class TableMenus : public QObject, public ZRMenuDelegate {
public:
    QMenu* menuForView(QWidget* view, const QPoint&) override
    {
        asked = view;
        return &menu;
    }
    void didCloseMenu(QMenu* closedMenu) override { closed = closedMenu; }
    QMenu menu;
    QWidget* asked = nullptr;
    QMenu* closed = nullptr;
};

TEST(ZRTableViewTest, ContextMenuComesFromTheDelegate)
{
    TableFixture f;
    TableMenus menus;
    menus.menu.addAction(QStringLiteral("Delete"));
    f.table->setMenuDelegate(&menus);
    ASSERT_TRUE(showActive(&f.window));
    bool shown = false;
    const auto answer = answerNextPopup([&](QMenu*) { shown = true; });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), f.table->viewport()->mapToGlobal(QPoint(5, 5)));
    // Sent to the viewport, where a scroll area receives its mouse events, yet the delegate must
    // be asked with the table itself.
    QApplication::sendEvent(f.table->viewport(), &event);
    EXPECT_TRUE(shown);
    EXPECT_EQ(menus.asked, f.table);
    EXPECT_EQ(menus.closed, &menus.menu);
}

} // namespace
