/*
 * Checks the operation queue: order, limit, dependencies, cancelling, count reports and thread
 * priority. A new queue is suspended and has a limit of one, so the tests can fill it and look at
 * it before resume lets work start. RunLog makes operations that note their id and release a
 * semaphore. Most tests wait on that semaphore with a time limit and then on the queue itself,
 * because the release comes from inside the operation, before the queue has finished with it.
 */
#include "foundation/operation_queue.h"

#include "foundation/concurrency.h"

#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Upper limit for a wait, in milliseconds. A wait ends as soon as its permits are there, so the
// full time passes just when something is stuck.
constexpr int kGenerousMs = 20000;

/// Records the order in which operations ran.
struct RunLog {
    std::mutex mutex;
    std::vector<int> order;
    // Gains one permit for each operation that has run, so acquiring n permits waits for n
    // operations.
    QSemaphore finished;

    // The block keeps a pointer to this RunLog, which therefore has to live until the operation
    // has run or been dropped. The extra work is done before the id is noted and outside the lock,
    // so that operations can overlap in it.
    std::shared_ptr<QVOperation> make(int id, std::function<void()> extra = {})
    {
        return std::make_shared<QVBlockOperation>([this, id, extra] {
            if (extra)
                extra();
            {
                std::lock_guard lock(mutex);
                order.push_back(id);
            }
            // Released after the id is stored, so a test that gets its permits finds those ids in
            // the list.
            finished.release();
        });
    }
    // Hands out a copy made under the lock, so the caller can compare it while operations still
    // run.
    std::vector<int> ran()
    {
        std::lock_guard lock(mutex);
        return order;
    }
};

} // namespace

