/*
 * Builds entity descriptions and turns their names into the quoted identifiers and column
 * expressions that SQL is put together from. addEntity copies the parent's attributes into the
 * child and lists each concrete entity with all its ancestors, so a fetch of an ancestor needs no
 * search down the tree. A parent has to be added before its children.
 */
#include "store/store_model.h"

#include "store/managed_object.h"

QStringList EntityDescription::attributeNames() const
{
    QStringList names;
    names.reserve(qsizetype(m_attributes.size()));
    for (const auto& a : m_attributes)
        names.append(a.name);
    return names;
}

namespace {
QString quoted(const QString& identifier)
{
    // Doubling an embedded quote keeps it inside the identifier: a"b becomes "a""b".
    QString s = identifier;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}
} // namespace

QString EntityDescription::sqlTable() const { return quoted(m_name); }
QString EntityDescription::sqlSideTable() const { return quoted(m_name + QStringLiteral("_large")); }
QString EntityDescription::sqlTextIndexTable() const { return quoted(m_name + QStringLiteral("_text")); }
QString EntityDescription::sqlFlagIndexTable(const QString& attribute) const
{
    return quoted(m_name + QLatin1Char('_') + attribute + QStringLiteral("_members"));
}

QString EntityDescription::sqlColumn(int index) const
{
    const AttributeDescription& a = attribute(index);
    if (!a.separate)
        return quoted(a.name);
    // The subquery finds the side row through the main table's pk, so the surrounding query must
    // name that table without an alias. A record with no side row reads as NULL.
    return QStringLiteral("(SELECT %1 FROM %2 WHERE %2.pk = %3.pk)").arg(quoted(a.name), sqlSideTable(), sqlTable());
}

bool EntityDescription::includes(const EntityDescription* other) const
{
    // Walks up from `other`, so an entity includes itself, and null gives false.
    for (const EntityDescription* e = other; e; e = e->m_parent)
        if (e == this)
            return true;
    return false;
}

EntityDescription& StoreModel::addEntity(const QString& name, const std::vector<AttributeDescription>& ownAttributes,
    const QString& parentName, bool abstract, const QString& uidAttribute)
{
    auto entity = std::make_unique<EntityDescription>();
    entity->m_name = name;
    entity->m_abstract = abstract;
    entity->m_number = int(m_entities.size());
    if (!parentName.isEmpty()) {
        EntityDescription* parent = m_byName.value(parentName);
        Q_ASSERT(parent);
        entity->m_parent = parent;
        // Copying the parent's list first gives an inherited attribute the same index in parent
        // and child.
        entity->m_attributes = parent->m_attributes;
    }
    for (const auto& a : ownAttributes)
        entity->m_attributes.push_back(a);
    for (int i = 0; i < int(entity->m_attributes.size()); ++i)
        entity->m_index.insert(entity->m_attributes[size_t(i)].name, i);
    for (const auto& a : entity->m_attributes)
        entity->m_hasSeparate = entity->m_hasSeparate || a.separate;
    // Needs m_index filled by the loop above; an unknown name also gives -1.
    entity->m_uidIndex = uidAttribute.isEmpty() ? -1 : entity->indexOf(uidAttribute);
    entity->factory = [] { return new ManagedObject(); };
    // Stays valid after the move below, since only the owning pointer moves, not the object.
    EntityDescription* raw = entity.get();
    if (!abstract) {
        raw->m_concrete.push_back(raw);
        for (EntityDescription* p = const_cast<EntityDescription*>(raw->m_parent); p;
             p = const_cast<EntityDescription*>(p->m_parent))
            p->m_concrete.push_back(raw);
    }
    m_byName.insert(name, raw);
    m_entities.push_back(std::move(entity));
    return *raw;
}

const EntityDescription* StoreModel::entity(const QString& name) const { return m_byName.value(name); }
