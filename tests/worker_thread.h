// Running test code off the main thread: blocking calls of the code under test refuse the main
// thread.
#pragma once

#include <functional>
#include <thread>

/// Runs `work` on a thread of its own and waits for it.
inline void onWorker(const std::function<void()>& work)
{
    std::thread thread(work);
    thread.join();
}
