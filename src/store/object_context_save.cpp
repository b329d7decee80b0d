// Saving a context: validation, the write of its inserted, updated and deleted objects in one
// transaction (with the text index filled in one pass after many new records), and the change
// sets the save reports.
#include "store/object_context.h"

#include "foundation/log.h"
#include "store/store_writer.h"

#include <QThread>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

/// The page cache of a bulk insertion, in KiB: small beside a large library's new file, large
/// enough that fewer written pages spill to the log and are read back for the indexes built at
/// the end.
constexpr int kBulkInsertCacheKiB = 32768;
/// New records of one entity in a save from which its text index is filled in one pass.
constexpr int kTextIndexBatchRecords = 64;
/// Records in a save that writes through the small cache of a bulk insertion: a long sync round's
/// chunk, whose pages are not read again soon, would otherwise fill the usual cache.
constexpr size_t kLargeSaveRecords = 10000;

/// Gives a connection back its usual page cache when a bulk insertion ends, written or not, and
/// lets go of the pages the insertion left in it: they are not read again soon.
class BulkCacheScope {
public:
    explicit BulkCacheScope(SqliteConnection& connection)
        : m_connection(connection)
    {
    }
    ~BulkCacheScope()
    {
        m_connection.releaseCachedPages();
        StoreError ignored;
        m_connection.setCacheSize(SqliteConnection::kDefaultCacheKiB, ignored);
    }
    BulkCacheScope(const BulkCacheScope&) = delete;
    BulkCacheScope& operator=(const BulkCacheScope&) = delete;

private:
    SqliteConnection& m_connection;
};

} // namespace

bool ObjectContext::validateLocked(StoreError& error) const
{
    QVariantList details;
    for (ManagedObject* o : m_changed) {
        if (o->m_state == ManagedObject::State::Deleted)
            continue;
        auto check = [&](int index) {
            QString reason;
            const AttributeDescription& a = o->m_entity->attribute(index);
            if (!storevalue::isAcceptable(heldValue(o, index), a.kind, &reason))
                details.append(QVariantMap { { QStringLiteral("NSValidationErrorKey"), a.name },
                    { QStringLiteral("NSValidationErrorObject"),
                        QStringLiteral("%1 %2").arg(o->m_entity->name(), uidOf(o)) },
                    { QStringLiteral("reason"), reason } });
        };
        if (o->m_state == ManagedObject::State::Inserted) {
            for (int i = 0; i < int(o->m_values.size()); ++i)
                check(i);
        } else {
            for (const auto& [index, old] : o->m_saveTrack.old)
                check(index);
        }
    }
    if (details.isEmpty())
        return true;
    error.domain = QStringLiteral("QuorvelStore");
    if (details.size() == 1) {
        error.code = StoreError::ValidationFailed;
        error.message = QStringLiteral("The record could not be validated.");
        error.userInfo.clear();
        const QVariantMap d = details.front().toMap();
        for (auto it = d.cbegin(); it != d.cend(); ++it)
            error.userInfo.append({ it.key(), it.value() });
    } else {
        error.code = StoreError::ValidationMultipleErrors;
        error.message = QStringLiteral("Multiple validation errors occurred.");
        error.userInfo = { { QStringLiteral("NSDetailedErrors"), details } };
    }
    return false;
}

