/*
 * Makes, counts and deletes the records that sidebar rows stand for, working through the object
 * context it is handed. The count tells the kinds apart by dynamic cast and builds a matching
 * document filter, while deletion treats them all alike through the base type. Creation leaves
 * saving to the caller, whereas deletion saves by itself.
 */
#include "browse/sidebar_records.h"

#include "browse/tree_factory.h"
#include "foundation/log.h"
#include "model/context_helpers.h"
#include "zimkit/string.h"

BaseSchema* zrCreateSidebarRecord(ObjectContext* moc, ZRSidebarRecordKind kind)
{
    const QString empty = QStringLiteral("");
    switch (kind) {
    case ZRSidebarRecordKind::Contact:
        return ContactSchema::qvCreateRecordWithMoc(moc, QString(), empty);
    case ZRSidebarRecordKind::Category:
        return CategorySchema::qvCreateRecordWithMoc(moc, QString(), empty);
    case ZRSidebarRecordKind::Tag:
        return TagSchema::qvCreateRecordWithMoc(moc, QString(), empty);
    }
    // Reached only with a value outside the enum, since the cases cover its three kinds.
    return nullptr;
}

qint64 zrDocumentsUsingRecord(ObjectContext* moc, const BaseSchema& record)
{
    const QString uid = record.uid();
    if (!moc || uid.isEmpty())
        return 0;
    // A document names one contact and one category by uid but can hold several tags, so a tag is
    // looked for as a flag in the tag list.
    std::optional<Predicate> uses;
    if (dynamic_cast<const ContactSchema*>(&record))
        uses = Predicate::equal(QStringLiteral("contact"), uid);
    else if (dynamic_cast<const CategorySchema*>(&record))
        uses = Predicate::equal(QStringLiteral("category"), uid);
    else if (dynamic_cast<const TagSchema*>(&record))
        uses = Predicate::hasFlag(QStringLiteral("tagsJson"), uid);
    if (!uses)
        return 0;
    return qvCount(
        moc, QStringLiteral("DocumentSchema"), Predicate::all({ ZRTreeFactory::notDeletedPredicate(), *uses }));
}

bool zrDeleteSidebarRecord(ObjectContext* moc, BaseSchema* record)
{
    if (!moc || !record)
        return false;
    ZRUndoManager* undo = moc->undoManager();
    // Edits still waiting end their own step first, so that undoing the deletion restores only it.
    moc->processPendingChanges();
    if (undo)
        undo->beginUndoGrouping();
    record->setQvIsDeleted(true);
    if (undo) {
        undo->setActionName(lc(QStringLiteral("Delete")));
        undo->endUndoGrouping();
    }
    log().info(QStringLiteral("#tree delete %1 %2").arg(record->entityName(), record->uid()));
    // When the save fails the answer is false, but nothing here takes the deletion mark back.
    return qvSaveAndHandleError(moc);
}
