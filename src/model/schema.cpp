/*
 * Gives the live records their insertion defaults, soft deletion, lookups and untyped setters, and
 * keeps the machine's device identifier. The class operations in the header pass their entity name
 * to the schema_detail functions and cast the result back. New records are filled by a chain of
 * awakeFromInsert calls, base class first, with the currency and device identifier taken from the
 * context's library environment. Links between records are plain uids, so removing a contact or
 * category has to clear them on the documents by hand. Nothing here saves the context.
 */
#include "model/schema.h"

#include "analysis/value_context.h"
#include "foundation/identifiers.h"
#include "foundation/log.h"
#include "model/library_environment.h"
#include "zimkit/string.h"

#include <QSettings>

#include <mutex>

namespace schema_detail {

BaseSchema* createRecord(ObjectContext* moc, const QString& entity, const QString& uid, const QString& title)
{
    if (!moc)
        return nullptr;
    auto* record = dynamic_cast<BaseSchema*>(moc->insertObject(entity));
    if (!record)
        return nullptr;
    // The insertion defaults may already have given a uid; this one replaces it. Only a null uid
    // asks for a new one, so an empty string is stored as given.
    record->setUid(uid.isNull() ? qvUUID() : uid);
    // A null title leaves the title from the insertion defaults in place.
    if (!title.isNull())
        record->setTitle(title);
    return record;
}

namespace {
    BaseSchema* firstLive(ObjectContext* moc, const QString& entity, const Predicate& match)
    {
        // The live-record condition is joined to the caller's match here, so both lookups below
        // skip soft-deleted records in the same way.
        FetchRequest request(entity, Predicate::notEqual(QStringLiteral("deleted_"), true) && match);
        request.fetchLimit = 1;
        const auto result = moc->fetch(request); // a failing fetch gives none, without a log line
        if (!result || result->isEmpty())
            return nullptr;
        return dynamic_cast<BaseSchema*>(result->front());
    }
} // namespace

BaseSchema* recordByUid(ObjectContext* moc, const QString& entity, const QString& uid)
{
    if (!moc || uid.isNull())
        return nullptr;
    // The uid is matched exactly, unlike the title in recordByTitle.
    return firstLive(moc, entity, Predicate::equal(QStringLiteral("uid"), uid));
}

BaseSchema* recordByTitle(ObjectContext* moc, const QString& entity, const QString& title)
{
    if (!moc || title.isNull())
        return nullptr;
    return firstLive(
        moc, entity, Predicate::equal(QStringLiteral("title"), title, Predicate::CaseDiacriticInsensitive));
}

} // namespace schema_detail

void BaseSchema::awakeFromInsert()
{
    ManagedObject::awakeFromInsert();
    // A uid that is already there is kept; createRecord may still replace it afterwards.
    if (isAbsent(QStringLiteral("uid")))
        setUid(qvUUID());
    // One reading of the clock serves both dates, so a new record starts with dateCreated equal to
    // dateUpdated.
    const QVariant now(QDateTime::currentDateTimeUtc());
    setDefaultValues({ { QStringLiteral("dateCreated"), now }, { QStringLiteral("dateUpdated"), now },
        { QStringLiteral("deleted_"), QVariant(false) }, { QStringLiteral("archived"), QVariant(false) },
        { QStringLiteral("title"), QVariant(QStringLiteral("")) } });
}

void BaseSchema::setQvIsDeleted(bool deleted)
{
    // Both flags follow the argument, so restoring a record also takes it out of the archive, even
    // if it was archived before its removal.
    setArchived(deleted);
    setDeleted_(deleted);
}

void BaseSchema::setKVOPrimitiveValue(const QVariant& value, const QString& key)
{
    const int index = entity()->indexOf(key);
    if (index < 0) {
        log().warn(QStringLiteral("exception for setKVOPrimitiveValue. key=%1, value=%2, exception=%3")
                       .arg(key, value.toString(), QStringLiteral("no attribute of that name")));
        return;
    }
    const AttributeKind kind = entity()->attribute(index).kind;
    const QVariant current = this->value(index);
    // Compared in the attribute's own kind, so a value that differs only in its QVariant type can
    // still count as unchanged.
    const QVariant coerced = storevalue::coerce(value, kind);
    const bool absentNew = !value.isValid() || value.isNull();
    const bool absentOld = !current.isValid();
    // Clearing an absent attribute or storing an equal value ends here without a notice. A value
    // that cannot be coerced is never taken as equal and goes on to setValue.
    if ((absentNew && absentOld) || (!absentNew && coerced.isValid() && storevalue::equal(current, coerced, kind)))
        return;
    // The two notices must enclose the store: observers hear false before the change and true
    // after it.
    context()->announceValueChange(this, key, false);
    setValue(index, value);
    context()->announceValueChange(this, key, true);
}

void BaseSchema::setSilentPrimitiveValue(const QVariant& value, const QString& key)
{
    const int index = entity()->indexOf(key);
    if (index < 0) {
        log().warn(QStringLiteral("exception for setSilentPrimitiveValue. key=%1, value=%2, exception=%3")
                       .arg(key, value.toString(), QStringLiteral("no attribute of that name")));
        return;
    }
    // Neither compares with the current value nor tells the value observers, unlike
    // setKVOPrimitiveValue.
    setPrimitiveValue(index, value);
}

