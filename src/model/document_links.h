// A document's contact and category: the records its `contact` and `category` uids name, and the one
// find-or-create by title that every assignment of a contact or category by name goes through.
// Call on the thread of the document's context.
#pragma once

#include <QString>
#include <QStringList>

class BaseSchema;
class CategorySchema;
class ContactSchema;
class DocumentSchema;

/// The live (not soft-deleted) record the link names, or null; the attribute keeps its text either way.
ContactSchema* qvContact(const DocumentSchema& document);
CategorySchema* qvCategory(const DocumentSchema& document);
/// The linked record's title; a null text when there is no live record or it has no title.
QString qvContactTitle(const DocumentSchema& document);
QString qvCategoryTitle(const DocumentSchema& document);

/// The live record of the entity ("ContactSchema", "CategorySchema") whose title equals the cleaned
/// title (blanks trimmed and collapsed) ignoring case and diacritics, or a new one with that title and
/// the given uid (a new identifier when null). Null without a context or for a title that is empty
/// once cleaned. The document itself is not changed.
///
/// Callers of one library are serialised on the lock of the library's main context, held on the
/// calling thread for the whole call, so sibling child contexts never both create the same title and
/// no caller ever waits for another thread's event loop. From a child context a new record is made in
/// the main context and saved there at once, then loaded into the child; in the main context it is
/// inserted unsaved.
BaseSchema* qvAssignByTitleWithEntityName(
    DocumentSchema& document, const QString& entityName, const QString& title, const QString& uid = QString());

/// The stored key each link value depends on: "contact" or "category".
const QStringList& keyPathsForValuesAffectingQvContact();
const QStringList& keyPathsForValuesAffectingQvContactTitle();
const QStringList& keyPathsForValuesAffectingQvCategory();
const QStringList& keyPathsForValuesAffectingQvCategoryTitle();
