/*
 * Opens and checks the SQLite file of a store, brings its tables, indexes and triggers up to the
 * model, and translates between temporary and permanent record keys. A writable opening does all
 * its changes in one setUp transaction, while a read-only one changes nothing and therefore
 * refuses a file that needs an upgrade. A save with many new records calls suspendTextIndex before
 * the first of them and resumeTextIndex after the last, on the same connection and with the key
 * the first call returned. The key maps and the value layouts are shared by the store's users,
 * each group under its own mutex.
 */
#include "store/persistent_store.h"

#include "store/flag_index.h"
#include "store/managed_object.h"
#include "store/store_value.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

#include <optional>

namespace {

// Written into each new file and compared at every opening, so a changed text here would turn
// existing stores away.
const QString kFormat = QStringLiteral("quorvel-store");
// Version of the store's own layout (meta table, table naming). Bump with a numbered step below.
constexpr int kLayoutVersion = 4;

// Makes a name usable as an SQL identifier, whatever characters it has. An inner quote is doubled:
// a"b becomes "a""b".
QString quoted(const QString& identifier)
{
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Decimal is kept as text because a REAL column would turn it into a binary floating-point number
// and could change its digits. Kinds without a case of their own are stored as INTEGER.
QString columnType(AttributeKind kind)
{
    switch (kind) {
    case AttributeKind::Text:
    case AttributeKind::Decimal:
        return QStringLiteral("TEXT");
    case AttributeKind::Double:
        return QStringLiteral("REAL");
    case AttributeKind::Data:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("INTEGER");
    }
}

// Returns false in every case, so that a check can fill the error and leave with one return
// statement.
bool notOurs(StoreError& error, const QString& reason)
{
    error.domain = QStringLiteral("QuorvelStore");
    error.code = StoreError::NotOurStore;
    error.message = reason;
    error.userInfo = { { QStringLiteral("reason"), reason } };
    return false;
}

// A missing key, a NULL value and a failed read all give an empty string. Callers that turn it
// into a number get 0, so a version that is not there counts as older than every real one.
QString metaValue(
    SqliteConnection& c, const QString& key, StoreError& error, const QString& table = QStringLiteral("qv_store_meta"))
{
    // A table name cannot be bound as a parameter, so it is put into the SQL text; the key is
    // bound.
    SqliteStatement st = c.prepare(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(table), error);
    if (!st.isValid())
        return QString();
    st.bind(1, key);
    return st.step() ? st.column(0).toString() : QString();
}

bool setMeta(SqliteConnection& c, const QString& key, const QString& value, StoreError& error,
    const QString& table = QStringLiteral("qv_store_meta"))
{
    SqliteStatement st
        = c.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES (?, ?)").arg(table), error);
    if (!st.isValid())
        return false;
    st.bind(1, key);
    st.bind(2, value);
    int rc = 0;
    st.step(&rc);
    // An INSERT gives no rows, so Done is the one result that means the value was written.
    if (rc != sqliteresult::Done) {
        c.fillError(error, QStringLiteral("meta"));
        return false;
    }
    return true;
}

} // namespace

QString PersistentStore::tableName(const EntityDescription& e) { return quoted(e.name()); }

// Answers from the file alone and reports no reason: a missing file, a database of another kind
// and a store from a newer version all give false. Because the opening is immutable, content that
// is still only in a write-ahead log is not seen.
bool PersistentStore::isStoreFile(const QString& path, const StoreModel& model)
{
    if (!QFileInfo(path).isFile())
        return false;
    // Immutable: no locks and no journal files, so looking never changes what is looked at.
    const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded()
        + QByteArrayLiteral("?mode=ro&immutable=1");
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    const auto meta = [db](const char* key) -> std::optional<QString> {
        sqlite3_stmt* st = nullptr;
        // Preparing already fails when the file has no such table or is no database at all, which
        // makes the value nullopt.
        if (sqlite3_prepare_v2(db, "SELECT value FROM qv_store_meta WHERE key = ?", -1, &st, nullptr) != SQLITE_OK)
            return std::nullopt;
        sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
        std::optional<QString> value;
        if (sqlite3_step(st) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return value;
    };
    bool ours = false;
    if (rc == SQLITE_OK) {
        const std::optional<QString> format = meta("format");
        const std::optional<QString> layout = meta("layout_version");
        const std::optional<QString> version = meta("model_version");
        // All three values must be present. Older versions pass, since open can upgrade them: with
        // kLayoutVersion at 4, layout 3 is accepted and layout 5 is not.
        ours = format == kFormat && layout && layout->toInt() <= kLayoutVersion && version
            && version->toInt() <= model.version();
    }
    // SQLite usually hands out a connection even when opening failed, so it is closed on every
    // path; closing null does nothing.
    sqlite3_close_v2(db);
    return ours;
}

// Gives 0 when there is no file or it has no outbox table yet, and -1 when the file could not be
// read, so a caller can tell an empty outbox from an unknown one.
qint64 PersistentStore::storedOutboxCount(const QString& path)
{
    if (!QFileInfo::exists(path))
        return 0;
    // Read-only but not immutable, so a write-ahead log that was not merged yet counts too.
    sqlite3* db = nullptr;
    // Stays -1 unless one of the branches below gets a definite answer.
    qint64 count = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(
                db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'qv_outbox'", -1, &st, nullptr)
                == SQLITE_OK
            && sqlite3_step(st) == SQLITE_ROW) {
            const bool hasOutbox = sqlite3_column_int64(st, 0) > 0;
            // The first statement is released before its variable is used again. It is then set to
            // null because the final sqlite3_finalize runs in either case, and finalizing null
            // does nothing.
            sqlite3_finalize(st);
            st = nullptr;
            if (!hasOutbox)
                count = 0;
            else if (sqlite3_prepare_v2(db, "SELECT count(*) FROM qv_outbox", -1, &st, nullptr) == SQLITE_OK
                && sqlite3_step(st) == SQLITE_ROW)
                count = sqlite3_column_int64(st, 0);
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return count;
}

// Gives the batches in the order they were appended. An empty vector means there is nothing
// waiting, nullopt that the file could not be read to the end.
std::optional<std::vector<QByteArray>> PersistentStore::storedOutboxBatches(const QString& path)
{
    // Counting first settles the cases of no file and no outbox table, in which the query below
    // would fail and look like a read error.
    const qint64 count = storedOutboxCount(path);
    if (count < 0)
        return std::nullopt;
    std::vector<QByteArray> batches;
    if (count == 0)
        return batches;
    sqlite3* db = nullptr;
    bool read = false;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT bytes FROM qv_outbox ORDER BY seq", -1, &st, nullptr) == SQLITE_OK) {
            int rc = SQLITE_ROW;
            // The blob's memory belongs to SQLite and lasts only until the next step, so each
            // batch is copied into its own QByteArray.
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                batches.emplace_back(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
            // The loop also ends on an error. Only SQLITE_DONE proves that every row was seen;
            // otherwise the batches read so far are dropped instead of being returned as if they
            // were all.
            read = rc == SQLITE_DONE;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    if (!read)
        return std::nullopt;
    return batches;
}

std::shared_ptr<PersistentStore> PersistentStore::openForReading(
    const QString& path, std::shared_ptr<const StoreModel> model, StoreError& error)
{
    std::shared_ptr<PersistentStore> store(new PersistentStore());
    store->m_path = QFileInfo(path).absoluteFilePath();
    store->m_model = std::move(model);
    store->m_readOnly = true;
    // Checked before the connection is opened. This test still lets older layouts and models
    // through, which the stricter comparison below then refuses.
    if (!isStoreFile(store->m_path, *store->m_model)) {
        notOurs(error, QStringLiteral("the file is not a store of this program"));
        return nullptr;
    }
    SqliteConnection c;
    if (!c.openForReading(store->m_path, error))
        return nullptr;
    // Without the upgrade steps of a writable opening, only a file of exactly this layout reads right.
    if (metaValue(c, QStringLiteral("layout_version"), error).toInt() != kLayoutVersion
        || metaValue(c, QStringLiteral("model_version"), error).toInt() != store->m_model->version()) {
        notOurs(error, QStringLiteral("the store needs an upgrade, which a read-only file cannot take"));
        return nullptr;
    }
    store->m_identifier = metaValue(c, QStringLiteral("store_uuid"), error);
    // metaValue gives an empty text for a failed read too. Without an identifier the store could
    // not form or recognise the URI texts of its records.
    if (store->m_identifier.isEmpty()) {
        c.fillError(error, QStringLiteral("open for reading"));
        return nullptr;
    }
    return store;
}

// The connection used here serves only the set-up and ends with this function; later work gets its
// own from openConnection.
std::shared_ptr<PersistentStore> PersistentStore::open(
    const QString& path, std::shared_ptr<const StoreModel> model, StoreError& error)
{
    std::shared_ptr<PersistentStore> store(new PersistentStore());
    store->m_path = QFileInfo(path).absoluteFilePath();
    store->m_model = std::move(model);
    SqliteConnection c;
    if (!c.open(store->m_path, error))
        return nullptr;
    // Write-ahead logging only once the file has shown it is ours (or was empty and is ours now).
    if (!store->setUp(c, error) || !c.enableWriteAheadLog(error))
        return nullptr;
    return store;
}

// Runs at every writable opening and does only what the file still lacks. Everything from the
// first check to the version numbers is in one transaction, so a file is not left half upgraded
// when a step fails.
bool PersistentStore::setUp(SqliteConnection& c, StoreError& error)
{
    SqliteTransaction tx(c);
    if (!tx.isActive()) {
        error = tx.beginError();
        return false;
    }
    // A database with tables but without our meta table belongs to something else.
    SqliteStatement tables = c.prepare(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), error);
    if (!tables.isValid())
        return false;
    // The tables as they were before anything is created. Later steps use this set to tell a table
    // that was there from one made in this run, so it must not be updated on the way.
    QSet<QString> existing;
    while (tables.step())
        existing.insert(tables.column(0).toString());
    const bool fresh = existing.isEmpty();
    // An existing file is judged completely before the first write to it, so a file that is turned
    // away is left as it was.
    if (!fresh) {
        if (!existing.contains(QStringLiteral("qv_store_meta")))
            return notOurs(error, QStringLiteral("the file is an SQLite database of another program"));
        if (metaValue(c, QStringLiteral("format"), error) != kFormat)
            return notOurs(error, QStringLiteral("the file is an SQLite database of another program"));
        if (metaValue(c, QStringLiteral("layout_version"), error).toInt() > kLayoutVersion)
            return notOurs(error, QStringLiteral("the store was written by a newer version"));
        if (metaValue(c, QStringLiteral("model_version"), error).toInt() > m_model->version())
            return notOurs(error, QStringLiteral("the store was written by a newer model version"));
    } else {
        if (!c.exec(QStringLiteral("CREATE TABLE qv_store_meta (key TEXT PRIMARY KEY, value TEXT)"), error))
            return false;
        if (!setMeta(c, QStringLiteral("format"), kFormat, error)
            || !setMeta(c, QStringLiteral("layout_version"), QString::number(kLayoutVersion), error)
            || !setMeta(c, QStringLiteral("model_version"), QString::number(m_model->version()), error)
            || !setMeta(c, QStringLiteral("store_uuid"), QUuid::createUuid().toString(QUuid::WithoutBraces), error))
            return false;
    }
    // This machine's own bookkeeping beside the records (never synced); older files get it here.
    if (!c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS qv_local_meta (key TEXT PRIMARY KEY, value TEXT)"), error))
        return false;
    // Layout steps, each run once: 1 → 2 adds the outbox of this machine's change records that are
    // not yet in a transaction file (never synced). 2 → 3: indexes on folded values (created with
    // the model's indexes below) call qv_fold, so builds before it must not write the file. 3 → 4:
    // the triggers of the flag maps' member tables (made below) call qv_flagmembers, likewise.
    const int layout = fresh ? 1 : metaValue(c, QStringLiteral("layout_version"), error).toInt();
    // A fresh file counts as layout 1 although its meta table already says 4, so it gets its
    // outbox through the same step. AUTOINCREMENT keeps the seq of a removed batch from being
    // given to a later one.
    if (layout < 2
        && !c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS qv_outbox (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "bytes BLOB NOT NULL, records INTEGER NOT NULL)"),
            error))
        return false;
    // Steps 3 and 4 have no statement of their own here: raising the number is what keeps older
    // builds out. A file at layout 2 goes straight to 4.
    if (layout < kLayoutVersion
        && !setMeta(c, QStringLiteral("layout_version"), QString::number(kLayoutVersion), error))
        return false;
    // Tables, columns and uid indexes that the model has and the file lacks are added.
    for (const auto& e : m_model->entities()) {
        if (e->isAbstract())
            continue;
        const QString table = tableName(*e);
        // First the entity's main table, then the "_large" table that holds its separate
        // attributes, if it has any.
        for (const bool side : { false, true }) {
            if (side && !e->hasSeparateAttributes())
                continue;
            const QString name = side ? e->name() + QStringLiteral("_large") : e->name();
            const QString t = side ? e->sqlSideTable() : table;
            if (!existing.contains(name)) {
                // In the main table AUTOINCREMENT makes sure that the key of a deleted record is
                // not used again. A side row takes the pk of its main row, so it needs no
                // numbering of its own.
                QStringList cols { side ? QStringLiteral("pk INTEGER PRIMARY KEY")
                                        : QStringLiteral("pk INTEGER PRIMARY KEY AUTOINCREMENT") };
                for (const auto& a : e->attributes())
                    if (a.separate == side)
                        cols.append(quoted(a.name) + QLatin1Char(' ') + columnType(a.kind));
                if (!c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(t, cols.join(QStringLiteral(", "))), error))
                    return false;
                // A table just made already has every column of the model.
                continue;
            }
            SqliteStatement info = c.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(t), error);
            if (!info.isValid())
                return false;
            QSet<QString> present;
            while (info.step())
                present.insert(info.column(1).toString());
            // Existing rows get NULL in an added column. The comparison is by name alone: a column
            // the model no longer has stays, and one whose kind changed keeps its declared type.
            for (const auto& a : e->attributes())
                if (a.separate == side && !present.contains(a.name)
                    && !c.exec(
                        QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(t, quoted(a.name), columnType(a.kind)),
                        error))
                    return false;
        }
        // A negative uidIndex means the entity has no uid. If the file already holds two records
        // with the same uid, the index cannot be built and the opening fails.
        if (e->uidIndex() >= 0
            && !c.exec(
                QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                    .arg(quoted(e->name() + QStringLiteral("_uid")), table, quoted(e->attribute(e->uidIndex()).name)),
                error))
            return false;
    }
    // Comes after the tables, whose columns the indexes need, and before the data upgrades, so
    // that the triggers made here carry the upgrades' writes into the text index.
    if (!createSecondaryIndexes(c, existing, error))
        return false;
    // Numbered data upgrades, each run once.
    const int stored = fresh ? m_model->version() : metaValue(c, QStringLiteral("model_version"), error).toInt();
    // Entry v - 1 leads from version v to v + 1: a file at 2 under a model at 4 runs entries 1 and
    // 2. A fresh file starts at the model's version and runs none, and a missing version counts as
    // 1.
    for (int v = std::max(stored, 1); v < m_model->version(); ++v)
        if (!m_model->migrations()[size_t(v - 1)](c, error))
            return false;
    if (!setMeta(c, QStringLiteral("model_version"), QString::number(m_model->version()), error))
        return false;
    m_identifier = metaValue(c, QStringLiteral("store_uuid"), error);
    return tx.commit(error);
}

// Lists the indexes with the SQL that makes them. A bulk insertion drops them by name and builds
// them again from createSql, so both must describe the same index; the names are already quoted.
// The unique uid index is not in the list and therefore stays in force during a bulk insertion.
std::vector<PersistentStore::SecondaryIndex> PersistentStore::secondaryIndexes(const EntityDescription& e) const
{
    std::vector<SecondaryIndex> indexes;
    if (e.isAbstract())
        return indexes;
    const QString table = tableName(e);
    // A separate attribute lives in the side table, where an index on the main table cannot reach
    // it.
    for (const auto& a : e.attributes())
        if (a.indexed && !a.separate) {
            const QString name = quoted(e.name() + QLatin1Char('_') + a.name);
            indexes.push_back({ name,
                QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(name, table, quoted(a.name)), false });
        }
    const QString options = QString::number(storevalue::FoldCase | storevalue::FoldDiacritics);
    // SQLite uses an index on an expression only for queries with the same expression, so the
    // options are written into the SQL as a plain number. Names that are unknown, separate or not
    // text are passed over.
    for (const QString& attribute : e.foldedIndexes) {
        const int i = e.indexOf(attribute);
        if (i < 0 || e.attribute(i).separate || e.attribute(i).kind != AttributeKind::Text)
            continue;
        const QString name = quoted(e.name() + QLatin1Char('_') + attribute + QStringLiteral("_folded"));
        indexes.push_back({ name,
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (qv_fold(%3, %4))")
                .arg(name, table, options, quoted(attribute)),
            true });
    }
    // The order of the names matters, both for the index's name and for the lookups it can serve,
    // which start from its first column. For an entity E with the names a and b this gives E_a_b
    // on a, b.
    for (const QStringList& names : e.coveringIndexes) {
        QStringList cols;
        for (const QString& n : names)
            cols.append(quoted(n));
        const QString name = quoted(e.name() + QLatin1Char('_') + names.join(QLatin1Char('_')));
        indexes.push_back({ name,
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                .arg(name, table, cols.join(QStringLiteral(", "))),
            false });
    }
    return indexes;
}

// Also creates the flag member tables and the text indexes, then refreshes whatever depends on
// folded text. It relies on the caller's transaction, since a failure can come after several
// objects were created.
bool PersistentStore::createSecondaryIndexes(SqliteConnection& c, const QSet<QString>& existing, StoreError& error)
{
    QStringList folded;
    std::vector<std::pair<const EntityDescription*, bool>> texts; ///< with whether it is new
    for (const auto& e : m_model->entities()) {
        for (const SecondaryIndex& index : secondaryIndexes(*e)) {
            if (!c.exec(index.createSql, error))
                return false;
            if (index.folded)
                folded.append(index.name);
        }
        // A file from before a member table gets it filled from its records, once.
        bool membersCreated = false;
        // Refilling runs only for a member table that create has just reported as new; the order
        // of the two conditions matters because create sets the flag.
        if (!flagindex::create(c, *e, membersCreated, error) || (membersCreated && !flagindex::refill(c, *e, error)))
            return false;
        if (e->isAbstract() || e->textIndex.isEmpty())
            continue;
        if (!createTextIndex(c, *e, error))
            return false;
        // createTextIndex does not say whether the table was there before, so that is read from
        // the names collected before set-up.
        texts.emplace_back(e.get(), !existing.contains(e->name() + QStringLiteral("_text")));
    }
    // The folded values were computed with some build's Unicode tables; under other tables the
    // index would disagree with the comparison and lookups would miss, so it is rebuilt. A file
    // from before the text index gets it filled from its records here, once.
    const QString local = QStringLiteral("qv_local_meta");
    const QString unicode = QString::number(int(QChar::currentUnicodeVersion()));
    // A file without a recorded version, such as a fresh one, counts as stale too. Its indexes are
    // then rebuilt once and the version is stored. A model with nothing folded is never stale.
    const bool stale = (!folded.isEmpty() || !texts.empty())
        && metaValue(c, QStringLiteral("fold_unicode_version"), error, local) != unicode;
    // Emptied before filling, because the rows are inserted under their record keys and a key that
    // is still in the index would make the insertion fail.
    for (const auto& [e, created] : texts)
        if ((stale || created)
            && (!c.exec(QStringLiteral("DELETE FROM %1").arg(e->sqlTextIndexTable()), error)
                || !fillTextIndex(c, *e, error)))
            return false;
    if (!stale)
        return true;
    for (const QString& index : std::as_const(folded))
        if (!c.exec(QStringLiteral("REINDEX %1").arg(index), error))
            return false;
    // Written after all rebuilding, so the recorded version stands for indexes that really were
    // computed with it.
    return setMeta(c, QStringLiteral("fold_unicode_version"), unicode, error, local);
}

namespace {

// The names of the triggers that keep a text index, after "<entity>_text_".
const char* const kTextTriggers[] = { "insert", "delete", "update", "side_insert", "side_update", "side_delete" };

// The index's columns that live in the entity's main table (false) or its side table (true).
QStringList textColumns(const EntityDescription& e, bool side)
{
    // Keeps the order of textIndex and leaves out names that are unknown or not text. Table,
    // triggers and filling all take their columns from here, so they agree on what is indexed.
    QStringList names;
    for (const QString& name : e.textIndex) {
        const int i = e.indexOf(name);
        if (i >= 0 && e.attribute(i).kind == AttributeKind::Text && e.attribute(i).separate == side)
            names.append(name);
    }
    return names;
}

// Takes an SQL expression, not a value: new."title" becomes a qv_fold call around that column. The
// options are those of the folded indexes.
QString foldedSql(const QString& value)
{
    return QStringLiteral("qv_fold(%1, %2)").arg(int(storevalue::FoldCase | storevalue::FoldDiacritics)).arg(value);
}

} // namespace

// Each row of the text index has the record's pk as its rowid, which is how the triggers find it
// again. Every statement is IF NOT EXISTS, so a second call after suspendTextIndex puts back just
// the missing triggers.
bool PersistentStore::createTextIndex(SqliteConnection& c, const EntityDescription& e, StoreError& error)
{
    const QStringList mainColumns = textColumns(e, false);
    const QStringList sideColumns = textColumns(e, true);
    const QString fts = e.sqlTextIndexTable();
    const QString table = e.sqlTable();
    QStringList columns;
    for (const QString& name : mainColumns + sideColumns)
        columns.append(quoted(name));
    // The values go in folded, so the tokenizer must not fold again (its own folding differs).
    if (!c.exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, tokenize = 'trigram "
                               "case_sensitive 1')")
                    .arg(fts, columns.join(QStringLiteral(", "))),
            error))
        return false;
    // Triggers keep it in step with every write to the tables: saves, bulk insertions, deletions.
    const auto trigger = [&](const QString& suffix, const QString& when, const QString& body) {
        return c.exec(QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 %2 BEGIN %3; END")
                          .arg(quoted(e.name() + QStringLiteral("_text_") + suffix), when, body),
            error);
    };
    QStringList values { QStringLiteral("new.pk") };
    for (const QString& name : mainColumns)
        values.append(foldedSql(QStringLiteral("new.") + quoted(name)));
    // The side row is normally written after the main row, so this select finds nothing yet and
    // the side_insert trigger supplies the text later.
    for (const QString& name : sideColumns)
        values.append(
            foldedSql(QStringLiteral("(SELECT %1 FROM %2 WHERE pk = new.pk)").arg(quoted(name), e.sqlSideTable())));
    if (!trigger(QStringLiteral("insert"), QStringLiteral("AFTER INSERT ON %1").arg(table),
            QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (%3)")
                .arg(fts, columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))))
        || !trigger(QStringLiteral("delete"), QStringLiteral("AFTER DELETE ON %1").arg(table),
            QStringLiteral("DELETE FROM %1 WHERE rowid = old.pk").arg(fts)))
        return false;
    // Builds the SET list of an update, one folded assignment for each column, with from naming
    // the row the values come from.
    const auto setter = [&](const QStringList& names, const QString& from) {
        QStringList sets;
        for (const QString& name : names)
            sets.append(quoted(name) + QStringLiteral(" = ") + foldedSql(from + quoted(name)));
        return sets.join(QStringLiteral(", "));
    };
    const auto quotedList = [](const QStringList& names) {
        QStringList q;
        for (const QString& name : names)
            q.append(quoted(name));
        return q.join(QStringLiteral(", "));
    };
    // UPDATE OF limits the trigger to statements that set an indexed column, so other edits of a
    // record leave the text index alone.
    if (!mainColumns.isEmpty()
        && !trigger(QStringLiteral("update"),
            QStringLiteral("AFTER UPDATE OF %1 ON %2").arg(quotedList(mainColumns), table),
            QStringLiteral("UPDATE %1 SET %2 WHERE rowid = new.pk")
                .arg(fts, setter(mainColumns, QStringLiteral("new.")))))
        return false;
    if (sideColumns.isEmpty())
        return true;
    // The side row comes after the main row (and goes after it).
    const QString side = e.sqlSideTable();
    const QString setSide
        = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = new.pk").arg(fts, setter(sideColumns, QStringLiteral("new.")));
    // When only the side row goes, the record and its main columns must stay findable, so its
    // index row is kept and just the side columns are cleared.
    QStringList nulls;
    for (const QString& name : sideColumns)
        nulls.append(quoted(name) + QStringLiteral(" = NULL"));
    return trigger(QStringLiteral("side_insert"), QStringLiteral("AFTER INSERT ON %1").arg(side), setSide)
        && trigger(QStringLiteral("side_update"),
            QStringLiteral("AFTER UPDATE OF %1 ON %2").arg(quotedList(sideColumns), side), setSide)
        && trigger(QStringLiteral("side_delete"), QStringLiteral("AFTER DELETE ON %1").arg(side),
            QStringLiteral("UPDATE %1 SET %2 WHERE rowid = old.pk").arg(fts, nulls.join(QStringLiteral(", "))));
}

