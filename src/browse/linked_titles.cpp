#include "browse/linked_titles.h"

#include "foundation/log.h"
#include "model/document_links.h"
#include "model/schema.h"
#include "store/object_context.h"

#include <QThread>

#include <algorithm>

namespace {

const QString kContacts = QStringLiteral("ContactSchema");
const QString kCategories = QStringLiteral("CategorySchema");

} // namespace

ZRLinkedTitles* ZRLinkedTitles::of(ObjectContext* moc)
{
    if (!moc || !moc->isMainContext() || moc->thread() != QThread::currentThread())
        return nullptr;
    if (auto* found = moc->findChild<ZRLinkedTitles*>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new ZRLinkedTitles(moc);
}

ZRLinkedTitles::ZRLinkedTitles(ObjectContext* moc)
    : QObject(moc)
    , m_moc(moc)
{
    // Unsaved edits come as processed changes, saves (also a sync round's merges) as saved ones.
    connect(moc, &ObjectContext::objectsDidChange, this, &ZRLinkedTitles::changesArrived);
    connect(moc, &ObjectContext::didSave, this, &ZRLinkedTitles::changesArrived);
}

QString ZRLinkedTitles::contactTitle(const QString& uid) { return titleOf(m_contacts, kContacts, uid); }

QString ZRLinkedTitles::categoryTitle(const QString& uid) { return titleOf(m_categories, kCategories, uid); }

QString ZRLinkedTitles::titleOf(Titles& titles, const QString& entity, const QString& uid)
{
    if (uid.isNull())
        return QString();
    if (!titles.byUid) {
        // Soft-deleted records are not shown, as a lookup by uid does not find them.
        FetchRequest request(entity, Predicate::notEqual(QStringLiteral("deleted_"), true));
        request.propertiesToFetch = { QStringLiteral("uid"), QStringLiteral("title") };
        StoreError error;
        const auto rows = m_moc->fetchValues(request, &error);
        ++m_reads;
        if (!rows) {
            log().error(QStringLiteral("Titles of ") + entity + QStringLiteral(" not read: ") + error.description());
            return QString();
        }
        QHash<QString, QString> byUid;
        byUid.reserve(qsizetype(rows->size()));
        for (const QVariantList& row : *rows)
            if (row.size() == 2 && !row[0].isNull())
                byUid.insert(row[0].toString(), row[1].isNull() ? QString() : row[1].toString());
        titles.byUid = std::move(byUid);
    }
    return titles.byUid->value(uid);
}

void ZRLinkedTitles::changesArrived(const ChangeSet& changes)
{
    auto touches = [&](const QString& entity) {
        auto in = [&](const auto& list) {
            return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.entityName == entity; });
        };
        return in(changes.inserted) || in(changes.updated) || in(changes.deleted);
    };
    if (touches(kContacts))
        m_contacts.byUid.reset();
    if (touches(kCategories))
        m_categories.byUid.reset();
}

QString zrListContactTitle(const DocumentSchema& document)
{
    if (ZRLinkedTitles* titles = ZRLinkedTitles::of(document.context()))
        return titles->contactTitle(document.contact());
    return qvContactTitle(document);
}

QString zrListCategoryTitle(const DocumentSchema& document)
{
    if (ZRLinkedTitles* titles = ZRLinkedTitles::of(document.context()))
        return titles->categoryTitle(document.category());
    return qvCategoryTitle(document);
}