bool ObjectContext::writeToStoreLocked(StoreError& error)
{
    SqliteConnection* c = connectionLocked(error);
    if (!c)
        return false;
    std::vector<ManagedObject*> objects(m_changed.begin(), m_changed.end());
    std::sort(objects.begin(), objects.end(), objectOrder);
    std::vector<std::pair<ManagedObject*, qint64>> newKeys;
    {
        SqliteTransaction tx(*c);
        if (!tx.isActive()) {
            error = tx.beginError();
            return false;
        }
        StoreWriter writer(*c, error);
        // Set when the indexes were dropped for a bulk insertion; built again before the commit.
        std::vector<PersistentStore::SecondaryIndex> dropped;
        std::optional<BulkCacheScope> bulkCache;
        const bool bulk = m_bulkInsert && std::all_of(objects.begin(), objects.end(), [](const ManagedObject* o) {
            return o->m_state == ManagedObject::State::Inserted;
        });
        if (bulk || objects.size() >= kLargeSaveRecords) {
            // The new rows go to the end of their tables and are not read again: a small cache
            // that spills its written pages to the log holds far less than the whole new file.
            bulkCache.emplace(*c);
            if (!c->setCacheSize(kBulkInsertCacheKiB, error))
                return false;
        }
        if (bulk) {
            std::vector<const EntityDescription*> entities;
            for (const ManagedObject* o : objects)
                if (std::find(entities.begin(), entities.end(), o->m_entity) == entities.end())
                    entities.push_back(o->m_entity);
            for (const EntityDescription* e : entities) {
                for (PersistentStore::SecondaryIndex& index : m_store->secondaryIndexes(*e)) {
                    if (!c->exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(index.name), error))
                        return false;
                    dropped.push_back(std::move(index));
                }
            }
        }
        // Many new records of a text-indexed entity (any number in a bulk insertion): their rows of
        // the text index are filled in one pass after them instead of by the triggers, which flush
        // the index to the file after every statement. The entity's edits and deletions come
        // before its new records in the order and still go through the triggers.
        std::unordered_map<const EntityDescription*, int> inserted;
        for (const ManagedObject* o : objects)
            if (o->m_state == ManagedObject::State::Inserted
                && (!o->m_entity->textIndex.isEmpty() || !o->m_entity->flagIndexes.isEmpty()))
                ++inserted[o->m_entity];
        const auto fillsTextAfter = [&](const EntityDescription* e) {
            const auto found = inserted.find(e);
            return found != inserted.end() && (bulk || found->second >= kTextIndexBatchRecords);
        };
        const EntityDescription* textSuspended = nullptr;
        qint64 textLastKey = 0;
        const auto resumeText = [&] {
            const EntityDescription* e = std::exchange(textSuspended, nullptr);
            return !e || m_store->resumeTextIndex(*c, *e, textLastKey, error);
        };
        for (ManagedObject* o : objects) {
            const ObjectId id = m_store->resolve(o->m_id);
            const bool inserts = o->m_state == ManagedObject::State::Inserted;
            if (textSuspended && (o->m_entity != textSuspended || (!inserts && !id.isTemporary())) && !resumeText())
                return false;
            if (inserts && !textSuspended && fillsTextAfter(o->m_entity)) {
                if (!m_store->suspendTextIndex(*c, *o->m_entity, textLastKey, error))
                    return false;
                textSuspended = o->m_entity;
            }
            bool written = true;
            if (o->m_state == ManagedObject::State::Deleted) {
                // A record deleted before it ever reached the file has nothing to remove.
                written = id.isTemporary() || writer.deleteRecord(id);
            } else if (o->m_state == ManagedObject::State::Inserted) {
                ensureLoadedLocked(o);
                const std::optional<qint64> key = writer.insertRecord(o->m_entity, o->m_values);
                written = key.has_value();
                if (key)
                    newKeys.emplace_back(o, *key);
            } else {
                std::vector<int> changed;
                for (const auto& [index, old] : o->m_saveTrack.old)
                    changed.push_back(index);
                if (o->m_layout->complete) {
                    written = writer.updateRecord(id, changed, o->m_values);
                } else {
                    // The writer reads values by attribute index; only the changed ones are read.
                    std::vector<QVariant> byIndex(o->m_layout->slotOf.size());
                    for (int index : changed)
                        byIndex[size_t(index)] = heldValue(o, index);
                    written = writer.updateRecord(id, changed, byIndex);
                }
            }
            if (!written)
                return false;
        }
        if (!resumeText())
            return false;
        for (const PersistentStore::SecondaryIndex& index : dropped)
            if (!c->exec(index.createSql, error))
                return false;
        for (auto it = m_pendingMetadata.cbegin(); it != m_pendingMetadata.cend(); ++it) {
            if (!writer.writeMetadata(it.key(), it.value()))
                return false;
        }
        for (const auto& [bytes, records] : m_pendingOutbox) {
            if (!writer.appendOutbox(bytes, records))
                return false;
        }
        if (!tx.commit(error))
            return false;
    }
    m_pendingMetadata.clear();
    m_pendingOutbox.clear();
    // Written: inserted records take their permanent ids. The store keeps the temporary ones for
    // the contexts that saw them, which none of a bulk insertion's did.
    for (const auto& [o, key] : newKeys) {
        const ObjectId permanent { o->m_entity, key };
        if (!m_bulkInsert)
            m_store->recordPermanentKey(o->m_id, key);
        m_objects.remove(o->m_id);
        o->m_id = permanent;
        m_objects.insert(permanent, o);
    }
    return true;
}