// Must run before the first insertion it is meant for. While the triggers are gone, an edit or
// deletion of the entity's stored records would miss the text index, so the save resumes before
// such a write. Dropping a trigger is part of the transaction in SQLite, so a rollback brings it
// back.
bool PersistentStore::suspendTextIndex(
    SqliteConnection& c, const EntityDescription& e, qint64& lastKey, StoreError& error) const
{
    // AUTOINCREMENT gives new records keys above all earlier ones, so the highest present key
    // divides old from new: with 120 here, the new ones start at 121 or later. An empty table
    // gives 0.
    SqliteStatement st = c.prepare(QStringLiteral("SELECT coalesce(max(pk), 0) FROM %1").arg(e.sqlTable()), error);
    if (!st.isValid() || !st.step())
        return false;
    lastKey = st.columnInt64(0);
    if (!flagindex::suspend(c, e, error))
        return false;
    if (e.textIndex.isEmpty())
        return true;
    for (const char* suffix : kTextTriggers)
        if (!c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1")
                        .arg(quoted(e.name() + QStringLiteral("_text_") + QLatin1String(suffix))),
                error))
            return false;
    return true;
}

// Takes the lastKey that suspendTextIndex returned. A smaller one would add records that are
// already indexed, a larger one would leave new records out.
bool PersistentStore::resumeTextIndex(
    SqliteConnection& c, const EntityDescription& e, qint64 lastKey, StoreError& error) const
{
    if (!flagindex::resume(c, e, lastKey, error))
        return false;
    return e.textIndex.isEmpty() || (fillTextIndex(c, e, error, lastKey) && createTextIndex(c, e, error));
}

