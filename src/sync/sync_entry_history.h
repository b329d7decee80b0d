// The per-attribute change history of one record and the rule that decides whether a remote change
// of one key replaces the local value: per key the history keeps the version and the writing client
// of the change it holds; a remote change wins when its version is higher, or equal and its writer
// sorts first. Every machine ends with the same winner whatever order it reads the changes in.
#pragma once

#include "foundation/json_value.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

/// The change a history key holds. An empty writer is a stamp of an older store without writer ids;
/// such a stamp counts as this machine's own.
struct SyncHistoryStamp {
    qint64 version = 0;
    QString writer;

    bool operator==(const SyncHistoryStamp&) const = default;
};

/// History keys are attribute names ("title", "archived", "deleted_") and, for the members of JSON
/// attributes, "attribute.member" ("tagsJson.<tag uid>").
using SyncHistory = QHash<QString, SyncHistoryStamp>;

/// The highest record version that machines exchange: every version fits a JSON reader that keeps
/// numbers as doubles, and no increment can overflow. A change record outside 0 … this is skipped.
inline constexpr qint64 kSyncMaxVersion = qint64(1) << 53;

/// Whether `version` is one that machines exchange.
constexpr bool syncIsExchangedVersion(qint64 version) { return version >= 0 && version <= kSyncMaxVersion; }

/// The version of the next local change of a record at `version`: one higher, but never above
/// `kSyncMaxVersion` (a version outside the range, read from an old store, counts as its bound).
qint64 syncNextVersion(qint64 version);

/// The engine's in-memory copy of one record's history.
struct SyncEntryHistory {
    qint64 version = 0; ///< the record's `syncTime_`: the highest version it has seen or made
    double timestamp = 0;
    SyncHistory history;
};

/// The history in the stored bytes of `syncHistory_`: {"key":[version,"writer"],…}; the older form
/// {"key":version} is read with an empty writer; members of another form are left out. Empty data
/// gives an empty history; data that is no JSON object logs "Error syncHistory.get: " (level 2) and
/// gives an empty history. Any thread.
SyncHistory syncHistoryFromData(const QByteArray& data);

/// The stored bytes of a history: compact JSON with sorted keys. Any thread.
QByteArray syncHistoryData(const SyncHistory& history);

/// Enters a local change of `key` in the history: it holds `version` written by `localClientId`.
void syncEnterLocalChange(SyncEntryHistory& entry, const QString& key, qint64 version, const QString& localClientId);

/// What the reader knows of one remote change when it asks the rule about one key.
struct SyncRemoteChange {
    qint64 version = 0; ///< the change record's `_v`
    QString clientId; ///< the folder the transaction file came from
    QString entity; ///< for log lines
    QString uid; ///< for log lines
};

/// The conflict rule for `key` of one remote change against the record's working history. True:
/// apply the remote value; the history then holds (version, client) for the key, and `appliedKeys`
/// holds the key. False leaves both unchanged. Log lines ("#sync #read", never values) are left out
/// while `freshBuild` is set. Any thread; the caller owns `entry` and `appliedKeys`.
bool changeNewerAsHistory(const QString& key, SyncEntryHistory& entry, const SyncRemoteChange& change,
    QSet<QString>& appliedKeys, const QString& localClientId, bool freshBuild);
