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
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

/// The change a history key holds. An empty writer is a stamp of an older store without writer ids;
/// such a stamp counts as this machine's own.
struct SyncHistoryStamp {
    qint64 version = 0;
    QString writer;

    bool operator==(const SyncHistoryStamp&) const = default;
};

/// Small process-wide numbers for the texts histories hold again and again: history keys and
/// writer ids. A number stays its text for the life of the process (the empty text is 0); there are
/// as many as the attributes, JSON members and clients a library knows. Any thread.
namespace synchistorytext {
/// The number of `text`, given it one when it has none yet.
quint32 idOf(const QString& text);
/// The number of `text` when it has one.
std::optional<quint32> findId(const QString& text);
QString textOf(quint32 id);
} // namespace synchistorytext

/// History keys are attribute names ("title", "archived", "deleted_") and, for the members of JSON
/// attributes, "attribute.member" ("tagsJson.<tag uid>"). Held as a flat list of numbers ordered
/// by key number: a rebuild holds the history of every record at once.
class SyncHistory {
public:
    struct Entry {
        quint32 key = 0;
        quint32 writer = 0;
        qint64 version = 0;
        bool operator==(const Entry&) const = default;
    };

    SyncHistory() = default;
    SyncHistory(std::initializer_list<std::pair<QString, SyncHistoryStamp>> stamps);

    /// Sets the stamp `key` holds.
    void insert(const QString& key, const SyncHistoryStamp& stamp);
    void insert(quint32 key, quint32 writer, qint64 version);
    /// The entry of `key`, or none.
    const Entry* find(quint32 key) const;
    /// The stamp of `key`; a default stamp when it holds none.
    SyncHistoryStamp value(const QString& key) const;
    SyncHistoryStamp operator[](const QString& key) const { return value(key); }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    QStringList keys() const;
    const std::vector<Entry>& entries() const { return m_entries; }

    bool operator==(const SyncHistory&) const = default;

private:
    std::vector<Entry> m_entries;
};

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
    bool operator==(const SyncEntryHistory&) const = default;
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

/// The same rule for a key and a writer given their numbers (`synchistorytext::idOf` of the key and
/// of `change.clientId`), for a reader that asks it of many keys: true when the remote change wins,
/// and the history then holds it. The caller keeps its own account of the applied keys.
bool syncRemoteChangeWins(quint32 key, quint32 writer, SyncEntryHistory& entry, const SyncRemoteChange& change,
    const QString& localClientId, bool freshBuild);
