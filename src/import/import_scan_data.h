// The library's import of scanned data: the bytes become one PNG import of their own, whose
// document is selected when it is done.
#pragma once

#include <QByteArray>

class ZRQuorvelLibrary;

/// Queues `data` (one page or picture) with the library's import module as "public.png", from a
/// call queued on the main thread so the caller's event finishes first. Nothing when the library
/// is gone by then or has no import module. Main thread.
void qvLibraryHandleData(ZRQuorvelLibrary& library, const QByteArray& data);
