// The titles of the contacts and categories that documents name by uid, as the list's rows show
// them: read for the whole entity in one pass over its uids and titles when first asked for, and
// read again after a change set of the entity (a rename, a deletion, a record added, a merge from
// another machine), so a page of rows costs no query per row. One per main context, made on first
// use as the context's child; on the context's thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class DocumentSchema;
class ObjectContext;
struct ChangeSet;

class ZRLinkedTitles : public QObject {
    Q_OBJECT
public:
    /// The titles of `moc`, made on first use; null for a child context or off its thread, whose
    /// readers look records up themselves.
    static ZRLinkedTitles* of(ObjectContext* moc);

    /// The title of the live contact or category with this uid; empty when there is none, it has
    /// no title, or the read failed.
    QString contactTitle(const QString& uid);
    QString categoryTitle(const QString& uid);
    /// How many passes over an entity's titles ran since the cache was made.
    int readCount() const { return m_reads; }

private:
    explicit ZRLinkedTitles(ObjectContext* moc);
    struct Titles {
        std::optional<QHash<QString, QString>> byUid; ///< none: stale, read on the next lookup
    };
    QString titleOf(Titles& titles, const QString& entity, const QString& uid);
    void changesArrived(const ChangeSet& changes);

    ObjectContext* m_moc;
    Titles m_contacts;
    Titles m_categories;
    int m_reads = 0;
};

/// The document's contact and category titles: through its context's ZRLinkedTitles where there
/// is one, else by looking the record up (qvContactTitle, qvCategoryTitle).
QString zrListContactTitle(const DocumentSchema& document);
QString zrListCategoryTitle(const DocumentSchema& document);
