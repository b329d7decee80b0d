/*
 * Moves a module from one library to another and looks up documents by id for the export.
 */
#include "library/library_modules.h"

#include "foundation/log.h"
#include "library/quorvel_library.h"
#include "model/schema.h"

ZRQuorvelUtil::~ZRQuorvelUtil()
{
    // The weak pointer is null once the library is gone, so a module that outlives it is not
    // reported.
    if (m_library) {
        zimLogAssertionFailure("!!(!self.library)",
            QStringLiteral("An important assertion did fail. Please send this error."), ZimSourceLocation::current());
        setLibrary(nullptr);
    }
}

void ZRQuorvelUtil::setLibrary(ZRQuorvelLibrary* library)
{
    // The old observers go while library() still returns the old library.
    if (m_library)
        removeObservers();
    m_library = library;
    if (m_library)
        addObservers();
}

namespace {

// The documents of the ids in the library's main context, in their order; the others are left out.
QList<DocumentSchema*> documentsWithIds(ZRQuorvelLibrary* library, const QList<ObjectId>& ids)
{
    QList<DocumentSchema*> documents;
    ObjectContext* moc = library ? library->moc() : nullptr;
    if (!moc)
        return documents;
    documents.reserve(ids.size());
    // The cast drops null entries and objects of other types alike.
    for (ManagedObject* object : moc->existingObjects(ids))
        if (auto* document = dynamic_cast<DocumentSchema*>(object))
            documents.append(document);
    return documents;
}

} // namespace

void ZRExport::exportForPositionIds(const QList<ObjectId>& ids, QObject* parentWindow)
{
    // Without a library or context, the export is still called, with an empty list.
    exportForPositions(documentsWithIds(library(), ids), parentWindow);
}
