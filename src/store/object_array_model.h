// A list model over the records of one entity in a context: the records that match the fetch
// predicate, in the sort order, narrowed by a filter predicate. It follows the context: after
// every change set it loads again, so a record that stops matching (for example by being
// soft-deleted) leaves the list. Used on the context's thread.
#pragma once

#include "store/object_context.h"
#include "store/predicate.h"

#include <QAbstractListModel>
#include <QPointer>

class ObjectArrayModel : public QAbstractListModel {
    Q_OBJECT
public:
    /// ObjectRole gives the ManagedObject* (as a QVariant of quintptr-free pointer type);
    /// AttributeRoleBase + i the value of attribute i.
    enum Roles { ObjectRole = Qt::UserRole + 1, AttributeRoleBase = Qt::UserRole + 100 };

    ObjectArrayModel(ObjectContext* context, const QString& entityName, Predicate fetchPredicate,
        Predicate filterPredicate = {}, QList<SortDescriptor> sortDescriptors = {}, QObject* parent = nullptr);

    QString entityName() const { return m_entityName; }
    /// Fetches the content now. A failing fetch is logged "Failed to fetch data: " and keeps the content.
    void forceLoad();
    void setFilterPredicate(const Predicate& predicate);
    const Predicate& filterPredicate() const { return m_filter; }
    void setSortDescriptors(const QList<SortDescriptor>& sorts);

    /// The fetched records before the filter.
    const QList<ManagedObject*>& content() const { return m_content; }
    /// The records shown: the content that matches the fetch and filter predicates.
    const QList<ManagedObject*>& arrangedObjects() const { return m_arranged; }
    ManagedObject* objectAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void rearrange();

    QPointer<ObjectContext> m_context;
    QString m_entityName;
    Predicate m_fetchPredicate;
    Predicate m_filter;
    QList<SortDescriptor> m_sorts;
    QList<ManagedObject*> m_content;
    QList<ManagedObject*> m_arranged;
};

Q_DECLARE_METATYPE(ManagedObject*)
