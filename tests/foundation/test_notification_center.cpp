/*
 * Checks who hears a posted notification and how observers come and go. addObserver returns a
 * token, and the observer lasts until that token is reset or destroyed, so the tests keep tokens
 * in variables for as long as they want delivery. A post calls the observers on the posting thread
 * before it returns, which is why the results can be compared right after it.
 */
#include <gtest/gtest.h>

#include "foundation/constants.h"
#include "foundation/notification_center.h"

#include <QThread>

#include <atomic>
#include <thread>

TEST(NotificationCenter, NameAndObjectFilters)
{
    QVNotificationCenter center;
    const QString select = NOTIFICATION_shouldSelectTreeNode();
    QStringList heard;
    // Builds an observer that notes who heard what as name:object:value, for example
    // recent:filter/recent:v. A post without an object leaves the middle part empty, as in any::v.
    auto record = [&heard](const char* who) {
        return [&heard, who](const QVNotification& n) {
            heard << QStringLiteral("%1:%2:%3")
                         .arg(
                             QLatin1String(who), n.object.toString(), n.userInfo.value(QStringLiteral("k")).toString());
        };
    };
    auto any = center.addObserver(select, record("any"));
    // The third argument limits this observer to posts with an equal object; the one above has no
    // such limit and hears them all.
    auto recent = center.addObserver(select, record("recent"), QVariant(QStringLiteral("filter/recent")));
    auto other = center.addObserver(NOTIFICATION_shouldUpdateTree(), record("tree"));

    struct Case {
        QString name;
        QVariant object;
        QStringList expected;
    };
    // Observers are expected in the order they were added, so "any" stands before "recent".
    const Case cases[] = {
        { select, QStringLiteral("all"), { "any:all:v" } },
        { select, QStringLiteral("filter/recent"), { "any:filter/recent:v", "recent:filter/recent:v" } },
        { select, QVariant(), { "any::v" } },
        { NOTIFICATION_shouldUpdateTree(), QVariant(), { "tree::v" } },
        { NOTIFICATION_shouldUpdateBadge(), QVariant(), {} },
    };
    for (const auto& c : cases) {
        heard.clear();
        center.post(c.name, c.object, { { QStringLiteral("k"), QStringLiteral("v") } });
        EXPECT_EQ(heard, c.expected) << qPrintable(c.name) << " " << qPrintable(c.object.toString());
    }

    heard.clear();
    recent.reset();
    {
        auto moved = std::move(any);
    } // the moved-to token removes it when it goes
    // This same post reached two observers in the table above. One token was reset and the other
    // destroyed after a move, so nobody is left to hear it.
    center.post(select, QStringLiteral("filter/recent"));
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_FALSE(recent.isActive());
    EXPECT_TRUE(other.isActive());
}

TEST(NotificationCenter, RemovalAndAdditionDuringDelivery)
{
    QVNotificationCenter center;
    const QString name = QStringLiteral("NOTIFICATION_test");
    QStringList heard;
    // The tokens are declared before the observers because the first callback resets two of them
    // and fills a third while it runs.
    QVObserverToken first, second, third, late;
    first = center.addObserver(name, [&](const QVNotification&) {
        heard << QStringLiteral("first");
        first.reset(); // itself
        second.reset(); // one that has not had its turn
        late = center.addObserver(name, [&](const QVNotification&) { heard << QStringLiteral("late"); });
    });
    second = center.addObserver(name, [&](const QVNotification&) { heard << QStringLiteral("second"); });
    third = center.addObserver(name, [&](const QVNotification& n) {
        heard << QStringLiteral("third");
        // The check for 1 lets the first post nest just once; the nested post carries 2 and ends
        // there.
        if (n.object.toInt() == 1)
            center.post(name, 2); // a nested post is delivered at once
    });
    center.post(name, 1);
    // Post 1 runs first, which removes itself and second and adds late. Then third runs and posts
    // 2, which reaches third and late. The outer post does not call late, as it was added while
    // that post was under way.
    EXPECT_EQ(heard, QStringList({ "first", "third", "third", "late" }));
    heard.clear();
    center.post(name, 3);
    EXPECT_EQ(heard, QStringList({ "third", "late" }));
}

TEST(NotificationCenter, PostsFromManyThreadsWhileObserversComeAndGo)
{
    auto& center = QVNotificationCenter::defaultCenter();
    const QString name = QStringLiteral("NOTIFICATION_threaded");
    // The observer runs on four threads at once, so its counter and flag have to be atomic.
    std::atomic_int delivered { 0 };
    std::atomic_bool onPostingThread { true };
    auto steady = center.addObserver(name, [&](const QVNotification& n) {
        if (n.object.value<quintptr>() != quintptr(QThread::currentThreadId()))
            onPostingThread = false;
        ++delivered;
    });
    constexpr int kThreads = 4, kPosts = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kPosts; ++i) {
                // This token goes at the end of each round, so the list of observers keeps
                // changing while other threads deliver from it.
                auto churn = center.addObserver(name, [](const QVNotification&) {});
                center.post(name, QVariant::fromValue(quintptr(QThread::currentThreadId())));
            }
        });
    for (auto& thread : threads)
        thread.join();
    // The steady observer must hear 4 * 2000 = 8000 posts; one lost or delivered twice would
    // change the sum.
    EXPECT_EQ(delivered.load(), kThreads * kPosts);
    EXPECT_TRUE(onPostingThread.load());
}
