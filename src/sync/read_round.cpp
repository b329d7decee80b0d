// The read round's structure: the files of every other client read once each, in index order, with
// their size checked before their bytes are read and their record count before they are parsed; a
// refused or damaged file remembered by its version on disk, so that later rounds try it again
// only once it changed, and shown as the client's read problem until then; files read ahead in
// small batches whose records are looked up together; and the applied changes committed in large
// chunks, each with its read positions in one store transaction, so that an interrupted round
// resumes after its last chunk.
#include "sync/read_round.h"

#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/schema.h"
#include "store/object_context.h"

#include <QDir>
#include <QLocale>
#include <QMetaObject>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace {

const QString kUid = QStringLiteral("uid");
const QString kSyncTime = QStringLiteral("syncTime_");
const QString kSyncHistory = QStringLiteral("syncHistory_");

QByteArray jsonBytes(const JsonObject& object)
{
    return JsonValue(object).toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes);
}

/// What the library window says of a file that stops another machine's changes.
QString readProblemReason(SyncTransactionError error)
{
    switch (error) {
    case SyncTransactionError::tooLarge:
        return QStringLiteral("larger than %1 MiB").arg(kSyncTransactionMaxFileBytes >> 20);
    case SyncTransactionError::tooManyRecords:
        return QStringLiteral("holding more than %1 changes").arg(QLocale().toString(kSyncTransactionMaxRecords));
    case SyncTransactionError::unsupportedVersion:
        return QStringLiteral("written by a newer version of Quorvel");
    default:
        return QStringLiteral("damaged or incomplete");
    }
}

/// Read positions only move forward: a chunk committed earlier may already have gone further.
void raisePositions(QMap<QString, qint64>& into, const QMap<QString, qint64>& positions)
{
    for (auto it = positions.constBegin(); it != positions.constEnd(); ++it)
        into[it.key()] = std::max(into.value(it.key()), it.value());
}

} // namespace

bool SyncEngine::runSyncOperation()
{
    if (m_closed || !m_moc)
        return false;
    if (syncActive) {
        log().warn(QStringLiteral("#sync #read is already active"));
        return false;
    }
    if (freshBuild && !m_incrementalRebuild && storeIsEmpty()) {
        runRebuild();
        return true;
    }
    auto moc = qvPrivateMOC(m_moc);
    moc->setUndoManager(nullptr);
    // A long round brings far more records than anyone looks at: the main context keeps only the
    // ones a caller has.
    moc->setParentReleasesMerged(true);
    SyncRoundResult round;
    {
        RemoteOriginScope remote(*moc);
        round = applyRemoteChanges(
            moc.get(), [this, context = moc.get()](ObjectContext*, const SyncRoundResult& progress) {
                return saveRoundChunk(*context, progress);
            });
    }
    // The committed chunks' positions are in the status already; the rest is read again.
    if (!round.interrupted)
        commitRound(round);
    return true;
}

bool SyncEngine::saveRoundChunk(ZRPrivateManagedObjectContext& moc, const SyncRoundResult& progress)
{
    bool saved = true;
    if (moc.hasChanges()) {
        moc.processPendingChanges();
        ++isRemoteChangesMode;
        if (m_roundSaveHook)
            m_roundSaveHook();
        // The check, the merge and the histories' move into the cache form one step for the
        // recorder, which records under the same lock.
        saved = moc.qvSaveToParent([this, &progress] { return roundStillHolds(progress); },
            [this, &progress] {
                std::lock_guard locker(lock());
                for (auto it = progress.histories.constBegin(); it != progress.histories.constEnd(); ++it)
                    m_historyCache.insert(it.key(), it.value());
            });
        --isRemoteChangesMode;
        // The save may have committed batches the user recorded meanwhile: the writer takes them
        // now, not once the main context's save notice has come through the main thread's event loop.
        if (saved)
            scheduleDrain();
    }
    if (!saved) {
        // Read again on top of the local change, so the conflict rule weighs both.
        log().info(QStringLiteral("#sync #op A local change met the records of this round; the round is read again"));
        m_readAgain = true;
        return false;
    }
    return takeSavedPositions(progress);
}

