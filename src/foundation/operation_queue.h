// A named queue of operations run on worker threads: at most a set number at once, each only after
// the operations it depends on, with a report of every change of the number of operations it holds.
#pragma once

#include "foundation/operation.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

/// How the scheduler treats a queue's worker threads.
enum class QVQueuePriority {
    normal,
    /// Work the user does not wait on, such as imports: low thread priority and a higher nice value,
    /// so the window stays responsive while it runs.
    background,
};

class QVOperationQueue {
public:
    /// Operation counts arrive on the thread that changed the count, one call at a time and in the
    /// order of the changes.
    using CountHandler = std::function<void(int count)>;

    /// A suspended queue that runs one operation at a time.
    explicit QVOperationQueue(const QString& name);
    /// Cancels what it holds and returns without waiting: running operations end on their threads.
    ~QVOperationQueue();
    QVOperationQueue(const QVOperationQueue&) = delete;
    QVOperationQueue& operator=(const QVOperationQueue&) = delete;

    QString name() const;

    /// Queues the operation; it runs once the queue is resumed, a slot is free and its dependencies
    /// have finished. An operation already queued (here or elsewhere) or finished is ignored. Any
    /// thread.
    void addOperation(std::shared_ptr<QVOperation> operation);
    /// Queues a closure as an operation and answers it.
    std::shared_ptr<QVOperation> addOperation(std::function<void()> block);

    /// The operations queued or running, in the order they were added. Any thread.
    std::vector<std::shared_ptr<QVOperation>> operations() const;
    int operationCount() const;

    int maxConcurrentOperationCount() const;
    /// At least 1; raising it starts waiting operations at once.
    void setMaxConcurrentOperationCount(int count);

    QVQueuePriority priority() const;
    /// Operations started from now on run on worker threads of that priority; running ones keep theirs.
    void setPriority(QVQueuePriority priority);

    bool isSuspended() const;
    /// A suspended queue starts nothing (running operations go on); resuming starts what is ready.
    void setSuspended(bool suspended);
    void resume() { setSuspended(false); }

    /// Cancels every operation held: those that have not started leave the queue without running.
    void cancelAllOperations();
    /// Blocks until the queue holds nothing. Not on a thread the running operations wait for.
    void waitUntilAllOperationsAreFinished() const;

    /// Replaces the count handler; none stops the reports. Any thread.
    void setOperationCountHandler(CountHandler handler);

private:
    struct State;
    std::shared_ptr<State> m_state;
};
