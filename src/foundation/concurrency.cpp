/*
 * Helpers for moving work between threads and waiting for it: blocking calls onto the main thread
 * or a pool, thread priority, a debouncer and a serial queue. Waiting is built on semaphores
 * released by a done callback, which is shared so that a late call after a timeout still finds its
 * semaphore. The debouncer marks its calls with generations instead of stopping timers, and the
 * serial queue gets its order from a pool with a single thread.
 */
#include "foundation/concurrency.h"

#include "foundation/identifiers.h"
#include "foundation/log.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

namespace {

// A `done` callback that releases `semaphore` once, however often it is called.
std::function<void()> makeDone(const std::shared_ptr<QSemaphore>& semaphore)
{
    auto fired = std::make_shared<std::atomic_bool>(false);
    return [semaphore, fired] {
        if (!fired->exchange(true))
            semaphore->release();
    };
}

int toMilliseconds(double seconds)
{
    // The negated test also catches NaN. Rounding up keeps short waits from becoming none: 0.0004
    // s gives 1 ms, and an infinite wait is capped at the largest int.
    if (!(seconds > 0))
        return 0;
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
}

} // namespace

bool qvIsMainThread() { return zimQueueIsMain(); }

void qvSyncOnMain(const std::function<void()>& block)
{
    auto* app = QCoreApplication::instance();
    // A blocking queued call to the own thread would deadlock, so the main thread runs the block
    // directly, as does any thread while no application object exists.
    if (!app || qvIsMainThread()) {
        block();
        return;
    }
    // The caller sleeps until the main event loop has run the block, so it must not hold a lock
    // the main thread may need.
    QMetaObject::invokeMethod(
        app, [&block] { block(); }, Qt::BlockingQueuedConnection);
}

bool qvWait(QVAsyncBlock block, double timeoutSeconds)
{
    auto semaphore = std::make_shared<QSemaphore>(0);
    auto task = [block = std::move(block), done = makeDone(semaphore)] { block(done); };
    // A busy pool (for instance because its threads all wait here) must not keep the block from
    // starting, so it then gets a thread of its own.
    if (!QThreadPool::globalInstance()->tryStart(task))
        std::thread(std::move(task)).detach();
    // A timeout ends the wait, not the block, which keeps running; whatever it refers to must
    // therefore outlive this call.
    return semaphore->tryAcquire(1, toMilliseconds(timeoutSeconds));
}

bool qvWait(std::function<void()> block, double timeoutSeconds)
{
    return qvWait(QVAsyncBlock([block = std::move(block)](const std::function<void()>& done) {
        block();
        done();
    }),
        timeoutSeconds);
}

bool qvLowerCurrentThreadPriority()
{
    // A higher nice value means lower priority, so a thread already at or beyond the target is
    // left alone rather than raised.
    if (qvCurrentThreadNiceValue() >= kBackgroundNiceValue)
        return true;
    // On Linux the nice value belongs to each thread: this changes the calling thread only.
    return setpriority(PRIO_PROCESS, id_t(gettid()), kBackgroundNiceValue) == 0;
}

int qvCurrentThreadNiceValue()
{
    // -1 is also a valid answer: only errno tells a failure.
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, id_t(gettid()));
    return errno == 0 ? value : 0;
}

void zrFinishSharedWorkers()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    // Drops tasks that have not started, then waits for the running ones; threads that qvWait
    // detached are outside the pool and not waited for.
    pool->clear();
    pool->waitForDone();
}

QVAsyncBlockOperation::QVAsyncBlockOperation(QVAsyncBlock block)
    : m_block(std::move(block))
{
    // The pool deletes the operation after run(), so it must not be touched once started.
    setAutoDelete(true);
}

void QVAsyncBlockOperation::run()
{
    auto semaphore = std::make_shared<QSemaphore>(0);
    m_block(makeDone(semaphore));
    // Keeps the pool thread occupied until done is called, with no timeout, so the block must call
    // it on every path.
    semaphore->acquire();
}

// Shared with the timers through weak pointers, so one that fires after the debouncer is gone
// finds nothing to run.
struct QVDebouncer::State {
    std::mutex mutex;
    quint64 generation = 0;
    std::function<void()> action;
};

QVDebouncer::QVDebouncer(double delaySeconds)
    : m_delay(delaySeconds)
    , m_state(std::make_shared<State>())
{
}

QVDebouncer::~QVDebouncer()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->generation;
    m_state->action = nullptr;
}

void QVDebouncer::call(std::function<void()> action)
{
    using Clock = std::chrono::steady_clock;
    const auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_delay));
    quint64 generation = 0;
    {
        std::lock_guard lock(m_state->mutex);
        // Each call outdates the timers before it. With a delay of 0.3 s and calls at 0 and 100
        // ms, the timer at 300 ms finds generation 2 instead of 1 and returns; the one at 400 ms
        // runs the action.
        generation = ++m_state->generation;
        m_state->action = std::move(action);
    }
    auto* app = QCoreApplication::instance();
    if (!app) {
        log().warn(QStringLiteral("#debounce no application object: the action cannot run"));
        return;
    }
    const std::weak_ptr<State> weak = m_state;
    auto fire = [weak, generation] {
        const auto state = weak.lock();
        if (!state)
            return;
        std::function<void()> pending;
        {
            std::lock_guard lock(state->mutex);
            if (state->generation != generation)
                return; // replaced or cancelled
            pending = std::move(state->action);
            state->action = nullptr;
        }
        // Run outside the lock, so the action may itself call the debouncer.
        if (pending)
            pending();
    };
    // Timers belong to the main thread, so an off-main call schedules there; the due time stays
    // counted from the call.
    auto schedule = [app, due, fire] {
        // Rounded up so as not to fire early, and held at 0 when reaching the main thread took
        // longer than the delay.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        QTimer::singleShot(std::max<qint64>(0, left.count()), Qt::PreciseTimer, app, fire);
    };
    if (qvIsMainThread())
        schedule();
    else
        QMetaObject::invokeMethod(app, schedule, Qt::QueuedConnection);
}

namespace {
thread_local const QVSerialDispatchQueue* currentSerialQueue = nullptr;
}

QVSerialDispatchQueue::QVSerialDispatchQueue()
    : m_label(QStringLiteral("de.vantrel.qvSerialDispatchQueue.") + qvUUID())
    , m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
    m_pool->setObjectName(m_label);
}

// Queued blocks still run to the end, as they use this object; destroying the queue from one of
// its own blocks would wait forever.
QVSerialDispatchQueue::~QVSerialDispatchQueue() { m_pool->waitForDone(); }

void QVSerialDispatchQueue::async(std::function<void()> block)
{
    m_pool->start([this, block = std::move(block)] {
        // Marks the thread as this queue's while the block runs, which is what isCurrent() tests.
        const auto* outer = std::exchange(currentSerialQueue, this);
        block();
        currentSerialQueue = outer;
    });
}

void QVSerialDispatchQueue::sync(const std::function<void()>& block)
{
    // Waiting here on the queue's only thread would deadlock, so a nested block runs at once,
    // ahead of those already queued.
    if (isCurrent()) {
        block();
        return;
    }
    QSemaphore finished;
    async([&block, &finished] {
        block();
        finished.release();
    });
    finished.acquire();
}

bool QVSerialDispatchQueue::isCurrent() const { return currentSerialQueue == this; }
