/*
 * Turns invoice records into documents of the library. ZRImportModule::importFromGrandTotal() runs
 * on the main thread and queues one operation per record; each operation calls
 * importGrandTotalRecord() on the import queue. That function looks the record's uid up, then
 * refreshes the live document, revives a deleted one or makes a new one, and saves through a
 * private context. The operations of one run share a session, whose date groups their documents,
 * and a stop flag, so cancelling one ends the rest. The helpers at the top read loosely typed
 * record fields and give an empty value when a field is missing or of another type.
 */
#include "import/import_grand_total.h"

#include "foundation/constants.h"
#include "foundation/log.h"
#include "foundation/notification_center.h"
#include "foundation/operation_queue.h"
#include "import/import_json_record.h"
#include "import/import_module.h"
#include "import/import_session.h"
#include "library/quorvel_library.h"
#include "model/context_helpers.h"
#include "model/document_assets.h"
#include "model/document_tags.h"
#include "model/document_values.h"
#include "model/library_environment.h"
#include "model/schema.h"
#include "model/smart_assignment.h"
#include "zimkit/date.h"
#include "zimkit/decimal.h"
#include "zimkit/zim.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

// No conversion takes place: a number stored under a text key gives an empty string, the same as a
// missing key.
QString textAt(const QVariantMap& record, const QString& key)
{
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Accepts a ready date value or a JSON date string. Anything else, an unreadable string included,
// gives an invalid QDateTime, which callers pass on as "no date".
QDateTime dateAt(const QVariantMap& record, const QString& key)
{
    const QVariant value = record.value(key);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QString)
        return zrDateFromJSONString(value.toString()).value_or(QDateTime());
    return {};
}

// Whole numbers become text, so uid 42 and uid "42" find the same document. An empty result skips
// both lookups in importGrandTotalRecord(), and the record then becomes a new document.
QString recordUid(const QVariantMap& record)
{
    const QVariant uid = record.value(QStringLiteral("uid"));
    if (uid.typeId() == QMetaType::QString)
        return uid.toString();
    if (uid.typeId() == QMetaType::LongLong || uid.typeId() == QMetaType::Int)
        return QString::number(uid.toLongLong());
    return {};
}

// The invoice PDF a record names: only a regular local file that is a PDF, so a record cannot pull
// arbitrary files, devices or remote content into the library.
std::optional<QByteArray> invoicePDF(const QVariantMap& record, QString* reason)
{
    // A bare path such as "/tmp/a.pdf" has no scheme and is refused by the test below, as is any
    // web address.
    const QUrl url(textAt(record, QStringLiteral("url")), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || url.toLocalFile().isEmpty()) {
        *reason = QStringLiteral("not a file URL");
        return std::nullopt;
    }
    const QFileInfo info(url.toLocalFile());
    // The size is checked before opening, so an oversized file is refused without reading it.
    if (!info.isFile() || info.size() > kGrandTotalPDFMaximumBytes) {
        *reason = info.isFile() ? QStringLiteral("larger than the limit") : QStringLiteral("not a regular file");
        return std::nullopt;
    }
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return std::nullopt;
    }
    // Asks for one byte more than the limit of 268,435,456. A file that grew after the size check
    // then shows up as too long, while the read itself stays bounded.
    QByteArray data = file.read(kGrandTotalPDFMaximumBytes + 1);
    if (!data.startsWith("%PDF-") || data.size() > kGrandTotalPDFMaximumBytes) {
        *reason = QStringLiteral("not a PDF file");
        return std::nullopt;
    }
    return data;
}

// Takes only the first entry of "files". Bytes are kept as they are and text is encoded as UTF-8;
// the XML is not parsed here.
std::optional<QByteArray> einvoiceXML(const QVariantMap& record)
{
    const QVariantList files
        = record.value(QStringLiteral("einvoices")).toMap().value(QStringLiteral("files")).toList();
    // Must come before first(), which may not be called on an empty list.
    if (files.isEmpty())
        return std::nullopt;
    const QVariant content = files.first().toMap().value(QStringLiteral("content"));
    if (content.typeId() == QMetaType::QByteArray)
        return content.toByteArray();
    if (content.typeId() == QMetaType::QString)
        return content.toString().toUtf8();
    return std::nullopt;
}

