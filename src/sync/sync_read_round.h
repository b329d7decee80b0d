// The state of one read round of the sync engine, shared by the files that apply remote records
// and the ones that read, batch and commit the round's files. Private to the sync layer.
#pragma once

#include "foundation/decimal.h"
#include "sync/sync_engine.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <utility>
#include <vector>

class BaseSchema;
class QThreadPool;
class ObjectContext;

/// What the reader does with one key of a change record of one entity; the same for every record
/// of the entity, so worked out once per round.
struct SyncKeyPlan {
    enum class Role : quint8 {
        skip, ///< not applied (bookkeeping, removed features)
        json, ///< a JSON attribute, applied member by member
        attribute, ///< an attribute, applied under the conflict rule
        invalid, ///< no attribute of the entity, or one no change may set: logged and skipped
    };
    Role role = Role::skip;
    QString key; ///< the attribute's name
    int index = -1; ///< the attribute's index (attribute)
    SyncAttributeKind kind = SyncAttributeKind::text; ///< the value's record form (attribute)
    quint32 historyKey = 0; ///< the key's number in histories (attribute)
};

struct SyncEngine::RoundState {
    ObjectContext* moc = nullptr;
    bool freshBuild = false;
    /// Filling an empty store: files read in parallel, one commit at the end.
    bool rebuild = false;
    QHash<QString, BaseSchema*> records; ///< every record found or made in this round, by uid
    QSet<QString> looked; ///< uids already looked up in the store this round
    QSet<QString> touched; ///< records whose history is written back when the chunk is committed
    QHash<QString, std::pair<Decimal, Decimal>> taxValues; ///< legacy tax values: percent, amount
    /// Per entity (by its number): the plan of each record key met so far.
    std::vector<QHash<QString, SyncKeyPlan>> keyPlans;
    /// Per type name of a change record: its entity, or none when it names no concrete one.
    QHash<QString, const EntityDescription*> entities;
    SyncDayDates dayDates;
    SyncRoundResult result;
    const ChunkCommit* commit = nullptr;
    std::vector<RoundFile> batch; ///< files read ahead, applied together after one prefetch
    /// Where a rebuild lets go of its applied files (their parsed records), beside its work on the
    /// next ones; none: on the round's thread.
    QThreadPool* discard = nullptr;
    qint64 batchRecords = 0;
    qint64 batchBytes = 0;
    qint64 chunkRecords = 0; ///< applied since the last commit
    qint64 chunkBytes = 0;
    QMap<QString, qint64> committedPositions; ///< as the store holds them (or will, without a commit)
    bool stopped = false;
};
