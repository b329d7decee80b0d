/*
 * Builds a QTimer whose timeout runs the callable. The started variant is the unstarted one plus
 * start(), so both share interval and single-shot handling.
 */
#include "foundation/timers.h"

#include <cmath>

QTimer* timerWithTimeInterval(double seconds, std::function<void()> block, bool repeats, QObject* parent)
{
    auto* timer = new QTimer(parent);
    // Rounds to the nearest millisecond: 0.0004 s becomes 0 and 1.2345 s becomes 1235. A negative
    // duration counts as 0.
    timer->setInterval(std::chrono::milliseconds(std::max<long long>(0, std::llround(seconds * 1000))));
    timer->setSingleShot(!repeats);
    QObject::connect(timer, &QTimer::timeout, timer, [block = std::move(block)] {
        if (block)
            block();
    });
    return timer;
}

QTimer* scheduledTimerWithTimeInterval(double seconds, std::function<void()> block, bool repeats, QObject* parent)
{
    QTimer* timer = timerWithTimeInterval(seconds, std::move(block), repeats, parent);
    timer->start();
    return timer;
}