bool SyncEngine::takeSavedPositions(const SyncRoundResult& progress, const ObjectContext* through)
{
    const ObjectContext& reader = through ? *through : *m_moc;
    if (!progress.positionsMetadata.isEmpty()
        && reader.storedMetadata(syncRemoteClientIndexMetadataKey()) != progress.positionsMetadata) {
        // The store did not take the changes: the positions stay, the files are read again.
        log().warn(QStringLiteral("#sync #op Saving the applied changes failed; they are read again next round"));
        return false;
    }
    changeStatus(
        [&progress](SyncStatus& status) { raisePositions(status.remoteClientIndex, progress.remoteClientIndex); });
    return true;
}

void SyncEngine::commitRound(const SyncRoundResult& round)
{
    changeStatus([&round](SyncStatus& status) { raisePositions(status.remoteClientIndex, round.remoteClientIndex); });
    freshBuild = false;
    if (round.ownIndex >= 0) {
        changeStatus([&round](SyncStatus& status) { status.localIndex = std::max(status.localIndex, round.ownIndex); });
        m_plantedIndex = -1;
        retryPendingWrites();
    }
}

void SyncEngine::readClient(const QString& clientId, RoundState& round)
{
    if (round.rebuild) {
        readClientInParallel(clientId, round);
        return;
    }
    const QString folder = transactionsFolderUrl() + u'/' + clientId;
    for (qint64 index = round.result.remoteClientIndex.value(clientId);; ++index) {
        const QString path = syncTransactionPath(folder, index, extForStorage());
        std::optional<RoundFile> file = readRoundFile(clientId, index, path);
        if (!file)
            return;
        if (file->stream) {
            if (!applyStreamedFile(std::move(*file), round))
                return;
            continue;
        }
        // A big file is not read ahead beside others: it goes in a batch of its own.
        if (!round.batch.empty() && round.batchBytes + file->size > kSyncRoundBatchBytes && !applyBatch(round))
            return;
        round.batchRecords += qint64(file->transaction.changes.size());
        round.batchBytes += file->size;
        round.batch.push_back(std::move(*file));
        if ((round.batchRecords >= std::min<qint64>(kSyncRoundBatchRecords, m_chunkRecords)
                || round.batchBytes >= kSyncRoundBatchBytes)
            && !applyBatch(round))
            return;
    }
}

std::optional<SyncEngine::RoundFile> SyncEngine::readRoundFile(
    const QString& clientId, qint64 index, const QString& path)
{
    const auto refused = m_refusedFiles.constFind(path);
    return acceptRoundFile(clientId, index, path,
        loadRoundFile(
            path, syncFileStamp(path), refused != m_refusedFiles.constEnd() ? std::optional(*refused) : std::nullopt));
}

SyncEngine::LoadedFile SyncEngine::loadRoundFile(const QString& path, const std::optional<SyncFileStamp>& stamp,
    const std::optional<SyncFileStamp>& refused, SyncChangeReader* reader) const
{
    LoadedFile loaded;
    loaded.stamp = stamp;
    if (!loaded.stamp)
        return loaded;
    if (refused && *refused == *loaded.stamp) {
        loaded.unchanged = true;
        return loaded;
    }
    if (loaded.stamp->size > kSyncTransactionMaxFileBytes)
        return loaded;
    loaded.read = m_files.qvReadData(path, kSyncTransactionMaxFileBytes);
    if (loaded.read.outcome != SyncBoundedRead::Outcome::read)
        return loaded;
    loaded.size = loaded.read.data.size();
    std::optional<SyncTransactionRecords> records
        = SyncTransactionRecords::open(std::exchange(loaded.read.data, QByteArray()), &loaded.error);
    if (records && !reader && records->recordCount() > kSyncRoundBatchRecords) {
        // Parsed a batch at a time when applied; every line is checked now, so that a damaged
        // file is refused before any of its records is applied, as a file parsed whole is.
        for (SyncTransactionRecords check = *records; !check.atEnd();)
            if (!check.next(&loaded.error))
                return loaded;
        loaded.transaction = SyncTransaction { records->header(), {} };
        loaded.stream = std::move(records);
        return loaded;
    }
    if (records) {
        SyncTransaction transaction { records->header(), {} };
        transaction.changes.reserve(size_t(records->recordCount()));
        while (!records->atEnd()) {
            std::optional<JsonValue> record = records->next(&loaded.error);
            if (!record)
                return loaded;
            transaction.changes.push_back(std::move(*record));
        }
        loaded.transaction = std::move(transaction);
    }
    if (reader && loaded.transaction)
        loaded.digests = reader->digestAll(loaded.transaction->changes, true);
    return loaded;
}

