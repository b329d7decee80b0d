#include "model/document_links.h"

#include "model/context_helpers.h"
#include "model/schema.h"
#include "zimkit/string.h"

#include <mutex>

namespace {

QString titleOf(const BaseSchema* record)
{
    return record && !record->isAbsent(QStringLiteral("title")) ? record->title() : QString();
}

} // namespace

ContactSchema* qvContact(const DocumentSchema& document)
{
    return ContactSchema::qvGetRecordWithMoc(document.context(), document.contact());
}

CategorySchema* qvCategory(const DocumentSchema& document)
{
    return CategorySchema::qvGetRecordWithMoc(document.context(), document.category());
}

QString qvContactTitle(const DocumentSchema& document) { return titleOf(qvContact(document)); }

QString qvCategoryTitle(const DocumentSchema& document) { return titleOf(qvCategory(document)); }

BaseSchema* qvAssignByTitleWithEntityName(
    DocumentSchema& document, const QString& entityName, const QString& title, const QString& uid)
{
    ObjectContext* moc = document.context();
    if (!moc)
        return nullptr;
    const QString cleaned = collapse(strip(title));
    if (cleaned.isEmpty())
        return nullptr;

    // The main context's own lock: a child's calls take it after their own, so holding it here (on
    // this thread, for the whole call) orders every creator of the library without a queue hop.
    ObjectContext* root = moc->parentContext() ? moc->parentContext() : moc;
    std::lock_guard lock(root->mutex());

    // A soft-deleted record is never handed back: the caller would link a document to a record the
    // user removed.
    const auto found = qvFetch(moc, entityName,
        Predicate::equal(QStringLiteral("title"), cleaned, Predicate::CaseDiacriticInsensitive)
            && Predicate::notEqual(QStringLiteral("deleted_"), true));
    if (found && !found->isEmpty())
        return dynamic_cast<BaseSchema*>(found->front());

    if (moc->parentContext()) {
        BaseSchema* created = schema_detail::createRecord(root, entityName, uid, cleaned);
        if (!created)
            return nullptr;
        qvSaveAndHandleError(root);
        return dynamic_cast<BaseSchema*>(moc->existingObject(created->objectId()));
    }
    return schema_detail::createRecord(moc, entityName, uid, cleaned);
}

namespace {
const QStringList& contactKeys()
{
    static const QStringList keys { QStringLiteral("contact") };
    return keys;
}
const QStringList& categoryKeys()
{
    static const QStringList keys { QStringLiteral("category") };
    return keys;
}
} // namespace

const QStringList& keyPathsForValuesAffectingQvContact() { return contactKeys(); }
const QStringList& keyPathsForValuesAffectingQvContactTitle() { return contactKeys(); }
const QStringList& keyPathsForValuesAffectingQvCategory() { return categoryKeys(); }
const QStringList& keyPathsForValuesAffectingQvCategoryTitle() { return categoryKeys(); }
