#include "browse/browse_fixture.h"

#include "foundation/constants.h"
#include "foundation/notification_center.h"
#include "ui/list/filter_view_controller.h"
#include "widget_test_helpers.h"

#include <QMenu>

namespace {

// The filter bar's widgets over a real library store, driven through their menus.
class FilterViewTest : public BrowseTest {
protected:
    void SetUp() override
    {
        BrowseTest::SetUp();
        record<CategorySchema>("k1", "Office");
        document("d1")->setStar(true);
        document("d2");
        save();
    }

    // Triggers the menu item of a button by its title, as a click on it would.
    static bool chooseItem(ZRFilterButton* button, const QString& title)
    {
        for (QAction* a : button->popupMenu()->actions())
            if (a->text() == title) {
                a->trigger();
                return true;
            }
        return false;
    }
};

TEST_F(FilterViewTest, MenusChoicesAndTheLaidOutRowFollowTheBar)
{
    ZRFilterViewController controller(nullptr, moc.get());
    int changes = 0;
    QObject::connect(&controller, &ZRFilterViewController::predicateChanged, [&] { ++changes; });
    QList<QVariant> posted;
    const QVObserverToken token = QVNotificationCenter::defaultCenter().addObserver(
        NOTIFICATION_didChangeSearchString(), [&](const QVNotification& n) { posted.append(n.object); });
    QWidget* view = controller.view();
    view->resize(800, 40);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));

    controller.setNode(std::make_shared<ZRCategoryTreeObject>());
    ZRFilterButton* category = controller.button(ZRFilterBar::Category);
    ZRFilterButton* features = controller.button(ZRFilterBar::Features);
    EXPECT_TRUE(category->isHidden());
    EXPECT_EQ(features->text(), QStringLiteral("Features \u25BE"));
    EXPECT_FALSE(controller.predicate());

    changes = 0;
    posted.clear();
    ASSERT_TRUE(chooseItem(features, QStringLiteral("Starred")));
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.front().value<QObject*>(), features);
    EXPECT_TRUE(features->isChecked());
    EXPECT_EQ(features->text(), QStringLiteral("Starred \u25BE"));
    ASSERT_TRUE(controller.predicate());
    EXPECT_EQ(rows(*controller.predicate()), QStringList({ "d1" }));
    EXPECT_EQ(features->representedObject(), controller.bar().button(ZRFilterBar::Features).representedObject());

    // The visible buttons stand in bar order, 6 points apart; the hidden one takes no room.
    int x = 0;
    for (int i = 0; i < ZRFilterBar::kButtonCount; ++i) {
        ZRFilterButton* b = controller.button(ZRFilterBar::Button(i));
        if (b->isHidden())
            continue;
        EXPECT_EQ(b->x(), x) << i;
        EXPECT_EQ(b->width(), b->sizeHint().width()) << i;
        x += b->width() + 6;
    }
    EXPECT_EQ(view->sizeHint().width(), x - 6) << "one row is as wide as its buttons";
    EXPECT_EQ(view->heightForWidth(x - 6), features->height());

    // Narrower than the row, the buttons go on in further rows: none is cut off, none overlaps
    // another, and each row is spaced as the first.
    for (const int width : { x - 7, (x - 6) / 2, view->minimumSizeHint().width() }) {
        SCOPED_TRACE(width);
        view->resize(width, view->heightForWidth(width));
        EXPECT_GT(view->height(), features->height()) << "more than one row";
        QList<QRect> taken;
        for (int i = 0; i < ZRFilterBar::kButtonCount; ++i) {
            ZRFilterButton* b = controller.button(ZRFilterBar::Button(i));
            if (b->isHidden())
                continue;
            EXPECT_TRUE(view->rect().contains(b->geometry())) << i;
            for (const QRect& other : std::as_const(taken))
                EXPECT_FALSE(other.intersects(b->geometry())) << i;
            if (!taken.isEmpty() && taken.back().y() == b->y()) {
                EXPECT_EQ(b->x(), taken.back().right() + 1 + 6) << i;
            } else {
                EXPECT_EQ(b->x(), 0) << i;
            }
            taken.append(b->geometry());
        }
    }
    EXPECT_GE(view->minimumSizeHint().width(), features->width()) << "the widest button fits";
    view->resize(800, 40);

    // A new node resets the choice and gives the hidden button back.
    controller.setNode(std::make_shared<ZRContactTreeObject>());
    EXPECT_FALSE(category->isHidden());
    EXPECT_TRUE(controller.button(ZRFilterBar::Contact)->isHidden());
    EXPECT_FALSE(features->isChecked());
    EXPECT_FALSE(controller.predicate());
    ASSERT_TRUE(chooseItem(category, QStringLiteral("Office")));
    EXPECT_EQ(category->text(), QStringLiteral("Office \u25BE"));
}

} // namespace
