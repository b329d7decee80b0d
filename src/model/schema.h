// The live entities of a library's store: the base record and the document, contact, category,
// tag, document-type and watched-folder records (the two settings records are in
// settings_schema.h). Each class is the object type of its entity in an ObjectContext; read and
// write records on their context's thread. The model is flat: records name each other by uid.
//
// Defining a record: ContactSchema::qvCreateRecordWithMoc(moc, uid, title) inserts one (insertion
// defaults run); qvGetRecordWithMoc / qvGetRecordWithMocTitle find live ones; the typed accessors
// below read and write attributes (absent values read as null/false/0/none); moc->save() (or
// qvSaveAndHandleError) stores them.
#pragma once

#include "foundation/decimal.h"
#include "store/managed_object.h"
#include "store/object_context.h"
#include "store/store_model.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BaseSchema;

namespace schema_detail {
BaseSchema* createRecord(ObjectContext* moc, const QString& entity, const QString& uid, const QString& title);
BaseSchema* recordByUid(ObjectContext* moc, const QString& entity, const QString& uid);
BaseSchema* recordByTitle(ObjectContext* moc, const QString& entity, const QString& title);
} // namespace schema_detail

/// The class operations every entity class has, acting on that class's entity.
#define QV_SCHEMA_CLASS(Class)                                                                                         \
public:                                                                                                                \
    static QString schemaEntityName() { return QStringLiteral(#Class); }                                               \
    /** Inserts a record (insertion defaults run), uid given or new, title only when given. Does not save. */          \
    static Class* qvCreateRecordWithMoc(                                                                               \
        ObjectContext* moc, const QString& uid = QString(), const QString& title = QString())                          \
    {                                                                                                                  \
        return dynamic_cast<Class*>(schema_detail::createRecord(moc, schemaEntityName(), uid, title));                 \
    }                                                                                                                  \
    /** The live (not soft-deleted) record with this uid, or null; null at once without moc or uid. */                 \
    static Class* qvGetRecordWithMoc(ObjectContext* moc, const QString& uid)                                           \
    {                                                                                                                  \
        return dynamic_cast<Class*>(schema_detail::recordByUid(moc, schemaEntityName(), uid));                         \
    }                                                                                                                  \
    /** A live record whose title equals this one ignoring case and diacritics, or null. */                            \
    static Class* qvGetRecordWithMocTitle(ObjectContext* moc, const QString& title)                                    \
    {                                                                                                                  \
        return dynamic_cast<Class*>(schema_detail::recordByTitle(moc, schemaEntityName(), title));                     \
    }                                                                                                                  \
    /** A fetch request for this entity. */                                                                            \
    static FetchRequest fetchRequest() { return FetchRequest(schemaEntityName()); }

/// The abstract base of every live record.
class BaseSchema : public ManagedObject {
    QV_SCHEMA_CLASS(BaseSchema)
public:
    bool archived() const { return flagValue(QStringLiteral("archived")); }
    void setArchived(bool v) { setValue(QStringLiteral("archived"), QVariant(v)); }
    QDateTime dateCreated() const { return dateValue(QStringLiteral("dateCreated")); }
    /// An invalid date clears the attribute.
    void setDateCreated(const QDateTime& v)
    {
        setValue(QStringLiteral("dateCreated"), v.isValid() ? QVariant(v) : QVariant());
    }
    QDateTime dateUpdated() const { return dateValue(QStringLiteral("dateUpdated")); }
    /// An invalid date clears the attribute.
    void setDateUpdated(const QDateTime& v)
    {
        setValue(QStringLiteral("dateUpdated"), v.isValid() ? QVariant(v) : QVariant());
    }
    bool deleted_() const { return flagValue(QStringLiteral("deleted_")); }
    void setDeleted_(bool v) { setValue(QStringLiteral("deleted_"), QVariant(v)); }
    QString name() const { return textValue(QStringLiteral("name")); }
    /// A null value clears the attribute.
    void setName(const QString& v) { setValue(QStringLiteral("name"), v.isNull() ? QVariant() : QVariant(v)); }
    QString notes() const { return textValue(QStringLiteral("notes")); }
    /// A null value clears the attribute.
    void setNotes(const QString& v) { setValue(QStringLiteral("notes"), v.isNull() ? QVariant() : QVariant(v)); }
    QByteArray syncHistory_() const { return dataValue(QStringLiteral("syncHistory_")); }
    /// A null value clears the attribute.
    void setSyncHistory_(const QByteArray& v)
    {
        setValue(QStringLiteral("syncHistory_"), v.isNull() ? QVariant() : QVariant(v));
    }
    qint64 syncTime_() const { return integerValue(QStringLiteral("syncTime_")); }
    void setSyncTime_(qint64 v) { setValue(QStringLiteral("syncTime_"), QVariant(v)); }
    QString title() const { return textValue(QStringLiteral("title")); }
    /// A null value clears the attribute.
    void setTitle(const QString& v) { setValue(QStringLiteral("title"), v.isNull() ? QVariant() : QVariant(v)); }
    QString type() const { return textValue(QStringLiteral("type")); }
    /// A null value clears the attribute.
    void setType(const QString& v) { setValue(QStringLiteral("type"), v.isNull() ? QVariant() : QVariant(v)); }
    QString uid() const { return textValue(QStringLiteral("uid")); }
    /// A null value clears the attribute.
    void setUid(const QString& v) { setValue(QStringLiteral("uid"), v.isNull() ? QVariant() : QVariant(v)); }

    /// Soft deletion: reads `deleted_` (absent = false). Setting it sets `archived`, then `deleted_`.
    bool qvIsDeleted() const { return deleted_(); }
    virtual void setQvIsDeleted(bool deleted);
    bool qvIsArchived() const { return archived(); }
    void setQvIsArchived(bool archived) { setArchived(archived); }

    /// Stores a value unless it equals the current one; announces will-change and did-change of
    /// the key to the context's value observers around it. No typed setter's side effect runs.
    void setKVOPrimitiveValue(const QVariant& value, const QString& key);
    /// Stores a value at once as a primitive set (ManagedObject::setPrimitiveValue): no announcing,
    /// no undo, no change notice of its own; the next save writes it.
    void setSilentPrimitiveValue(const QVariant& value, const QString& key);

protected:
    void awakeFromInsert() override;
};

class DocumentSchema : public BaseSchema {
    QV_SCHEMA_CLASS(DocumentSchema)
public:
    std::optional<Decimal> amount() const { return decimalValue(QStringLiteral("amount")); }
    void setAmount(const std::optional<Decimal>& v)
    {
        setValue(QStringLiteral("amount"), v ? QVariant::fromValue(*v) : QVariant());
    }
    QString asset() const { return textValue(QStringLiteral("asset")); }
    /// A null value clears the attribute.
    void setAsset(const QString& v) { setValue(QStringLiteral("asset"), v.isNull() ? QVariant() : QVariant(v)); }
    QString assetOriginal() const { return textValue(QStringLiteral("assetOriginal")); }
    /// A null value clears the attribute.
    void setAssetOriginal(const QString& v)
    {
        setValue(QStringLiteral("assetOriginal"), v.isNull() ? QVariant() : QVariant(v));
    }
    bool busy() const { return flagValue(QStringLiteral("busy")); }
    void setBusy(bool v) { setValue(QStringLiteral("busy"), QVariant(v)); }
    QString category() const { return textValue(QStringLiteral("category")); }
    /// A null value clears the attribute.
    void setCategory(const QString& v) { setValue(QStringLiteral("category"), v.isNull() ? QVariant() : QVariant(v)); }
    bool confirmed() const { return flagValue(QStringLiteral("confirmed")); }
    void setConfirmed(bool v) { setValue(QStringLiteral("confirmed"), QVariant(v)); }
    QString contact() const { return textValue(QStringLiteral("contact")); }
    /// A null value clears the attribute.
    void setContact(const QString& v) { setValue(QStringLiteral("contact"), v.isNull() ? QVariant() : QVariant(v)); }
    QString content() const { return textValue(QStringLiteral("content")); }
    /// A null value clears the attribute.
    void setContent(const QString& v) { setValue(QStringLiteral("content"), v.isNull() ? QVariant() : QVariant(v)); }
    bool credit() const { return flagValue(QStringLiteral("credit")); }
    void setCredit(bool v) { setValue(QStringLiteral("credit"), QVariant(v)); }
    QString currencyCode() const { return textValue(QStringLiteral("currencyCode")); }
    /// A null value clears the attribute.
    void setCurrencyCode(const QString& v)
    {
        setValue(QStringLiteral("currencyCode"), v.isNull() ? QVariant() : QVariant(v));
    }
    QDateTime date() const { return dateValue(QStringLiteral("date")); }
    /// An invalid date clears the attribute.
    void setDate(const QDateTime& v) { setValue(QStringLiteral("date"), v.isValid() ? QVariant(v) : QVariant()); }
    QString doctype() const { return textValue(QStringLiteral("doctype")); }
    /// A null value clears the attribute.
    void setDoctype(const QString& v) { setValue(QStringLiteral("doctype"), v.isNull() ? QVariant() : QVariant(v)); }
    QString errorMessage() const { return textValue(QStringLiteral("errorMessage")); }
    /// A null value clears the attribute.
    void setErrorMessage(const QString& v)
    {
        setValue(QStringLiteral("errorMessage"), v.isNull() ? QVariant() : QVariant(v));
    }
    std::optional<Decimal> exchangeRate() const { return decimalValue(QStringLiteral("exchangeRate")); }
    void setExchangeRate(const std::optional<Decimal>& v)
    {
        setValue(QStringLiteral("exchangeRate"), v ? QVariant::fromValue(*v) : QVariant());
    }
    QDateTime exchangeRateDate() const { return dateValue(QStringLiteral("exchangeRateDate")); }
    /// An invalid date clears the attribute.
    void setExchangeRateDate(const QDateTime& v)
    {
        setValue(QStringLiteral("exchangeRateDate"), v.isValid() ? QVariant(v) : QVariant());
    }
    std::optional<Decimal> gross() const { return decimalValue(QStringLiteral("gross")); }
    void setGross(const std::optional<Decimal>& v)
    {
        setValue(QStringLiteral("gross"), v ? QVariant::fromValue(*v) : QVariant());
    }
    QString iban() const { return textValue(QStringLiteral("iban")); }
    /// A null value clears the attribute.
    void setIban(const QString& v) { setValue(QStringLiteral("iban"), v.isNull() ? QVariant() : QVariant(v)); }
    QDateTime importGroupDate() const { return dateValue(QStringLiteral("importGroupDate")); }
    /// An invalid date clears the attribute.
    void setImportGroupDate(const QDateTime& v)
    {
        setValue(QStringLiteral("importGroupDate"), v.isValid() ? QVariant(v) : QVariant());
    }
    QString metaData() const { return textValue(QStringLiteral("metaData")); }
    /// A null value clears the attribute.
    void setMetaData(const QString& v) { setValue(QStringLiteral("metaData"), v.isNull() ? QVariant() : QVariant(v)); }
    bool ocr() const { return flagValue(QStringLiteral("ocr")); }
    void setOcr(bool v) { setValue(QStringLiteral("ocr"), QVariant(v)); }
    QDateTime paymentDate() const { return dateValue(QStringLiteral("paymentDate")); }
    /// An invalid date clears the attribute.
    void setPaymentDate(const QDateTime& v)
    {
        setValue(QStringLiteral("paymentDate"), v.isValid() ? QVariant(v) : QVariant());
    }
    QString reference() const { return textValue(QStringLiteral("reference")); }
    /// A null value clears the attribute.
    void setReference(const QString& v)
    {
        setValue(QStringLiteral("reference"), v.isNull() ? QVariant() : QVariant(v));
    }
    bool star() const { return flagValue(QStringLiteral("star")); }
    void setStar(bool v) { setValue(QStringLiteral("star"), QVariant(v)); }
    qint64 statusCode() const { return integerValue(QStringLiteral("statusCode")); }
    void setStatusCode(qint64 v) { setValue(QStringLiteral("statusCode"), QVariant(v)); }
    QString statusMessage() const { return textValue(QStringLiteral("statusMessage")); }
    /// A null value clears the attribute.
    void setStatusMessage(const QString& v)
    {
        setValue(QStringLiteral("statusMessage"), v.isNull() ? QVariant() : QVariant(v));
    }
    QByteArray tagsJson() const { return dataValue(QStringLiteral("tagsJson")); }
    /// A null value clears the attribute.
    void setTagsJson(const QByteArray& v)
    {
        setValue(QStringLiteral("tagsJson"), v.isNull() ? QVariant() : QVariant(v));
    }
    std::optional<Decimal> tax() const { return decimalValue(QStringLiteral("tax")); }
    void setTax(const std::optional<Decimal>& v)
    {
        setValue(QStringLiteral("tax"), v ? QVariant::fromValue(*v) : QVariant());
    }
    QByteArray taxDetailsJson() const { return dataValue(QStringLiteral("taxDetailsJson")); }
    /// A null value clears the attribute.
    void setTaxDetailsJson(const QByteArray& v)
    {
        setValue(QStringLiteral("taxDetailsJson"), v.isNull() ? QVariant() : QVariant(v));
    }
    QString urlString() const { return textValue(QStringLiteral("urlString")); }
    /// A null value clears the attribute.
    void setUrlString(const QString& v)
    {
        setValue(QStringLiteral("urlString"), v.isNull() ? QVariant() : QVariant(v));
    }

    /// The default currency code new documents of the context take: its library environment's, "USD"
    /// without one. Thread-safe.
    static QString defaultCurrencyCode(const ObjectContext* moc);
    /// Sets it in the context's library environment; nothing without one.
    static void setDefaultCurrencyCode(const ObjectContext* moc, const QString& code);

protected:
    void awakeFromInsert() override;
};

class ContactSchema : public BaseSchema {
    QV_SCHEMA_CLASS(ContactSchema)
public:
    QString iban() const { return textValue(QStringLiteral("iban")); }
    /// A null value clears the attribute.
    void setIban(const QString& v) { setValue(QStringLiteral("iban"), v.isNull() ? QVariant() : QVariant(v)); }
    /// On a change from not deleted to deleted, also clears `contact` on every document (deleted or not)
    /// that names this contact.
    void setQvIsDeleted(bool deleted) override;
};

class CategorySchema : public BaseSchema {
    QV_SCHEMA_CLASS(CategorySchema)
public:
    /// On a change from not deleted to deleted, also clears `category` on every document (deleted or not)
    /// that names this category.
    void setQvIsDeleted(bool deleted) override;
};

class TagSchema : public BaseSchema {
    QV_SCHEMA_CLASS(TagSchema)
};

class DocumentTypeSchema : public BaseSchema {
    QV_SCHEMA_CLASS(DocumentTypeSchema)
public:
    QString mode() const { return textValue(QStringLiteral("mode")); }
    /// A null value clears the attribute.
    void setMode(const QString& v) { setValue(QStringLiteral("mode"), v.isNull() ? QVariant() : QVariant(v)); }
};

class SourceSchema : public BaseSchema {
    QV_SCHEMA_CLASS(SourceSchema)
public:
    bool active() const { return flagValue(QStringLiteral("active")); }
    void setActive(bool v) { setValue(QStringLiteral("active"), QVariant(v)); }
    bool deleteAfterImport() const { return flagValue(QStringLiteral("deleteAfterImport")); }
    void setDeleteAfterImport(bool v) { setValue(QStringLiteral("deleteAfterImport"), QVariant(v)); }
    QString did() const { return textValue(QStringLiteral("did")); }
    /// A null value clears the attribute.
    void setDid(const QString& v) { setValue(QStringLiteral("did"), v.isNull() ? QVariant() : QVariant(v)); }
    QString folderPath() const { return textValue(QStringLiteral("folderPath")); }
    /// A null value clears the attribute.
    void setFolderPath(const QString& v)
    {
        setValue(QStringLiteral("folderPath"), v.isNull() ? QVariant() : QVariant(v));
    }
    qint64 mode() const { return integerValue(QStringLiteral("mode")); }
    void setMode(qint64 v) { setValue(QStringLiteral("mode"), QVariant(v)); }
    QString pattern() const { return textValue(QStringLiteral("pattern")); }
    /// A null value clears the attribute.
    void setPattern(const QString& v) { setValue(QStringLiteral("pattern"), v.isNull() ? QVariant() : QVariant(v)); }

protected:
    void awakeFromInsert() override;
};

/// The uid of the default document type.
inline const QString kDefaultDocumentTypeUid = QStringLiteral("d0c5d0c5d0c5d0c5d0c5d0c5d0c5d0c5");
/// The default document type of the context's store: found, or created unsaved (title the
/// localised "documenttype.default", name "document").
DocumentTypeSchema* defaultDocumentType(ObjectContext* moc);

/// The entity descriptions of a library store, built once per process.
std::shared_ptr<const StoreModel> quorvelStoreModel();

/// Entity name → attribute names in model order, for the eight stored entities. Built once.
const QHash<QString, QStringList>& schemaKeysByName();

/// The device identifier (the "did" user default, made once when missing and written at once); the
/// one implementation, which the library's deviceId() calls too. Thread-safe.
QString qvDeviceId();
/// The device identifier the context's library environment gives (a test's own, or the user default).
QString qvDeviceId(const ObjectContext* moc);
