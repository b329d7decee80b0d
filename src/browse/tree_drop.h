// Documents dragged from the document list onto a sidebar node: which nodes take them, and what a
// drop does to each document (star it, move it to the Trash, give it a category or a contact, add
// or remove a tag, or clear these). GUI thread, with the library's main context.
#pragma once

#include "browse/tree_object.h"

#include <QByteArray>
#include <QStringList>

class ObjectContext;
class QMimeData;

/// The MIME format of dragged documents: the document list's own clipboard payload, a JSON object
/// with "id" (the uid of the library they come from) and "items" (objects whose "id" is a
/// document's uid; their other keys are not read here).
QString zrDraggedDocumentsFormat();
/// The document uids of a payload that comes from the library `libraryUid`, in order; a payload of
/// another library gives none, and entries of another shape are left out. Reads outside bytes.
QStringList zrDraggedDocumentUids(const QByteArray& payload, const QString& libraryUid);

/// What hovering with `data` over the node offers: none for nodes that take no documents and for
/// data without dragged documents, else link; on a tag node with `removeModifier`, delete.
Qt::DropAction zrTreeNodeAcceptsDrop(const ZRTreeObject& node, const QMimeData* data, bool removeModifier);
/// Applies the node's drop to every live document of the library `libraryUid` the data names and
/// saves once; true when a document was changed. `removeModifier` on a tag node removes the tag.
bool zrTreeNodePerformDrop(const ZRTreeObject& node, const QMimeData* data, ObjectContext* moc,
    const QString& libraryUid, bool removeModifier);
