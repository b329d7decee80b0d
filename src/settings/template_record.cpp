/*
 * Translates between record keys, their names and the names used by tokens, by searching two
 * constant tables from the front. zrRecordKeyForTokenKey() tries the token aliases first and then
 * the plain names. ZRTemplateDictionary answers values by the same keys, and
 * zrReferenceDictionary() fills one with just a counter and a date.
 */
#include "settings/template_record.h"

#include <array>

namespace {

struct KeyName {
    ZRRecordKey key;
    const char* name;
};

// Searched in both directions with the first match winning, so keys and names must be unique. The
// size must equal the number of rows, as missing rows would get null names.
constexpr std::array<KeyName, 18> kKeyNames { {
    { ZRRecordKey::Date, "date" },
    { ZRRecordKey::Today, "today" },
    { ZRRecordKey::PaymentDate, "qvPaymentDate" },
    { ZRRecordKey::Gross, "qvGross" },
    { ZRRecordKey::AmountNormalized, "amountNormalized" },
    { ZRRecordKey::Net, "qvReadNet" },
    { ZRRecordKey::NetNormalized, "netNormalized" },
    { ZRRecordKey::Tax, "qvReadTax" },
    { ZRRecordKey::TaxNormalized, "taxNormalized" },
    { ZRRecordKey::Uid, "uid" },
    { ZRRecordKey::CurrencyCode, "currencyCode" },
    { ZRRecordKey::Tags, "qvTags" },
    { ZRRecordKey::Counter, "counter" },
    { ZRRecordKey::Title, "title" },
    { ZRRecordKey::Name, "name" },
    { ZRRecordKey::Notes, "notes" },
    { ZRRecordKey::CategoryTitle, "qvCategoryTitle" },
    { ZRRecordKey::ContactTitle, "qvContactTitle" },
} };

struct KeyMapEntry {
    const char* tokenKey;
    ZRRecordKey key;
};

// Several tokens may share a key, as "contact" and "sender.title" do, so this table cannot be read
// backwards.
constexpr std::array<KeyMapEntry, 7> kKeyMap { {
    { "category", ZRRecordKey::CategoryTitle },
    { "category.title", ZRRecordKey::CategoryTitle },
    { "contact", ZRRecordKey::ContactTitle },
    { "contact.title", ZRRecordKey::ContactTitle },
    { "sender.title", ZRRecordKey::ContactTitle },
    { "paymentDate", ZRRecordKey::PaymentDate },
    { "tags", ZRRecordKey::Tags },
} };

} // namespace

QString zrRecordKeyName(ZRRecordKey key)
{
    for (const KeyName& entry : kKeyNames) {
        if (entry.key == key)
            return QLatin1String(entry.name);
    }
    return QString();
}

std::optional<ZRRecordKey> zrRecordKeyForName(const QString& name)
{
    for (const KeyName& entry : kKeyNames) {
        if (name == QLatin1String(entry.name))
            return entry.key;
    }
    return std::nullopt;
}

std::optional<ZRRecordKey> zrRecordKeyForTokenKey(const QString& tokenKey)
{
    for (const KeyMapEntry& entry : kKeyMap) {
        if (tokenKey == QLatin1String(entry.tokenKey))
            return entry.key;
    }
    // Reached when no alias matches: "title" gives Title, an unknown name gives none.
    return zrRecordKeyForName(tokenKey);
}

ZRTemplateRecord::~ZRTemplateRecord() = default;

std::optional<ZRRecordValue> ZRTemplateDictionary::valueForKey(ZRRecordKey key) const
{
    // A key never inserted yields an optional that holds a default ZRRecordValue, so has_value()
    // does not tell whether the key is present.
    return m_values.value(key, ZRRecordValue());
}

ZRTemplateDictionary zrReferenceDictionary(qint64 counter, const QDateTime& today)
{
    ZRTemplateDictionary values;
    values.insert(ZRRecordKey::Counter, counter);
    values.insert(ZRRecordKey::Today, today);
    return values;
}
