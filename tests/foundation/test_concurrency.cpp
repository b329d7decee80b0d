/*
 * Exercises thread detection, blocking waits, pool operations, debouncing and serial queues with
 * real threads. The test bodies run on the main thread, so work queued for that thread gets its
 * turn only while waitUntil keeps the event loop going. Flags polled across threads are atomic or
 * guarded by a mutex; plain variables rely on a join, a completed wait or staying on one thread.
 */
#include "event_wait.h"
#include <gtest/gtest.h>

#include "foundation/concurrency.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Runs `work` on a plain worker thread while the main loop keeps running; gives its result.
template <typename T> T onWorker(std::function<T()> work)
{
    // Needs no atomic: the worker writes it before setting `finished`, and it is read only after
    // the join.
    T result {};
    std::atomic_bool finished { false };
    std::thread worker([&] {
        result = work();
        finished = true;
    });
    // Joining straight away would block the main loop, and work that calls qvSyncOnMain could
    // never finish. A failed wait must still reach the join, because destroying a joinable
    // std::thread ends the process.
    EXPECT_TRUE(waitUntil([&] { return finished.load(); }));
    worker.join();
    return result;
}

} // namespace

TEST(Concurrency, MainThreadIsRecognised)
{
    EXPECT_TRUE(qvIsMainThread());
    EXPECT_FALSE(onWorker<bool>([] { return qvIsMainThread(); }));
    // -1 means "not run yet"; the lambda stores 0 or 1, so a wrong answer can be told from a late
    // one.
    std::atomic_int inPool { -1 };
    QThreadPool::globalInstance()->start([&] { inPool = qvIsMainThread(); });
    ASSERT_TRUE(waitUntil([&] { return inPool.load() != -1; }));
    EXPECT_EQ(inPool.load(), 0);
    std::atomic_int queuedToMain { -1 };
    std::thread([&] {
        // The posting thread is joined before the loop delivers this call, so the inner lambda may
        // refer to the test's locals but not to that thread's own.
        QMetaObject::invokeMethod(
            qApp, [&] { queuedToMain = qvIsMainThread(); }, Qt::QueuedConnection);
    }).join();
    ASSERT_TRUE(waitUntil([&] { return queuedToMain.load() != -1; }));
    EXPECT_EQ(queuedToMain.load(), 1);
}

TEST(Concurrency, SyncOnMainRunsThereAndWaits)
{
    bool ranAtOnce = false;
    qvSyncOnMain([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce) << "on the main thread the block runs before the call returns";

    const auto fromWorker = onWorker<QString>([] {
        bool onMain = false;
        qvSyncOnMain([&] { onMain = qvIsMainThread(); });
        return QString::fromLatin1(onMain ? "ran on main before returning" : "wrong");
    });
    EXPECT_EQ(fromWorker, QStringLiteral("ran on main before returning"));
}

TEST(Concurrency, WaitTimesOutOrSucceeds)
{
    // Shared, because the block is still parked in acquire() when qvWait gives up and may outlive
    // this test's scope.
    auto release = std::make_shared<QSemaphore>(0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(qvWait(QVAsyncBlock([release](std::function<void()> done) {
        release->acquire();
        done();
    }),
        0.05));
    // Allows 5 ms less than the 50 ms asked for, as timers and clock readings are coarse.
    EXPECT_GE(clock.elapsed(), 45);
    release->release(); // the block runs on to its end after the time-out

    EXPECT_TRUE(qvWait([] {}, 5.0));
    EXPECT_TRUE(qvWait(QVAsyncBlock([](std::function<void()> done) {
        std::thread([done] {
            done();
            done();
        }).detach(); // finished later, elsewhere; twice is harmless
    }),
        5.0));
    EXPECT_FALSE(qvWait(QVAsyncBlock([](const std::function<void()>&) {}), 0.02)) << "done never called";
}

TEST(Concurrency, WaitStartsItsBlockEvenWhenThePoolIsBusy)
{
    // Each pool thread is taken by a waiter. If qvWait queued its block in this same pool, the
    // waiters would hold the threads their blocks need and run into the time-out.
    auto* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    std::atomic_int finishedWaits { 0 }, successes { 0 };
    for (int i = 0; i < threads; ++i)
        pool->start([&] {
            // Adds 1 or 0 before `finishedWaits` rises, so the sum is complete once all waits are
            // counted. The 20 s limit below outlasts the 10 s waits, so failed ones are counted
            // too.
            successes += qvWait([] {}, 10.0);
            ++finishedWaits;
        });
    ASSERT_TRUE(waitUntil([&] { return finishedWaits.load() == threads; }, 20000));
    EXPECT_EQ(successes.load(), threads);
}

TEST(Concurrency, AsyncBlockOperationsHoldTheirSlotUntilDone)
{
    QThreadPool queue;
    queue.setMaxThreadCount(1);
    std::mutex mutex;
    QStringList events;
    auto note = [&](const char* event) {
        std::lock_guard lock(mutex);
        events << QString::fromLatin1(event);
    };
    std::function<void()> finishFirst;
    queue.start(new QVAsyncBlockOperation([&](std::function<void()> done) {
        note("first started");
        // Taken only after note() has returned: note() locks the same non-recursive mutex, and
        // holding it across that call would deadlock.
        std::lock_guard lock(mutex);
        finishFirst = [done, &note] {
            note("first done");
            done();
        };
    }));
    queue.start(new QVAsyncBlockOperation([&](std::function<void()> done) {
        note("second started");
        done();
    }));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return bool(finishFirst);
    }));
    EXPECT_FALSE(queue.waitForDone(100)) << "the first operation keeps the only slot while its block is out";
    // Called without the mutex, since the stored function locks it through note(). Running it on
    // another thread shows that `done` need not come from the pool.
    std::thread([&] { finishFirst(); }).join();
    ASSERT_TRUE(queue.waitForDone(5000));
    EXPECT_EQ(events, QStringList({ "first started", "first done", "second started" }));
}

