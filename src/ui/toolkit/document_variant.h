// A document record as a controller's represented object.
#pragma once

#include "model/schema.h"
#include "store/object_array_model.h"

#include <QVariant>

/// The variant that carries the document (an invalid variant for none).
inline QVariant zrDocumentVariant(DocumentSchema* document)
{
    return document ? QVariant::fromValue<ManagedObject*>(document) : QVariant();
}

/// The document a represented object carries; none for anything else.
inline DocumentSchema* zrDocumentOf(const QVariant& object)
{
    if (!object.canConvert<ManagedObject*>())
        return nullptr;
    return dynamic_cast<DocumentSchema*>(object.value<ManagedObject*>());
}
