/*
 * Turns the record changes of one save into SQL on the entity's tables, and writes metadata and
 * outbox rows beside them. The public methods prepare a statement, bind its values and step it
 * through run(), which turns a failure into the shared m_error and a false return. An entity with
 * separate attributes also has a side row under the same pk, written after the main row because it
 * needs that row's key. A method stops at its first failure and undoes nothing, so a record can be
 * half written until the caller rolls its transaction back.
 */
#include "store/store_writer.h"

#include <QStringList>

namespace {

// Embedded quotes are doubled, so a"b becomes "a""b" and the attribute name stays one SQL
// identifier.
QString quotedName(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

// Both references are kept, so the connection and the error must outlive the writer.
StoreWriter::StoreWriter(SqliteConnection& connection, StoreError& error)
    : m_connection(connection)
    , m_error(error)
{
}

bool StoreWriter::hasTable(const EntityDescription* entity, Table table) const
{
    return table == MainTable || entity->hasSeparateAttributes();
}

QString StoreWriter::tableName(const EntityDescription* entity, Table table)
{
    return table == SideTable ? entity->sqlSideTable() : entity->sqlTable();
}

bool StoreWriter::run(SqliteStatement& statement, const QString& what)
{
    int rc = 0;
    statement.step(&rc);
    // Only Done counts as success; a statement that yields a row is treated as failed.
    if (rc == sqliteresult::Done)
        return true;
    m_connection.fillError(m_error, what);
    // Must follow fillError, because it replaces the domain and code set for the general failure.
    if (sqliteresult::primary(rc) == sqliteresult::Constraint) {
        m_error.domain = QStringLiteral("QuorvelStore");
        m_error.code = StoreError::UniqueConstraint;
    }
    return false;
}

bool StoreWriter::bindAndRun(SqliteStatement& statement, int firstIndex, const EntityDescription* entity,
    const std::vector<int>& indexes, const std::vector<QVariant>& values, const QString& what)
{
    // Parameters are numbered in the order of indexes, while values is looked up by attribute
    // index: with firstIndex 2 and indexes {3, 5}, values[3] goes to parameter 2 and values[5] to
    // parameter 3.
    int n = firstIndex;
    for (const int i : indexes) {
        statement.bindValue(n++, values[size_t(i)], entity->attribute(i).kind);
    }
    return run(statement, what);
}

bool StoreWriter::deleteRecord(const ObjectId& id)
{
    // A DELETE that matches no row still ends in Done, so a missing record or side row is no
    // failure.
    for (const Table table : { MainTable, SideTable }) {
        if (!hasTable(id.entity, table))
            continue;
        SqliteStatement st = m_connection.prepare(
            QStringLiteral("DELETE FROM %1 WHERE pk = ?").arg(tableName(id.entity, table)), m_error);
        if (!st.isValid())
            return false;
        st.bind(1, id.key);
        if (!run(st, QStringLiteral("delete")))
            return false;
    }
    return true;
}

const StoreWriter::InsertSql& StoreWriter::insertSql(const EntityDescription* e, Table table)
{
    // One statement text per table and save: a rebuild inserts thousands of records.
    InsertSql& sql = m_insertSql[table][e];
    if (!sql.text.isEmpty())
        return sql;
    const bool side = table == SideTable;
    QStringList cols, marks;
    // The main insert leaves pk out and lets SQLite assign it. The side insert takes it as
    // parameter 1, so insertRecord binds the side values from parameter 2.
    if (side) {
        cols.append(QStringLiteral("pk"));
        marks.append(QStringLiteral("?"));
    }
    for (int i = 0; i < int(e->attributes().size()); ++i) {
        // Columns and indexes grow together, which keeps the binding in step with the text. With
        // attributes a, b, c and only b separate, the main text lists a, c with indexes {0, 2} and
        // the side text lists pk, b with indexes {1}.
        if (e->attribute(i).separate != side)
            continue;
        cols.append(quotedName(e->attribute(i).name));
        marks.append(QStringLiteral("?"));
        sql.indexes.push_back(i);
    }
    // All three parts go into one arg call, so a "%2" inside a column name is not taken for a
    // placeholder.
    sql.text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(tableName(e, table), cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    return sql;
}

std::optional<qint64> StoreWriter::insertRecord(const EntityDescription* e, const std::vector<QVariant>& values)
{
    const InsertSql& main = insertSql(e, MainTable);
    SqliteStatement st = m_connection.prepare(main.text, m_error);
    if (!st.isValid() || !bindAndRun(st, 1, e, main.indexes, values, QStringLiteral("insert")))
        return std::nullopt;
    // The connection remembers only its latest insert, so the key is read before another statement
    // can change it.
    const qint64 key = m_connection.lastInsertRowId();
    if (!hasTable(e, SideTable))
        return key;
    const InsertSql& side = insertSql(e, SideTable);
    SqliteStatement sideSt = m_connection.prepare(side.text, m_error);
    if (!sideSt.isValid())
        return std::nullopt;
    sideSt.bind(1, key);
    if (!bindAndRun(sideSt, 2, e, side.indexes, values, QStringLiteral("insert")))
        return std::nullopt;
    return key;
}

bool StoreWriter::updateRecord(const ObjectId& id, const std::vector<int>& changed, const std::vector<QVariant>& values)
{
    const EntityDescription* e = id.entity;
    for (const Table table : { MainTable, SideTable }) {
        const bool side = table == SideTable;
        QStringList sets;
        std::vector<int> indexes;
        for (const int index : changed) {
            if (e->attribute(index).separate != side)
                continue;
            sets.append(quotedName(e->attribute(index).name) + QStringLiteral(" = ?"));
            indexes.push_back(index);
        }
        // With no changed attribute in this table there is nothing to set, and an empty SET list
        // would not be valid SQL.
        if (indexes.empty())
            continue;
        // OR IGNORE leaves an existing side row as it is. Without a row the UPDATE below would
        // match nothing, still succeed, and lose the values.
        if (side) {
            // A record written before its first separate value has no side row yet.
            SqliteStatement ensure = m_connection.prepare(
                QStringLiteral("INSERT OR IGNORE INTO %1 (pk) VALUES (?)").arg(tableName(e, SideTable)), m_error);
            if (!ensure.isValid())
                return false;
            ensure.bind(1, id.key);
            if (!run(ensure, QStringLiteral("update")))
                return false;
        }
        const QString sql
            = QStringLiteral("UPDATE %1 SET %2 WHERE pk = ?").arg(tableName(e, table), sets.join(QStringLiteral(", ")));
        SqliteStatement st = m_connection.prepare(sql, m_error);
        if (!st.isValid())
            return false;
        // The key is the last parameter: with three changed attributes they take 1 to 3 and pk
        // takes 4. It is bound first because bindAndRun also steps the statement.
        st.bind(int(indexes.size()) + 1, id.key);
        if (!bindAndRun(st, 1, e, indexes, values, QStringLiteral("update")))
            return false;
    }
    return true;
}

bool StoreWriter::writeMetadata(const QString& key, const QString& value)
{
    // Replacing an earlier value relies on key being unique in the table.
    SqliteStatement st = m_connection.prepare(
        QStringLiteral("INSERT OR REPLACE INTO qv_local_meta (key, value) VALUES (?, ?)"), m_error);
    if (!st.isValid())
        return false;
    st.bind(1, key);
    st.bind(2, value);
    return run(st, QStringLiteral("metadata"));
}

bool StoreWriter::appendOutbox(const QByteArray& bytes, int records)
{
    SqliteStatement st
        = m_connection.prepare(QStringLiteral("INSERT INTO qv_outbox (bytes, records) VALUES (?, ?)"), m_error);
    if (!st.isValid())
        return false;
    st.bind(1, bytes);
    st.bind(2, records);
    return run(st, QStringLiteral("outbox"));
}

// Removing a seq that is no longer there also succeeds.
bool StoreWriter::removeOutboxEntry(qint64 seq)
{
    SqliteStatement st = m_connection.prepare(QStringLiteral("DELETE FROM qv_outbox WHERE seq = ?"), m_error);
    if (!st.isValid())
        return false;
    st.bind(1, seq);
    return run(st, QStringLiteral("outbox"));
}
