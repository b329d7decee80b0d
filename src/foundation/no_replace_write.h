// Putting a finished file in place inside a folder tree that other machines share, without ever
// replacing what another writer put there first and without following a symbolic link out of the
// tree. POSIX calls only; any thread.
#pragma once

#include <QByteArray>
#include <QString>

/// Writes all of `data` to the open descriptor `fd` (retrying interrupted writes) and flushes it to
/// the disk. False with the errno in `*code` on failure (EIO for a write that wrote nothing).
bool writeAllAndSync(int fd, const QByteArray& data, int* code);

/// What became of a contained write.
enum class ContainedWriteResult {
    written,
    exists, ///< something is at the target and the write does not replace; it is left as it was
    failed, ///< nothing was written; the error says why
};

/// Writes `data` as the file `path`, which must lie below the folder `root`. Missing folders
/// between them are created; a symbolic link anywhere below `root` (a folder or the file itself)
/// refuses the write, so it can never land outside the tree. `root` itself may be a link. The
/// bytes go to an unnamed file first (or, on file systems without those, a hidden "."-name ending
/// in ".tmp") and appear under `path` complete, flushed and in one step; with `replace` false an
/// existing file is never replaced. An empty `root` means the folder of `path`.
ContainedWriteResult writeFileInside(
    const QString& root, const QString& path, const QByteArray& data, bool replace, QString* error);

/// Creates the folder `folder` and the missing folders between it and `root` (made too if missing),
/// never following a symbolic link below `root`. False with the reason in `error`.
bool makeFoldersInside(const QString& root, const QString& folder, QString* error);

/// Whether `name` is the name of a temporary file of `writeFileInside`: readers of the shared
/// tree skip such names.
bool isContainedWriteTemporaryName(const QString& name);

/// Removes the temporary files that an interrupted `writeFileInside` left below `folder` (files
/// only, symbolic links are not followed); answers how many were removed.
int removeContainedWriteLeftovers(const QString& folder);
