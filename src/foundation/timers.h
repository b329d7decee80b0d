// Timers that run a callable: started at once or left for the caller to start.
#pragma once

#include <QTimer>

#include <functional>

/// A started timer of `seconds` that runs `block` at each timeout, once unless `repeats`. An
/// empty block makes a timer that does nothing. The timer belongs to `parent`; the caller stops
/// or deletes it. The thread's event loop runs it.
QTimer* scheduledTimerWithTimeInterval(
    double seconds, std::function<void()> block, bool repeats, QObject* parent = nullptr);
/// The same timer, not started.
QTimer* timerWithTimeInterval(double seconds, std::function<void()> block, bool repeats, QObject* parent = nullptr);
