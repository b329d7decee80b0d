/*
 * Tests the toolkit's base view, its view controller and the free geometry helpers on real
 * widgets. Attributes are set by name and read back through typed getters, painting is judged by
 * grabbed pixels, and hosting by the parent and geometry of the controller's view. A small menu
 * delegate and a counting controller record the calls they get, so the tests can check how often
 * and in which order the toolkit calls back. Tests that need an active window or a popup rely on
 * shared widget helpers.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "ui/toolkit/view.h"
#include "ui/toolkit/view_controller.h"
#include "ui/toolkit/view_geometry.h"
#include "widget_test_helpers.h"
#include "zimkit/string.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QPushButton>

namespace {

TEST(ZRViewColor, HexTexts)
{
    struct Case {
        const char* text;
        std::optional<QColor> color;
    };
    // For \"#abc\" the # is dropped and each digit doubled, giving aabbcc and so 170, 187, 204.
    // Text of a wrong length gives black, whereas six characters with a bad digit give no colour
    // at all.
    const Case cases[] = {
        { "#abc", QColor(0xaa, 0xbb, 0xcc) }, { "aabbcc", QColor(0xaa, 0xbb, 0xcc) },
        { " #AbC ", QColor(0xaa, 0xbb, 0xcc) }, { "abcd", QColor(0, 0, 0) }, // does not normalise: black
        { "", QColor(0, 0, 0) }, { "aabbcg", std::nullopt }, // a letter that is no hexadecimal digit
    };
    for (const Case& c : cases) {
        auto color = ZRView::colorFromHexString(QString::fromLatin1(c.text), 0.5);
        // Has to be an ASSERT: the lines below dereference c.color whenever a colour came back.
        ASSERT_EQ(color.has_value(), c.color.has_value()) << c.text;
        if (color) {
            EXPECT_EQ(color->rgb(), c.color->rgb()) << c.text;
            // QColor stores alpha as a 16-bit integer, so 0.5 does not come back exactly.
            EXPECT_NEAR(color->alphaF(), 0.5, 1e-3) << c.text;
        }
    }
    EXPECT_EQ(ZRView::normalizeColorHexString(QStringLiteral("#abc")), QStringLiteral("aabbcc"));
    EXPECT_EQ(ZRView::normalizeColorHexString(QStringLiteral("##abc")), std::nullopt) << "only one # is dropped";
}

TEST(ZRViewAttributes, NamedAttributesSetTheirFields)
{
    ZRView view;
    // Spaces around the names are ignored, and so is the unknown word middle, without making the
    // call fail.
    EXPECT_TRUE(view.setIBValue(QStringLiteral("border"), QStringLiteral(" top , left,middle")));
    EXPECT_TRUE(view.borderTop());
    EXPECT_TRUE(view.borderLeft());
    EXPECT_FALSE(view.borderRight());
    EXPECT_FALSE(view.borderBottom());

    // The order matters: alpha is set first because the hex colour takes up the view's alpha when
    // it is parsed.
    EXPECT_TRUE(view.setIBValue(QStringLiteral("alpha"), QStringLiteral("0.5")));
    EXPECT_TRUE(view.setIBValue(QStringLiteral("BGColor"), QStringLiteral("#f00")));
    ASSERT_TRUE(view.backgroundColor());
    EXPECT_EQ(view.backgroundColor()->rgb(), QColor(Qt::red).rgb());
    EXPECT_NEAR(view.backgroundColor()->alphaF(), 0.5, 1e-3) << "the hex colour takes the view's alpha";
    view.setIBValue(QStringLiteral("bg"), 42);
    EXPECT_TRUE(view.backgroundColor()) << "a value of another kind changes nothing";
    view.setIBValue(QStringLiteral("background"), QStringLiteral("12345z"));
    EXPECT_FALSE(view.backgroundColor()) << "an invalid digit clears the background";
    // A QColor is taken as it is. The comparison includes alpha, so the view's 0.5 is not applied
    // here as it was to the hex text.
    view.setIBValue(QStringLiteral("color"), QColor(Qt::blue));
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::blue));

    int opaqueSignals = 0;
    QObject::connect(&view, &ZRView::opaqueChanged, [&] { ++opaqueSignals; });
    view.setIBValue(QStringLiteral("opaque"), QStringLiteral("yes"));
    // The flag is already true from \"yes\", so this second call must not emit the signal again.
    view.setIBValue(QStringLiteral("opaque"), true);
    EXPECT_TRUE(view.isOpaqueFlag());
    EXPECT_EQ(opaqueSignals, 1);
    view.setIBValue(QStringLiteral("cornerradius"), QStringLiteral("6.5"));
    EXPECT_DOUBLE_EQ(view.cornerRadius(), 6.5);
    // Setting a prefix also switches localization on, as the next check shows.
    view.setIBValue(QStringLiteral("prefix"), QStringLiteral("inspector."));
    EXPECT_TRUE(view.localizeFlag());
    EXPECT_EQ(view.localizationPrefix(), QStringLiteral("inspector."));
    EXPECT_FALSE(view.setIBValue(QStringLiteral("nonsense"), 1));
}

TEST(ZRViewPainting, FillsBackgroundInsideRoundedClip)
{
    ZRView view;
    view.resize(40, 40);
    view.setBackgroundColor(QColor(Qt::red));
    QImage plain = view.grab().toImage();
    EXPECT_EQ(plain.pixelColor(0, 0).rgb(), QColor(Qt::red).rgb());
    // With radius 15 the corner arc is centred on (15, 15). The middle of pixel (0, 0) lies about
    // 20.5 away from it and so outside the clip, while (20, 20) is well inside.
    view.setCornerRadius(15);
    QImage rounded = view.grab().toImage();
    EXPECT_NE(rounded.pixelColor(0, 0).rgb(), QColor(Qt::red).rgb()) << "the corner lies outside the clip";
    EXPECT_EQ(rounded.pixelColor(20, 20).rgb(), QColor(Qt::red).rgb());
}

// Hands out a menu it owns itself and records which view asked and which menu was closed. The view
// must therefore not delete the menu it is given.
class MenuSupplier : public QObject, public ZRMenuDelegate {
public:
    QMenu* menuForView(QWidget* view, const QPoint&) override
    {
        askedFor = view;
        return &menu;
    }
    void didCloseMenu(QMenu* closed) override { this->closed = closed; }
    QMenu menu;
    QWidget* askedFor = nullptr;
    QMenu* closed = nullptr;
};

TEST(ZRViewMenu, DelegateSuppliesTheContextMenu)
{
    ZRView view;
    view.resize(100, 100);
    ASSERT_TRUE(showActive(&view));
    // Kept on the heap so that it can be destroyed before the view, for the last check.
    auto supplier = std::make_unique<MenuSupplier>();
    supplier->menu.addAction(QStringLiteral("Item"));
    view.setMenuDelegate(supplier.get());
    QString shownItem;
    // The popup watcher must exist before the event is sent. The checks right after sendEvent rely
    // on the menu having been shown and closed again by the time that call returns.
    const auto answer = answerNextPopup([&](QMenu* menu) { shownItem = menu->actions().value(0)->text(); });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), view.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&view, &event);
    EXPECT_EQ(supplier->askedFor, &view);
    EXPECT_EQ(shownItem, QStringLiteral("Item"));
    EXPECT_EQ(supplier->closed, &supplier->menu);

    supplier.reset();
    EXPECT_EQ(view.menuDelegate(), nullptr) << "the delegate is held weakly";
}

// Counts the hooks a controller subclass can override and records the represented objects it is
// given, still passing each of them on to the base class.
class CountingController : public ZRViewController {
public:
    using ZRViewController::ZRViewController;
    int configured = 0;
    int loaded = 0;
    bool configuredBeforeLoad = false;
    QVariantList represented;
    void setRepresentedObject(const QVariant& object) override
    {
        represented.append(object);
        ZRViewController::setRepresentedObject(object);
    }

protected:
    void configure() override { ++configured; }
    QWidget* loadView() override
    {
        // True only if configure has run exactly once by now, which catches both a late and a
        // repeated call.
        configuredBeforeLoad = configured == 1;
        ++loaded;
        auto* view = new QWidget;
        // The label carries a string table key, so its text shows whether the view was translated
        // after loading.
        new QLabel(QStringLiteral("t.view.label"), view);
        return view;
    }
};

TEST(ZRViewControllerTest, ConfigureRunsOnceBeforeTheViewIsBuilt)
{
    lcAddStrings({ { "t.view.label", "Translated label" } });
    auto* made = ZRViewController::create<CountingController>(nullptr);
    EXPECT_EQ(made->configured, 1) << "create configures at once";
    EXPECT_FALSE(made->isViewLoaded());
    QWidget* view = made->view();
    // A second call answers the same widget, and loaded stays at 1.
    EXPECT_EQ(made->view(), view);
    EXPECT_EQ(made->loaded, 1);
    EXPECT_TRUE(made->configuredBeforeLoad);
    EXPECT_EQ(view->findChild<QLabel*>()->text(), QStringLiteral("Translated label"));
    delete made;

    // A virtual call from the base constructor would not reach this class's configure, so without
    // create the call has to come later, by the time the view is asked for.
    CountingController plain(nullptr);
    plain.view();
    EXPECT_EQ(plain.configured, 1) << "a controller made without create is configured before its view";
}

TEST(ZRViewControllerTest, WithoutLibraryAnswersNone)
{
    LogCapture capture;
    CountingController controller(nullptr);
    // The log capture is already in place, since this read is what writes the warning.
    EXPECT_EQ(controller.library(), nullptr);
    EXPECT_TRUE(capture.contains(QStringLiteral("ZRViewController.library is nil"), ZimLogLevelWarning));
    // Any pointer serves as the opaque library.
    auto* library = reinterpret_cast<ZRQuorvelLibrary*>(&capture);
    CountingController bound(library);
    EXPECT_EQ(bound.library(), library);
}

TEST(ZRViewEmbedding, HostsOneControllerAndLetsItGo)
{
    ZRView host;
    host.resize(300, 200);
    new QPushButton(QStringLiteral("old content"), &host);
    // Both controllers are declared after the host, so they are destroyed before it, the second
    // one first.
    CountingController first(nullptr);
    host.setViewController(&first);
    ASSERT_TRUE(showActive(&host));
    EXPECT_EQ(host.viewController(), &first);
    EXPECT_EQ(host.findChildren<QPushButton*>().size(), 0) << "earlier children are removed";
    EXPECT_EQ(first.view()->parentWidget(), &host);
    EXPECT_EQ(first.view()->geometry(), host.rect()) << "the hosted view fills the host";
    host.resize(400, 250);
    // Lets pending layout work run before the geometry is compared.
    QApplication::processEvents();
    EXPECT_EQ(first.view()->geometry(), host.rect());

    host.setViewController(&first);
    // Letting a controller go hands it an empty object, so an empty list proves that the host did
    // not detach and attach it again.
    EXPECT_TRUE(first.represented.isEmpty()) << "setting the same controller again does nothing";

    CountingController second(nullptr);
    host.setViewController(&second);
    EXPECT_EQ(first.represented.size(), 1) << "the old controller is given an empty represented object";
    EXPECT_FALSE(first.represented.first().isValid());
    EXPECT_EQ(first.view()->parentWidget(), nullptr) << "the old controller keeps its view";
    EXPECT_EQ(second.view()->parentWidget(), &host);

    // Passing null removes the second controller's view, leaving the host without direct children.
    host.setViewController(nullptr);
    EXPECT_EQ(host.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
    EXPECT_EQ(host.viewController(), nullptr);
}

TEST(ZRViewGeometry, RoundingSetters)
{
    QWidget view;
    view.setGeometry(0, 0, 10, 10);
    // Sizes round up, so 10.2 becomes 11. Positions round to the nearest pixel with halves going
    // away from zero: 10.5 gives 11, -10.5 gives -11 and 2.4 gives 2.
    zrSetWidth(&view, 10.2);
    EXPECT_EQ(view.width(), 11);
    zrSetX(&view, 10.5);
    EXPECT_EQ(view.x(), 11);
    zrSetX(&view, -10.5);
    EXPECT_EQ(view.x(), -11);
    zrSetY(&view, 2.4);
    EXPECT_EQ(view.y(), 2);
    zrSetRight(&view, 50);
    EXPECT_EQ(zrRight(&view), 50);
    EXPECT_EQ(view.width(), 11) << "moving the right edge keeps the size";
    // With a width of 11 the left edge should be 100 - 5.5 = 94.5, which rounds to 95, and the
    // centre is then 95 + 5.5 = 100.5. The height of 10 divides evenly, so y is exact.
    zrSetCenter(&view, QPointF(100, 100));
    EXPECT_EQ(zrCenter(&view), QPointF(100.5, 100)) << "11 wide: the midpoint is half a pixel off";
    view.resize(200, 100);
    // The smaller of the two ratios wins: 100/200 = 0.5 against 100/100 = 1, so 200 by 100 becomes
    // 100 by 50. In the next call both ratios exceed 1 and the size stays.
    zrSetSizeWithAspectFit(&view, QSizeF(100, 100));
    EXPECT_EQ(view.size(), QSize(100, 50));
    zrSetSizeWithAspectFit(&view, QSizeF(1000, 1000));
    EXPECT_EQ(view.size(), QSize(100, 50)) << "never enlarges";
}

TEST(ZRViewGeometry, PackingVisibleChildren)
{
    // The container is never shown, so isVisible() would be false for all its children. Packing
    // has to skip just those that were hidden explicitly.
    QWidget container;
    auto* a = new QWidget(&container);
    auto* hidden = new QWidget(&container);
    auto* b = new QWidget(&container);
    a->resize(30, 20);
    hidden->setGeometry(5, 5, 7, 7);
    hidden->hide();
    b->resize(40, 10);
    // The numbers are the gap 4, the bottom margin 3 and the top margin 2. The first child starts
    // at 2 and the next at 2 + 20 + 4 = 26; the last gap is taken off again before the bottom
    // margin is added, giving 39.
    EXPECT_EQ(zrPackVertically(&container, 4, 3, 2), 2 + 24 + 14 - 4 + 3);
    EXPECT_EQ(a->y(), 2);
    EXPECT_EQ(b->y(), 26);
    EXPECT_EQ(hidden->geometry(), QRect(5, 5, 7, 7)) << "hidden children keep their frames";
    // The returned 81 still includes the gap after the last child, whereas the container's width
    // is that value less the gap of 5, so 76.
    EXPECT_EQ(zrPackHorizontally(&container, 5, 1), 1 + 35 + 45);
    EXPECT_EQ(a->x(), 1);
    EXPECT_EQ(b->x(), 36);
    EXPECT_EQ(container.width(), 76);

    a->hide();
    b->hide();
    // The last gap is subtracted even when no child was placed: 3 - 4 + 10 = 9.
    EXPECT_EQ(zrPackVertically(&container, 4, 10, 3), 9) << "b minus g plus t";
    zrPackHorizontally(&container, 4, 0);
    // With start 0 and nothing to place, the width ends at 0 and not below.
    EXPECT_EQ(container.width(), 0);
}

TEST(ZRViewGeometry, SearchesAndDumps)
{
    ZRView root;
    auto* inner = new QWidget(&root);
    auto* label = new QLabel(inner);
    auto* nested = new ZRView(inner);
    nested->hide();
    EXPECT_EQ(zrDescendantOrSelf<QLabel>(&root), label);
    // The view itself is tested before its descendants, so the root is found and not the nested
    // ZRView.
    EXPECT_EQ(zrDescendantOrSelf<ZRView>(&root), &root);
    EXPECT_EQ(zrAncestorOrSelf<ZRView>(label), &root);
    EXPECT_EQ(zrAncestorOrSelf<QPushButton>(label), nullptr);
    EXPECT_EQ(zrFindSubViewByClassName(&root, QStringLiteral("QLabel")), label);
    // One tab for each level and a line break after each name, and the hidden nested view is
    // listed as well.
    EXPECT_EQ(zrShowSubviews(&root), QStringLiteral("ZRView\n\tQWidget\n\t\tQLabel\n\t\tZRView\n"));
    QString dump;
    zrDumpView(&root, 0, dump);
    // The number in brackets is the depth counted from the 0 passed in: inner is 1, label and
    // nested are 2.
    EXPECT_TRUE(dump.contains(QStringLiteral("****[ 2] ZRView"))) << qPrintable(dump);
    EXPECT_TRUE(dump.contains(QStringLiteral("----[ 2] QLabel"))) << qPrintable(dump);
    zrRemoveAllSubviews(&root);
    EXPECT_TRUE(root.children().isEmpty());
}

} // namespace
