/*
 * Runs queued operations on shared thread pools while each queue keeps its own limit and order.
 * The data sits in a State held by shared_ptr, so workers can finish after the queue object is
 * gone. Adding, cancelling, resuming, a new limit and a finished operation or dependency all lead
 * to State::schedule, which chooses work under the mutex and acts on it unlocked. start passes an
 * operation to a pool; its worker frees the slot and schedules again.
 */
#include "foundation/operation_queue.h"

#include "foundation/concurrency.h"
#include "foundation/log.h"

#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <unordered_set>

namespace {

/// The worker threads of every queue; each queue keeps its own limit, so the pool only caps the
/// process as a whole. Never destroyed: a worker may be the last holder of a queue's state.
QThreadPool* workerPool()
{
    // A static local is initialised once, even when several queues start work at the same moment.
    // With 8 ideal threads the cap is max(64, 32) = 64; with 32 it is 128.
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(64, QThread::idealThreadCount() * 4));
        return created;
    }();
    return pool;
}

/// The worker threads of background queues, kept apart: a thread's raised nice value cannot be
/// lowered again, so these threads never run work of a normal queue.
QThreadPool* backgroundWorkerPool()
{
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(std::max(64, QThread::idealThreadCount() * 4));
        // Qt's priorities leave the normal Linux policy alone; the nice value below is what counts.
        created->setThreadPriority(QThread::LowPriority);
        return created;
    }();
    return pool;
}

void lowerWorkerPriorityOnce()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    // Set before the attempt, so a thread that fails logs it once and does not try again with each
    // operation.
    lowered = true;
    if (!qvLowerCurrentThreadPriority())
        log().info(QStringLiteral("#queue The nice value of a background worker could not be raised"));
}

} // namespace

struct QVOperationQueue::State : std::enable_shared_from_this<QVOperationQueue::State> {
    QString name;
    // Guards the operations, watched and the settings below. It is not recursive, so nothing that
    // may call back into the queue runs while it is held.
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    std::vector<std::shared_ptr<QVOperation>> operations;
    // Dependencies held by queued operations that another thread will report finished.
    std::unordered_set<const QVOperation*> watched;
    int running = 0;
    int maxConcurrent = 1;
    bool suspended = true;
    QVQueuePriority priority = QVQueuePriority::normal;

    std::mutex countMutex;
    CountHandler countHandler;

    // Takes countMutex first and mutex inside it, so callers must not hold mutex. The handler may
    // read the queue, but must not add operations or replace itself, as both need countMutex. When
    // A and B are added before either report, the handler gets 2 twice.
    void reportCount()
    {
        // Under its own lock, so reports come one at a time and the last one is the current count.
        std::lock_guard lock(countMutex);
        if (!countHandler)
            return;
        int count = 0;
        {
            std::lock_guard stateLock(mutex);
            count = int(operations.size());
        }
        countHandler(count);
    }

    // Sorts the operations into those to remove, start and watch, then acts once the mutex is
    // released, since start and the callbacks lock it again. With a limit of 2 and A waiting on a
    // dependency ahead of B and C, B and C start and A stays without using a slot.
    void schedule()
    {
        for (;;) {
            std::vector<std::shared_ptr<QVOperation>> removed;
            std::vector<std::shared_ptr<QVOperation>> starting;
            std::vector<std::shared_ptr<QVOperation>> toWatch;
            {
                std::lock_guard lock(mutex);
                for (auto it = operations.begin(); it != operations.end();) {
                    const std::shared_ptr<QVOperation>& operation = *it;
                    if (operation->isExecuting()) {
                        ++it;
                        continue;
                    }
                    // Tested before suspension and the limit, so a cancelled operation leaves even
                    // a suspended or full queue. The pointer is copied before erase because
                    // operation refers to the element itself.
                    if (operation->isCancelled()) {
                        removed.push_back(operation);
                        it = operations.erase(it);
                        continue;
                    }
                    if (!suspended && running < maxConcurrent) {
                        // Waiting on one dependency at a time: a batch's completion depends on
                        // every import of the batch, and each pass would otherwise walk them all.
                        if (auto pending = operation->firstUnfinishedDependency()) {
                            // Several operations may wait on one dependency; only the first insert
                            // registers a callback. That callback erases the key before it
                            // schedules, so the next pass can register again.
                            if (watched.insert(pending.get()).second)
                                toWatch.push_back(std::move(pending));
                        } else {
                            // Marked while the mutex is held, so a concurrent pass cannot start it
                            // a second time.
                            operation->setExecuting(true);
                            ++running;
                            starting.push_back(operation);
                        }
                    }
                    ++it;
                }
            }
            for (const auto& operation : starting)
                start(operation);
            for (const auto& dependency : toWatch) {
                std::weak_ptr<State> weak = weak_from_this();
                const QVOperation* key = dependency.get();
                dependency->whenFinished([weak, key] {
                    if (auto state = weak.lock()) {
                        {
                            std::lock_guard lock(state->mutex);
                            state->watched.erase(key);
                        }
                        state->schedule();
                    }
                });
            }
            if (removed.empty())
                return;
            for (const auto& operation : removed) {
                // Cleared first, so markFinished cannot come back into schedule through it; this
                // loop makes the next pass itself.
                operation->setChangeHandler({});
                operation->markFinished();
            }
            reportCount();
            idle.notify_all();
            // Operations that waited for the removed ones may be ready now.
        }
    }