bool ObjectContext::save(StoreError* errorOut)
{
    StoreError localError;
    StoreError& error = errorOut ? *errorOut : localError;
    std::vector<ChangeSet> processed;
    std::vector<ChangeSet> sets;
    {
        // Processed under the same lock as the write: a change made meanwhile on another thread
        // waits for the next processing instead of being written unseen.
        std::unique_lock lock(m_mutex);
        processed = processLocked();
        if (m_changed.empty() && m_pendingMetadata.isEmpty() && m_pendingOutbox.empty()) {
            lock.unlock();
            if (!m_parent)
                setSaveProblem(QString());
            emitChangeSets(std::move(processed));
            if (!m_parent)
                releaseTransientAfterNotices();
            return true;
        }
        if (!validateLocked(error)) {
            lock.unlock();
            emitChangeSets(std::move(processed));
            return false;
        }
        if (m_parent) {
            mergeIntoParentLocked();
        } else if (!writeToStoreLocked(error)) {
            lock.unlock();
            // The database's own words ("database or disk is full"), not the statement's.
            QString reason;
            for (const auto& [key, value] : error.userInfo)
                if (key == QLatin1String("reason"))
                    reason = value.toString();
            setSaveProblem(reason.isEmpty() ? error.message : reason);
            emitChangeSets(std::move(processed));
            return false;
        }
        if (!m_parent) {
            // Written: the processed changes, reported with the save, name the new records by
            // their permanent ids too.
            for (ChangeSet& set : processed) {
                for (ChangeSet::Entry& entry : set.inserted)
                    entry.id = m_store->resolve(entry.id);
                for (ChangeSet::Update& entry : set.updated)
                    entry.id = m_store->resolve(entry.id);
            }
        }
        sets = changeSetsLocked(ChangeSet::Kind::DidSave, false);
        for (ManagedObject* o : m_changed) {
            if (o->m_state == ManagedObject::State::Inserted) {
                o->m_state = ManagedObject::State::Live;
            } else if (o->m_state == ManagedObject::State::Deleted) {
                o->m_state = ManagedObject::State::Forgotten;
                m_objects.remove(o->m_id);
            }
        }
        clearTracksLocked(true, false);
    }
    if (!m_parent)
        setSaveProblem(QString());
    emitChangeSets(std::move(processed));
    emitChangeSets(std::move(sets));
    if (!m_parent)
        releaseTransientAfterNotices();
    return true;
}

QString ObjectContext::saveProblem() const
{
    std::lock_guard guard(m_saveProblemMutex);
    return m_saveProblem;
}

void ObjectContext::setSaveProblem(const QString& reason)
{
    {
        std::lock_guard guard(m_saveProblemMutex);
        if (m_saveProblem == reason)
            return;
        m_saveProblem = reason;
    }
    if (QThread::currentThread() == thread()) {
        Q_EMIT saveProblemChanged(reason);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT saveProblemChanged(saveProblem()); }, Qt::QueuedConnection);
}
