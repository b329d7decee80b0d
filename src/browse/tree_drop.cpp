/*
 * Reads the uids of dragged documents from a JSON payload and changes those documents according to
 * the type of the sidebar node they land on. Hovering and dropping share one test for whether a
 * node takes documents. Hovering looks only at the format of the data; the drop also parses it,
 * compares its library and looks each document up.
 */
#include "browse/tree_drop.h"

#include "foundation/constants.h"
#include "model/context_helpers.h"
#include "model/document_tags.h"
#include "model/schema.h"
#include "model/smart_assignment.h"
#include "store/object_context.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

QString zrDraggedDocumentsFormat() { return qvPasteboardType3(); }

QStringList zrDraggedDocumentUids(const QByteArray& payload, const QString& libraryUid)
{
    QStringList uids;
    // Bytes that do not parse to a JSON object give an empty object here, and so no uids.
    const QJsonObject item = QJsonDocument::fromJson(payload).object();
    const QJsonValue id = item.value(QStringLiteral("id"));
    if (item.isEmpty() || !id.isString() || id.toString() != libraryUid)
        return uids;
    const QJsonValue entries = item.value(QStringLiteral("items"));
    if (!entries.isArray())
        return uids;
    // The entries [{"id":"A"}, 7, {"id":3}, {"id":"B"}] give A and B: 7 turns into an empty object
    // without an id, and 3 is not a string. A repeated uid stays repeated.
    for (const QJsonValue& entry : entries.toArray()) {
        const QJsonValue uid = entry.toObject().value(QStringLiteral("id"));
        if (uid.isString())
            uids.append(uid.toString());
    }
    return uids;
}

namespace {

bool takesDocuments(const ZRTreeObject& node) { return dynamic_cast<const ZRDragDestinationTreeObject*>(&node); }

// Null for a node without an entity, such as the unassigned nodes the factory builds; apply then
// clears the field instead of setting it.
template <class T> T* entityOf(const ZRTreeObject& node, ObjectContext* moc)
{
    return node.entity().isNull() ? nullptr : dynamic_cast<T*>(moc->existingObject(node.entity()));
}

// What a drop on the node does to one document; false when the node takes no documents.
bool apply(const ZRTreeObject& node, DocumentSchema& document, ObjectContext* moc, bool removeModifier)
{
    if (dynamic_cast<const ZRStarTreeObject*>(&node)) {
        document.setStar(true);
    } else if (dynamic_cast<const ZRTrashTreeObject*>(&node)) {
        document.setArchived(true);
    } else if (dynamic_cast<const ZRCategoryTreeObject*>(&node)) {
        if (auto* category = entityOf<CategorySchema>(node, moc))
            qvAssignSmartCategoryWithUid(document, category->uid(), true);
        else
            document.setCategory(QString());
    } else if (dynamic_cast<const ZRContactTreeObject*>(&node)) {
        if (auto* contact = entityOf<ContactSchema>(node, moc))
            qvAssignSmartContactWithUid(document, contact->uid(), true, true);
        else
            document.setContact(QString());
    } else if (dynamic_cast<const ZRTagTreeObject*>(&node)) {
        // The modifier turns adding this node's tag into removing it. On the node for untagged
        // documents it makes no difference: all tags are cleared.
        auto* tag = entityOf<TagSchema>(node, moc);
        if (tag && !tag->uid().isEmpty())
            qvSetTag(document, tag->uid(), !removeModifier);
        else
            setQvTags(document, {});
    } else {
        return false;
    }
    return true;
}

} // namespace

Qt::DropAction zrTreeNodeAcceptsDrop(const ZRTreeObject& node, const QMimeData* data, bool removeModifier)
{
    if (!takesDocuments(node) || !data || !data->hasFormat(zrDraggedDocumentsFormat()))
        return Qt::IgnoreAction;
    if (dynamic_cast<const ZRTagTreeObject*>(&node) && removeModifier)
        return Qt::MoveAction;
    return Qt::LinkAction;
}

bool zrTreeNodePerformDrop(
    const ZRTreeObject& node, const QMimeData* data, ObjectContext* moc, const QString& libraryUid, bool removeModifier)
{
    if (!moc || !data || libraryUid.isEmpty() || !takesDocuments(node))
        return false;
    bool changed = false;
    for (const QString& uid : zrDraggedDocumentUids(data->data(zrDraggedDocumentsFormat()), libraryUid)) {
        // A uid that yields no document is skipped. A document counts as changed once the node's
        // action ran on it, even if it already had that star or tag.
        DocumentSchema* document = DocumentSchema::qvGetRecordWithMoc(moc, uid);
        if (document && apply(node, *document, moc, removeModifier))
            changed = true;
    }
    if (changed)
        qvSaveAndHandleError(moc);
    return changed;
}
