// Moving work between threads. The "main queue" is the event loop of the GUI thread (the thread
// of the application object); background work runs on Qt thread pools.
#pragma once

#include <QRunnable>
#include <QString>

#include <functional>
#include <memory>

class QThreadPool;

/// An asynchronous block: it starts its work and calls `done` once when the work has finished,
/// from any thread, at once or later. Calls of `done` after the first are ignored.
using QVAsyncBlock = std::function<void(std::function<void()> done)>;

/// True on the GUI thread, which runs the main event loop.
bool qvIsMainThread();

/// Runs `block` on the main thread and returns after it has finished; on the main thread it runs at
/// once. Blocks the caller: a caller must not hold anything the main thread is waiting for. Without
/// an application object there is no main loop, so the block runs on the calling thread.
void qvSyncOnMain(const std::function<void()>& block);

/// Starts `block` on the global thread pool and waits up to `timeoutSeconds` for it to call `done`.
/// True when it finished in time. After a time-out the block is not cancelled; it runs to its end.
/// Blocks the calling thread, so a block that needs the waiting thread ends only by the time-out.
bool qvWait(QVAsyncBlock block, double timeoutSeconds);

/// Runs `block` (which may block) on the global thread pool and waits up to `timeoutSeconds` for it
/// to return; same contract as the asynchronous form.
bool qvWait(std::function<void()> block, double timeoutSeconds);

/// The nice value background work runs at, the one `nice` gives by default.
inline constexpr int kBackgroundNiceValue = 10;

/// Lets the scheduler prefer every other thread to the calling one: on Linux the nice value of this
/// thread alone is raised to kBackgroundNiceValue (a higher one is kept). It cannot be lowered again
/// without privileges, so call it only on threads that do background work for good. True when the
/// thread now runs at that nice value or higher.
bool qvLowerCurrentThreadPriority();

/// The nice value of the calling thread; 0 where there is none to read.
int qvCurrentThreadNiceValue();

/// At the end of the process, while the application object still exists: drops the work still
/// queued on the shared thread pool and waits for what already runs. Qt waits for that pool only
/// once the application object is gone, too late for work that needs it. Main thread.
void zrFinishSharedWorkers();

/// An operation for a QThreadPool that holds its pool thread until its asynchronous block has called
/// `done`, so on a pool of one thread the blocks run strictly one after another. A block that never
/// calls `done` holds the thread for good. The pool deletes the operation after it ran (auto-delete).
class QVAsyncBlockOperation : public QRunnable {
public:
    explicit QVAsyncBlockOperation(QVAsyncBlock block);
    void run() override;

private:
    QVAsyncBlock m_block;
};

/// Collapses a burst of calls into one: the last action runs once on the main thread, `delay`
/// seconds after the last call. Destroying the debouncer cancels a pending action (one already
/// running runs to its end). Its owner serialises the calls of `call` and the destruction.
class QVDebouncer {
public:
    explicit QVDebouncer(double delaySeconds);
    ~QVDebouncer();
    QVDebouncer(const QVDebouncer&) = delete;
    QVDebouncer& operator=(const QVDebouncer&) = delete;

    /// Replaces any pending action by `action`, due after the quiet time. Any thread; needs the
    /// application object (without one the action is dropped with a warning).
    void call(std::function<void()> action);

    double delay() const { return m_delay; }

private:
    struct State;
    double m_delay;
    std::shared_ptr<State> m_state;
};

/// One serial queue with the unique label "de.vantrel.qvSerialDispatchQueue." + a new identifier.
/// Blocks run one at a time in the order submitted. Destroying the holder waits for queued blocks.
class QVSerialDispatchQueue {
public:
    QVSerialDispatchQueue();
    ~QVSerialDispatchQueue();
    QVSerialDispatchQueue(const QVSerialDispatchQueue&) = delete;
    QVSerialDispatchQueue& operator=(const QVSerialDispatchQueue&) = delete;

    QString label() const { return m_label; }

    /// Queues `block` and returns at once. Any thread.
    void async(std::function<void()> block);
    /// Queues `block` and returns after it has run. Called from a block of this queue, it runs the
    /// block at once instead of waiting for itself.
    void sync(const std::function<void()>& block);
    /// True while the calling thread runs a block of this queue.
    bool isCurrent() const;

private:
    QString m_label;
    std::unique_ptr<QThreadPool> m_pool;
};
