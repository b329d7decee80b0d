// Putting a finished file in place without ever replacing what another writer put there first,
// on any local or network file system. POSIX calls only; any thread.
#pragma once

#include <QByteArray>

/// What became of a move that refuses to replace.
enum class NoReplaceMoveResult {
    moved,
    exists, ///< something is at the target; the source is left
    failed, ///< the source is left; the errno is given
};

/// Writes all of `data` to the open descriptor `fd` (retrying interrupted writes) and flushes it to
/// the disk. False with the errno in `*code` on failure (EIO for a write that wrote nothing).
bool writeAllAndSync(int fd, const QByteArray& data, int* code);

/// Moves the file `from` to `to` unless something is at `to` (both encoded paths): the rename that
/// refuses to replace, else a hard link (file systems without that rename), else an exclusive
/// create of `to` holding `data`, the file's content (file systems without hard links). `from` is
/// gone only after `moved`; `*code` is set only for `failed`.
NoReplaceMoveResult moveFileNoReplace(const QByteArray& from, const QByteArray& to, const QByteArray& data, int* code);