TEST(OperationQueue, SuspendedQueueRunsNothingUntilResumed)
{
    QVOperationQueue queue(QStringLiteral("import"));
    RunLog log;
    queue.addOperation(log.make(1));
    queue.addOperation(log.make(2));
    EXPECT_EQ(queue.name(), QStringLiteral("import"));
    EXPECT_TRUE(queue.isSuspended());
    EXPECT_EQ(queue.maxConcurrentOperationCount(), 1);
    // Operations count from the moment they are added, even though none may start yet.
    EXPECT_EQ(queue.operationCount(), 2);
    EXPECT_TRUE(log.ran().empty());

    queue.resume();
    ASSERT_TRUE(log.finished.tryAcquire(2, kGenerousMs));
    // The second permit may arrive while the last operation is still being put away; without this
    // wait the count below could still be 1.
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.ran(), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(OperationQueue, NeverRunsMoreThanTheLimitAtOnce)
{
    for (const int limit : { 1, 3 }) {
        QVOperationQueue queue(QStringLiteral("limit"));
        queue.setMaxConcurrentOperationCount(limit);
        std::atomic_int running { 0 };
        std::atomic_int highest { 0 };
        RunLog log;
        for (int i = 0; i < 12; ++i)
            queue.addOperation(log.make(i, [&] {
                const int now = ++running;
                int seen = highest.load();
                // Raises the highest value seen without a lock. A failed exchange loads the
                // current value into seen: if this thread has 2 and another has just stored 3,
                // then 2 > 3 is false and the loop ends without lowering it.
                while (now > seen && !highest.compare_exchange_weak(seen, now)) { }
                // Give the others a chance to start while this one runs.
                for (int spin = 0; spin < 2000; ++spin)
                    std::this_thread::yield();
                --running;
            }));
        queue.resume();
        ASSERT_TRUE(log.finished.tryAcquire(12, kGenerousMs)) << limit;
        queue.waitUntilAllOperationsAreFinished();
        // The lower bound is just 1, since the scheduler gives no promise that operations really
        // overlap.
        EXPECT_LE(highest.load(), limit);
        EXPECT_GE(highest.load(), 1);
    }
}

TEST(OperationQueue, RunsAnOperationOnlyAfterItsDependencies)
{
    // The completion depends on three operations; raising the limit later lets them run side by
    // side, and the completion still runs last.
    QVOperationQueue queue(QStringLiteral("deps"));
    RunLog log;
    auto completion = log.make(99);
    std::vector<std::shared_ptr<QVOperation>> items;
    for (int i = 1; i <= 3; ++i) {
        items.push_back(log.make(i));
        completion->addDependency(items.back());
    }
    // The completion goes in first, so by order of adding it would run first. Its dependencies
    // alone hold it back.
    queue.addOperation(completion);
    for (const auto& item : items)
        queue.addOperation(item);
    // Eight is more than the four operations here, so the limit cannot be what puts them in order.
    queue.setMaxConcurrentOperationCount(8);
    queue.resume();
    ASSERT_TRUE(log.finished.tryAcquire(4, kGenerousMs));
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_EQ(log.ran().size(), 4u);
    // The three items may finish in any order, so the test looks at the last id alone.
    EXPECT_EQ(log.ran().back(), 99);
    EXPECT_TRUE(completion->isFinished());
    EXPECT_TRUE(completion->dependencies().empty()) << "a finished operation lets go of what it waited for";
}

TEST(OperationQueue, WaitsForADependencyOfAnotherQueue)
{
    QVOperationQueue first(QStringLiteral("first"));
    QVOperationQueue second(QStringLiteral("second"));
    RunLog log;
    auto earlier = log.make(1);
    auto later = log.make(2);
    later->addDependency(earlier);
    second.addOperation(later);
    // The second queue is free to run while the operation it waits for is not yet in a queue.
    second.resume();
    first.addOperation(earlier);
    // A wait of 0 ms just looks: no operation may have run at this point.
    EXPECT_FALSE(log.finished.tryAcquire(1, 0));
    // Finishing the earlier operation here has to wake the other queue, which gets no further call
    // from the test.
    first.resume();
    ASSERT_TRUE(log.finished.tryAcquire(2, kGenerousMs));
    second.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(log.ran(), (std::vector<int> { 1, 2 }));
}

TEST(OperationQueue, CancelledOperationsLeaveWithoutRunning)
{
    struct Case {
        const char* name;
        bool cancelAll;
    };
    for (const Case& c : { Case { "one operation", false }, Case { "all operations", true } }) {
        QVOperationQueue queue(QStringLiteral("cancel"));
        RunLog log;
        auto cancelled = log.make(1);
        auto dependent = log.make(2);
        dependent->addDependency(cancelled);
        queue.addOperation(cancelled);
        queue.addOperation(dependent);
        if (c.cancelAll)
            queue.cancelAllOperations();
        else
            cancelled->cancel();
        queue.resume();
        if (c.cancelAll) {
            // Cancelled blocks never run and so release no permit; the queue itself is the one
            // thing to wait for here.
            queue.waitUntilAllOperationsAreFinished();
            EXPECT_TRUE(log.ran().empty()) << c.name;
        } else {
            // The dependent runs: a cancelled dependency counts as finished.
            ASSERT_TRUE(log.finished.tryAcquire(1, kGenerousMs)) << c.name;
            queue.waitUntilAllOperationsAreFinished();
            EXPECT_EQ(log.ran(), (std::vector<int> { 2 })) << c.name;
        }
        // Cancelled operations end up finished although their block did not run, which is what
        // lets a dependent go ahead.
        EXPECT_TRUE(cancelled->isFinished()) << c.name;
        EXPECT_EQ(queue.operationCount(), 0) << c.name;
    }
}

TEST(OperationQueue, ReportsEveryCountChangeAndEndsAtZero)
{
    QVOperationQueue queue(QStringLiteral("count"));
    std::mutex mutex;
    std::vector<int> counts;
    QSemaphore empty;
    // Reports may come from worker threads, so the list needs the lock. While the operations are
    // being added the queue is suspended and its count only grows, so the permit for 0 cannot come
    // early.
    queue.setOperationCountHandler([&](int count) {
        {
            std::lock_guard lock(mutex);
            counts.push_back(count);
        }
        if (count == 0)
            empty.release();
    });
    RunLog log;
    for (int i = 0; i < 5; ++i)
        queue.addOperation(log.make(i));
    queue.setMaxConcurrentOperationCount(4);
    queue.resume();
    ASSERT_TRUE(empty.tryAcquire(1, kGenerousMs));
    std::lock_guard lock(mutex);
    // Five additions and five endings make ten reports. The additions come from this thread in
    // order; the endings may come from up to four workers, so just the final 0 is checked among
    // them.
    ASSERT_EQ(counts.size(), 10u);
    EXPECT_EQ((std::vector<int>(counts.begin(), counts.begin() + 5)), (std::vector<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(counts.back(), 0);
}

TEST(OperationQueue, ListsQueuedOperationsAndIgnoresAnOperationAddedTwice)
{
    QVOperationQueue queue(QStringLiteral("list"));
    RunLog log;
    auto a = log.make(1);
    auto b = log.make(2);
    queue.addOperation(a);
    queue.addOperation(b);
    // The second addition changes nothing: the operation keeps its first place and is listed once.
    queue.addOperation(a);
    EXPECT_EQ(queue.operations(), (std::vector<std::shared_ptr<QVOperation>> { a, b }));
    // The queue was never resumed, so cancelled operations must leave even while it is suspended.
    queue.cancelAllOperations();
    EXPECT_TRUE(queue.operations().empty());
}

TEST(OperationQueue, BackgroundQueuesRunOnLowPriorityThreadsOfTheirOwn)
{
    struct Seen {
        int nice = 0;
        QThread::Priority priority = QThread::InheritPriority;
    };
    // Runs one block on the queue and reports the nice value and Qt priority of the thread it ran
    // on. The block writes to local variables, so the wait must succeed before they go out of
    // scope.
    const auto seenBy = [](QVOperationQueue& queue) {
        Seen seen;
        QSemaphore done;
        queue.addOperation([&] {
            seen.nice = qvCurrentThreadNiceValue();
            seen.priority = QThread::currentThread()->priority();
            done.release();
        });
        EXPECT_TRUE(done.tryAcquire(1, kGenerousMs));
        return seen;
    };
    // New threads start from the nice value of the process. If that is already higher than the
    // background value, the background threads are expected to have at least that, hence the
    // maximum in the check below.
    const int processNice = qvCurrentThreadNiceValue();
    QVOperationQueue background(QStringLiteral("background"));
    background.setPriority(QVQueuePriority::background);
    background.setMaxConcurrentOperationCount(4);
    background.resume();
    QVOperationQueue normal(QStringLiteral("normal"));
    normal.setMaxConcurrentOperationCount(4);
    normal.resume();
    EXPECT_EQ(normal.priority(), QVQueuePriority::normal);
    EXPECT_EQ(background.priority(), QVQueuePriority::background);
    // Turn about, so that a worker of one kind, once free, could be handed work of the other.
    for (int round = 0; round < 4; ++round) {
        const Seen low = seenBy(background);
        EXPECT_GE(low.nice, std::max(kBackgroundNiceValue, processNice)) << round;
        EXPECT_EQ(low.priority, QThread::LowPriority) << round;
        const Seen ordinary = seenBy(normal);
        // A worker that had been lowered for the background queue and then reused would still show
        // its raised nice value here.
        EXPECT_EQ(ordinary.nice, processNice) << round;
        EXPECT_NE(ordinary.priority, QThread::LowPriority) << round;
    }
    EXPECT_EQ(qvCurrentThreadNiceValue(), processNice) << "the calling thread is left alone";
}
