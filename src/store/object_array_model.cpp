/*
 * Keeps two lists: the records the last fetch returned, and those of them that pass both
 * predicates, which are the rows shown. forceLoad replaces the first and calls rearrange, which
 * rebuilds the second in the same order and resets the model. The context's change and save
 * signals lead to forceLoad, and so does a new sort order, while a new filter only rearranges what
 * was fetched.
 */
#include "store/object_array_model.h"

#include "foundation/log.h"

ObjectArrayModel::ObjectArrayModel(ObjectContext* context, const QString& entityName, Predicate fetchPredicate,
    Predicate filterPredicate, QList<SortDescriptor> sortDescriptors, QObject* parent)
    : QAbstractListModel(parent)
    , m_context(context)
    , m_entityName(entityName)
    , m_fetchPredicate(std::move(fetchPredicate))
    , m_filter(std::move(filterPredicate))
    , m_sorts(std::move(sortDescriptors))
{
    if (m_context) {
        // The constructor only connects; the list stays empty until the first load.
        connect(m_context, &ObjectContext::objectsDidChange, this, [this](const ChangeSet&) { forceLoad(); });
        // A primitive set is reported by no processing of changes, so the save is the first notice
        // of it.
        connect(m_context, &ObjectContext::didSave, this, [this](const ChangeSet&) { forceLoad(); });
    }
}

void ObjectArrayModel::forceLoad()
{
    if (!m_context || m_entityName.isEmpty())
        return;
    FetchRequest request(m_entityName, m_fetchPredicate);
    request.sortDescriptors = m_sorts;
    StoreError error;
    const auto result = m_context->fetch(request, &error);
    // The rows shown stay as well, since rearrange is not reached.
    if (!result) {
        log().warn(QStringLiteral("Failed to fetch data: ") + error.description());
        return;
    }
    m_content = *result;
    rearrange();
}

void ObjectArrayModel::setFilterPredicate(const Predicate& predicate)
{
    m_filter = predicate;
    rearrange();
}

void ObjectArrayModel::setSortDescriptors(const QList<SortDescriptor>& sorts)
{
    m_sorts = sorts;
    // Rearranging keeps the order of the content, so a new order has to come from a fetch.
    forceLoad();
}

void ObjectArrayModel::rearrange()
{
    QList<ManagedObject*> arranged;
    const EntityDescription* e = m_context ? m_context->model().entity(m_entityName) : nullptr;
    if (e) {
        // The fetch predicate is applied again, so a record changed since the fetch cannot show.
        StoreError error;
        // Predicates are compiled once per entity found among the records, not once per record,
        // and by each record's own entity.
        QHash<const EntityDescription*, std::pair<CompiledPredicate, CompiledPredicate>> compiled;
        for (ManagedObject* o : std::as_const(m_content)) {
            if (o->isDeleted())
                continue;
            auto it = compiled.find(o->entity());
            if (it == compiled.end())
                it = compiled.insert(o->entity(),
                    { m_fetchPredicate.compile(*o->entity(), error), m_filter.compile(*o->entity(), error) });
            if (it->first.matches(*o) && it->second.matches(*o))
                arranged.append(o);
        }
    }
    // The new list is complete before the reset begins, so views see either the old rows or the
    // new ones. A reset drops selections and persistent indexes.
    beginResetModel();
    m_arranged = arranged;
    endResetModel();
}

ManagedObject* ObjectArrayModel::objectAt(int row) const
{
    return row >= 0 && row < m_arranged.size() ? m_arranged[row] : nullptr;
}

int ObjectArrayModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_arranged.size());
}

QVariant ObjectArrayModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes of another model, rows out of range and child indexes, so the row can be
    // used below without a check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    ManagedObject* o = m_arranged[index.row()];
    if (role == ObjectRole)
        return QVariant::fromValue(o);
    if (role == Qt::DisplayRole)
        return o->value(QStringLiteral("title"));
    // Attribute 3 is read with AttributeRoleBase + 3; a role past the last attribute of the
    // record's entity gives an invalid value.
    if (role >= AttributeRoleBase && role < AttributeRoleBase + int(o->entity()->attributes().size()))
        return o->value(role - AttributeRoleBase);
    return QVariant();
}

QHash<int, QByteArray> ObjectArrayModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ObjectRole, "object");
    // Without a context or a known entity only the standard names and "object" remain.
    if (m_context)
        if (const EntityDescription* e = m_context->model().entity(m_entityName))
            for (int i = 0; i < int(e->attributes().size()); ++i)
                names.insert(AttributeRoleBase + i, e->attribute(i).name.toUtf8());
    return names;
}
