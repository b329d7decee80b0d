// The main-queue entry of the application code: runs work on the GUI thread.
#pragma once

#include <functional>

class ZimQueue {
public:
    /// True on the GUI thread.
    static bool isMain();
    /// Runs `block` on the GUI thread: queued when `async`; otherwise at once when called on the GUI
    /// thread, else queued and waited for (the GUI thread's event loop must be running).
    static void main(std::function<void()> block, bool async);
};
