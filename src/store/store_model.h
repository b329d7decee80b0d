// Entity descriptions: what a store holds. An entity is a named list of typed attributes; each
// concrete entity is one SQLite table with a unique index on its uid attribute. Entities may name
// an abstract parent whose attributes come first; fetching an abstract entity fetches all of its
// concrete sub-entities.
#pragma once

#include "store/store_value.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ManagedObject;
class SqliteConnection;
struct StoreError;

/// One attribute of an entity.
struct AttributeDescription {
    AttributeDescription() = default;
    AttributeDescription(QString n, AttributeKind k, QVariant d = QVariant())
        : name(std::move(n))
        , kind(k)
        , defaultValue(std::move(d))
    {
    }
    QString name;
    AttributeKind kind = AttributeKind::Text;
    QVariant defaultValue; ///< set on insertion when valid (before the entity's awake hook runs)
    bool indexed = false; ///< gets an SQLite index (attributes that predicates often select by)
    /// Kept in a side table and loaded on first access, so that scans and list fetches of the
    /// entity stay small (long texts such as a document's content).
    bool separate = false;
};

/// One entity. Build it with StoreModel::addEntity; the description is immutable afterwards.
class EntityDescription {
public:
    const QString& name() const { return m_name; }
    bool isAbstract() const { return m_abstract; }
    const EntityDescription* parent() const { return m_parent; }
    /// Concrete entities this one stands for in fetches: itself, or every concrete descendant.
    const std::vector<const EntityDescription*>& concreteEntities() const { return m_concrete; }
    /// Attributes in model order (the parent's first).
    const std::vector<AttributeDescription>& attributes() const { return m_attributes; }
    QStringList attributeNames() const;
    /// Index of an attribute, or -1.
    int indexOf(const QString& name) const { return m_index.value(name, -1); }
    const AttributeDescription& attribute(int index) const { return m_attributes[size_t(index)]; }
    /// Index of the uid attribute (unique per entity), or -1.
    int uidIndex() const { return m_uidIndex; }
    /// Whether `other` is this entity or one of its descendants.
    bool includes(const EntityDescription* other) const;
    bool hasSeparateAttributes() const { return m_hasSeparate; }
    /// The SQL expression of an attribute in a query of this entity's table.
    QString sqlColumn(int index) const;
    QString sqlTable() const;
    QString sqlSideTable() const;
    /// The full-text table of `textIndex`.
    QString sqlTextIndexTable() const;
    /// The member table of one attribute of `flagIndexes`.
    QString sqlFlagIndexTable(const QString& attribute) const;
    /// Number of the entity within its model (stable for one model instance).
    int number() const { return m_number; }

    /// Makes the object that represents one record (the model's class for this entity).
    std::function<ManagedObject*()> factory;
    /// Text attributes looked up by value ignoring case and diacritics: each gets an index on its
    /// [cd]-folded value, which [cd] equality and prefix predicates use.
    QStringList foldedIndexes;
    /// Multi-column indexes (attribute names in order), so that counts and lists by these
    /// attributes are answered from the index alone.
    std::vector<QStringList> coveringIndexes;
    /// Text attributes searched for a text anywhere in them ignoring case and diacritics: kept, in
    /// their [cd]-folded form, in a trigram full-text table beside the entity's table, which
    /// Predicate::containsText uses.
    QStringList textIndex;
    /// Data or text attributes that hold flag maps (a document's tags): each keeps a table of the
    /// true members with the record's key, which a test whether any of some members is set uses
    /// (see flag_index.h).
    QStringList flagIndexes;

private:
    friend class StoreModel;
    QString m_name;
    bool m_abstract = false;
    const EntityDescription* m_parent = nullptr;
    std::vector<const EntityDescription*> m_concrete;
    std::vector<AttributeDescription> m_attributes;
    QHash<QString, int> m_index;
    int m_uidIndex = -1;
    int m_number = 0;
    bool m_hasSeparate = false;
};

/// One numbered, append-only upgrade of a store's data. Runs once, inside the opening transaction;
/// returns false (and fills the error) to refuse the store.
using StoreMigration = std::function<bool(SqliteConnection&, StoreError&)>;

/// The set of entities of one store. Thread-safe to read once built; build it once per process.
class StoreModel {
public:
    /// Adds an entity after its parent (if any). `uidAttribute` names the attribute that gets a
    /// unique index; it is looked up among the inherited attributes too.
    EntityDescription& addEntity(const QString& name, const std::vector<AttributeDescription>& ownAttributes,
        const QString& parentName = QString(), bool abstract = false,
        const QString& uidAttribute = QStringLiteral("uid"));

    const EntityDescription* entity(const QString& name) const;
    const std::vector<std::unique_ptr<EntityDescription>>& entities() const { return m_entities; }

    /// Data version of the model: migrations()[i] upgrades a store from version i+1 to i+2.
    /// Tables and columns that are missing are always added; migrations fix data.
    int version() const { return int(m_migrations.size()) + 1; }
    void addMigration(StoreMigration step) { m_migrations.push_back(std::move(step)); }
    const std::vector<StoreMigration>& migrations() const { return m_migrations; }

private:
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    QHash<QString, EntityDescription*> m_byName;
    std::vector<StoreMigration> m_migrations;
};
