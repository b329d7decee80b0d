/*
 * Imports one JSON record as a document, in a private context whose changes reach the library only
 * through saveImportedRecord(). The record's uid is looked up first, and the answer decides
 * whether a document is created, revived or left alone. The values are then filled in, and the uid
 * is set last. An early return discards the context, so nothing is changed.
 */
#include "import/import_json_record.h"

#include "foundation/log.h"
#include "import/import_session.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_json.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"

namespace {

// A numeric id is used in its written form, so 42 becomes "42". An id of another kind, or none,
// gives an empty text; the record is then imported without the uid lookup.
QString recordId(const JsonObject& record)
{
    const JsonValue id = JsonValue(record)[QStringLiteral("id")];
    if (id.isString())
        return id.toString();
    if (id.isNumber())
        return id.numberLiteral();
    return {};
}

/// Any record of the uid, deleted ones included, of whatever kind.
BaseSchema* anyRecordWithUid(ObjectContext* moc, const QString& uid)
{
    FetchRequest request(BaseSchema::schemaEntityName(), Predicate::equal(QStringLiteral("uid"), uid));
    request.fetchLimit = 1;
    const auto found = moc->fetch(request);
    if (!found || found->isEmpty())
        return nullptr;
    return dynamic_cast<BaseSchema*>(found->front());
}

} // namespace

ZRJSONRecordOutcome importJSONRecord(
    ZRQuorvelLibrary* library, const JsonObject& record, const std::shared_ptr<ZRImportSession>& session)
{
    if (!library || !library->moc())
        return ZRJSONRecordOutcome::failed;
    const std::unique_ptr<ZRPrivateManagedObjectContext> moc = qvPrivateMOC(library->moc());
    if (!moc)
        return ZRJSONRecordOutcome::failed;

    const QString uid = recordId(record);
    DocumentSchema* document = nullptr;
    ZRJSONRecordOutcome outcome = ZRJSONRecordOutcome::imported;
    if (!uid.isEmpty()) {
        if (DocumentSchema::qvGetRecordWithMoc(moc.get(), uid)) {
            log().warn(QStringLiteral("A duplicate was identified while JSON import. ID = %1").arg(uid));
            return ZRJSONRecordOutcome::present;
        }
        if (BaseSchema* holder = anyRecordWithUid(moc.get(), uid)) {
            document = dynamic_cast<DocumentSchema*>(holder);
            if (document) {
                // The store keeps one record per uid: the deleted document takes the record's values.
                document->setQvIsDeleted(false);
                document->setArchived(false);
                // Tax values of the deleted document would otherwise remain beside those the
                // record brings.
                removeAllTaxValues(*document);
                outcome = ZRJSONRecordOutcome::revived;
            } else {
                log().info(QStringLiteral("#import JSON record %1: uid held by a %2; imported under a new uid")
                               .arg(uid, holder->entityName()));
                outcome = ZRJSONRecordOutcome::renamed;
            }
        }
    }
    if (!document)
        document = qvMakeDocumentSchemaWithMOC(moc.get());
    if (!document)
        return ZRJSONRecordOutcome::failed;
    fromJSONObject(*document, record);
    if (session)
        document->setImportGroupDate(session->date());
    // Set only for a plain new document: a revived one already has the uid, and a renamed one must
    // keep its fresh uid because another record holds this one.
    if (outcome == ZRJSONRecordOutcome::imported && !uid.isEmpty())
        document->setUid(uid);
    saveImportedRecord(*moc, *document);
    return outcome;
}

void saveImportedRecord(ZRPrivateManagedObjectContext& moc, DocumentSchema& document)
{
    moc.qvSaveToParent();
    if (const std::shared_ptr<ZRExchangeRate> rates = zrExchangeRateModule(&moc)) {
        rates->updateExchangeRateForDocument(document);
        // The second save is made only when the rate changed something.
        if (moc.hasChanges())
            moc.qvSaveToParent();
    }
}
