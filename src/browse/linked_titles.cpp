/*
 * Caches the titles of contacts and categories by uid for one main context, so that list rows need
 * not run a query each. A lookup answers from the cache or reads the missing titles in one query,
 * and prefetching fills it for many rows at once. A change to either entity empties that entity's
 * cache and remembers its uids, which the next read fetches together. Callers that cannot use the
 * cache fall back to the document's own title lookup.
 */
#include "browse/linked_titles.h"

#include "foundation/log.h"
#include "model/document_links.h"
#include "model/schema.h"
#include "store/object_context.h"

#include <QThread>

#include <algorithm>
#include <utility>

namespace {

const QString kContacts = QStringLiteral("ContactSchema");
const QString kCategories = QStringLiteral("CategorySchema");

} // namespace

ZRLinkedTitles* ZRLinkedTitles::of(ObjectContext* moc)
{
    // The cache has no lock, so it is handed out only on the thread of its main context; null
    // tells the caller to look the title up directly.
    if (!moc || !moc->isMainContext() || moc->thread() != QThread::currentThread())
        return nullptr;
    if (auto* found = moc->findChild<ZRLinkedTitles*>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    // The context becomes the parent, which lets the search above find this object next time and
    // deletes it along with the context.
    return new ZRLinkedTitles(moc);
}

ZRLinkedTitles::ZRLinkedTitles(ObjectContext* moc)
    : QObject(moc)
    , m_moc(moc)
{
    m_contacts.entity = kContacts;
    m_categories.entity = kCategories;
    // Unsaved edits come as processed changes, saves (also a sync round's merges) as saved ones.
    connect(moc, &ObjectContext::objectsDidChange, this, &ZRLinkedTitles::changesArrived);
    // If both signals report one edit with no read between them, the second finds the cache empty
    // and leaves the due uids as they are.
    connect(moc, &ObjectContext::didSave, this, &ZRLinkedTitles::changesArrived);
}

void ZRLinkedTitles::prefetch(const QStringList& contactUids, const QStringList& categoryUids)
{
    read(m_contacts, contactUids);
    read(m_categories, categoryUids);
}

QString ZRLinkedTitles::contactTitle(const QString& uid) { return titleOf(m_contacts, uid); }

QString ZRLinkedTitles::categoryTitle(const QString& uid) { return titleOf(m_categories, uid); }

QString ZRLinkedTitles::titleOf(Titles& titles, const QString& uid)
{
    if (uid.isNull())
        return QString();
    // A cached null string counts as found: it marks a uid already known to have no title.
    if (const auto found = titles.byUid.constFind(uid); found != titles.byUid.constEnd())
        return *found;
    read(titles, { uid });
    // After a failed read the uid is still absent, so this gives a null string without storing it.
    return titles.byUid.value(uid);
}

void ZRLinkedTitles::read(Titles& titles, const QStringList& uids)
{
    QSet<QString> wanted;
    for (const QString& uid : uids)
        if (!uid.isNull() && !titles.byUid.contains(uid))
            wanted.insert(uid);
    // Leaving here keeps the due uids waiting until some title is really missing.
    if (wanted.isEmpty())
        return;
    // The titles a change made due come along, so the rows shown before it cost one query too.
    wanted.unite(std::exchange(titles.due, {}));
    const QVariantList values(wanted.cbegin(), wanted.cend());
    // Soft-deleted records are not shown, as a lookup by uid does not find them.
    FetchRequest request(titles.entity,
        Predicate::in(QStringLiteral("uid"), values) && Predicate::notEqual(QStringLiteral("deleted_"), true));
    // The order matters: the rows below are read by position, uid first and title second.
    request.propertiesToFetch = { QStringLiteral("uid"), QStringLiteral("title") };
    StoreError error;
    const auto rows = m_moc->fetchValues(request, &error);
    ++m_reads;
    if (!rows) {
        // Asked again next time rather than remembered as untitled.
        log().error(QStringLiteral("Titles of ") + titles.entity + QStringLiteral(" not read: ") + error.description());
        return;
    }
    // Every uid asked for first gets a null title, which the rows then overwrite. Those without a
    // record or title keep it and are not queried again.
    for (const QString& uid : std::as_const(wanted))
        titles.byUid.insert(uid, QString());
    for (const QVariantList& row : *rows)
        if (row.size() == 2 && !row[0].isNull() && !row[1].isNull())
            titles.byUid.insert(row[0].toString(), row[1].toString());
}

void ZRLinkedTitles::changesArrived(const ChangeSet& changes)
{
    auto touches = [&](const QString& entity) {
        auto in = [&](const auto& list) {
            return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry.entityName == entity; });
        };
        return in(changes.inserted) || in(changes.updated) || in(changes.deleted);
    };
    // The two entities are handled apart, so a changed contact leaves the category titles cached.
    for (Titles* titles : { &m_contacts, &m_categories }) {
        if (!touches(titles->entity))
            continue;
        // A bound on what one query carries: beyond it the rows read theirs again as they show.
        constexpr qsizetype kMostDue = 1000;
        // With 600 uids due and 500 cached, the sum of 1100 passes the bound: the 600 stay due and
        // the 500 are just dropped.
        if (titles->due.size() + titles->byUid.size() <= kMostDue)
            for (auto it = titles->byUid.cbegin(); it != titles->byUid.cend(); ++it)
                titles->due.insert(it.key());
        titles->byUid.clear();
    }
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
