/*
 * Runs timers of every kind on a real Qt event loop and waits up to ten seconds for each effect,
 * so a slow machine delays the test instead of failing it.
 */
#include <gtest/gtest.h>

#include "foundation/timers.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

TEST(Timers, RunTheirBlock)
{
    QObject owner;
    int repeated = 0;
    QTimer* repeating = scheduledTimerWithTimeInterval(
        0.01, [&] { ++repeated; }, true, &owner);
    EXPECT_TRUE(repeating->isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return repeated >= 3; }, 10000)) << "a repeating timer fires again";
    repeating->stop();

    int once = 0;
    QTimer* single = scheduledTimerWithTimeInterval(
        0.0, [&] { ++once; }, false, &owner);
    EXPECT_TRUE(QTest::qWaitFor([&] { return once == 1; }, 10000));
    EXPECT_FALSE(single->isActive()) << "a timer that does not repeat is done";

    int later = 0;
    QTimer* unscheduled = timerWithTimeInterval(
        0.0, [&] { ++later; }, false, &owner);
    EXPECT_FALSE(unscheduled->isActive());
    unscheduled->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return later == 1; }, 10000));

    // Without a block a timer fires and does nothing.
    QTimer* empty = scheduledTimerWithTimeInterval(0.0, {}, false, &owner);
    // A timeout is delivered only from a running event loop, which wait() enters, so a spy
    // attached after the timer was started still sees the first one.
    QSignalSpy fired(empty, &QTimer::timeout);
    EXPECT_TRUE(fired.wait(10000));
}

} // namespace
