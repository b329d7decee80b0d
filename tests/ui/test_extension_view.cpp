/*
 * Checks how ExtensionView hosts one view at a time, given directly or through a controller, and
 * resizes the window around it. A new view is reparented into the container, its labels are
 * localised, and the window moves to the view's size by an animation that the tests wait for.
 * Ownership is followed throughout: a replaced view is deleted once nothing holds it, while a
 * controller keeps its own.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/extension_view.h"
#include "widget_test_helpers.h"
#include "zimkit/string.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// False when no resize was ever started, so the callers also prove that there was one. The spy is
// made only while the animation runs, because a finished one would not signal again.
bool waitForResize(ExtensionView& view)
{
    QPropertyAnimation* animation = view.resizeAnimation();
    return animation
        && (animation->state() != QAbstractAnimation::Running
            || QSignalSpy(animation, &QAbstractAnimation::finished).wait(10000));
}

// The view has no parent until a container takes it. Its size matters, as the window is resized to
// it.
QWidget* sizedView(QSize size)
{
    auto* view = new QWidget;
    view->resize(size);
    return view;
}

TEST(ExtensionView, WindowTakesTheHostedViewsSize)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Without margins the window's size equals the container's, so the sizes below can be compared
    // exactly.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* extension = new ExtensionView;
    layout->addWidget(extension);
    window.setGeometry(100, 120, 400, 300);
    ASSERT_TRUE(showActive(&window));
    // Read after the window is shown, because the window system may have placed it elsewhere than
    // asked.
    const QPoint topLeft = window.geometry().topLeft();

    QWidget* hosted = sizedView({ 500, 200 });
    extension->setContainerView(hosted);
    ASSERT_TRUE(waitForResize(*extension));
    EXPECT_EQ(window.geometry(), QRect(topLeft, QSize(500, 200))) << "top edge kept, content takes the view's size";
    EXPECT_EQ(hosted->parentWidget(), extension);
    // The layout may size the view only after the animation has ended, so this waits.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hosted->size() == QSize(500, 200); }, 10000))
        << "the view fills the container";

    // None is stored and changes nothing else.
    extension->setContainerView(nullptr);
    // Passing null to either setter clears what is stored but leaves the shown view in place, with
    // the window at its size.
    extension->setContainerViewController(nullptr);
    EXPECT_EQ(extension->containerView(), nullptr);
    EXPECT_EQ(hosted->parentWidget(), extension);
    EXPECT_EQ(window.geometry().size(), QSize(500, 200));

    // A controller's view replaces the shown view, which nothing holds any more.
    QPointer<QWidget> shown = hosted;
    ZRViewController controller(nullptr);
    controller.view()->resize(300, 250);
    extension->setContainerViewController(&controller);
    ASSERT_TRUE(waitForResize(*extension));
    EXPECT_EQ(window.geometry(), QRect(topLeft, QSize(300, 250)));
    EXPECT_EQ(controller.view()->parentWidget(), extension);
    // The deletion may come with a later event, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.isNull(); }, 10000));

    // A given view stays held while a controller's view shows, and the controller keeps its view.
    QWidget* given = sizedView({ 200, 100 });
    extension->setContainerView(given);
    extension->setContainerViewController(&controller);
    ASSERT_TRUE(waitForResize(*extension));
    // The held view is taken out of the container without being deleted, and containerView() still
    // returns it.
    EXPECT_EQ(given->parentWidget(), nullptr);
    EXPECT_EQ(extension->containerView(), given);
    // A widget deletes its children, so the controller's view must be released first or the
    // controller would lose it.
    delete extension;
    EXPECT_EQ(controller.view()->parentWidget(), nullptr) << "handed back to its controller";
}

TEST(ExtensionView, OutsideAWindowOnlyTheContentChanges)
{
    ExtensionView extension;
    extension.resize(400, 300);
    QWidget* first = sizedView({ 500, 200 });
    extension.setContainerView(first);
    // Without an animation waitForResize() would return false, so this test checks the geometry at
    // once.
    EXPECT_EQ(extension.resizeAnimation(), nullptr) << "no window is resized";
    EXPECT_EQ(extension.size(), QSize(400, 300));
    EXPECT_EQ(first->geometry(), QRect(0, 0, 400, 300)) << "the view takes the container's bounds";

    QPointer<QWidget> replaced = first;
    extension.setContainerView(sizedView({ 10, 10 }));
    EXPECT_TRUE(replaced.isNull()) << "a given view that nothing holds any more is let go";
    // Only the new view is left as a child, so the replaced one leaves nothing behind.
    EXPECT_EQ(extension.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(ExtensionView, TheSameViewAgainIsLocalisedAgain)
{
    lcAddStrings({ { "t.ext.first", "First label" }, { "t.ext.second", "Second label" } });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* extension = new ExtensionView;
    layout->addWidget(extension);
    window.resize(400, 300);
    ASSERT_TRUE(showActive(&window));

    QWidget* hosted = sizedView({ 320, 240 });
    // The label's text is the key itself, and showing the view replaces it with the translation.
    auto* first = new QLabel(QStringLiteral("t.ext.first"), hosted);
    extension->setContainerView(hosted);
    ASSERT_TRUE(waitForResize(*extension));
    EXPECT_EQ(first->text(), QStringLiteral("First label"));

    // Added after the first showing, so only the second call can translate it.
    auto* second = new QLabel(QStringLiteral("t.ext.second"), hosted);
    window.resize(600, 500);
    // Enlarging the window may stretch the hosted view with it. Its size is set back because the
    // next call takes the window's target from it.
    hosted->resize(320, 240);
    extension->setContainerView(hosted);
    ASSERT_TRUE(waitForResize(*extension));
    EXPECT_EQ(second->text(), QStringLiteral("Second label")) << "re-localised when shown again";
    EXPECT_EQ(first->text(), QStringLiteral("First label")) << "a translation is not translated again";
    EXPECT_EQ(hosted->parentWidget(), extension);
    EXPECT_EQ(window.size(), QSize(320, 240)) << "resized to the view's size again";
}

} // namespace
