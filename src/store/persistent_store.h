// The SQLite file of one store: schema set-up and upgrades, the store's identity, and the map of
// temporary to permanent object keys shared by all contexts of the store.
#pragma once

#include "store/object_id.h"
#include "store/sqlite_connection.h"
#include "store/store_error.h"
#include "store/store_model.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ValueLayout;

class PersistentStore {
public:
    /// Whether the file is a store of this program that `open` takes for the model: an SQLite
    /// database with the store's meta table, of this layout and model version or an older one. Reads
    /// the file only, changing nothing and making no journal beside it; a journal not yet merged into
    /// the file is not read, so such a file may answer false.
    static bool isStoreFile(const QString& path, const StoreModel& model);

    /// How many outbox entries the closed store file at `path` holds: 0 without a file or an outbox,
    /// -1 when the file cannot be read (so a caller about to delete it must not).
    static qint64 storedOutboxCount(const QString& path);

    /// The batches of the outbox of the closed store file at `path`, in their order (empty without
    /// an outbox); none when the file cannot be read. Changes nothing.
    static std::optional<std::vector<QByteArray>> storedOutboxBatches(const QString& path);

    /// Opens an existing store file of this layout and model version for reading only (its file
    /// or folder cannot be written): no upgrade, no schema step; every save then fails and keeps
    /// its changes. Fails like `open` for any other file.
    static std::shared_ptr<PersistentStore> openForReading(
        const QString& path, std::shared_ptr<const StoreModel> model, StoreError& error);
    bool isReadOnly() const { return m_readOnly; }

    /// Opens or creates the store file for the model. Fails (error filled, null result) when the
    /// file is not an SQLite database, is a database of something else, or cannot be upgraded.
    static std::shared_ptr<PersistentStore> open(
        const QString& path, std::shared_ptr<const StoreModel> model, StoreError& error);

    const QString& path() const { return m_path; }
    const StoreModel& model() const { return *m_model; }
    std::shared_ptr<const StoreModel> sharedModel() const { return m_model; }
    /// Random identifier of this store file, part of every object URI.
    const QString& identifier() const { return m_identifier; }

    /// A new connection to the file (one per context). Thread-safe.
    std::unique_ptr<SqliteConnection> openConnection(StoreError& error) const;

    /// A new temporary key (negative), unique within the store. Thread-safe.
    qint64 newTemporaryKey() { return -(m_nextTemporary.fetch_add(1) + 1); }
    void recordPermanentKey(const ObjectId& temporary, qint64 permanent);
    /// The permanent id of a temporary id once its record was written; the id itself otherwise.
    ObjectId resolve(const ObjectId& id) const;
    /// The temporary id a permanent one was written from, if any (null id otherwise).
    ObjectId temporaryFor(const ObjectId& permanent) const;
    /// Forgets what recordPermanentKey recorded of `temporary`, once no context may hold it.
    void forgetTemporaryKey(const ObjectId& temporary);

    /// Objects the contexts over this store hold now (made and not yet let go of): what a long
    /// piece of work keeps in memory. Thread-safe.
    qint64 heldObjectCount() const { return m_heldObjects.load(std::memory_order_relaxed); }
    /// Kept by the contexts as they make and let go of objects.
    void countHeldObjects(qint64 change) { m_heldObjects.fetch_add(change, std::memory_order_relaxed); }
    /// How often the contexts over this store went to the file (a fetch, count or save asks once or
    /// a few times): what a view costs per row. Thread-safe.
    qint64 fileRequestCount() const { return m_fileRequests.load(std::memory_order_relaxed); }
    void countFileRequest() { m_fileRequests.fetch_add(1, std::memory_order_relaxed); }

    /// The layout of an entity's objects that hold the attributes flagged in `held` (one flag per
    /// attribute); the same one for the same set, the complete one when every flag is set. Valid as
    /// long as the store. Thread-safe.
    const ValueLayout* valueLayout(const EntityDescription* entity, const std::vector<char>& held);
    const ValueLayout* completeLayout(const EntityDescription* entity);

    /// "x-quorvel://<store id>/<Entity>/p<key>" (t<key> for a temporary id).
    QString uriText(const ObjectId& id) const;
    /// The id named by a URI text of this store; null for another store or malformed text.
    ObjectId idFromUriText(const QString& text) const;

    /// The SQLite schema, as used by the contexts.
    static QString tableName(const EntityDescription& e);

    /// An index of an entity's table beside its key and uid: on an indexed attribute, on a folded
    /// title, or covering a list's predicates. None is unique, so dropping one and creating it again
    /// over the same rows changes nothing a query sees.
    struct SecondaryIndex {
        QString name; ///< quoted
        QString createSql; ///< creates it when missing
        bool folded = false; ///< over qv_fold, so tied to the Unicode tables of the build
    };
    /// The entity's secondary indexes; opening the store creates the same ones.
    std::vector<SecondaryIndex> secondaryIndexes(const EntityDescription& e) const;

    /// For a bulk insertion into an entity with a text index or flag maps' member tables: their
    /// triggers are dropped and `lastKey` gets the key the new rows come after; resumeTextIndex
    /// then fills them from the new rows in one pass and makes the triggers again. Inside the
    /// caller's transaction.
    bool suspendTextIndex(SqliteConnection& c, const EntityDescription& e, qint64& lastKey, StoreError& error) const;
    bool resumeTextIndex(SqliteConnection& c, const EntityDescription& e, qint64 lastKey, StoreError& error) const;

private:
    PersistentStore() = default;
    bool setUp(SqliteConnection& c, StoreError& error);
    /// `existing`: the tables the file held before opening.
    bool createSecondaryIndexes(SqliteConnection& c, const QSet<QString>& existing, StoreError& error);
    /// The entity's full-text table and the triggers that keep it; fillTextIndex writes every record.
    static bool createTextIndex(SqliteConnection& c, const EntityDescription& e, StoreError& error);
    /// Writes the records after `afterKey` into the index.
    static bool fillTextIndex(SqliteConnection& c, const EntityDescription& e, StoreError& error, qint64 afterKey = 0);

    QString m_path;
    QString m_identifier;
    bool m_readOnly = false;
    std::shared_ptr<const StoreModel> m_model;
    std::atomic<qint64> m_nextTemporary { 0 };
    std::atomic<qint64> m_heldObjects { 0 };
    std::atomic<qint64> m_fileRequests { 0 };
    mutable std::mutex m_mutex;
    QHash<ObjectId, qint64> m_permanent;
    QHash<ObjectId, qint64> m_temporary;
    /// Whether m_temporary holds anything: a long fetch asks for every row, mostly of stores that
    /// never wrote a record of theirs.
    std::atomic<bool> m_anyTemporary { false };
    std::mutex m_layoutMutex;
    std::map<std::pair<const EntityDescription*, std::string>, std::unique_ptr<const ValueLayout>> m_layouts;
};
