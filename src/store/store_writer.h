// The SQL of a main context's save: one statement per record change, and the local bookkeeping
// (metadata, outbox) beside the records. The caller holds the connection's write transaction; a
// writer lives for one save, so the insert statement texts it builds are reused across records.
#pragma once

#include "store/object_id.h"
#include "store/sqlite_connection.h"
#include "store/store_model.h"

#include <QHash>

#include <optional>
#include <vector>

class StoreWriter {
public:
    /// Failures fill `error`; the writer stops at none of them by itself.
    StoreWriter(SqliteConnection& connection, StoreError& error);

    /// Removes the record (and its side-table row) of the permanent id.
    bool deleteRecord(const ObjectId& id);
    /// Inserts a new record with every attribute of `values` (indexed like the entity's
    /// attributes); returns its row key.
    std::optional<qint64> insertRecord(const EntityDescription* entity, const std::vector<QVariant>& values);
    /// Writes the attributes `changed` (indexes into `values`) of the existing record `id`.
    bool updateRecord(const ObjectId& id, const std::vector<int>& changed, const std::vector<QVariant>& values);
    bool writeMetadata(const QString& key, const QString& value);
    bool appendOutbox(const QByteArray& bytes, int records);
    bool removeOutboxEntry(qint64 seq);

private:
    // The main table holds most attributes; attributes marked separate live in a side table
    // keyed by the same pk.
    enum Table { MainTable = 0, SideTable = 1 };
    struct InsertSql {
        QString text;
        std::vector<int> indexes;
    };

    bool hasTable(const EntityDescription* entity, Table table) const;
    static QString tableName(const EntityDescription* entity, Table table);
    const InsertSql& insertSql(const EntityDescription* entity, Table table);
    bool bindAndRun(SqliteStatement& statement, int firstIndex, const EntityDescription* entity,
        const std::vector<int>& indexes, const std::vector<QVariant>& values, const QString& what);
    /// Runs a statement that returns no rows; a failed constraint is reported as
    /// StoreError::UniqueConstraint.
    bool run(SqliteStatement& statement, const QString& what);

    SqliteConnection& m_connection;
    StoreError& m_error;
    QHash<const EntityDescription*, InsertSql> m_insertSql[2];
};
