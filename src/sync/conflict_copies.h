// Conflict copies inside a library package. When two machines change the same file at once,
// file-syncing tools keep both and put the other one beside the file under a marked name:
//     "0 (Ann's conflicted copy 2024-03-01).dat"     "0.sync-conflict-20240301-101500-ABCDEFG.dat"
//     "0_conflict-20240301-101500.dat"
// Machines only ever add numbered files, so the copies are merged additively: a file of a copy is
// copied to its place when nothing is there; an existing file is never overwritten, except a
// transaction file that fails its checksum by a copy that passes. Merged copies are removed.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// The name the file had before a syncing tool marked it as a conflict copy ("0.dat"), or none
/// when `fileName` carries no conflict marker.
std::optional<QString> syncConflictCopyCanonicalName(const QString& fileName);

/// What one resolution did (the read round only logs; tests look at it).
struct SyncConflictResolution {
    QStringList copies; ///< the conflict copies found, relative to the package
    int filesWritten = 0; ///< files copied to a missing place or over a broken transaction file
    int failures = 0; ///< files that could not be written; their copy is kept for the next round
    int copiesRemoved = 0;
};

/// Finds the conflict copies (files and folders) anywhere inside the package and merges them.
/// A copy is removed once all its non-empty files are in place or lost to an existing file; a copy
/// with a failed write stays to be tried again. Logs "🪢" lines (paths only); throws nothing. Runs
/// in the read round, one call at a time; the file accesses are plain.
SyncConflictResolution resolveConflictsAt(const QString& packagePath);
