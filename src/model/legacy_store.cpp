/*
 * Reads an old library's database through SQLite while working on a copy: open() copies the file
 * and its companions into a temporary folder, opens the copy read-only and loads the entity
 * numbers, their parents and the column names. fetch() uses these to select the rows of an entity
 * and its descendants, and joined() reads the pairs of a join table. The reader owns the
 * connection and the folder, and its destructor disposes of both.
 */
#include "model/legacy_store.h"

#include "foundation/decimal.h"
#include "model/legacy_schema.h"
#include "zimkit/file.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <sqlite3.h>

namespace {

// Statement guard: finalised when it goes away.
struct Statement {
    // Null when the SQL could not be prepared, for example because its table is missing; users
    // test this before relying on rows.
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const QString& sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK)
            stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

QString columnText(sqlite3_stmt* stmt, int column)
{
    // The text is fetched before its length, because this call may convert the value and the
    // length must be that of the UTF-8 text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
}

// The column's value as the attribute's kind; invalid when NULL or not readable as that kind.
QVariant readValue(sqlite3_stmt* stmt, int column, AttributeKind kind)
{
    // Asked before any other access, since SQLite leaves the type undefined once a column call has
    // converted the value.
    const int type = sqlite3_column_type(stmt, column);
    if (type == SQLITE_NULL)
        return {};
    switch (kind) {
    case AttributeKind::Text:
        return columnText(stmt, column);
    case AttributeKind::Decimal: {
        // The stored text keeps the digits the old store wrote; a REAL is read through its own text.
        const std::optional<Decimal> d = Decimal::fromString(columnText(stmt, column));
        return d ? QVariant::fromValue(*d) : QVariant();
    }
    case AttributeKind::Date: {
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            return {};
        const double secs = sqlite3_column_double(stmt, column);
        // Stored seconds count from 2001, so 0 becomes 978307200000 ms since 1970.
        const double ms = (secs + double(kLegacyDateOriginSecs)) * 1000.0;
        // Negated so that NaN fails too. The limit, 100 million days either side of 1970, also
        // keeps the cast to qint64 in range.
        if (!(ms > -8.64e15 && ms < 8.64e15))
            return {};
        return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
    }
    case AttributeKind::Double:
        return type == SQLITE_INTEGER || type == SQLITE_FLOAT ? QVariant(sqlite3_column_double(stmt, column))
                                                              : QVariant();
    case AttributeKind::Data:
        return QByteArray(
            static_cast<const char*>(sqlite3_column_blob(stmt, column)), sqlite3_column_bytes(stmt, column));
    case AttributeKind::Flag:
    case AttributeKind::Int16:
    case AttributeKind::Int32:
    case AttributeKind::Int64:
        if (type == SQLITE_INTEGER)
            return QVariant(qint64(sqlite3_column_int64(stmt, column)));
        if (type == SQLITE_FLOAT) {
            // A whole REAL counts as its number; anything else is no number of this kind.
            const double v = sqlite3_column_double(stmt, column);
            // 3.0 gives 3; 3.5 is cut to 3, differs from it and ends up invalid.
            if (v == double(qint64(v)))
                return QVariant(qint64(v));
        }
        return {};
    }
    return {};
}

} // namespace

std::optional<qint64> LegacyRow::target(const QString& name) const
{
    const auto it = toOne.constFind(name);
    return it == toOne.cend() ? std::nullopt : std::optional<qint64>(*it);
}

LegacyStoreReader::~LegacyStoreReader()
{
    // The connection is closed before its file is removed. Either member may still be unset, as a
    // failing open() destroys a half-built reader.
    if (m_db)
        sqlite3_close_v2(m_db);
    if (!m_copyFolder.isEmpty())
        zrRemoveFolder(m_copyFolder);
}

std::unique_ptr<LegacyStoreReader> LegacyStoreReader::open(const QString& databasePath, QString* error)
{
    auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return std::unique_ptr<LegacyStoreReader>();
    };
    if (!zrIsFile(databasePath))
        return fail(QStringLiteral("The old library has no database."));
    // From here on the reader owns what is set up, so each failing return below also closes the
    // connection and removes the copy.
    std::unique_ptr<LegacyStoreReader> reader(new LegacyStoreReader);
    const std::optional<QString> folder = zrNewEmptyTempFolder();
    if (!folder)
        return fail(QStringLiteral("No temporary folder for a copy of the old database."));
    reader->m_copyFolder = *folder;
    const QString copy = *folder + QStringLiteral("/Database.sqlite");
    if (!QFile::copy(databasePath, copy))
        return fail(QStringLiteral("The old database cannot be read."));
    // Changes not yet merged into the main file are in the -wal file and would be missing without
    // it. The companions take the copy's name, because SQLite looks for them under that name. An
    // absent one is normal; one that cannot be copied is an error.
    for (const char* companion : { "-wal", "-shm" }) {
        const QString source = databasePath + QLatin1String(companion);
        if (QFile::exists(source) && !QFile::copy(source, copy + QLatin1String(companion)))
            return fail(QStringLiteral("The old database cannot be read."));
    }
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &reader->m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return fail(QStringLiteral("The old database cannot be opened."));

    {
        // Opening does not yet read the file's content, so this query is also the test that it is
        // a database with the expected table.
        Statement keys(reader->m_db, QStringLiteral("SELECT Z_ENT, Z_NAME, Z_SUPER FROM Z_PRIMARYKEY"));
        if (!keys.stmt)
            return fail(QStringLiteral("The file is not a database of an old library."));
        int rc;
        while ((rc = sqlite3_step(keys.stmt)) == SQLITE_ROW) {
            const qint64 ent = sqlite3_column_int64(keys.stmt, 0);
            reader->m_entityNumbers.insert(columnText(keys.stmt, 1), ent);
            // A NULL parent reads as 0, which ends the climb in fetch().
            reader->m_parents.insert(ent, sqlite3_column_int64(keys.stmt, 2));
        }
        if (rc != SQLITE_DONE)
            return fail(QStringLiteral("The old database cannot be read."));
    }
    // Column 1 of table_info is the name. If no names come back, open() still succeeds and fetch()
    // returns none for lack of Z_ENT.
    Statement columns(reader->m_db, QStringLiteral("PRAGMA table_info(%1)").arg(kLegacyEntityTable));
    while (columns.stmt && sqlite3_step(columns.stmt) == SQLITE_ROW)
        reader->m_columns.append(columnText(columns.stmt, 1));
    return reader;
}

