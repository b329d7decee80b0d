// How the interface reaches the open library without including the library layer: an opaque
// pointer handed to each controller, and a thin accessor for the library that is open now.
#pragma once

#include <QString>

#include <functional>

/// The open library document; defined by the library layer.
class ZRQuorvelLibrary;

/// Answers the library that is open now (none before the first opening and after closing).
using ZRCurrentLibraryProvider = std::function<ZRQuorvelLibrary*()>;

/// Installs the accessor (the application installs the library layer's); an empty one removes it.
/// Main thread only.
void zrSetCurrentLibraryProvider(ZRCurrentLibraryProvider provider);
/// Whether an accessor is installed.
bool zrHasCurrentLibraryProvider();
/// The library open now, or none (also when no accessor is installed). Main thread only.
ZRQuorvelLibrary* zrCurrentLibrary();

/// A pointer as text for log lines ("0x…", or "(null)").
QString zrDescribePointer(const void* pointer);
