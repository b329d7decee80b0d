#include "store/text_match_function.h"

#include <QByteArray>
#include <QByteArrayList>

#include <sqlite3.h>

#include <algorithm>
#include <vector>

namespace {

// The rows a statement tests one by one before it reads every match at once: a search term that
// comes after more selective ones meets few rows and costs a few lookups, one that meets them all
// costs one pass over the index (a few lookups more).
constexpr int kSingleLookups = 256;

struct TextMatchState {
    QByteArray table;
    QByteArray query;
    QByteArray term;
    QByteArray columns;
    sqlite3_stmt* lookup = nullptr;
    int calls = 0;
    bool loaded = false;
    std::vector<sqlite3_int64> rows; ///< every match, ascending, once loaded

    ~TextMatchState() { sqlite3_finalize(lookup); }
};

bool validName(const QByteArray& name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// "*" for every column, else the quoted names; empty when a name is not one.
QByteArray columnList(const QByteArray& columns)
{
    if (columns.isEmpty())
        return QByteArrayLiteral("*");
    QByteArrayList quoted;
    for (const QByteArray& name : columns.split(' ')) {
        if (!validName(name))
            return QByteArray();
        quoted.append('"' + name + '"');
    }
    return quoted.join(", ");
}

QByteArray bytesOf(sqlite3_value* v)
{
    return QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v));
}

void fail(sqlite3_context* ctx, sqlite3* db) { sqlite3_result_error(ctx, sqlite3_errmsg(db), -1); }

void sqlTextMatch(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL
        || sqlite3_value_type(argv[4]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const QByteArray table = bytesOf(argv[0]);
    const QByteArray query = bytesOf(argv[1]);
    const QByteArray term = bytesOf(argv[2]);
    const QByteArray columns = bytesOf(argv[3]);
    auto* state = static_cast<TextMatchState*>(sqlite3_get_auxdata(ctx, 1));
    if (!state || state->table != table || state->query != query || state->term != term || state->columns != columns) {
        if (!validName(table) || columnList(columns).isEmpty()) {
            sqlite3_result_error(ctx, "qv_textmatch: not an index table or column name", -1);
            return;
        }
        state = new TextMatchState;
        state->table = table;
        state->query = query;
        state->term = term;
        state->columns = columns;
        sqlite3_set_auxdata(ctx, 1, state, [](void* p) { delete static_cast<TextMatchState*>(p); });
        // SQLite may drop the data at once (a query that is not constant); it is then re-made.
        if (sqlite3_get_auxdata(ctx, 1) != state) {
            state = static_cast<TextMatchState*>(sqlite3_get_auxdata(ctx, 1));
            if (!state) {
                sqlite3_result_error_nomem(ctx);
                return;
            }
        }
    }
    const sqlite3_int64 rowid = sqlite3_value_int64(argv[4]);
    const QByteArray quotedTable = '"' + state->table + '"';
    if (!state->loaded && ++state->calls > kSingleLookups) {
        sqlite3_stmt* all = nullptr;
        const QByteArray sql = "SELECT rowid FROM " + quotedTable + " WHERE " + quotedTable + " MATCH ?";
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &all, nullptr) != SQLITE_OK) {
            fail(ctx, db);
            sqlite3_finalize(all);
            return;
        }
        sqlite3_bind_text(all, 1, state->query.constData(), int(state->query.size()), SQLITE_STATIC);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(all)) == SQLITE_ROW)
            state->rows.push_back(sqlite3_column_int64(all, 0));
        sqlite3_finalize(all);
        if (rc != SQLITE_DONE) {
            fail(ctx, db);
            state->rows.clear();
            return;
        }
        // Full-text rows come in rowid order; sorting keeps the search right whatever the order.
        if (!std::is_sorted(state->rows.begin(), state->rows.end()))
            std::sort(state->rows.begin(), state->rows.end());
        state->loaded = true;
        sqlite3_finalize(state->lookup);
        state->lookup = nullptr;
    }
    if (state->loaded) {
        sqlite3_result_int(ctx, std::binary_search(state->rows.begin(), state->rows.end(), rowid) ? 1 : 0);
        return;
    }
    // One row: its folded values as the index keeps them, searched for the folded term (a text
    // of whole UTF-8 characters is found in the bytes exactly where it is found in the text).
    if (!state->lookup) {
        const QByteArray sql = "SELECT " + columnList(state->columns) + " FROM " + quotedTable + " WHERE rowid = ?";
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &state->lookup, nullptr) != SQLITE_OK) {
            fail(ctx, db);
            sqlite3_finalize(state->lookup);
            state->lookup = nullptr;
            return;
        }
    }
    sqlite3_bind_int64(state->lookup, 1, rowid);
    int rc = sqlite3_step(state->lookup);
    bool found = false;
    if (rc == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(state->lookup) && !found; ++i) {
            if (sqlite3_column_type(state->lookup, i) == SQLITE_NULL)
                continue;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(state->lookup, i));
            found = QByteArrayView(text, sqlite3_column_bytes(state->lookup, i)).contains(state->term);
        }
        rc = SQLITE_DONE;
    }
    sqlite3_reset(state->lookup);
    if (rc != SQLITE_DONE) {
        fail(ctx, db);
        return;
    }
    sqlite3_result_int(ctx, found ? 1 : 0);
}

} // namespace

void registerTextMatchFunction(sqlite3* db)
{
    // Not deterministic: it reads the index, which changes with the data.
    sqlite3_create_function_v2(db, "qv_textmatch", 5, SQLITE_UTF8, nullptr, &sqlTextMatch, nullptr, nullptr, nullptr);
}