    // Expects an operation that schedule has marked as executing and counted in running. The
    // captured self keeps the State alive until the worker is done.
    void start(const std::shared_ptr<QVOperation>& operation)
    {
        std::shared_ptr<State> self = shared_from_this();
        bool background = false;
        {
            std::lock_guard lock(mutex);
            background = priority == QVQueuePriority::background;
        }
        QThreadPool* pool = background ? backgroundWorkerPool() : workerPool();
        pool->start([self, operation, background] {
            if (background)
                lowerWorkerPriorityOnce();
            // An operation cancelled since it was scheduled skips main but still gives its slot
            // back below.
            if (!operation->isCancelled()) {
                try {
                    operation->main();
                } catch (const std::exception& exception) {
                    log().warn(QStringLiteral("#queue Operation of %1 raised: %2")
                                   .arg(self->name, QString::fromUtf8(exception.what())));
                } catch (...) {
                    log().warn(QStringLiteral("#queue Operation of %1 raised").arg(self->name));
                }
            }
            {
                // The slot is freed before the operation is reported finished, so a dependant
                // scheduled by that report finds room; with a limit of 1 it would otherwise still
                // see running at 1.
                std::lock_guard lock(self->mutex);
                std::erase(self->operations, operation);
                --self->running;
            }
            operation->setChangeHandler({});
            operation->markFinished();
            self->reportCount();
            self->idle.notify_all();
            self->schedule();
        });
    }
};

QVOperationQueue::QVOperationQueue(const QString& name)
    : m_state(std::make_shared<State>())
{
    m_state->name = name;
}

QVOperationQueue::~QVOperationQueue()
{
    // Removed first so that the cancellations below go unreported; taking countMutex also waits
    // out a report in progress.
    setOperationCountHandler({});
    cancelAllOperations();
}

QString QVOperationQueue::name() const { return m_state->name; }

void QVOperationQueue::addOperation(std::shared_ptr<QVOperation> operation)
{
    if (!operation || operation->isFinished() || operation->isExecuting())
        return;
    {
        std::lock_guard lock(m_state->mutex);
        if (std::find(m_state->operations.begin(), m_state->operations.end(), operation) != m_state->operations.end())
            return;
        m_state->operations.push_back(operation);
    }
    // Weak, so an operation held elsewhere does not prolong the life of the State.
    std::weak_ptr<State> weak = m_state;
    operation->setChangeHandler([weak] {
        if (auto state = weak.lock())
            state->schedule();
    });
    m_state->reportCount();
    m_state->schedule();
}

std::shared_ptr<QVOperation> QVOperationQueue::addOperation(std::function<void()> block)
{
    auto operation = std::make_shared<QVBlockOperation>(std::move(block));
    addOperation(operation);
    return operation;
}

std::vector<std::shared_ptr<QVOperation>> QVOperationQueue::operations() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->operations;
}

int QVOperationQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->operations.size());
}

int QVOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->maxConcurrent;
}

void QVOperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard lock(m_state->mutex);
        // A limit of 0 would let nothing start. Lowering it from 4 to 2 with 4 running stops none
        // of them; the next start waits until running is down to 1.
        m_state->maxConcurrent = std::max(1, count);
    }
    m_state->schedule();
}

QVQueuePriority QVOperationQueue::priority() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->priority;
}

void QVOperationQueue::setPriority(QVQueuePriority priority)
{
    std::lock_guard lock(m_state->mutex);
    m_state->priority = priority;
}

bool QVOperationQueue::isSuspended() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->suspended;
}

void QVOperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->suspended = suspended;
    }
    m_state->schedule();
}

void QVOperationQueue::cancelAllOperations()
{
    // operations() answers a copy, so the mutex is free while cancel runs and change handlers can
    // schedule.
    for (const auto& operation : operations())
        operation->cancel();
    m_state->schedule();
}

void QVOperationQueue::waitUntilAllOperationsAreFinished() const
{
    std::unique_lock lock(m_state->mutex);
    // A suspended queue with waiting operations blocks here until another thread resumes it or
    // cancels them.
    m_state->idle.wait(lock, [this] { return m_state->operations.empty() && m_state->running == 0; });
}

void QVOperationQueue::setOperationCountHandler(CountHandler handler)
{
    std::lock_guard lock(m_state->countMutex);
    m_state->countHandler = std::move(handler);
}
