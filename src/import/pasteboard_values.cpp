#include "import/pasteboard_values.h"

#include "settings/zr_binary_plist.h"
#include "zimkit/zim_date.h"
#include "zimkit/zim_decimal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>

namespace {

// Deeper trees are not documents or transactions; the bound keeps the recursion small.
constexpr int kMaximumDepth = 64;
// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateSeconds = 978307200;

std::optional<QVariant> fromNode(plist_t node, int depth)
{
    if (!node || depth > kMaximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            if (!value) {
                free(key);
                break;
            }
            const QString name = QString::fromUtf8(key ? key : "");
            free(key);
            const std::optional<QVariant> converted = fromNode(value, depth + 1);
            if (!converted) {
                free(iter);
                return std::nullopt;
            }
            map.insert(name, *converted);
        }
        free(iter);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            const std::optional<QVariant> converted = fromNode(plist_array_get_item(node, i), depth + 1);
            if (!converted)
                return std::nullopt;
            list.append(*converted);
        }
        return list;
    }
    case PLIST_STRING:
        return zrPlistText(node);
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        // libplist keeps negative integers in their two's-complement form.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qlonglong(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t micro = 0;
        plist_get_date_val(node, &seconds, &micro);
        const qint64 ms = (kReferenceDateSeconds + qint64(seconds)) * 1000 + micro / 1000;
        return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray data(bytes, qsizetype(length));
        free(bytes);
        return data;
    }
    default:
        return std::nullopt;
    }
}

bool looksLikeXMLPlist(const QByteArray& bytes)
{
    const QByteArray start = bytes.left(512).trimmed();
    return start.startsWith("<?xml") || start.startsWith("<plist") || start.startsWith("<!DOCTYPE plist");
}

QString textOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (value.typeId() == QMetaType::QDateTime)
        return ISO8601String(value.toDateTime());
    if (const std::optional<Decimal> number = zrPasteboardNumber(value))
        return number->toString();
    return QString();
}

QString textAt(const QVariantMap& map, const QString& key)
{
    const QString text = textOf(map.value(key));
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

std::optional<QVariant> zrPasteboardPropertyList(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > kPasteboardValueMaximumBytes)
        return std::nullopt;
    if (bytes.startsWith("bplist00")) {
        const ZRPlistPtr root = zrBinaryPlistFromData(bytes);
        return fromNode(static_cast<plist_t>(root.get()), 0);
    }
    if (looksLikeXMLPlist(bytes)) {
        plist_t root = nullptr;
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
        const ZRPlistPtr owner(root);
        return fromNode(root, 0);
    }
    const std::optional<JsonValue> json = JsonValue::parse(bytes, nullptr, kMaximumDepth);
    if (!json)
        return std::nullopt;
    return json->toVariant();
}

std::optional<Decimal> zrPasteboardNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
        return Decimal::fromInt(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Decimal::fromDouble(value.toDouble());
    default:
        if (value.canConvert<Decimal>() && value.metaType() == QMetaType::fromType<Decimal>())
            return value.value<Decimal>();
        return std::nullopt;
    }
}

std::optional<JsonObject> zrMoneyMoneyRecord(const QVariantMap& transaction)
{
    if (transaction.isEmpty())
        return std::nullopt;
    const std::optional<Decimal> amount = zrPasteboardNumber(transaction.value(QStringLiteral("amount")));
    if (!amount)
        return std::nullopt;
    const QString date = textAt(transaction, QStringLiteral("bookingDate"));
    const QString purpose = textAt(transaction, QStringLiteral("purpose"));
    const QString account = textAt(transaction, QStringLiteral("accountNumber"));
    QString id = textOf(transaction.value(QStringLiteral("id")));
    if (id.isEmpty()) {
        // Without the bank's id the transaction is known by what it says.
        const QVariant name = transaction.value(QStringLiteral("name"));
        const QByteArray facts = JsonValue(
            JsonArray { JsonValue(date), JsonValue(amount->toString()), JsonValue(purpose), JsonValue(account),
                JsonValue(name.typeId() == QMetaType::QString ? name.toString() : QStringLiteral("")) })
                                     .toJson();
        id = QString::fromLatin1(QCryptographicHash::hash(facts, QCryptographicHash::Sha256).toHex().left(32));
    }
    JsonObject record {
        { QStringLiteral("id"), JsonValue(QStringLiteral("MoneyMoney-") + id) },
        { QStringLiteral("date"), JsonValue(date) },
        { QStringLiteral("datePayment"), JsonValue(textAt(transaction, QStringLiteral("valueDate"))) },
        { QStringLiteral("title"), JsonValue(purpose) },
        { QStringLiteral("notes"), JsonValue(textAt(transaction, QStringLiteral("comment"))) },
        { QStringLiteral("amountsOriginal"),
            JsonObject { { QStringLiteral("gross"), JsonValue(twoDigits(amount->abs()).toFixedString(2)) },
                { QStringLiteral("currency"), JsonValue(textAt(transaction, QStringLiteral("currency"))) } } },
        { QStringLiteral("iban"), JsonValue(account) },
        { QStringLiteral("isCredit"), JsonValue(*amount > Decimal::fromInt(0)) },
        { QStringLiteral("tags"),
            JsonArray { JsonValue(JsonObject { { QStringLiteral("title"), JsonValue("MoneyMoney") } }) } },
    };
    const QVariant name = transaction.value(QStringLiteral("name"));
    if (name.typeId() == QMetaType::QString)
        record.insert(QStringLiteral("contact"), JsonValue(name.toString()));
    const QVariant category = transaction.value(QStringLiteral("category"));
    if (category.typeId() == QMetaType::QString) {
        const QStringList pieces = category.toString().split(u'\\', Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            record.insert(QStringLiteral("category"), JsonValue(pieces.last()));
    }
    return record;
}
