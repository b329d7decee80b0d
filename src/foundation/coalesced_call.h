// One run of an action for any number of requests: views that follow the store (the document list,
// the sidebar) rebuild once for a burst of saves instead of once per save. The first request after
// a quiet spell runs the action in the next turn of the event loop; requests that come within
// `spacing` of a run wait until that much time has passed, and are answered by one run.
//
// Thread: the thread of the object (its event loop runs the action); request() and the others
// only there.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QVCoalescedCall : public QObject {
public:
    QVCoalescedCall(std::chrono::milliseconds spacing, std::function<void()> action, QObject* parent = nullptr);

    /// Asks for a run; several asks before it are one.
    void request();
    /// Whether a run was asked for and has not happened.
    bool isPending() const { return m_pending; }
    /// Runs now when a run is pending (for code that needs its result at once).
    void runIfPending();
    /// Forgets a pending run.
    void cancel();
    /// How many runs there were.
    int runCount() const { return m_runs; }

private:
    void run();

    std::chrono::milliseconds m_spacing;
    std::function<void()> m_action;
    QTimer m_timer;
    QElapsedTimer m_sinceRun;
    bool m_pending = false;
    int m_runs = 0;
};
