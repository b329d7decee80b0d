// The state of one read round of the sync engine, shared by the files that apply remote records
// and the ones that read, batch and commit the round's files. Private to the sync layer.
#pragma once

#include "foundation/decimal.h"
#include "sync/change_digest.h"
#include "sync/engine.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class BaseSchema;
class QThreadPool;
class ObjectContext;

struct SyncEngine::RoundState {
    ObjectContext* moc = nullptr;
    bool freshBuild = false;
    /// Filling an empty store: files read in parallel, one commit at the end.
    bool rebuild = false;
    /// A record found or made in this round, and whether its history is to be written back when
    /// the chunk is committed.
    struct Record {
        BaseSchema* record = nullptr;
        bool touched = false;
    };
    QHash<QString, Record> records; ///< every record found or made in this round, by uid
    QSet<QString> looked; ///< uids already looked up in the store this round
    std::vector<QString> touched; ///< the uids of the records marked touched, in the order met
    QHash<QString, std::pair<Decimal, Decimal>> taxValues; ///< legacy tax values: percent, amount
    /// The dates of the day numbers the round's readers met, on every thread and in every window.
    std::shared_ptr<SyncDayDateCache> dayDates = std::make_shared<SyncDayDateCache>();
    /// Reads the records of files that come without their digests (made with the round).
    std::unique_ptr<SyncChangeReader> reader;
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
