/*
 * Creates the sender, category and tag lists on first request and hands out the same object until
 * they are released. The lists work on the library's object context, so releaseRecordLists() has
 * to run before that context is destroyed.
 */
#include "library/quorvel_library.h"

#include "model/schema.h"

// Filling the caller's slot by reference lets three accessors share one rule; the library keeps
// ownership of the returned pointer.
ObjectArrayModel* ZRQuorvelLibrary::recordList(std::unique_ptr<ObjectArrayModel>& list, const QString& entityName)
{
    if (!m_moc)
        return nullptr;
    if (!list)
        // Archived records are hidden from the pickers; the list itself leaves out deleted ones.
        list = arrayControllerWithMoc(m_moc.get(), entityName, Predicate::notEqual(QStringLiteral("archived"), true),
            { { QStringLiteral("title"), true } });
    return list.get();
}

ObjectArrayModel* ZRQuorvelLibrary::sendersArrayController()
{
    return recordList(m_senders, ContactSchema::schemaEntityName());
}

ObjectArrayModel* ZRQuorvelLibrary::categoriesArrayController()
{
    return recordList(m_categories, CategorySchema::schemaEntityName());
}

ObjectArrayModel* ZRQuorvelLibrary::tagsArrayController() { return recordList(m_tags, TagSchema::schemaEntityName()); }

void ZRQuorvelLibrary::releaseRecordLists()
{
    m_senders.reset();
    m_categories.reset();
    m_tags.reset();
}