QString DocumentSchema::defaultCurrencyCode(const ObjectContext* moc)
{
    const ZRLibraryEnvironment* environment = zrLibraryEnvironment(moc);
    return environment ? environment->defaultCurrencyCode() : zrFallbackCurrencyCode();
}

void DocumentSchema::setDefaultCurrencyCode(const ObjectContext* moc, const QString& code)
{
    if (ZRLibraryEnvironment* environment = zrLibraryEnvironment(moc))
        environment->setDefaultCurrencyCode(code);
}

void DocumentSchema::awakeFromInsert()
{
    BaseSchema::awakeFromInsert();
    const QVariant no(false);
    // Read at insertion, so a later change of the library's default leaves existing documents as
    // they are. A null code leaves the attribute without a value.
    const QString currency = defaultCurrencyCode(context());
    setDefaultValues({ { QStringLiteral("currencyCode"), currency.isNull() ? QVariant() : QVariant(currency) },
        { QStringLiteral("busy"), no }, { QStringLiteral("archived"), no }, { QStringLiteral("star"), no },
        { QStringLiteral("credit"), no }, { QStringLiteral("confirmed"), no }, { QStringLiteral("ocr"), no } });
}

namespace {

// Clears the link attribute on every document that names `uid` (soft-deleted ones included).
void detachDocuments(ObjectContext* moc, const QString& linkKey, const QString& uid)
{
    if (!moc || uid.isEmpty())
        return;
    // No condition on deleted_, so a document restored later does not come back with a link to the
    // removed record.
    const auto documents = moc->fetch(FetchRequest(DocumentSchema::schemaEntityName(), Predicate::equal(linkKey, uid)));
    if (!documents)
        return;
    for (ManagedObject* d : *documents)
        d->setValue(linkKey, QVariant());
}

} // namespace

void ContactSchema::setQvIsDeleted(bool deleted)
{
    // Must be read before the base call, which overwrites the flag; read afterwards it would equal
    // the argument and no document would be detached. False to true detaches, true to true does
    // not, and true to false does not bring the cleared links back.
    const bool wasDeleted = deleted_();
    BaseSchema::setQvIsDeleted(deleted);
    // Only a removal detaches: setting the flag again (a sync replay, undo) must not unlink documents
    // that were linked to the record since.
    if (deleted && !wasDeleted)
        detachDocuments(context(), QStringLiteral("contact"), uid());
}

void CategorySchema::setQvIsDeleted(bool deleted)
{
    // Read before the base call for the same reason as in ContactSchema, here for the documents'
    // category link.
    const bool wasDeleted = deleted_();
    BaseSchema::setQvIsDeleted(deleted);
    // Only a removal detaches: setting the flag again (a sync replay, undo) must not unlink documents
    // that were linked to the record since.
    if (deleted && !wasDeleted)
        detachDocuments(context(), QStringLiteral("category"), uid());
}

void SourceSchema::awakeFromInsert()
{
    BaseSchema::awakeFromInsert();
    // Marks the new record with the machine it is made on, as the context's environment names it.
    setDid(qvDeviceId(context()));
}

DocumentTypeSchema* defaultDocumentType(ObjectContext* moc)
{
    // The fixed uid lets later calls find the record made by the first. With a null context both
    // the lookup and the creation give null, and so does this function.
    if (DocumentTypeSchema* found = DocumentTypeSchema::qvGetRecordWithMoc(moc, kDefaultDocumentTypeUid))
        return found;
    DocumentTypeSchema* created = DocumentTypeSchema::qvCreateRecordWithMoc(
        moc, kDefaultDocumentTypeUid, lc(QStringLiteral("documenttype.default")));
    if (created)
        created->setName(QStringLiteral("document"));
    return created;
}

const QHash<QString, QStringList>& schemaKeysByName()
{
    // Built on the first call; the language makes that initialisation thread-safe, and the
    // returned reference stays valid afterwards. Abstract entities such as BaseSchema are left
    // out, as they have no records of their own.
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> t;
        for (const auto& e : quorvelStoreModel()->entities())
            if (!e->isAbstract())
                t.insert(e->name(), e->attributeNames());
        return t;
    }();
    return table;
}

namespace {
std::mutex g_deviceMutex;
} // namespace

QString qvDeviceId()
{
    // One maker at a time: two threads asking first must not make two identifiers.
    std::lock_guard lock(g_deviceMutex);
    // Constructed without arguments, QSettings uses the application's organization and application
    // names, so these must be set before the first call or the identifier is looked up in another
    // place.
    QSettings settings;
    QString did = settings.value(QStringLiteral("did")).toString();
    if (did.isEmpty()) {
        did = qvUUID();
        settings.setValue(QStringLiteral("did"), did);
        // Written at once: a second process starting now must find this id, not make its own.
        settings.sync();
    }
    return did;
}

QString qvDeviceId(const ObjectContext* moc)
{
    const ZRLibraryEnvironment* environment = zrLibraryEnvironment(moc);
    // An environment without an identifier of its own calls the version without arguments, so both
    // paths end at the same stored value.
    return environment ? environment->deviceId() : qvDeviceId();
}
