/*
 * Describes the old entities as one tree of constant tables and answers lookups by name. build()
 * writes the tree down once, legacyEntities() keeps it, byName() indexes it, and lineage() climbs
 * the parent names so that inherited members can be put before own ones. An entry therefore lists
 * only what its entity adds to its parent. The join tables and legacyColumnName() link these
 * descriptions to the tables and columns of a store file.
 */
#include "model/legacy_schema.h"

#include <QHash>

namespace {

using K = AttributeKind;

// Gives all listed names the same kind, so an entity with several kinds needs one call for each
// and a join() around them.
QList<LegacyAttribute> attrs(K kind, std::initializer_list<const char*> names)
{
    QList<LegacyAttribute> out;
    for (const char* n : names)
        out.append({ QString::fromLatin1(n), kind });
    return out;
}

QList<LegacyAttribute> join(std::initializer_list<QList<LegacyAttribute>> parts)
{
    QList<LegacyAttribute> out;
    for (const auto& p : parts)
        out.append(p);
    return out;
}

LegacyRelationship one(const char* name, const char* destination)
{
    return { QString::fromLatin1(name), QString::fromLatin1(destination), false, false };
}

// The order matters for one relationship here, the children of a category; the others keep the
// default of an unordered set.
LegacyRelationship many(const char* name, const char* destination, bool ordered = false)
{
    return { QString::fromLatin1(name), QString::fromLatin1(destination), true, ordered };
}

const char* const kRelated = "WorkspaceRelatedEntity";

QList<LegacyEntity> build()
{
    QList<LegacyEntity> e;
    // The empty parent marks the root, where lineage() stops climbing. Its twelve attributes reach
    // every other entity by inheritance.
    e.append({ QStringLiteral("BaseEntity"), QString(),
        join({ attrs(K::Int64, { "archived" }), attrs(K::Data, { "color" }),
            attrs(K::Date, { "dateCreated", "dateUpdated" }), attrs(K::Text, { "deviceUID" }),
            attrs(K::Int64, { "index" }), attrs(K::Data, { "keyValueData" }),
            attrs(K::Text, { "name", "notes", "title", "type", "uid" }) }),
        {} });
    // Derives from the root directly, so a workspace does not inherit the workspace link that the
    // entities below get from WorkspaceRelatedEntity.
    e.append({ QStringLiteral("WorkspaceEntity"), QStringLiteral("BaseEntity"),
        attrs(K::Text, { "countryCode", "currencyCode" }),
        { many("entities", kRelated), one("me", "ContactEntity") } });
    e.append(
        { QString::fromLatin1(kRelated), QStringLiteral("BaseEntity"), {}, { one("workspace", "WorkspaceEntity") } });
    // Two links share the destination FileEntity, so only the name tells them apart. Of the
    // to-many links, tags and banks have join tables, while payments, taxValues and transactions
    // are found through the document column of the other side. States such as credit are Int64,
    // not Flag, and are read as whole numbers.
    e.append({ QStringLiteral("DocumentEntity"), QString::fromLatin1(kRelated),
        join({ attrs(
                   K::Decimal, { "amount", "deductible", "exchangeRate", "gross", "net", "otherAmount", "tax", "tip" }),
            attrs(K::Int64,
                { "busy", "confirmed", "credit", "inbox", "ocr", "payed", "printed", "repeating", "rotation", "sent",
                    "statusCode" }),
            attrs(K::Date,
                { "date", "dueDate", "endDate", "exchangeRateDate", "importGroupDate", "paymentDate", "startDate" }),
            attrs(K::Text,
                { "author", "content", "countryCode", "countryString", "currencyCode", "errorMessage", "filePath",
                    "invoiceNumber", "languageCode", "metaData", "originalFilePath", "recognizedFeatures", "reference",
                    "sourceType", "statusMessage", "tagsString", "taxIdent", "urlString", "vatIdent",
                    "voucherNumber" }),
            attrs(K::Data, { "repeatingInfo" }) }),
        { many("banks", "BankEntity"), one("category", "CategoryEntity"), one("documentFile", "FileEntity"),
            one("documentType", "DocumentTypeEntity"), one("originalFile", "FileEntity"),
            many("payments", "PaymentEntity"), one("sender", "SenderEntity"), one("source", "SourceEntity"),
            many("tags", "TagEntity"), many("taxValues", "TaxValueEntity"),
            many("transactions", "TransactionEntity") } });
    e.append({ QStringLiteral("SenderEntity"), QString::fromLatin1(kRelated),
        join({ attrs(K::Text,
                   { "ceo", "company", "countryCode", "countryString", "currency", "email", "faxNumber", "firstName",
                       "iban", "language", "mobile", "phone", "taxIdent", "tradeIdent", "vatIdent", "website", "zip" }),
            attrs(K::Double, { "geoLat", "geoLon" }), attrs(K::Data, { "logoData" }) }),
        { one("bank", "BankEntity"), one("contact", "ContactEntity"), many("documents", "DocumentEntity"),
            one("payment", "PaymentEntity") } });
    e.append({ QStringLiteral("ContactEntity"), QString::fromLatin1(kRelated),
        join({ attrs(K::Text,
                   { "address", "city", "countryCode", "email", "fax", "firstName", "lastName", "organisation", "phone",
                       "state", "website", "zip" }),
            attrs(K::Double, { "geoLat", "geoLon" }) }),
        { one("contactBank", "BankEntity"), one("me", "WorkspaceEntity"), one("sender", "SenderEntity") } });
    e.append({ QStringLiteral("BankEntity"), QString::fromLatin1(kRelated),
        join({ attrs(K::Text, { "account", "bic", "bnc", "countryCode", "email", "iban" }),
            attrs(K::Int64, { "paymentCounter" }) }),
        { one("contact", "ContactEntity"), many("documents", "DocumentEntity"), many("payments", "PaymentEntity"),
            one("sender", "SenderEntity") } });
    e.append({ QStringLiteral("PaymentEntity"), QString::fromLatin1(kRelated), attrs(K::Text, { "account" }),
        { one("bank", "BankEntity"), one("document", "DocumentEntity"), one("sender", "SenderEntity") } });
    e.append({ QStringLiteral("TransactionEntity"), QString::fromLatin1(kRelated),
        join({ attrs(K::Decimal, { "deductible", "gross", "net", "taxAmount", "taxRate" }),
            attrs(K::Date, { "date", "endDate", "startDate" }) }),
        { one("category", "CategoryEntity"), one("document", "DocumentEntity") } });
    // The category tree uses two links to the same entity: parent is to-one and has a column,
    // children is the to-many side and is read through it.
    e.append({ QStringLiteral("CategoryEntity"), QString::fromLatin1(kRelated),
        join({ attrs(K::Decimal, { "budget", "budgetMax", "budgetMin" }), attrs(K::Text, { "reference" }),
            attrs(K::Int64, { "sortIndex" }) }),
        { many("children", "CategoryEntity", true), many("documents", "DocumentEntity"),
            one("parent", "CategoryEntity"), many("transactions", "TransactionEntity") } });
    // The link is to-many in spite of its singular name. It has no entry of its own in
    // legacyJoinTables(); its pairs are in the table of DocumentEntity.tags.
    e.append(
        { QStringLiteral("TagEntity"), QString::fromLatin1(kRelated), {}, { many("document", "DocumentEntity") } });
    e.append({ QStringLiteral("TaxRateEntity"), QString::fromLatin1(kRelated),
        join({ attrs(K::Decimal, { "taxPercent" }), attrs(K::Int64, { "apply" }) }),
        { many("taxValues", "TaxValueEntity") } });
    e.append({ QStringLiteral("TaxValueEntity"), QString::fromLatin1(kRelated),
        join({ attrs(K::Decimal, { "amount", "percent" }), attrs(K::Text, { "currencyCode" }) }),
        { one("document", "DocumentEntity"), one("taxRate", "TaxRateEntity") } });
    e.append({ QStringLiteral("DocumentTypeEntity"), QString::fromLatin1(kRelated), attrs(K::Text, { "mode" }),
        { many("documents", "DocumentEntity") } });
    e.append({ QStringLiteral("SourceEntity"), QString::fromLatin1(kRelated),
        join({ attrs(K::Text, { "folderPath", "pattern", "syncError" }),
            attrs(K::Int64, { "active", "mode", "unreadCount" }), attrs(K::Date, { "syncDate" }) }),
        { many("documents", "DocumentEntity") } });
    e.append({ QStringLiteral("FileEntity"), QString::fromLatin1(kRelated), {},
        { one("document", "DocumentEntity"), one("original", "DocumentEntity"),
            many("references", "FileReferenceEntity"), one("storage", "FileStorageEntity") } });
    e.append({ QStringLiteral("FileReferenceEntity"), QString::fromLatin1(kRelated),
        join({ attrs(K::Data, { "bookmark" }), attrs(K::Text, { "md5", "path", "uti" }), attrs(K::Int64, { "size" }) }),
        { one("file", "FileEntity") } });
    e.append({ QStringLiteral("FileStorageEntity"), QString::fromLatin1(kRelated),
        join(
            { attrs(K::Data, { "data" }), attrs(K::Text, { "extension", "md5", "uti" }), attrs(K::Int64, { "size" }) }),
        { one("file", "FileEntity") } });
    return e;
}

// Maps a name to its position in legacyEntities(). The first call may also run build(), so build()
// must not look up an entity by name: that would enter the initialisation of a static again while
// it is running.
const QHash<QString, qsizetype>& byName()
{
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> out;
        const auto& all = legacyEntities();
        for (qsizetype i = 0; i < all.size(); ++i)
            out.insert(all[i].name, i);
        return out;
    }();
    return index;
}

