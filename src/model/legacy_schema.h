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

/// The resource name and extension of the compiled old model the conversion opens old stores with.
inline const QString kLegacyModelResourceName = QStringLiteral("migration");
inline const QString kLegacyModelResourceExtension = QStringLiteral("momd");