TEST(Concurrency, DebouncerRunsOnlyTheLastActionOnceAfterTheQuietTime)
{
    constexpr double kDelay = 0.05;
    QVDebouncer debouncer(kDelay);
    QStringList ran;
    QElapsedTimer sinceLastCall;
    for (int i = 0; i < 10; ++i) {
        sinceLastCall.start();
        debouncer.call([&ran, i] { ran << QStringLiteral("%1 main=%2").arg(i).arg(qvIsMainThread()); });
    }
    ASSERT_TRUE(waitUntil([&] { return !ran.isEmpty(); }));
    // The clock restarts before each call, so it measures from the tenth one. 0.05 s gives 50 ms,
    // less 1 ms for rounding.
    EXPECT_GE(sinceLastCall.elapsed(), qint64(kDelay * 1000) - 1);
    EXPECT_EQ(ran, QStringList({ "9 main=1" })) << "earlier timers were due first, so none is left";

    // A later burst starts anew; a call from a worker thread still runs on the main thread.
    std::thread([&] {
        debouncer.call([&ran] { ran << QStringLiteral("worker main=%1").arg(qvIsMainThread()); });
    }).join();
    ASSERT_TRUE(waitUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran.last(), QStringLiteral("worker main=1"));
}

TEST(Concurrency, DestroyedDebouncerNeverRuns)
{
    // That something never runs can't be waited for, so the second debouncer acts as a marker:
    // when it has fired, the 20 ms delay of the first has passed as well.
    bool cancelledRan = false, laterRan = false;
    auto doomed = std::make_unique<QVDebouncer>(0.02);
    doomed->call([&] { cancelledRan = true; });
    QVDebouncer later(0.04); // due after the destroyed one would have been
    later.call([&] { laterRan = true; });
    doomed.reset();
    ASSERT_TRUE(waitUntil([&] { return laterRan; }));
    EXPECT_FALSE(cancelledRan);
}

TEST(Concurrency, SerialQueuesAreLabelledAndSerial)
{
    QVSerialDispatchQueue a, b;
    const QString prefix = QStringLiteral("de.vantrel.qvSerialDispatchQueue.");
    EXPECT_TRUE(a.label().startsWith(prefix));
    EXPECT_EQ(a.label().size(), prefix.size() + 26);
    EXPECT_NE(a.label(), b.label());

    std::vector<int> order;
    // fetch_add returns the count before the increment, so anything but 0 means another block is
    // inside. `order` has no lock and depends on the same one-at-a-time rule.
    std::atomic_int running { 0 }, overlaps { 0 };
    for (int i = 0; i < 50; ++i)
        a.async([&, i] {
            if (running.fetch_add(1) != 0)
                ++overlaps;
            order.push_back(i);
            running.fetch_sub(1);
        });
    bool nestedRanInline = false;
    // The sync block queues behind the 50 async ones, which makes reading `order` afterwards
    // valid. The nested call must run inline, since waiting for its own queue would deadlock.
    a.sync([&] {
        EXPECT_TRUE(a.isCurrent());
        a.sync([&] { nestedRanInline = true; }); // no wait for itself
    });
    EXPECT_TRUE(nestedRanInline);
    EXPECT_FALSE(a.isCurrent());
    ASSERT_EQ(order.size(), 50u) << "sync returns after everything queued before it";
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_EQ(overlaps.load(), 0);
}
