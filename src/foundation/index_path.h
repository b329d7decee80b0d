// Paths of numbered files in nested folders, so that no folder holds more than 1000 entries
// and every number has its own path (the leading digit count keeps 1001 apart from 1000001).
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// The digit count followed by the digits of `number` in `base`, most significant first, each as a
/// decimal text without leading zeros: 1000 in base 1000 gives ["2", "1", "0"].
/// A base below 2 is a programming error: it is logged and gives an empty list.
QStringList qvDigits(quint64 number, int base);

/// Absolute path of the numbered file below `baseFolder`: one folder for the base-1000 digit count,
/// one per further digit, and the last digit plus `suffix` as the file name (1000 gives
/// "2/1/0.dat"). Unless `noCreate`, the folders are created first; when that fails, the result is
/// empty and `error` (if given) holds the file system's reason. Never writes the file. Any thread.
std::optional<QString> qvNestedDirectoryURL(
    quint64 number, const QString& baseFolder, const QString& suffix, bool noCreate, QString* error = nullptr);