// Indexes the records whose pk is above afterKey with one statement. None of them may be in the
// index yet.
bool PersistentStore::fillTextIndex(SqliteConnection& c, const EntityDescription& e, StoreError& error, qint64 afterKey)
{
    QStringList columns;
    QStringList values { e.sqlTable() + QStringLiteral(".pk") };
    // Main columns first, then side columns. Names and values grow in the same step, so each value
    // stands at the place of its column.
    for (const bool side : { false, true })
        for (const QString& name : textColumns(e, side)) {
            columns.append(quoted(name));
            values.append(foldedSql(e.sqlColumn(e.indexOf(name))));
        }
    return c.exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3 FROM %4 WHERE %4.pk > %5")
                      .arg(e.sqlTextIndexTable(), columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                          e.sqlTable())
                      .arg(afterKey),
        error);
}

// Makes a new connection at each call, owned by the caller; null means that error tells why it
// could not be opened.
std::unique_ptr<SqliteConnection> PersistentStore::openConnection(StoreError& error) const
{
    auto c = std::make_unique<SqliteConnection>();
    if (!(m_readOnly ? c->openForReading(m_path, error) : c->open(m_path, error, false)))
        return nullptr;
    return c;
}

// Keeps both directions, so that resolve and temporaryFor each need one lookup. The two maps must
// change together under the lock.
void PersistentStore::recordPermanentKey(const ObjectId& temporary, qint64 permanent)
{
    std::lock_guard lock(m_mutex);
    m_permanent.insert(temporary, permanent);
    m_temporary.insert(ObjectId { temporary.entity, permanent }, temporary.key);
    m_anyTemporary.store(true, std::memory_order_release);
}

