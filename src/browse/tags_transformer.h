// The tags of the inspector's token field: tag records to the titles the field shows, the titles
// the user left back to records (making the missing tags), and the completions offered while
// typing. GUI thread, with the library's main context.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ManagedObject;
class ObjectContext;
class TagSchema;

class QvTagsTransformer {
public:
    /// The titles of the records (none and untitled ones skipped), sorted for the user's locale.
    static QStringList transformedValue(const QList<TagSchema*>& tags);
    /// The records of the titles, in their order, in `moc` (the document's own context): for each
    /// title the first tag titled exactly so (case-sensitive) that is not deleted, or a new tag of
    /// that title (not saved); a title given twice gives the same record twice. A failed lookup
    /// skips its title (logged). Without a context none: the document's tags stay as they are.
    static std::optional<QList<TagSchema*>> reverseTransformedValue(ObjectContext* moc, const QStringList& titles);
};

/// The tags of `arranged` (the library's tags, in their order) neither deleted nor archived whose
/// title begins with `substring`, ignoring case and diacritics.
QList<TagSchema*> zrTagCompletions(const QList<ManagedObject*>& arranged, const QString& substring);
/// Their titles, in the same order.
QStringList zrTagTitles(const QList<TagSchema*>& tags);