std::optional<SyncEngine::RoundFile> SyncEngine::acceptRoundFile(
    const QString& clientId, qint64 index, const QString& path, LoadedFile&& loaded)
{
    if (!loaded.stamp) {
        setReadProblem(clientId, std::nullopt);
        return std::nullopt;
    }
    if (loaded.unchanged)
        return std::nullopt; // unchanged since it was refused: its problem stays
    const auto refuse = [&](SyncTransactionError error, const QString& detail,
                            const SyncFileStamp& version) -> std::optional<RoundFile> {
        m_refusedFiles.insert(path, version);
        log().warn(QStringLiteral("Error reading file: ") + path + u' '
            + SyncTransactionReadError { error, detail }.toString() + QStringLiteral(" (")
            + QString::number(version.size) + QStringLiteral(" bytes)"));
        setReadProblem(clientId, SyncReadProblem { clientId, index, path, error, version.size });
        return std::nullopt;
    };
    if (loaded.stamp->size > kSyncTransactionMaxFileBytes)
        return refuse(SyncTransactionError::tooLarge, {}, *loaded.stamp);
    switch (loaded.read.outcome) {
    case SyncBoundedRead::Outcome::missing:
        setReadProblem(clientId, std::nullopt);
        return std::nullopt;
    case SyncBoundedRead::Outcome::tooLarge:
        return refuse(SyncTransactionError::tooLarge, {}, loaded.read.stamp);
    case SyncBoundedRead::Outcome::read:
        break;
    }
    if (!loaded.transaction)
        return refuse(loaded.error.error, loaded.error.detail, loaded.read.stamp);
    m_refusedFiles.remove(path);
    setReadProblem(clientId, std::nullopt);
    return RoundFile { clientId, index, path, std::move(*loaded.transaction), loaded.size, std::move(loaded.digests),
        std::move(loaded.stream) };
}

bool SyncEngine::applyStreamedFile(RoundFile&& file, RoundState& round)
{
    if (!round.batch.empty() && !applyBatch(round))
        return false;
    const SyncTransactionRecords records = std::move(*file.stream);
    const qsizetype count = std::max<qsizetype>(records.recordCount(), 1);
    const auto isDocument = [](const JsonValue& record) {
        return record.isObject() && record[QStringLiteral("_type")].toString() == QLatin1String("doc");
    };
    // Two passes over the lines: the other records first, then the documents that may name them.
    for (const bool documents : { false, true }) {
        SyncTransactionRecords pass = records;
        while (!pass.atEnd()) {
            RoundFile part { file.clientId, file.index, file.path, SyncTransaction { file.transaction.header, {} }, 0,
                {}, std::nullopt, false };
            while (part.transaction.changes.size() < size_t(kSyncRoundBatchRecords) && !pass.atEnd()) {
                std::optional<JsonValue> record = pass.next();
                // A record that is no object is counted (and logged) with the first pass.
                if (record && isDocument(*record) == documents)
                    part.transaction.changes.push_back(std::move(*record));
            }
            part.ends = documents && pass.atEnd();
            part.size = file.size * qint64(part.transaction.changes.size()) / count;
            round.batchRecords += qint64(part.transaction.changes.size());
            round.batchBytes += part.size;
            round.batch.push_back(std::move(part));
            if (!applyBatch(round))
                return false;
        }
    }
    return true;
}