// Afterwards resolve returns this temporary id unchanged, so it may be called only when nobody
// will ask for it again. An unknown id is ignored.
void PersistentStore::forgetTemporaryKey(const ObjectId& temporary)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_permanent.constFind(temporary);
    if (it == m_permanent.cend())
        return;
    // Goes first because it needs the permanent key that the iterator points to, which the erase
    // below makes invalid.
    m_temporary.remove(ObjectId { temporary.entity, *it });
    m_permanent.erase(it);
}

// Permanent ids return without taking the lock. If key -3 was saved as 57, the result has key 57;
// an id not yet saved comes back still temporary, by which the save knows that a deleted record
// never reached the file.
ObjectId PersistentStore::resolve(const ObjectId& id) const
{
    if (!id.isTemporary())
        return id;
    std::lock_guard lock(m_mutex);
    const auto it = m_permanent.constFind(id);
    return it == m_permanent.cend() ? id : ObjectId { id.entity, *it };
}

ObjectId PersistentStore::temporaryFor(const ObjectId& permanent) const
{
    // Spares the lock as long as no key was ever recorded. Forgetting keys does not reset the
    // flag, which costs only a lookup that finds nothing.
    if (!m_anyTemporary.load(std::memory_order_acquire))
        return ObjectId();
    std::lock_guard lock(m_mutex);
    const auto it = m_temporary.constFind(permanent);
    return it == m_temporary.cend() ? ObjectId() : ObjectId { permanent.entity, *it };
}