std::optional<std::vector<LegacyRow>> LegacyStoreReader::fetch(
    const QString& entityName, const QStringList& names) const
{
    const auto number = m_entityNumbers.constFind(entityName);
    if (number == m_entityNumbers.cend() || !m_columns.contains(QStringLiteral("Z_ENT")))
        return std::nullopt;
    // The entity and every entity whose chain of parents reaches it.
    QStringList entities;
    // A row carries only the number of its own entity, so descendants must be listed too. If 5 has
    // parent 3, 3 has parent 1 and 1 has parent 0, asking for 3 collects 3 and 5, while 1 climbs
    // to 0 without a match. The seen set stops a climb when the file's parents form a circle.
    for (auto it = m_parents.cbegin(); it != m_parents.cend(); ++it) {
        QSet<qint64> seen;
        for (qint64 e = it.key(); e != 0 && !seen.contains(e); e = m_parents.value(e)) {
            seen.insert(e);
            if (e == *number) {
                entities.append(QString::number(it.key()));
                break;
            }
        }
    }

    struct Column {
        QString name;
        std::optional<AttributeKind> kind; ///< none: a to-one relationship
    };
    // What is selected, in column order. Unknown and to-many names are dropped without an error.
    std::vector<Column> read;
    const QList<LegacyAttribute> attributes = legacyAllAttributes(entityName);
    const QList<LegacyRelationship> relationships = legacyAllRelationships(entityName);
    for (const QString& name : names) {
        if (!m_columns.contains(legacyColumnName(name)))
            continue; // a missing column reads as none
        for (const LegacyAttribute& a : attributes)
            if (a.name == name)
                read.push_back({ name, a.kind });
        for (const LegacyRelationship& r : relationships)
            if (r.name == name && !r.toMany)
                read.push_back({ name, std::nullopt });
    }
    // Column names come from the fixed descriptions only, never from the file.
    QString sql = QStringLiteral("SELECT Z_PK");
    for (const Column& c : read)
        sql += QStringLiteral(", ") + legacyColumnName(c.name);
    sql += QStringLiteral(" FROM %1 WHERE Z_ENT IN (%2) ORDER BY Z_PK").arg(kLegacyEntityTable, entities.join(u','));
    Statement select(m_db, sql);
    if (!select.stmt)
        return std::nullopt;
    std::vector<LegacyRow> rows;
    int rc;
    while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW) {
        LegacyRow row;
        row.pk = sqlite3_column_int64(select.stmt, 0);
        // Column 0 is Z_PK, so entry i of read is at column i + 1.
        for (int i = 0; i < int(read.size()); ++i) {
            if (read[i].kind) {
                QVariant v = readValue(select.stmt, i + 1, *read[i].kind);
                if (v.isValid())
                    row.values.insert(read[i].name, std::move(v));
            } else if (sqlite3_column_type(select.stmt, i + 1) == SQLITE_INTEGER) {
                row.toOne.insert(read[i].name, sqlite3_column_int64(select.stmt, i + 1));
            }
        }
        rows.push_back(std::move(row));
    }
    // A read that breaks off gives none instead of the rows so far; an empty list means that the
    // entity has no rows.
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return rows;
}

// Pairs are (owner, target) as stored, without a check that rows with those keys exist. None means
// no join table or a failed read, an empty list no pairs.
std::optional<std::vector<std::pair<qint64, qint64>>> LegacyStoreReader::joined(
    const QString& entityName, const QString& relationship) const
{
    const LegacyJoinTable* table = legacyJoinTable(entityName, relationship);
    if (!table)
        return std::nullopt;
    Statement select(m_db,
        QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY rowid")
            .arg(table->ownerColumn, table->targetColumn, table->table));
    if (!select.stmt)
        return std::nullopt;
    std::vector<std::pair<qint64, qint64>> pairs;
    int rc;
    while ((rc = sqlite3_step(select.stmt)) == SQLITE_ROW)
        pairs.emplace_back(sqlite3_column_int64(select.stmt, 0), sqlite3_column_int64(select.stmt, 1));
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return pairs;
}