bool SyncEngine::applyBatch(RoundState& round)
{
    if (!round.freshBuild)
        prefetch(round.batch, round);
    for (const RoundFile& file : round.batch) {
        applyFile(file.clientId, file.index, file.path, file.transaction.changes, file.digests,
            file.transaction.header.t, round, file.ends);
        // Until a streamed file's last part is applied, the file is read again after a stop.
        if (file.ends)
            round.result.remoteClientIndex.insert(file.clientId, file.index + 1);
        round.chunkRecords += qint64(file.transaction.changes.size());
        round.chunkBytes += file.size;
    }
    if (round.discard && !round.batch.empty()) {
        auto files = std::make_shared<std::vector<RoundFile>>(std::move(round.batch));
        round.discard->start([files] { files->clear(); });
    }
    round.batch.clear();
    round.batchRecords = 0;
    round.batchBytes = 0;
    if (round.rebuild || (round.chunkRecords < m_chunkRecords && round.chunkBytes < kSyncRoundChunkBytes))
        return true;
    return commitProgress(round, false);
}

void SyncEngine::prefetch(const std::vector<RoundFile>& files, RoundState& round)
{
    // A few queries for the records of a batch of files instead of one per change. They are asked of
    // the main context: a query's cost grows with the unsaved changes of the context it runs in,
    // and the round's own context holds the whole chunk's; what the main context finds is then
    // taken into the round's context by id. A record the round holds already is not asked for.
    constexpr qsizetype kBatch = 500;
    ObjectContext* source = round.moc->parentContext() ? round.moc->parentContext() : round.moc;
    QVariantList uids;
    QSet<QString> asked;
    const auto fetchBatch = [&] {
        // Only their ids: the main context keeps no objects for them that nobody else has.
        const auto found
            = source->fetchObjectIds(FetchRequest(BaseSchema::schemaEntityName(), Predicate::in(kUid, uids)));
        if (found) {
            // Only uids that were really looked for count as looked up: after a failed query every
            // change asks for its own record.
            for (const QVariant& uid : std::as_const(uids))
                round.looked.insert(uid.toString());
            for (const ObjectId& id : *found) {
                ManagedObject* own = round.moc->existingObject(id);
                if (auto* record = dynamic_cast<BaseSchema*>(own))
                    round.records.insert(record->uid(), { record, false });
            }
        }
        uids.clear();
    };
    for (const RoundFile& file : files) {
        for (const JsonValue& change : file.transaction.changes) {
            const JsonValue& id = change["_id"];
            const QString type = change["_type"].toString();
            if (!id.isString() || type == QLatin1String("taxvalue") || type == QLatin1String("bank"))
                continue;
            const QString uid = id.toString();
            if (uid.isEmpty() || round.records.contains(uid) || round.looked.contains(uid) || asked.contains(uid))
                continue;
            asked.insert(uid);
            uids.append(uid);
            if (uids.size() == kBatch)
                fetchBatch();
        }
    }
    if (!uids.isEmpty())
        fetchBatch();
}

