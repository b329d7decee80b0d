// The contacts, categories and tags behind sidebar rows: making a new one, counting the documents
// that name one, and deleting one as a single undoable step. GUI thread, with the library's main
// context.
#pragma once

#include "model/schema.h"

class ObjectContext;

/// The kinds of record the sidebar lists in its sections.
enum class ZRSidebarRecordKind { Contact, Category, Tag };

/// A new record of the kind with a fresh uid and the empty title; not saved.
BaseSchema* zrCreateSidebarRecord(ObjectContext* moc, ZRSidebarRecordKind kind);
/// The documents not deleted for good (the Trash included) that name the contact, category or
/// tag; 0 for any other record.
qint64 zrDocumentsUsingRecord(ObjectContext* moc, const BaseSchema& record);
/// Marks the record deleted (a contact or category is also cleared on the documents that name it;
/// documents keep a deleted tag's uid) and saves. The change is one undo step named "Delete".
/// Answers whether the save succeeded.
bool zrDeleteSidebarRecord(ObjectContext* moc, BaseSchema* record);
