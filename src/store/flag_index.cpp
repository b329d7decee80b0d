/*
 * Keeps a (member, pk) side table for each flag-map attribute by letting SQLite do the
 * bookkeeping. A custom SQL function turns a stored map into a JSON array of its true members, and
 * json_each spreads that array into rows, both in the triggers and in the bulk fill. The function
 * must therefore be registered on a connection before it writes to an indexed entity or fills a
 * table. Creating a table leaves it empty: the caller learns this through `created` and has to
 * refill. A bulk insertion runs between suspend and resume.
 */
#include "store/flag_index.h"

#include "foundation/json_value.h"
#include "store/predicate.h"
#include "store/sqlite_connection.h"
#include "store/store_model.h"

#include <QSet>

#include <sqlite3.h>

namespace {

QString quoted(const QString& identifier)
{
    // An embedded quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The triggers of one attribute's table, after "<entity>_<attribute>_members_".
const char* const kTriggers[] = { "insert", "update", "delete" };

// Creation and dropping both take the name from here, so they stay matched. The parts are joined
// before quoting: entity Mail with attribute flags gives "Mail_flags_members_insert".
QString triggerName(const EntityDescription& e, const QString& attribute, const char* suffix)
{
    return quoted(e.name() + QLatin1Char('_') + attribute + QStringLiteral("_members_") + QLatin1String(suffix));
}

// The attributes of `flagIndexes` that can hold a map (in the main table, data or text).
QStringList indexedAttributes(const EntityDescription& e)
{
    QStringList names;
    for (const QString& name : e.flagIndexes) {
        const int i = e.indexOf(name);
        // Names the entity doesn't have give a negative index and are skipped; a repeated name is
        // taken once.
        if (i >= 0 && !e.attribute(i).separate
            && (e.attribute(i).kind == AttributeKind::Data || e.attribute(i).kind == AttributeKind::Text)
            && !names.contains(name))
            names.append(name);
    }
    return names;
}

// The rows of one record's map: "(member, key)" pairs for INSERT … SELECT.
QString membersOf(const QString& map, const QString& key)
{
    // Both arguments are spliced in as SQL expressions, such as new.pk, so they must already be
    // quoted. A NULL from the function makes json_each yield no rows.
    return QStringLiteral("SELECT value, %1 FROM json_each(qv_flagmembers(%2))").arg(key, map);
}

// qv_flagmembers(map): the members that are true in the map, each once, as the in-memory count
// reads it (Predicate::countTrueFlags): a map that is no JSON object of booleans has none.
void sqlFlagMembers(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[0]));
    const std::optional<JsonObject> flags = jsonFlagMap(QByteArrayView(bytes, sqlite3_value_bytes(argv[0])));
    QStringList members;
    if (flags) {
        QSet<QString> seen;
        // Only true entries are marked as seen, so a false entry does not hide a later true one of
        // the same name.
        for (const auto& member : *flags)
            if (member.second.toBool() && !seen.contains(member.first)) {
                seen.insert(member.first);
                members.append(member.first);
            }
    }
    if (members.isEmpty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray text = Predicate::flagNamesText(members).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `text` dies on return.
    sqlite3_result_text64(ctx, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

bool createTriggers(SqliteConnection& c, const EntityDescription& e, const QString& attribute, StoreError& error)
{
    const QString table = e.sqlTable();
    const QString members = e.sqlFlagIndexTable(attribute);
    const QString column = quoted(attribute);
    const auto trigger = [&](const char* suffix, const QString& when, const QString& body) {
        return c.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 %2 BEGIN %3; END")
                          .arg(triggerName(e, attribute, suffix), when, body),
            error);
    };
    const QString insert = QStringLiteral("INSERT OR IGNORE INTO %1 (member, pk) ").arg(members)
        + membersOf(QStringLiteral("new.") + column, QStringLiteral("new.pk"));
    const QString remove = QStringLiteral("DELETE FROM %1 WHERE pk = old.pk").arg(members);
    // An update drops all the record's rows and writes the new ones: going from a, b to b, c
    // deletes two rows and inserts two. It fires only when the statement sets this column, so
    // other edits cost nothing here.
    return trigger("insert", QStringLiteral("AFTER INSERT ON %1").arg(table), insert)
        && trigger("update", QStringLiteral("AFTER UPDATE OF %1 ON %2").arg(column, table), remove + u';' + insert)
        && trigger("delete", QStringLiteral("AFTER DELETE ON %1").arg(table), remove);
}

// Adds rows for records whose pk is strictly above `afterKey`; with 40 it starts at 41. Existing
// rows are ignored, never removed, so stale ones must be deleted beforehand.
bool fill(SqliteConnection& c, const EntityDescription& e, const QString& attribute, qint64 afterKey, StoreError& error)
{
    const QString table = e.sqlTable();
    return c.exec(QStringLiteral("INSERT OR IGNORE INTO %1 (member, pk) SELECT j.value, d.pk FROM %2 AS d, "
                                 "json_each(qv_flagmembers(d.%3)) AS j WHERE d.%3 IS NOT NULL AND d.pk > %4")
                      .arg(e.sqlFlagIndexTable(attribute), table, quoted(attribute))
                      .arg(afterKey),
        error);
}

} // namespace

namespace flagindex {

void registerFunctions(sqlite3* db)
{
    // SQLITE_INNOCUOUS lets triggers call the function even where the schema is not trusted.
    sqlite3_create_function_v2(db, "qv_flagmembers", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        &sqlFlagMembers, nullptr, nullptr, nullptr);
}

bool create(SqliteConnection& c, const EntityDescription& e, bool& created, StoreError& error)
{
    created = false;
    if (e.isAbstract())
        return true;
    for (const QString& attribute : indexedAttributes(e)) {
        const QString members = e.sqlFlagIndexTable(attribute);
        bool present = false;
        {
            SqliteStatement exists = c.prepare(
                QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), error);
            if (!exists.isValid())
                return false;
            // Bound as a plain value, without quotes, because sqlite_master stores the bare name.
            exists.bind(1, e.name() + QLatin1Char('_') + attribute + QStringLiteral("_members"));
            if (!exists.step())
                return false;
            present = exists.columnInt64(0) > 0;
        }
        // Ordered by member, so the records of a few members are one range each; the key's index
        // serves the triggers' deletions.
        if (!present
            && (!c.exec(QStringLiteral("CREATE TABLE %1 (member TEXT NOT NULL, pk INTEGER NOT NULL, "
                                       "PRIMARY KEY (member, pk)) WITHOUT ROWID")
                            .arg(members),
                    error)
                || !c.exec(
                    QStringLiteral("CREATE INDEX %1 ON %2 (pk)")
                        .arg(quoted(e.name() + QLatin1Char('_') + attribute + QStringLiteral("_members_pk")), members),
                    error)))
            return false;
        // One new table is enough to set the flag for the whole entity. Triggers are ensured for
        // existing tables too.
        created = created || !present;
        if (!createTriggers(c, e, attribute, error))
            return false;
    }
    return true;
}

bool refill(SqliteConnection& c, const EntityDescription& e, StoreError& error)
{
    // Starting from 0 covers keys from 1 upwards. A failure midway leaves earlier attributes
    // rewritten unless the caller rolls back.
    for (const QString& attribute : indexedAttributes(e))
        if (!c.exec(QStringLiteral("DELETE FROM %1").arg(e.sqlFlagIndexTable(attribute)), error)
            || !fill(c, e, attribute, 0, error))
            return false;
    return true;
}

// Until resume, changes to or deletions of existing records are not tracked, and resume does not
// catch up on them; only insertions with higher keys belong in between.
bool suspend(SqliteConnection& c, const EntityDescription& e, StoreError& error)
{
    for (const QString& attribute : indexedAttributes(e))
        for (const char* suffix : kTriggers)
            if (!c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(triggerName(e, attribute, suffix)), error))
                return false;
    return true;
}

// `afterKey` is the highest pk from before the insertion: if that was 500 and 501 to 900 were
// added, passing 500 indexes just those. If filling fails, the triggers stay dropped until the
// caller's rollback restores them.
bool resume(SqliteConnection& c, const EntityDescription& e, qint64 afterKey, StoreError& error)
{
    for (const QString& attribute : indexedAttributes(e))
        if (!fill(c, e, attribute, afterKey, error) || !createTriggers(c, e, attribute, error))
            return false;
    return true;
}

} // namespace flagindex
