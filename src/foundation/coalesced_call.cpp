/*
 * Merges bursts of requests into single runs, using a pending flag and a one-shot timer.
 */
#include "foundation/coalesced_call.h"

#include <algorithm>

QVCoalescedCall::QVCoalescedCall(std::chrono::milliseconds spacing, std::function<void()> action, QObject* parent)
    : QObject(parent)
    , m_spacing(spacing)
    , m_action(std::move(action))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_pending)
            run();
    });
}

void QVCoalescedCall::request()
{
    if (m_pending)
        return;
    m_pending = true;
    // With a spacing of 100 ms and a run 30 ms ago, the wait is 70 ms; before the first run it is
    // 0.
    const qint64 since = m_sinceRun.isValid() ? m_sinceRun.elapsed() : m_spacing.count();
    m_timer.start(std::chrono::milliseconds(std::max<qint64>(0, m_spacing.count() - since)));
}

void QVCoalescedCall::runIfPending()
{
    if (m_pending)
        run();
}

void QVCoalescedCall::cancel()
{
    m_pending = false;
    m_timer.stop();
}

void QVCoalescedCall::run()
{
    // Cleared before the action, so a request made inside it schedules another run.
    m_pending = false;
    m_timer.stop();
    m_sinceRun.start();
    ++m_runs;
    m_action();
}
