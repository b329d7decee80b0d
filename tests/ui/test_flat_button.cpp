/*
 * Drives a FlatButton with synthetic mouse and hover events and with its setters, then checks
 * on/off state, click counts, colours, geometry and painted pixels. Two readings of a colour run
 * through the tests: partColor changes as soon as a state or colour is set, while shownColor
 * follows the part's animation. A check of shownColor after a change therefore has to come after
 * waitForAnimations. The tests with a parent window show it first, because there Qt itself has to
 * work out leave events and which widget is hit.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/flat_button.h"
#include "widget_test_helpers.h"

#include <QEnterEvent>
#include <QPushButton>
#include <QSignalSpy>

namespace {

using Part = FlatButton::Part;
using Role = FlatButton::ColorRole;

// The point (5, 5) lies inside each button that the tests press, the smallest of which is 80 by
// 30.
void press(FlatButton& button) { QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5)); }
void release(FlatButton& button, QPoint at = QPoint(5, 5)) { QTest::mouseRelease(&button, Qt::LeftButton, {}, at); }
// The event goes straight to the button, so the outcome does not depend on where the real pointer
// is. sendEvent returns after the button has handled it, which lets the caller check the state on
// its next line.
void enter(FlatButton& button)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &event);
}
void leave(FlatButton& button)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&button, &event);
}

// Every pixel is opaque, so a painted icon shows its tint at any point inside the square and one
// sampled pixel is enough to tell the colour.
QImage squareIcon(int side)
{
    QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::black);
    return icon;
}

// Waits for the parts one after another. A part that finishes while an earlier one is being waited
// for is found stopped when its turn comes and is skipped. Returns false once a single part takes
// longer than ten seconds.
bool waitForAnimations(const FlatButton& button)
{
    for (Part part : { Part::Fill, Part::Border, Part::Icon, Part::AlternateIcon, Part::Glow }) {
        QVariantAnimation* animation = button.animation(part);
        // The state is tested before the spy is made, since a spy on an animation that has already
        // finished would wait for a signal that has been and gone. No events run between the two,
        // so the end cannot slip through.
        if (animation->state() == QAbstractAnimation::Running
            && !QSignalSpy(animation, &QAbstractAnimation::finished).wait(10000))
            return false;
    }
    return true;
}

TEST(FlatButton, PressReleaseEnterLeave)
{
    enum Event { Press, Release, Enter, Leave };
    // The last three fields are the state expected after the whole event list has run, not after
    // each event.
    struct Case {
        const char* name;
        bool momentary;
        std::vector<Event> events;
        bool on;
        bool pressed;
        int actions;
    };
    // Two rows traced: a toggle button clicked twice goes on, then off, and sends two actions.
    // With Press, Enter the press turns it on and the enter inverts that to off, while the press
    // is still being tracked and nothing has been sent.
    const Case cases[] = {
        { "momentary press", true, { Press }, true, true, 0 },
        { "momentary click", true, { Press, Release }, false, false, 1 },
        { "toggle click", false, { Press, Release }, true, false, 1 },
        { "toggle two clicks", false, { Press, Release, Press, Release }, false, false, 2 },
        { "drag out reverts at once", false, { Press, Leave }, false, false, 0 },
        { "release outside sends nothing", true, { Press, Leave, Release }, false, false, 0 },
        { "enter while pressed inverts", false, { Press, Enter }, false, true, 0 },
        { "release without press", true, { Release, Enter, Leave }, false, false, 0 },
    };
    for (const Case& c : cases) {
        // A new button for each case, so neither the on state nor a press left open carries over
        // to the next row.
        FlatButton button;
        button.resize(80, 30);
        button.setMomentary(c.momentary);
        int actions = 0;
        QObject::connect(&button, &QAbstractButton::clicked, [&] { ++actions; });
        for (Event event : c.events) {
            switch (event) {
            case Press:
                press(button);
                break;
            case Release:
                release(button);
                break;
            case Enter:
                enter(button);
                break;
            case Leave:
                leave(button);
                break;
            }
        }
        EXPECT_EQ(button.isOn(), c.on) << c.name;
        EXPECT_EQ(button.isPressTracking(), c.pressed) << c.name;
        EXPECT_EQ(actions, c.actions) << c.name;
    }
}

TEST(FlatButton, DragOutByMovingTheMouse)
{
    QWidget window;
    window.resize(200, 100);
    auto* button = new FlatButton(&window);
    button->setGeometry(10, 10, 80, 30);
    button->setMomentary(false);
    // The window must be on screen, because here the leave event has to come from Qt as the
    // pointer crosses the button's edge, not from the leave helper.
    ASSERT_TRUE(showActive(&window));
    int actions = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++actions; });
    press(*button);
    EXPECT_TRUE(button->isOn());
    // The point is in the button's own coordinates: (150, 50) is outside its 80 by 30 area but at
    // (160, 60) in the window, so still within the 200 by 100 parent.
    QTest::mouseMove(button, QPoint(150, 50));
    EXPECT_FALSE(button->isOn()) << "leaving while pressed reverts";
    release(*button, QPoint(150, 50));
    EXPECT_EQ(actions, 0);
}

TEST(FlatButton, ColoursAnimateToTheStateSet)
{
    FlatButton button;
    button.resize(80, 30);
    EXPECT_FALSE(button.partColor(Part::Fill).isValid()) << "construction applies no colour";
    // The button is off, so the blue is only stored for the on state. The call still applies the
    // current set, which gives the fill its first valid colour.
    button.setColor(Role::ActiveButton, QColor(Qt::blue));
    EXPECT_EQ(button.partColor(Part::Fill), QColor(Qt::white)) << "setting a colour applies the off set";
    ASSERT_TRUE(waitForAnimations(button));
    EXPECT_EQ(button.shownColor(Part::Fill), QColor(Qt::white));

    // With equal borders in both sets, turning the button on gives the border nothing to animate,
    // which the Stopped check below relies on.
    button.setColor(Role::ActiveBorder, button.color(Role::Border));
    // Long enough for the fill to be still running when its state is read.
    button.setOnAnimationDuration(5);
    button.setOn(true);
    EXPECT_EQ(button.partColor(Part::Fill), QColor(Qt::blue));
    EXPECT_EQ(button.animation(Part::Fill)->state(), QAbstractAnimation::Running);
    EXPECT_EQ(button.titleColor(), button.color(Role::ActiveText)) << "the title colour is set directly";
    EXPECT_EQ(button.animation(Part::Border)->state(), QAbstractAnimation::Stopped)
        << "the on border equals the off one: an equal colour starts no animation";

    button.setOnAnimationDuration(0.05);
    // Applies the on set again while the long fill animation is under way, now with the short
    // duration. The fill has to end at blue all the same.
    button.setColor(Role::ActiveIcon, QColor(Qt::red));
    ASSERT_TRUE(waitForAnimations(button));
    EXPECT_EQ(button.shownColor(Part::Fill), QColor(Qt::blue)) << "the new animation starts from the set colour";
    EXPECT_EQ(button.shownColor(Part::Icon), QColor(Qt::red));
    EXPECT_EQ(button.partColor(Part::Glow), QColor(Qt::transparent)) << "no glow without radius and opacity";

    int started = 0;
    // Listens for changes into Running, not for the final state, because an animation that started
    // and ended quickly would look the same as one that never ran.
    for (Part part : { Part::Fill, Part::Border, Part::Icon, Part::Glow })
        QObject::connect(button.animation(part), &QAbstractAnimation::stateChanged,
            [&](QAbstractAnimation::State state) { started += state == QAbstractAnimation::Running; });
    button.setColor(Role::ActiveButton, QColor(Qt::blue));
    EXPECT_EQ(started, 0) << "setting the colour already shown animates nothing";
}

TEST(FlatButton, GlowNeedsRadiusAndOpacity)
{
    FlatButton button;
    button.setOnAnimationDuration(0);
    // The key takes a colour as text; #00ff00 is the value that Qt::green stands for in the checks
    // below.
    button.setIBValue(QStringLiteral("activeIconColor"), QStringLiteral("#00ff00"));
    button.setIBValue(QStringLiteral("glowRadius"), 6);
    button.setOn(true);
    EXPECT_EQ(button.partColor(Part::Glow), QColor(Qt::transparent)) << "radius alone leaves the glow off";
    // Keys are matched without regard to case, and a known key returns true. The button is already
    // on, so the glow turns green without another setOn.
    EXPECT_TRUE(button.setIBValue(QStringLiteral("GLOWOPACITY"), 0.8));
    EXPECT_EQ(button.partColor(Part::Glow), QColor(Qt::green));
    // The radius has to go to zero before the button is turned off: the off step then passes the
    // glow by, and its target stays at the earlier green.
    button.setGlowRadius(0);
    button.setOn(false);
    EXPECT_EQ(button.partColor(Part::Glow), QColor(Qt::green)) << "without a radius the glow is not animated";
    EXPECT_FALSE(button.setIBValue(QStringLiteral("sparkle"), 1));
}

TEST(FlatButton, DisabledLetsClicksThrough)
{
    QWidget window;
    window.resize(200, 100);
    auto* behind = new QPushButton(QStringLiteral("Behind"), &window);
    // The two widgets overlap on purpose: the push button fills the window and the flat one covers
    // x 20 to 120 and y 20 to 60, so the point (50, 40) lies in both.
    behind->setGeometry(0, 0, 200, 100);
    auto* button = new FlatButton(&window);
    button->setGeometry(20, 20, 100, 40);
    button->raise();
    ASSERT_TRUE(showActive(&window));
    int behindClicks = 0;
    int actions = 0;
    QObject::connect(behind, &QPushButton::clicked, [&] { ++behindClicks; });
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++actions; });

    // Sent to the window, not to a widget, so that Qt's hit test picks the receiver. A click sent
    // to the button itself could not show that it falls through.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(behindClicks, 0);

    button->setEnabled(false);
    EXPECT_EQ(button->alphaValue(), 0.5);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 40));
    EXPECT_EQ(actions, 1) << "a disabled button ignores presses";
    EXPECT_EQ(behindClicks, 1) << "the click reaches the widget behind";
    // Goes to the button directly, past the hit test, and must still leave it off.
    press(*button);
    EXPECT_FALSE(button->isOn());
    button->setEnabled(true);
    EXPECT_EQ(button->alphaValue(), 1.0);
}

TEST(FlatButton, TitleAndIconPositions)
{
    FlatButton button;
    button.setTitle(QStringLiteral("Import"));
    button.setImage(squareIcon(16));
    button.resize(200, 40);
    // Measured from the button's own font, so the expected positions hold whatever font the
    // platform supplies.
    const QFontMetricsF metrics(button.font());
    const qreal tw = metrics.horizontalAdvance(button.text());
    const qreal th = metrics.height();
    // The free space is split into three equal gaps: before, between and after icon and title.
    // With a title 40 wide that is (200 - 56) / 3 = 48.
    const qreal sx = std::round((200 - (16 + tw)) / 3);
    const qreal sy = std::round((40 - (16 + th)) / 3);
    struct Case {
        FlatButtonImagePosition position;
        QPointF icon;
        QPointF title;
    };
    // The icon uses the gaps but the title is tied to an edge, 6 from the right for ImageLeft and
    // 2 from the near edge otherwise. Across the other axis both are centred: (40 - 16) / 2 = 12
    // and (200 - 16) / 2 = 92.
    const Case cases[] = {
        { FlatButtonImagePosition::ImageLeft, { sx, 12 }, { 200 - tw - 6, std::round((40 - th) / 2) } },
        { FlatButtonImagePosition::ImageRight, { 200 - 16 - sx, 12 }, { 2, std::round((40 - th) / 2) } },
        { FlatButtonImagePosition::ImageBelow, { 92, 40 - sy - 16 }, { std::round((200 - tw) / 2), 2 } },
        { FlatButtonImagePosition::ImageAbove, { 92, sy }, { std::round((200 - tw) / 2), 40 - th - 2 } },
    };
    for (const Case& c : cases) {
        button.setImagePosition(c.position);
        EXPECT_EQ(button.iconRect(), QRectF(c.icon, QSizeF(16, 16))) << int(c.position);
        EXPECT_EQ(button.titleRect(), QRectF(c.title, QSizeF(tw, th))) << int(c.position);
        EXPECT_EQ(button.alternateIconRect(), button.iconRect());
    }

    // A bigger icon does not move the title of an image-left button; a new frame re-positions.
    button.setImagePosition(FlatButtonImagePosition::ImageLeft);
    button.setImage(squareIcon(30));
    EXPECT_EQ(button.titleRect().x(), 200 - tw - 6);
    ASSERT_TRUE(showActive(&button));
    button.resize(300, 40);
    // A shown window gets its new size through the window system, possibly later, so the width is
    // awaited before the positions are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button.width() == 300; }, 10000));
    EXPECT_EQ(button.titleRect().x(), 300 - tw - 6);
    // The gap now counts the 30 wide icon: with a title 40 wide, (300 - 70) / 3 rounds to 77.
    EXPECT_EQ(button.iconRect().x(), std::round((300 - (30 + tw)) / 3));
}

TEST(FlatButton, AlternateImageShowsOneIconPerState)
{
    FlatButton button;
    button.resize(60, 30);
    button.setImagePosition(FlatButtonImagePosition::ImageLeft);
    button.setImage(squareIcon(16));
    button.setAlternateImage(squareIcon(12));
    button.setOnAnimationDuration(0);
    button.setOffAnimationDuration(0);
    // Each colour belongs to one icon here: blue tints the primary icon while off, red the
    // alternate one while on. The icon not in use fades to alpha 0 and is not removed.
    button.setColor(Role::ActiveIcon, QColor(Qt::red));
    button.setColor(Role::Icon, QColor(Qt::blue));
    ASSERT_TRUE(waitForAnimations(button));
    EXPECT_EQ(button.shownColor(Part::Icon), QColor(Qt::blue));
    EXPECT_EQ(button.shownColor(Part::AlternateIcon).alpha(), 0);

    button.setOn(true);
    ASSERT_TRUE(waitForAnimations(button));
    EXPECT_EQ(button.shownColor(Part::Icon).alpha(), 0);
    EXPECT_EQ(button.shownColor(Part::AlternateIcon), QColor(Qt::red));
    EXPECT_EQ(button.alternateIconRect().size(), QSizeF(16, 16)) << "the primary icon's size";

    // What is painted: the alternate icon in red, no blue anywhere.
    const QImage shot = button.grab().toImage();
    // Four pixels in from the corner, clear of the icon's edge, where scaling the 12 pixel image
    // up to 16 could blend colours.
    const QPointF inside = button.iconRect().topLeft() + QPointF(4, 4);
    EXPECT_EQ(shot.pixelColor(inside.toPoint()), QColor(Qt::red));
    // Blue was set for the off icon alone, so one blue pixel anywhere would mean that icon is
    // still painted.
    bool blue = false;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            blue = blue || shot.pixelColor(x, y) == QColor(Qt::blue);
    EXPECT_FALSE(blue);
}

} // namespace
