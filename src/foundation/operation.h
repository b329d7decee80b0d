// The unit of work of an operation queue: it runs once on a worker thread, may be cancelled from
// any thread, and may wait for other operations to finish before it starts.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QVOperation {
public:
    QVOperation() = default;
    virtual ~QVOperation() = default;
    QVOperation(const QVOperation&) = delete;
    QVOperation& operator=(const QVOperation&) = delete;

    /// The work; runs on a worker thread of the queue. The base does nothing.
    virtual void main() { }

    /// Marks the operation cancelled: a queued one is not started, a running one polls
    /// `isCancelled` and ends early. Any thread. An override calls this one.
    virtual void cancel()
    {
        m_cancelled.store(true);
        notifyChanged();
    }
    bool isCancelled() const { return m_cancelled.load(); }

    /// The operation starts only after `other` has finished (or was cancelled before it started).
    /// Any thread; a dependency added once the operation runs has no effect.
    void addDependency(std::shared_ptr<QVOperation> other)
    {
        if (!other || other.get() == this)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_dependencies.push_back(std::move(other));
        }
        notifyChanged();
    }
    void removeDependency(const std::shared_ptr<QVOperation>& other)
    {
        {
            std::lock_guard lock(m_mutex);
            std::erase(m_dependencies, other);
        }
        notifyChanged();
    }
    std::vector<std::shared_ptr<QVOperation>> dependencies() const
    {
        std::lock_guard lock(m_mutex);
        return m_dependencies;
    }
    /// Every dependency has finished.
    bool dependenciesFinished() const { return firstUnfinishedDependency() == nullptr; }
    /// The first dependency still to finish; none when all have.
    std::shared_ptr<QVOperation> firstUnfinishedDependency() const
    {
        std::lock_guard lock(m_mutex);
        for (const auto& dependency : m_dependencies)
            if (!dependency->isFinished())
                return dependency;
        return nullptr;
    }

    bool isExecuting() const { return m_executing.load(); }
    /// Ran to its end, or left its queue cancelled without running.
    bool isFinished() const { return m_finished.load(); }

    /// Called once when the operation has finished; at once when it has already. Any thread; the
    /// call comes on the thread that finished the operation.
    void whenFinished(std::function<void()> action)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_finished.load()) {
                m_finishActions.push_back(std::move(action));
                return;
            }
        }
        action();
    }

    // For the queue that holds the operation.
    /// Called after a cancellation or a change of the dependencies; any thread.
    void setChangeHandler(std::function<void()> handler)
    {
        std::lock_guard lock(m_mutex);
        m_changed = std::move(handler);
    }
    void setExecuting(bool executing) { m_executing.store(executing); }
    void markFinished()
    {
        std::vector<std::function<void()>> actions;
        {
            std::lock_guard lock(m_mutex);
            m_executing.store(false);
            m_finished.store(true);
            m_changed = nullptr;
            actions.swap(m_finishActions);
            // A finished operation no longer needs the ones it waited for.
            m_dependencies.clear();
        }
        for (const auto& action : actions)
            action();
    }

private:
    void notifyChanged()
    {
        std::function<void()> changed;
        {
            std::lock_guard lock(m_mutex);
            changed = m_changed;
        }
        if (changed)
            changed();
    }

    std::atomic_bool m_cancelled { false };
    std::atomic_bool m_executing { false };
    std::atomic_bool m_finished { false };
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<QVOperation>> m_dependencies;
    std::vector<std::function<void()>> m_finishActions;
    std::function<void()> m_changed;
};

/// An operation whose work is a closure.
class QVBlockOperation : public QVOperation {
public:
    explicit QVBlockOperation(std::function<void()> block)
        : m_block(std::move(block))
    {
    }
    void main() override
    {
        if (m_block)
            m_block();
    }

private:
    std::function<void()> m_block;
};
