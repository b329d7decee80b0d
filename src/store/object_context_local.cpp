// A context's local bookkeeping beside the records: metadata and the outbox of outgoing change
// records, carried by the next save and committed in its transaction.
#include "store/object_context.h"

#include "store/store_writer.h"

// The value waits in memory until a save writes it, so storedMetadata does not see it before then.
// Setting the same key again replaces the waiting value.
void ObjectContext::setPendingMetadata(const QString& key, const QString& value)
{
    std::lock_guard lock(m_mutex);
    m_pendingMetadata.insert(key, value);
}

// An empty result means that the connection or the statement could not be had; whatever read
// returns, even an empty optional, comes back wrapped as a success. read runs under the root's
// lock and must be done with the statement when it returns.
template <class Read>
auto ObjectContext::readLocalTable(const QString& sql, StoreError* errorOut, Read read) const
    -> std::optional<decltype(read(std::declval<SqliteStatement&>()))>
{
    // Local tables live in the store file only: a child asks the main context.
    const ObjectContext* root = this;
    while (root->m_parent)
        root = root->m_parent;
    StoreError localError;
    StoreError& error = errorOut ? *errorOut : localError;
    std::lock_guard lock(root->m_mutex);
    SqliteConnection* c = root->connectionLocked(error);
    if (!c)
        return std::nullopt;
    SqliteStatement st = c->prepare(sql, error);
    if (!st.isValid())
        return std::nullopt;
    return read(st);
}

std::optional<QString> ObjectContext::storedMetadata(const QString& key, StoreError* errorOut) const
{
    // Two optionals are nested here: the outer one is empty when the read could not start, the
    // inner one when no row came back for the key. Both reach the caller as nullopt, so one that
    // must tell them apart needs errorOut.
    const auto value = readLocalTable(QStringLiteral("SELECT value FROM qv_local_meta WHERE key = ?"), errorOut,
        [&key](SqliteStatement& st) -> std::optional<QString> {
            st.bind(1, key);
            if (!st.step())
                return std::nullopt;
            return st.column(0).toString();
        });
    return value ? *value : std::nullopt;
}

void ObjectContext::appendPendingOutbox(const QByteArray& bytes, int records)
{
    std::lock_guard lock(m_mutex);
    m_pendingOutbox.emplace_back(bytes, records);
}

std::optional<std::vector<ObjectContext::OutboxEntry>> ObjectContext::storedOutbox(StoreError* errorOut) const
{
    return readLocalTable(
        QStringLiteral("SELECT seq, bytes, records FROM qv_outbox ORDER BY seq"), errorOut, [](SqliteStatement& st) {
            std::vector<OutboxEntry> entries;
            while (st.step())
                entries.push_back({ st.column(0).toLongLong(), st.column(1).toByteArray(), st.column(2).toInt() });
            return entries;
        });
}

bool ObjectContext::removeOutboxEntry(qint64 seq, const QHash<QString, QString>& metadata, StoreError* errorOut)
{
    // Handed up before the lock below is taken, so a child's own mutex is not held while its
    // parent works.
    if (m_parent)
        return m_parent->removeOutboxEntry(seq, metadata, errorOut);
    StoreError localError;
    StoreError& error = errorOut ? *errorOut : localError;
    std::lock_guard lock(m_mutex);
    SqliteConnection* c = connectionLocked(error);
    if (!c)
        return false;
    // The removal and the metadata belong together: the commit is reached only after every write
    // has succeeded, so neither is committed without the other.
    SqliteTransaction tx(*c);
    if (!tx.isActive()) {
        error = tx.beginError();
        return false;
    }
    StoreWriter writer(*c, error);
    if (!writer.removeOutboxEntry(seq))
        return false;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        if (!writer.writeMetadata(it.key(), it.value()))
            return false;
    }
    return tx.commit(error);
}
