// The rows a plain program keeps from a statement: every column, integers and reals as such, texts
// and blobs as byte strings, much as the store keeps a record's values.
#pragma once

#include <sqlite3.h>

#include <string>
#include <variant>
#include <vector>

using PlainCell = std::variant<std::monostate, sqlite3_int64, double, std::string>;
using PlainRows = std::vector<std::vector<PlainCell>>;

/// Steps the statement to its end, appending each row to `rows`.
inline void keepRows(sqlite3_stmt* st, PlainRows& rows)
{
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<PlainCell>& row = rows.emplace_back(size_t(n));
        for (int k = 0; k < n; ++k) {
            switch (sqlite3_column_type(st, k)) {
            case SQLITE_INTEGER:
                row[size_t(k)] = sqlite3_column_int64(st, k);
                break;
            case SQLITE_FLOAT:
                row[size_t(k)] = sqlite3_column_double(st, k);
                break;
            case SQLITE_NULL:
                break;
            default: {
                const char* bytes = static_cast<const char*>(sqlite3_column_blob(st, k));
                row[size_t(k)] = std::string(bytes ? bytes : "", size_t(sqlite3_column_bytes(st, k)));
            }
            }
        }
    }
}
