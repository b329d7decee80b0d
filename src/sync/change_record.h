// Change records: the JSON object one machine writes for one changed record and every other machine
// applies. {"_id": uid, "_type": type name, "_v": version, <record key>: value, …}. This file holds
// the name tables and the value forms of both directions; which attributes changed is the
// recorder's business and applying them the reader's.
#pragma once

#include "foundation/json_helpers.h"
#include "foundation/json_value.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

/// The record form of an attribute, from its declared type.
enum class SyncAttributeKind {
    text,
    flag, ///< true / false
    integer, ///< a JSON number
    decimal, ///< a JSON number with the decimal's exact digits
    days, ///< a date as its whole day number (zimkit `days`)
    seconds, ///< a date as whole seconds since 1970 ("created", "updated")
    data, ///< binary data as URL-safe base64 text without "="
    json, ///< JSON text of an object, exchanged as the member-wise difference
    reference, ///< another record, exchanged as its uid
};

/// (entity name, type name) of the synced entities, in table order. Built once; any thread.
const QList<std::pair<QString, QString>>& syncTypeNames();
/// The shared maps of the type names above and of the engine's field tables
/// (`syncEngineFieldWritePairs`, `syncEngineFieldReadPairs`): entity ↔ type name, attribute ↔ record
/// key. Any thread.
const QVStringMapper& syncMapKind();
const QVStringMapper& syncMapFieldWrite();
const QVStringMapper& syncMapFieldRead();

/// Record keys a local change never writes ("syncHistory_", "syncTime_", "uid", "statusCode",
/// "documents", "document", "updated", "source").
bool syncIsNeverWrittenKey(const QString& recordKey);

/// The history key of a member of a JSON-valued attribute: "tagsJson.<tag uid>".
QString syncMemberHistoryKey(const QString& attribute, const QString& member);

/// The member-wise difference of the JSON object in `newValue` against the one in `oldValue`:
/// members that went away map to null, nested objects differ recursively, equal members are left
/// out. None when there is no new value or it is no JSON object; the whole new object when the old
/// value is missing or no object. May be an empty object.
std::optional<JsonObject> syncJsonDifference(
    const std::optional<QByteArray>& oldValue, const std::optional<QByteArray>& newValue);

/// One attribute member of a change record as the writer makes it.
struct SyncRecordMember {
    std::optional<JsonValue> value; ///< none: the record gets no member for the attribute
    QStringList historyKeys; ///< the keys the local change enters into the record's history
};

/// The member for attribute `attribute` of `kind` whose value changed from `oldValue` to
/// `newValue` (invalid QVariant: no value). Values: QString, bool, integers, double, Decimal,
/// QDateTime, QByteArray (also for json), and the uid text for references.
SyncRecordMember syncRecordMember(
    const QString& attribute, SyncAttributeKind kind, const QVariant& newValue, const QVariant& oldValue);

/// The longest text member the reader applies, in UTF-8 bytes; a longer one is dropped.
constexpr qsizetype kSyncRecordMaxTextBytes = 1024 * 1024;

/// What the reader makes of one member value.
struct SyncReadValue {
    enum class Outcome {
        store, ///< store `value`
        clear, ///< the attribute gets no value
        drop, ///< wrong kind: nothing is stored; `problem` says what came (never the value)
    };
    Outcome outcome = Outcome::drop;
    QVariant value;
    QString problem;
};

/// The dates of the day numbers the readers of one round met, shared by all of them on every
/// thread and kept for the whole round: a day's local midnight asks the time zone (and the C
/// library looks at the zone's file each time), and a library holds a few thousand days in many
/// more records. A time zone changed meanwhile is seen by the next round.
class SyncDayDateCache {
public:
    /// dateFromDays(`days`), held in UTC. Any thread.
    QDateTime dateOf(qint64 days);

private:
    std::mutex m_mutex;
    QHash<qint64, QDateTime> m_dates;
};

/// One reader's view of the round's day dates: the days it met itself are found without a lock.
class SyncDayDates {
public:
    /// `shared`: the round's cache behind this one; none keeps the days for this reader alone.
    explicit SyncDayDates(std::shared_ptr<SyncDayDateCache> shared = {});

    /// dateFromDays(`days`), held in UTC: the same instant, which the store then writes without
    /// asking the time zone again for every record.
    QDateTime dateOf(qint64 days);

private:
    std::shared_ptr<SyncDayDateCache> m_shared;
    QHash<qint64, QDateTime> m_dates;
};

/// Converts a member by the attribute's declared kind. Numbers and true/false are both accepted for
/// flags, integers, decimals, days and seconds (an older writer put every 0 and 1 as a boolean);
/// null clears; a decimal text that is no number clears (as a number without value); a text over
/// kSyncRecordMaxTextBytes is dropped. `json` attributes are applied member by member and never
/// come here: they are dropped.
/// `days`: the day numbers the reader turned into dates so far, when it keeps them.
SyncReadValue syncValueFromRecord(SyncAttributeKind kind, const JsonValue& value, SyncDayDates* days = nullptr);

/// The JSON kind of a value for log lines ("string", "object", …).
QString syncJsonKindName(const JsonValue& value);