// The sign of the key is carried by a letter: key 12 ends in p12 and key -5 in t5. A temporary
// id's text differs from that of the same record once it is saved.
QString PersistentStore::uriText(const ObjectId& id) const
{
    if (id.isNull())
        return QString();
    return QStringLiteral("x-quorvel://%1/%2/%3%4")
        .arg(m_identifier, id.entity->name(), id.isTemporary() ? QStringLiteral("t") : QStringLiteral("p"))
        .arg(id.isTemporary() ? -id.key : id.key);
}

// The reverse of uriText. It gives a null id for text that does not fit, but does not check
// whether such a record exists.
ObjectId PersistentStore::idFromUriText(const QString& text) const
{
    // The prefix contains the identifier, so text from another store is refused even if the entity
    // and key would fit.
    const QString prefix = QStringLiteral("x-quorvel://") + m_identifier + QLatin1Char('/');
    if (!text.startsWith(prefix))
        return ObjectId();
    const QStringList parts = text.mid(prefix.size()).split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[1].size() < 2)
        return ObjectId();
    const EntityDescription* e = m_model->entity(parts[0]);
    if (!e || e->isAbstract())
        return ObjectId();
    bool ok = false;
    const qint64 n = parts[1].mid(1).toLongLong(&ok);
    // The letter alone decides the sign, so the number must be positive: p0 and p-5 are refused,
    // otherwise p-5 would yield a temporary key.
    if (!ok || n <= 0)
        return ObjectId();
    if (parts[1][0] == QLatin1Char('p'))
        return ObjectId { e, n };
    if (parts[1][0] == QLatin1Char('t'))
        return ObjectId { e, -n };
    return ObjectId();
}