// The application's own tag always leads. Custom tags are split at commas and empty parts dropped:
// "Office,  Travel ,," gives GrandTotal, Office, Travel.
QStringList tagNames(const QVariantMap& record)
{
    QStringList names { QStringLiteral("GrandTotal") };
    const QString tags = textAt(record.value(QStringLiteral("customFields")).toMap(), QStringLiteral("tags"));
    for (const QString& part : tags.simplified().split(u','))
        if (const QString name = part.trimmed(); !name.isEmpty())
            names.append(name);
    return names;
}

// Searches by uid alone, so a document marked as deleted is found too. Null stands for no match as
// well as for a failed fetch.
DocumentSchema* anyDocumentWithUid(ObjectContext* moc, const QString& uid)
{
    FetchRequest request(DocumentSchema::schemaEntityName(), Predicate::equal(QStringLiteral("uid"), uid));
    request.fetchLimit = 1;
    const auto found = moc->fetch(request);
    return found && !found->isEmpty() ? dynamic_cast<DocumentSchema*>(found->front()) : nullptr;
}

// Shared by new, revived and refreshed documents. Each field is written even when the record lacks
// it, so the document follows the record instead of mixing in older amounts.
void applyAmounts(DocumentSchema& document, const QVariantMap& record)
{
    document.setGross(qvDecimalNumberWithString(textAt(record, QStringLiteral("grossAsString"))));
    document.setCurrencyCode(textAt(record, QStringLiteral("currency")));
    setDayDate(document, dateAt(record, QStringLiteral("dateSent")));
    document.setPaymentDate(dateAt(record, QStringLiteral("datePaid")));
    // Cleared before the loop, or a refresh would keep tax lines for rates the record no longer
    // has.
    removeAllTaxValues(document);
    for (const QVariant& entry : record.value(QStringLiteral("taxes")).toList()) {
        const QVariantMap line = entry.toMap();
        const auto rate = qvDecimalNumberWithString(textAt(line, QStringLiteral("rateAsString")));
        const auto tax = qvDecimalNumberWithString(textAt(line, QStringLiteral("taxAsString")));
        // Tests whether both texts could be read, not whether they are non-zero, so a 0 % line
        // counts. A line with only one readable value is skipped.
        if (rate && tax)
            qvSetTaxDetailWithPercent(document, rate->toDouble(), *tax);
    }
    // Comes after the loop so that it sees the complete set of tax lines.
    qvTaxUpdateSum(document);
}

} // namespace

bool ZRImportGrandTotal::canGetInvoices(const std::function<void(const QString& message)>& alert)
{
    // The callback may be empty, and calling an empty std::function throws.
    if (alert)
        alert(QStringLiteral("Cannot import from GrandTotal, because the app was not found"));
    return false;
}

