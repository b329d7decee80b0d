// The titles of the contacts and categories that documents name by uid, as the list's rows show
// them: the list reads those of a page's rows in one query per entity when it reads the page, and
// a change set of the entity (a rename, a deletion, a record added, a merge from another machine)
// makes every known title due again, read in one query with the next lookup. A page of rows so
// costs no query per row. One per main context, made on first use as the context's child; on the
// context's thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class DocumentSchema;
class ObjectContext;
struct ChangeSet;

class ZRLinkedTitles : public QObject {
    Q_OBJECT
public:
    /// The titles of `moc`, made on first use; null for a child context or off its thread, whose
    /// readers look records up themselves.
    static ZRLinkedTitles* of(ObjectContext* moc);

    /// Reads the titles of these uids that are not known yet, one query per entity.
    void prefetch(const QStringList& contactUids, const QStringList& categoryUids);
    /// The title of the live contact or category with this uid; empty when there is none, it has
    /// no title, or the read failed. An unknown uid is read (with those a change made due).
    QString contactTitle(const QString& uid);
    QString categoryTitle(const QString& uid);
    /// How many queries of titles ran since the cache was made.
    int readCount() const { return m_reads; }

private:
    explicit ZRLinkedTitles(ObjectContext* moc);
    struct Titles {
        QString entity;
        QHash<QString, QString> byUid; ///< every uid read, with its title or empty
        QSet<QString> due; ///< uids known before the last change, read again with the next read
    };
    void read(Titles& titles, const QStringList& uids);
    QString titleOf(Titles& titles, const QString& uid);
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
