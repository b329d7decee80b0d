// Waiting in tests for something that arrives through the event loop: queued calls, timers, file
// notices. Bounded by time, not by rounds, so a loaded machine only makes the wait longer.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

/// Runs the event loop until `condition` holds or `ms` milliseconds pass; answers whether it holds.
inline bool waitUntil(const std::function<bool()>& condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
