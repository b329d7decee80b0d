/*
 * Fills the dashboard's input in two steps, first the documents, by id or by fetch, and then the
 * tags, all in the caller's context. Between and during these steps it asks whether to give up, so
 * a false return can leave the input partly filled.
 */
#include "browse/dashboard_list_input.h"

#include "browse/tree_factory.h"
#include "foundation/log.h"
#include "model/context_helpers.h"
#include "model/schema.h"

bool zrReadDashboardDocuments(ObjectContext* moc, const ZRCurrentDocumentsQuery& query, ZRDashboardInput& input,
    const std::function<bool()>& cancelled)
{
    const auto isCancelled = [&] { return cancelled && cancelled(); };
    if (!moc)
        return false;
    QList<ManagedObject*> documents;
    if (query.ids) {
        documents.reserve(query.ids->size());
        // Ids for which the context finds no object are skipped, so the result can be shorter than
        // the selection.
        for (const ObjectId& id : *query.ids)
            if (ManagedObject* o = moc->existingObject(id))
                documents.append(o);
    } else {
        StoreError error;
        std::optional<QList<ManagedObject*>> fetched = moc->fetch(query.request, &error);
        if (!fetched) {
            log().warn(QStringLiteral("The dashboard could not read its documents: ") + error.description());
            return false;
        }
        documents = std::move(*fetched);
    }
    if (isCancelled())
        return false;
    input.documents.reserve(documents.size());
    // Counts the documents looked at, kept or not: with 600 of them the cancel question is asked
    // at the 256th and the 512th.
    int read = 0;
    for (const ManagedObject* o : std::as_const(documents)) {
        // Reading a document's links costs a query each: a newer request need not wait for all.
        if (++read % 256 == 0 && isCancelled())
            return false;
        const auto* document = dynamic_cast<const DocumentSchema*>(o);
        if (document && document->doctype().isEmpty())
            input.documents.append(zrDashboardDocument(*document));
    }
    if (const auto tags = qvFetch(moc, QStringLiteral("TagSchema"), ZRTreeFactory::activePredicate()))
        for (const ManagedObject* tag : *tags)
            input.tags.append({ tag->textValue(QStringLiteral("uid")), tag->textValue(QStringLiteral("title")) });
    return !isCancelled();
}
