/*
 * Builds uid lookups from three fetches in the constructor, then answers documents' links from
 * memory. A link question first asks covers(): a document of the fetched context is looked up in
 * the hashes, another goes to the per-document functions. The hashes hold plain pointers they do
 * not own and are not refreshed, so records added or soft-deleted later are not reflected.
 */
#include "model/linked_records.h"

#include "model/context_helpers.h"
#include "model/document_links.h"
#include "model/document_tags.h"
#include "model/schema.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace {

/// The live records of the entity in the store's order. Only their uids and titles are read: those
/// are what the documents' links are answered with (other attributes load when first read).
std::optional<QList<ManagedObject*>> liveRecords(ObjectContext* context, const QString& entity)
{
    FetchRequest request(entity, Predicate::notEqual(QStringLiteral("deleted_"), true));
    request.propertiesToFetch = { QStringLiteral("uid"), QStringLiteral("title") };
    return qvFetchRequest(context, request);
}

template <class Record> QHash<QString, Record*> liveByUid(ObjectContext* context, const QString& entity)
{
    QHash<QString, Record*> records;
    const auto fetched = liveRecords(context, entity);
    // A failed fetch counts as an empty list: the lookups then find nothing, and documents of this
    // context read as having no such link.
    for (ManagedObject* object : fetched.value_or(QList<ManagedObject*>()))
        if (auto* record = dynamic_cast<Record*>(object); record && !record->isAbsent(QStringLiteral("uid")))
            records.insert(record->uid(), record); // ties of one uid: the first in the store's order, as a fetch
    return records;
}

QString titleOf(const BaseSchema* record)
{
    return record && !record->isAbsent(QStringLiteral("title")) ? record->title() : QString();
}

} // namespace

ZRLinkedRecords::ZRLinkedRecords(ObjectContext* context)
    : m_context(context)
{
    // Without a context the hashes stay empty and covers() is false for each document, so the
    // per-document functions answer.
    if (!context)
        return;
    m_contacts = liveByUid<ContactSchema>(context, ContactSchema::schemaEntityName());
    m_categories = liveByUid<CategorySchema>(context, CategorySchema::schemaEntityName());
    const auto tags = liveRecords(context, TagSchema::schemaEntityName());
    // Counts only the tags that enter the hash. The number lets tags() restore the store's order,
    // which a hash does not keep.
    int place = 0;
    for (ManagedObject* object : tags.value_or(QList<ManagedObject*>()))
        if (auto* tag = dynamic_cast<TagSchema*>(object); tag && !tag->isAbsent(QStringLiteral("uid")))
            m_tags.insert(tag->uid(), { tag, place++ });
}

bool ZRLinkedRecords::covers(const DocumentSchema& document) const
{
    return m_context && document.context() == m_context;
}

ContactSchema* ZRLinkedRecords::contact(const DocumentSchema& document) const
{
    if (!covers(document))
        return qvContact(document);
    const QString uid = document.contact();
    // A uid with no live record gives null as well, because value() returns a null pointer for an
    // unknown key.
    return uid.isNull() ? nullptr : m_contacts.value(uid);
}

CategorySchema* ZRLinkedRecords::category(const DocumentSchema& document) const
{
    if (!covers(document))
        return qvCategory(document);
    const QString uid = document.category();
    return uid.isNull() ? nullptr : m_categories.value(uid);
}

QList<TagSchema*> ZRLinkedRecords::tags(const DocumentSchema& document) const
{
    if (!covers(document))
        return qvTags(document);
    std::vector<std::pair<TagSchema*, int>> found;
    // Uids that are not in the hash, such as those of soft-deleted tags, are dropped.
    for (const QString& uid : qvTagsUIDList(document))
        if (const auto it = m_tags.constFind(uid); it != m_tags.cend())
            found.push_back(*it);
    // The document may name its tags in another order: places 4, 0, 2 come out as 0, 2, 4.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    QList<TagSchema*> list;
    list.reserve(qsizetype(found.size()));
    for (const auto& entry : found)
        list.append(entry.first);
    return list;
}

QString ZRLinkedRecords::tagsText(const DocumentSchema& document) const
{
    if (!covers(document))
        return qvTagsAsCommaSeparatedString(document);
    QStringList titles;
    for (const TagSchema* tag : tags(document))
        if (!tag->isAbsent(QStringLiteral("title")))
            titles.append(tag->title());
    if (titles.size() > 1) {
        QCollator collator { QLocale() };
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        // The sort is stable, so titles the collator holds equal, such as "Tax" and "tax", stay in
        // the order tags() gave.
        std::stable_sort(titles.begin(), titles.end(),
            [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    }
    return titles.join(QStringLiteral(", "));
}

QString ZRLinkedRecords::contactTitle(const DocumentSchema& document) const { return titleOf(contact(document)); }

QString ZRLinkedRecords::categoryTitle(const DocumentSchema& document) const { return titleOf(category(document)); }
