// Finding the highest numbered file a client has written in nested index folders (transactions
// and assets), so that a counter is never set below what is already on disk.
#pragma once

#include <QString>

#include <optional>

/// The highest index that has a file below `clientFolder` in the nested layout ("1/0.dat",
/// "2/1/0.dat" …) with `extension` (possibly empty); none when there is no such file. Entries that
/// are not canonical numbers are ignored. Reads only; any thread.
std::optional<qint64> highestNestedIndexOnDisk(const QString& clientFolder, const QString& extension);
