// The record descriptions of the earlier library format: a relational store of workspaces, documents,
// senders, contacts, banks, payments, transactions, categories, tags, tax rates and values, document
// types, sources and files. Only the conversion of an old library reads them; nothing here creates or
// changes old records. Every entity is named like its class ("DocumentEntity", "SenderEntity", …).
// The tables are built once and then only read; any thread.
#pragma once

#include "store/predicate.h"
#include "store/store_value.h"

#include <QList>
#include <QString>

/// One attribute of an old entity, with the kind the current store would give it.
struct LegacyAttribute {
    QString name;
    AttributeKind kind;
};

/// One relationship of an old entity: to one record, or to a set (ordered where the old model says so).
struct LegacyRelationship {
    QString name;
    QString destination;
    bool toMany = false;
    bool ordered = false;
};

/// One old entity with its own attributes and relationships; `parent` is empty for the root.
struct LegacyEntity {
    QString name;
    QString parent;
    QList<LegacyAttribute> attributes;
    QList<LegacyRelationship> relationships;
};

/// Every old entity, parents before children: BaseEntity, WorkspaceEntity, WorkspaceRelatedEntity, then
/// the entities derived from WorkspaceRelatedEntity.
const QList<LegacyEntity>& legacyEntities();
/// The entity of that name, or null.
const LegacyEntity* legacyEntity(const QString& name);
/// The entity's attributes with the inherited ones first; empty for an unknown name.
QList<LegacyAttribute> legacyAllAttributes(const QString& name);
/// The entity's relationships with the inherited ones first; empty for an unknown name.
QList<LegacyRelationship> legacyAllRelationships(const QString& name);
/// A fetch request for the entity named like the class.
FetchRequest legacyFetchRequest(const QString& entityName);

/// How an old store file lays the entities out (the old platform store's conventions):
/// - table Z_PRIMARYKEY (Z_ENT, Z_NAME, Z_SUPER) numbers the entities by name, with the parent's number;
/// - the whole tree lives in one table ZBASEENTITY keyed by Z_PK; Z_ENT tells the entity of a row;
/// - an attribute is the column "Z" + its name in upper case (`legacyColumnName`); a to-one relationship is
///   such a column holding the target row's Z_PK;
/// - the many-to-many relationships are the join tables of `legacyJoinTables`; every other to-many
///   relationship is read through its inverse to-one column;
/// - dates are REAL seconds since 2001-01-01 UTC; decimals are read through their stored text.
inline const QString kLegacyEntityTable = QStringLiteral("ZBASEENTITY");
inline const QString kLegacyPrimaryKeyTable = QStringLiteral("Z_PRIMARYKEY");

/// A many-to-many relationship kept as a table of (owner Z_PK, target Z_PK) pairs.
struct LegacyJoinTable {
    QString entity; ///< the owner entity
    QString relationship; ///< the owner's relationship
    QString table;
    QString ownerColumn;
    QString targetColumn;
};

/// The join tables: DocumentEntity.tags and DocumentEntity.banks (their inverses read the same tables).
const QList<LegacyJoinTable>& legacyJoinTables();
/// The join table of the owner's relationship, or null when it has none.
const LegacyJoinTable* legacyJoinTable(const QString& entity, const QString& relationship);
/// The column of an attribute or to-one relationship: "Z" followed by the name in upper case.
QString legacyColumnName(const QString& name);
/// Seconds between 1970-01-01 and 2001-01-01 UTC, the origin of stored dates.
inline constexpr qint64 kLegacyDateOriginSecs = 978307200;

/// The resource name and extension of the compiled old model the conversion opens old stores with.
inline const QString kLegacyModelResourceName = QStringLiteral("migration");
inline const QString kLegacyModelResourceExtension = QStringLiteral("momd");
