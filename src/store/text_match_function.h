// The SQL function through which predicates search a full-text index table of the store:
//   qv_textmatch(table, query, term, columns, rowid) → 1 when the row's folded text in `columns`
//   (blank-separated names; empty for all) holds the folded `term`, else 0.
// `table` names the index table (letters, digits and "_" only); `query` is the full-text query
// that finds the same rows (see Predicate::textIndexQuery). All but `rowid` stay the same for
// every row of a statement run.
#pragma once

struct sqlite3;

/// Registers qv_textmatch on the connection.
void registerTextMatchFunction(sqlite3* db);