bool SyncEngine::commitProgress(RoundState& round, bool last)
{
    round.chunkRecords = 0;
    round.chunkBytes = 0;
    // The histories go into the records once per chunk, not once per change.
    for (const QString& uid : std::as_const(round.touched)) {
        const auto held = round.records.find(uid);
        if (held == round.records.end())
            continue;
        held->touched = false;
        BaseSchema* object = held->record;
        // The round's own copies: the cache takes them only with the save of the chunk. A
        // rebuild's history goes from the round once it is in its record, so the round's histories
        // and their stored bytes are never all in memory together.
        const SyncEntryHistory entry
            = round.rebuild ? round.result.histories.take(uid) : round.result.histories.value(uid);
        object->setSilentPrimitiveValue(qlonglong(entry.version), kSyncTime);
        object->setSilentPrimitiveValue(syncHistoryData(entry.history), kSyncHistory);
    }
    round.touched.clear();
    // A rebuild's histories are in its records now; the cache takes each from the store when a
    // later round or edit meets its record.
    if (round.rebuild) {
        round.result.histories.clear();
        round.result.baseVersions.clear();
    }
    // The positions go into the store with the changes read from them, in one transaction.
    QMap<QString, qint64> positions = round.committedPositions;
    raisePositions(positions, round.result.remoteClientIndex);
    const bool moved = positions != round.committedPositions;
    if (moved) {
        JsonObject json;
        for (auto it = positions.constBegin(); it != positions.constEnd(); ++it)
            json.insert(it.key(), JsonValue(it.value()));
        round.result.positionsMetadata = QString::fromUtf8(jsonBytes(json));
        round.moc->setPendingMetadata(syncRemoteClientIndexMetadataKey(), round.result.positionsMetadata);
        round.committedPositions = positions;
    }
    if (!round.commit || (!moved && !round.moc->hasChanges()))
        return true;
    ++round.result.chunkCount;
    std::function<bool(int)> filter;
    {
        std::lock_guard locker(lock());
        filter = m_chunkCommitFilter;
    }
    if ((filter && !filter(round.result.chunkCount)) || !(*round.commit)(round.moc, round.result)) {
        round.result.interrupted = true;
        round.stopped = true;
        return false;
    }
    // Saved: the records hold these histories now, and the next chunk starts from them.
    if (!round.rebuild)
        releaseCommittedChunk(round);
    round.result.histories.clear();
    round.result.baseVersions.clear();
    if (!last)
        log().info(QStringLiteral("#sync #read Committed chunk ") + QString::number(round.result.chunkCount)
            + QStringLiteral(" after ") + QString::number(round.result.fileCount) + QStringLiteral(" files"));
    return true;
}

void SyncEngine::releaseCommittedChunk(RoundState& round)
{
    // The saved records are found again in the store when a later chunk meets them: the round lets
    // go of its objects of this chunk, and the cache of the histories it merged, which their
    // records hold now. A history the recorder changed meanwhile stays.
    round.records.clear();
    round.looked.clear();
    round.moc->releaseSavedObjects();
    std::lock_guard locker(lock());
    for (auto it = round.result.histories.constBegin(); it != round.result.histories.constEnd(); ++it) {
        const auto cached = m_historyCache.constFind(it.key());
        if (cached != m_historyCache.constEnd() && *cached == it.value())
            m_historyCache.erase(cached);
    }
}

void SyncEngine::setReadProblem(const QString& clientId, const std::optional<SyncReadProblem>& problem)
{
    {
        std::lock_guard locker(lock());
        const auto found = m_readProblems.constFind(clientId);
        if (!problem) {
            if (found == m_readProblems.constEnd())
                return;
            m_readProblems.erase(found);
        } else {
            if (found != m_readProblems.constEnd() && *found == *problem)
                return;
            m_readProblems.insert(clientId, *problem);
        }
    }
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT readProblemsChanged(); }, Qt::QueuedConnection);
    // The window shows the first one: the file (inside the package), what is wrong and its size.
    const QList<SyncReadProblem> problems = readProblems();
    QString text;
    if (!problems.isEmpty()) {
        const SyncReadProblem& first = problems.first();
        text = QDir(packagePath()).relativeFilePath(first.path) + QStringLiteral(" is ")
            + readProblemReason(first.error) + QStringLiteral(" (") + QString::number(first.size)
            + QStringLiteral(" bytes)");
        if (problems.size() > 1)
            text += QStringLiteral(", +") + QString::number(problems.size() - 1);
    }
    setReadProblemText(text);
}

QList<SyncReadProblem> SyncEngine::readProblems() const
{
    std::lock_guard locker(lock());
    return m_readProblems.values();
}

void SyncEngine::setRoundChunkRecords(int records) { m_chunkRecords = std::max(1, records); }

void SyncEngine::setChunkCommitFilter(std::function<bool(int chunk)> filter)
{
    std::lock_guard locker(lock());
    m_chunkCommitFilter = std::move(filter);
}