// Changes to the document stay in the private context until saveImportedRecord(); every earlier
// return drops that context and with it the changes. The cheap refusals come first, and the
// amounts are applied last for all paths.
ZRGrandTotalOutcome importGrandTotalRecord(ZRQuorvelLibrary* library, const QVariantMap& record,
    const std::shared_ptr<ZRImportSession>& session, const std::function<bool()>& cancelled)
{
    if (!library || !library->moc())
        return ZRGrandTotalOutcome::failed;
    const std::unique_ptr<ZRPrivateManagedObjectContext> moc = qvPrivateMOC(library->moc());
    if (!moc)
        return ZRGrandTotalOutcome::failed;
    const QString uid = recordUid(record);
    // Documents of one run share the session's date and so form one import group; without a
    // session the record gets the current time as a group of its own.
    const QDateTime batch = session ? session->date() : QDateTime::currentDateTimeUtc();
    ZRGrandTotalOutcome outcome = ZRGrandTotalOutcome::imported;
    DocumentSchema* document = uid.isEmpty() ? nullptr : DocumentSchema::qvGetRecordWithMoc(moc.get(), uid);
    // A refresh needs no PDF and leaves title, notes, tags, contact and attached files alone, so
    // edits made in the library survive. Only the fields set here and those in applyAmounts()
    // change.
    if (document) {
        document->setImportGroupDate(batch);
        document->setStatusCode(333);
        document->setArchived(false);
        log().info(QStringLiteral("Doc already exists: %1").arg(uid));
        outcome = ZRGrandTotalOutcome::refreshed;
    } else {
        QString reason;
        // Checked before any document is made or revived, so a refused record leaves no trace.
        const std::optional<QByteArray> pdf = invoicePDF(record, &reason);
        if (!pdf) {
            log().warn(QStringLiteral("#import Invoice record %1: no PDF (%2)").arg(uid, reason));
            return ZRGrandTotalOutcome::refused;
        }
        // The store keeps one record per uid: a deleted document of the uid becomes the import.
        document = uid.isEmpty() ? nullptr : anyDocumentWithUid(moc.get(), uid);
        if (document) {
            // The old contact and category are emptied so that the revived document starts like a
            // new import; a contact is assigned again below if the record names a client.
            document->setQvIsDeleted(false);
            document->setContact(QString());
            document->setCategory(QString());
            outcome = ZRGrandTotalOutcome::revived;
        } else {
            document = qvMakeDocumentSchemaWithMOC(moc.get());
            if (!document)
                return ZRGrandTotalOutcome::failed;
            // A new document without a record uid is left with whatever
            // qvMakeDocumentSchemaWithMOC() gave it.
            if (!uid.isEmpty())
                document->setUid(uid);
        }
        document->setBusy(false);
        document->setArchived(false);
        document->setConfirmed(true);
        document->setCredit(true);
        document->setTitle(textAt(record, QStringLiteral("name")));
        document->setNotes(textAt(record, QStringLiteral("notes")));
        document->setImportGroupDate(batch);
        qvTagsSetByString(*document, tagNames(record));
        // The XML is optional and its absence is not an error, unlike the PDF, which was required
        // above.
        if (const std::optional<QByteArray> xml = einvoiceXML(record))
            qvAssetOriginalSetObjCWithData(
                *document, *xml, QStringLiteral("grandtotal.xml"), QStringLiteral("application/xml"));
        qvAssetSetObjCWithData(*document, *pdf, QStringLiteral("grandtotal.pdf"), QStringLiteral("application/pdf"));
        if (const QString client = textAt(record, QStringLiteral("clientName")); !client.isEmpty())
            qvAssignContactWithTitle(*document, client);
    }
    // Asked after the slow work of reading and attaching files and just before saving, so a
    // cancelled run does not add one more document.
    if (cancelled && cancelled())
        return ZRGrandTotalOutcome::stopped;
    if (!document->archived())
        applyAmounts(*document, record);
    saveImportedRecord(*moc, *document);
    return outcome;
}

// Returns as soon as the records are queued; the documents appear later, as the operations run.
void ZRImportModule::importFromGrandTotal(const QVariantList& records)
{
    ZIM_ASSERT_MAIN();
    log().info(QStringLiteral("Start importing %1 entries from GT").arg(records.size()));
    if (!m_library) {
        log().warn(QStringLiteral("Invalid import of invoice records"));
        return;
    }
    auto session = std::make_shared<ZRImportSession>();
    QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldSelectTreeNode(), QStringLiteral("filter/recent"));
    // Shared by pointer, since the operations outlive this call.
    auto stop = std::make_shared<std::atomic_bool>(false);
    // Becomes null if the library is deleted before an operation runs; importGrandTotalRecord()
    // then returns failed.
    QPointer<ZRQuorvelLibrary> library(m_library.data());
    for (const QVariant& entry : records) {
        // Operations already queued may be cancelled while this loop still runs; the remaining
        // records are then not queued.
        if (stop->load())
            break;
        const QVariantMap record = entry.toMap();
        // The block has to ask its own operation whether it was cancelled, but that operation does
        // not exist yet when the block is made. The holder is filled in before queueing. It is
        // weak because the operation owns the block, and a strong pointer would keep both alive
        // for ever.
        auto holder = std::make_shared<std::weak_ptr<QVOperation>>();
        auto operation = std::make_shared<QVBlockOperation>([library, record, session, stop, holder] {
            const std::shared_ptr<QVOperation> self = holder->lock();
            // Turns the cancelling of this one operation into a stop for the whole run. It is
            // asked once before the work and again by importGrandTotalRecord() before saving.
            const auto cancelled = [self, stop] {
                if (self && self->isCancelled())
                    stop->store(true);
                return stop->load();
            };
            if (cancelled())
                return;
            const ZRGrandTotalOutcome outcome = importGrandTotalRecord(library, record, session, cancelled);
            // These outcomes saved nothing, so the views need no update.
            if (outcome == ZRGrandTotalOutcome::refused || outcome == ZRGrandTotalOutcome::failed)
                return;
            // The operation runs on a worker thread, so the notification is queued to the
            // application's thread and posted there.
            if (auto* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] { QVNotificationCenter::defaultCenter().post(NOTIFICATION_shouldUpdateView()); },
                    Qt::QueuedConnection);
        });
        *holder = operation;
        addOperation(operation, session);
    }
}