// Gives objects that hold the same attributes of an entity one shared description of where each
// value is. For held 1, 0, 1 the key is "101", slotOf is 0, -1, 1 and attributes is 0, 2. The
// store owns the layout; callers must not delete it.
const ValueLayout* PersistentStore::valueLayout(const EntityDescription* entity, const std::vector<char>& held)
{
    std::string key(held.size(), '\0');
    bool complete = true;
    for (size_t i = 0; i < held.size(); ++i) {
        key[i] = held[i] ? '1' : '0';
        complete = complete && held[i];
    }
    std::lock_guard lock(m_layoutMutex);
    // An unknown pattern gets an empty slot here, which is filled under the same lock, so two
    // threads asking at once receive the same layout.
    std::unique_ptr<const ValueLayout>& slot = m_layouts[{ entity, key }];
    if (!slot) {
        auto layout = std::make_unique<ValueLayout>();
        layout->entity = entity;
        layout->complete = complete;
        layout->slotOf.assign(held.size(), -1);
        for (size_t i = 0; i < held.size(); ++i) {
            if (!held[i])
                continue;
            // The slot is the number of attributes held so far, so it is taken before this one is
            // appended.
            layout->slotOf[i] = int(layout->attributes.size());
            layout->attributes.push_back(int(i));
        }
        slot = std::move(layout);
    }
    return slot.get();
}

const ValueLayout* PersistentStore::completeLayout(const EntityDescription* entity)
{
    // With every attribute held, slot and attribute index are the same number and complete is
    // true.
    return valueLayout(entity, std::vector<char>(entity->attributes().size(), 1));
}
