// What a template renders: a record that answers a fixed set of keys. Documents (in the model layer),
// the reference-number values and the editor's sample all come through this interface, so a template
// never reads a property by a name that came from stored or pasted data.
#pragma once

#include "foundation/decimal.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

/// The values a token can read. Token keys map onto these (zrRecordKeyForTokenKey); nothing else is read.
enum class ZRRecordKey {
    Date, ///< "date": the document date
    Today, ///< "today": now (reference numbers only)
    PaymentDate, ///< "qvPaymentDate"
    Gross, ///< "qvGross": gross in the document's own currency
    AmountNormalized, ///< "amountNormalized": gross in the library's currency
    Net, ///< "qvReadNet"
    NetNormalized, ///< "netNormalized"
    Tax, ///< "qvReadTax"
    TaxNormalized, ///< "taxNormalized"
    Uid, ///< "uid"
    CurrencyCode, ///< "currencyCode"
    Tags, ///< "qvTags": the titles of the document's tags
    Counter, ///< "counter": the reference counter (reference numbers only)
    Title, ///< "title"
    Name, ///< "name": the document's reference
    Notes, ///< "notes"
    CategoryTitle, ///< "qvCategoryTitle"
    ContactTitle, ///< "qvContactTitle"
};

/// The titles of a record's tags, in any order.
struct ZRTagTitles {
    QStringList titles;
    friend bool operator==(const ZRTagTitles&, const ZRTagTitles&) = default;
};

/// One value of a record: none (std::monostate), a text, a date and time, a decimal amount, a whole
/// number, or tag titles.
using ZRRecordValue = std::variant<std::monostate, QString, QDateTime, Decimal, qint64, ZRTagTitles>;

/// The name a key has in the sample dictionary and on the records ("date", "qvPaymentDate", …).
QString zrRecordKeyName(ZRRecordKey key);
/// The key a token key reads after the key map ("contact", "contact.title" and "sender.title" read
/// ContactTitle; "category", "category.title" CategoryTitle; "paymentDate" PaymentDate; "tags" Tags;
/// every other key reads the key of that very name). None for a key outside the set.
std::optional<ZRRecordKey> zrRecordKeyForTokenKey(const QString& tokenKey);
/// The key of exactly that name, without the key map.
std::optional<ZRRecordKey> zrRecordKeyForName(const QString& name);

/// A record a template renders. Implementations answer on the thread that may read the record.
class ZRTemplateRecord {
public:
    virtual ~ZRTemplateRecord();
    /// The value at `key` (std::monostate when the record has none), or std::nullopt when the record does
    /// not have the key at all (a document asked for "counter"): that makes the whole rendering fail.
    virtual std::optional<ZRRecordValue> valueForKey(ZRRecordKey key) const = 0;
    /// Whether a token key outside the fixed set gives no value (a dictionary) rather than failing the
    /// rendering (a document, the default).
    virtual bool answersUnknownKeysWithNoValue() const { return false; }
};

/// A dictionary record (the reference-number values, the editor's sample): every key it lacks, and every
/// unknown token key, gives no value.
class ZRTemplateDictionary : public ZRTemplateRecord {
public:
    void insert(ZRRecordKey key, ZRRecordValue value) { m_values.insert(key, std::move(value)); }
    bool contains(ZRRecordKey key) const { return m_values.contains(key); }
    qsizetype size() const { return m_values.size(); }
    std::optional<ZRRecordValue> valueForKey(ZRRecordKey key) const override;
    bool answersUnknownKeysWithNoValue() const override { return true; }

private:
    QHash<ZRRecordKey, ZRRecordValue> m_values;
};

/// The values a reference-number template renders for: "counter" and "today".
ZRTemplateDictionary zrReferenceDictionary(qint64 counter, const QDateTime& today);