// The chain from the root down to the entity.
QList<const LegacyEntity*> lineage(const QString& name)
{
    QList<const LegacyEntity*> chain;
    // Prepending turns the climb into root-first order: DocumentEntity gives BaseEntity,
    // WorkspaceRelatedEntity, DocumentEntity. An unknown name gives an empty chain, and a parent
    // name without an entry would end the climb early instead of failing. The loop ends because no
    // entity is its own ancestor; a new entry must keep that.
    for (const LegacyEntity* e = legacyEntity(name); e; e = e->parent.isEmpty() ? nullptr : legacyEntity(e->parent))
        chain.prepend(e);
    return chain;
}

} // namespace

// Built on first use, by one thread even when several ask at once. The list never changes
// afterwards, which keeps the pointers given out by legacyEntity() valid.
const QList<LegacyEntity>& legacyEntities()
{
    static const QList<LegacyEntity> entities = build();
    return entities;
}

const LegacyEntity* legacyEntity(const QString& name)
{
    const auto it = byName().constFind(name);
    return it == byName().cend() ? nullptr : &legacyEntities()[*it];
}

// Names are not merged: an entity that declared an inherited attribute again would list it twice.
// TagEntity has none of its own and gives exactly the twelve of the root.
QList<LegacyAttribute> legacyAllAttributes(const QString& name)
{
    QList<LegacyAttribute> out;
    for (const LegacyEntity* e : lineage(name))
        out.append(e->attributes);
    return out;
}

