// The member tables of flag maps: for each attribute an entity names in `flagIndexes`, one row of
// (member, record key) for every member that is true in the record's map, read by the same code
// as the in-memory count (an absent or unreadable map has none). Triggers keep the table in step
// with every write to the entity's table (saves, merges, undo, bulk insertions); a bulk insertion
// may drop them and fill the table in one pass afterwards. Predicates that ask whether any of
// some members is true are then answered from the table's index instead of reading every map.
#pragma once

#include <QString>

class EntityDescription;
class SqliteConnection;
struct StoreError;
struct sqlite3;

namespace flagindex {

/// Registers qv_flagmembers(map) on the connection: the true members of a flag map as one JSON
/// array text (each once), NULL when it has none.
void registerFunctions(sqlite3* db);

/// Creates the entity's member tables and their triggers when missing; `created` is set when a
/// table was new (and so needs filling).
bool create(SqliteConnection& c, const EntityDescription& e, bool& created, StoreError& error);
/// Empties the entity's member tables and writes them from every record.
bool refill(SqliteConnection& c, const EntityDescription& e, StoreError& error);
/// Drops the entity's triggers, for a bulk insertion; resume writes the records after `afterKey`
/// into the tables and makes the triggers again. Inside the caller's transaction.
bool suspend(SqliteConnection& c, const EntityDescription& e, StoreError& error);
bool resume(SqliteConnection& c, const EntityDescription& e, qint64 afterKey, StoreError& error);

} // namespace flagindex
