// One document record of the JSON document form imported into a library, with the store's rule of
// one record per uid: a uid of a live document is not imported again, a deleted document of that
// uid comes back with the record's values, and a uid another kind of record holds is not taken.
#pragma once

#include "foundation/json_value.h"

#include <memory>

class DocumentSchema;
class ZRPrivateManagedObjectContext;
class ZRImportSession;
class ZRQuorvelLibrary;

enum class ZRJSONRecordOutcome {
    imported, ///< a new document (with the record's uid when it had one)
    revived, ///< the deleted document of the record's uid, live again with the record's values
    renamed, ///< a new document under a fresh uid: another kind of record holds the record's uid
    present, ///< a live document has the record's uid; nothing changed
    failed, ///< no library or no context
};

/// Imports the record in a private context of the library's main context and saves it there; the
/// document is dated with the session's batch. Runs on a worker thread of the import queue.
ZRJSONRecordOutcome importJSONRecord(
    ZRQuorvelLibrary* library, const JsonObject& record, const std::shared_ptr<ZRImportSession>& session);

/// Saves an imported record's private context to its parent, then takes the document's exchange
/// rate from the day cache and saves again when that changed it.
void saveImportedRecord(ZRPrivateManagedObjectContext& moc, DocumentSchema& document);