// TagEntity gives workspace, inherited from WorkspaceRelatedEntity, then document. To-many links
// are included, so a caller that wants columns has to test toMany.
QList<LegacyRelationship> legacyAllRelationships(const QString& name)
{
    QList<LegacyRelationship> out;
    for (const LegacyEntity* e : lineage(name))
        out.append(e->relationships);
    return out;
}

FetchRequest legacyFetchRequest(const QString& entityName) { return FetchRequest(entityName); }

const QList<LegacyJoinTable>& legacyJoinTables()
{
    static const QList<LegacyJoinTable> tables = {
        { QStringLiteral("DocumentEntity"), QStringLiteral("tags"), QStringLiteral("Z_DOCUMENTTAGS"),
            QStringLiteral("Z_DOCUMENT"), QStringLiteral("Z_TAG") },
        { QStringLiteral("DocumentEntity"), QStringLiteral("banks"), QStringLiteral("Z_DOCUMENTBANKS"),
            QStringLiteral("Z_DOCUMENT"), QStringLiteral("Z_BANK") },
    };
    return tables;
}

// Matches the exact owner and name, without climbing to parents or turning the link around:
// DocumentEntity with tags finds Z_DOCUMENTTAGS, TagEntity with document gives null.
const LegacyJoinTable* legacyJoinTable(const QString& entity, const QString& relationship)
{
    for (const LegacyJoinTable& t : legacyJoinTables())
        if (t.entity == entity && t.relationship == relationship)
            return &t;
    return nullptr;
}

// For example, exchangeRateDate becomes ZEXCHANGERATEDATE. QString's toUpper() does not depend on
// the user's locale, so the column names are the same on every system.
QString legacyColumnName(const QString& name) { return QLatin1Char('Z') + name.toUpper(); }
