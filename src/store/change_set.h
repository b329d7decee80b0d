// What one save or one round of pending-change processing changed in a context.
#pragma once

#include "store/object_id.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

class ManagedObject;

/// Who made a change: this machine (the user, imports) or the sync engine applying another
/// machine's changes. The sync recorder records only local changes.
enum class ChangeOrigin { Local, Remote };

struct ChangeSet {
    enum class Kind {
        ObjectsDidChange, ///< pending changes were processed (after edits, before any save)
        DidSave, ///< the context saved (into its parent, or into the file for the main context)
    };
    struct Entry {
        ObjectId id; ///< permanent once written: in a main context's save, in both of its kinds of set
        QString entityName;
        QString uid; ///< the record's uid (for deletions: the uid it had)
        ManagedObject* object = nullptr; ///< the object in the emitting context; valid while it lives
    };
    struct Update : Entry {
        QStringList changedKeys; ///< exactly the keys whose value differs from before
        QHash<QString, QVariant> oldValues; ///< value of each changed key before (invalid = absent)
    };

    Kind kind = Kind::DidSave;
    ChangeOrigin origin = ChangeOrigin::Local;
    QList<Entry> inserted;
    QList<Update> updated;
    QList<Entry> deleted;

    bool isEmpty() const { return inserted.isEmpty() && updated.isEmpty() && deleted.isEmpty(); }
};

Q_DECLARE_METATYPE(ChangeSet)
