// The unit of work of an operation queue: it runs once on a worker thread, may be cancelled from
// any thread, and may wait for other operations to finish before it starts.
#pragma once

#include <atomic>

class QVOperation {
public:
    QVOperation() = default;
    virtual ~QVOperation() = default;
    QVOperation(const QVOperation&) = delete;
    QVOperation& operator=(const QVOperation&) = delete;

    /// The work; runs on a worker thread of the queue. The base does nothing.
    virtual void main() { }

    /// Marks the operation cancelled: a queued one is not started, a running one polls
    /// `isCancelled` and ends early. Any thread.
    virtual void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::atomic_bool m_cancelled { false };
};
