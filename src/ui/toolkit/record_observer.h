// Following a record's changes in its context: the panels refresh what they show when the values
// they show change, whoever changed them (an edit elsewhere, an undo, another machine).
#pragma once

#include "store/change_set.h"
#include "store/managed_object.h"
#include "store/object_context.h"

#include <QObject>
#include <QStringList>

#include <functional>

/// Whether the change set changes one of `keys` of `record` (any key when `keys` is empty).
inline bool zrChangesTouch(const ChangeSet& changes, const ManagedObject* record, const QStringList& keys)
{
    if (!record)
        return false;
    for (const ChangeSet::Update& update : changes.updated) {
        if (update.object != record)
            continue;
        if (keys.isEmpty())
            return true;
        for (const QString& key : update.changedKeys)
            if (keys.contains(key))
                return true;
    }
    return false;
}

/// Runs `changed` with every change set of the record's context, for `receiver`'s life or until the
/// connection is dropped; none without a record or context.
inline QMetaObject::Connection zrObserveContext(
    QObject* receiver, const ManagedObject* record, std::function<void(const ChangeSet&)> changed)
{
    ObjectContext* moc = record ? record->context() : nullptr;
    if (!moc)
        return {};
    return QObject::connect(moc, &ObjectContext::objectsDidChange, receiver, std::move(changed));
}
