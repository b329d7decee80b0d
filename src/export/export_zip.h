// The export's archive: a folder's contents written as a ZIP file (libzip). Any thread; one call
// per archive.
#pragma once

#include <QString>

/// Writes every file and sub-folder of `folder` into a new ZIP archive at `target` (an existing file
/// there is replaced only once the archive is complete), named relative to the folder, so its
/// contents stand at the archive's top level. False (and no archive) when a file cannot be read or
/// the archive cannot be written; `error` then holds libzip's reason.
bool zrZipFolderContents(const QString& folder, const QString& target, QString* error = nullptr);

/// Writes the files and folders `items` (paths relative to `base`, folders with everything below
/// them) into a new ZIP archive at `target`, named relative to `base`. Items that do not exist, or
/// lie outside `base`, are left out; false when none is left or the archive cannot be written.
bool zrZipEntries(const QString& base, const QStringList& items, const QString& target, QString* error = nullptr);
