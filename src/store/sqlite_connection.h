// A small RAII wrapper over one SQLite connection: prepared statements kept per connection,
// bound parameters only, a transaction guard that rolls back unless committed, and the functions
// and collation the compiled predicates call.
#pragma once

#include "store/store_error.h"
#include "store/store_value.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

/// The SQLite result codes callers of SqliteStatement::step test (checked against sqlite3.h in
/// sqlite_connection.cpp, which alone includes it).
namespace sqliteresult {
inline constexpr int Constraint = 19;
inline constexpr int Done = 101;
/// The primary code of an extended result code (the connection reports extended codes).
constexpr int primary(int resultCode) { return resultCode & 0xff; }
} // namespace sqliteresult

/// One prepared statement, reset and cleared of its bindings when the holder goes away.
class SqliteStatement {
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt* stmt)
        : m_stmt(stmt)
    {
    }
    SqliteStatement(SqliteStatement&& o) noexcept
        : m_stmt(o.m_stmt)
    {
        o.m_stmt = nullptr;
    }
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    ~SqliteStatement();

    bool isValid() const { return m_stmt != nullptr; }
    /// The statement, for a caller that keeps it by a key of its own: it stays prepared as long as
    /// the connection, and a new SqliteStatement over it takes it up again.
    sqlite3_stmt* handle() const { return m_stmt; }
    /// Binds in order from index 1: null, bool/integers, double, QString, QByteArray.
    void bind(int index, const QVariant& value);
    /// Binds the stored form of an attribute's value of `kind`: the same as
    /// bind(index, storevalue::toStorage(storevalue::coerce(value, kind), kind)), converted once.
    void bindValue(int index, const QVariant& value, AttributeKind kind);
    /// SQLITE_ROW → true; SQLITE_DONE → false; any other result → false and `error` is filled.
    bool step(int* resultCode = nullptr);
    int columnCount() const;
    QVariant column(int index) const;
    /// The column as the canonical value of an attribute of `kind`, converted once; the same value
    /// as storevalue::fromStorage(column(index), kind).
    QVariant value(int index, AttributeKind kind) const;
    qint64 columnInt64(int index) const;
    bool columnIsNull(int index) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
};

/// A connection to one database file. Used by one thread at a time (its owner serialises).
class SqliteConnection {
public:
    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    /// Opens (creating when missing) with a busy timeout and the store's SQL functions; a file
    /// already in write-ahead-log mode stays in it.
    /// Fails with the SQLite error when the file is no database.
    bool open(const QString& path, StoreError& error, bool create = true);
    /// Opens an existing file for reading only. When the folder does not let SQLite make the
    /// shared-memory file of a write-ahead log and no log waits beside the file, the file is read
    /// as unchanging (nobody else writes it: the library's lock is held).
    bool openForReading(const QString& path, StoreError& error);
    /// Switches the file to write-ahead logging; done only once the file is known to be ours,
    /// since the switch writes into the file's header.
    bool enableWriteAheadLog(StoreError& error);
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    /// A cached prepared statement (prepared once per connection and SQL text).
    SqliteStatement prepare(const QString& sql, StoreError& error);
    /// Runs statements without results (schema changes, pragmas).
    bool exec(const QString& sql, StoreError& error);
    qint64 lastInsertRowId() const;
    QString lastErrorMessage() const;
    int lastErrorCode() const;
    int lastExtendedErrorCode() const;
    /// The page cache a connection opens with, in KiB.
    static constexpr int kDefaultCacheKiB = 131072;
    /// Sets the page cache's bound, in KiB.
    bool setCacheSize(int kib, StoreError& error);
    /// Frees the cached pages no statement holds (see ObjectContext::fetchRowsLocked for when).
    void releaseCachedPages();
    /// The bytes the page cache holds now.
    qint64 cachedPageBytes() const;
    /// Whether no transaction is open (each statement then reads in its own).
    bool isAutocommit() const;

    /// Fills a StoreError from the connection's last error.
    void fillError(StoreError& error, const QString& what) const;

private:
    bool openWith(const QByteArray& name, int flags, StoreError& error);
    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
};

/// RAII write transaction: BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless
/// commit() succeeded.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool isActive() const { return m_active; }
    const StoreError& beginError() const { return m_error; }
    bool commit(StoreError& error);

private:
    SqliteConnection& m_connection;
    bool m_active = false;
    bool m_committed = false;
    StoreError m_error;
};

/// RAII read transaction for several queries that must see one state of the file (and pay for
/// one snapshot): BEGIN on construction when no transaction is open, COMMIT on destruction. Inside
/// an open transaction it does nothing. Its statements must be reset (gone) before it ends.
class SqliteReadTransaction {
public:
    explicit SqliteReadTransaction(SqliteConnection& connection);
    ~SqliteReadTransaction();
    SqliteReadTransaction(const SqliteReadTransaction&) = delete;
    SqliteReadTransaction& operator=(const SqliteReadTransaction&) = delete;

private:
    SqliteConnection& m_connection;
    bool m_began = false;
};
