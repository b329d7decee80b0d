// The documents and tags of the dashboard's input, read where the computation runs: the list hands
// over which documents it shows (its fetch, or the ids of a selection) and a job reads them in a
// private child context of its own, so the GUI thread neither fetches nor reads the whole list.
#pragma once

#include "browse/dashboard_values.h"
#include "browse/document_list_array_controller.h"

#include <functional>

class ObjectContext;

/// Fills the documents of `input` (those without a document type, in the query's order) and its
/// live tags from what `query` reads in `moc`, a context of the calling thread; `cancelled` (may be
/// empty) is asked while it reads. False when cancelled or when the read failed (logged): the
/// input is then incomplete.
bool zrReadDashboardDocuments(ObjectContext* moc, const ZRCurrentDocumentsQuery& query, ZRDashboardInput& input,
    const std::function<bool()>& cancelled = {});
