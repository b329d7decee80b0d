/*
 * Decodes property lists and JSON from the clipboard into QVariant trees and turns one bank
 * transaction into the record the importer takes. The encoding is chosen from the first bytes:
 * binary property list, XML property list, and JSON for everything else. The helpers then read
 * single values by their stored type, not by what QVariant could convert them to, so a wrongly
 * typed field counts as absent.
 */
#include "import/pasteboard_values.h"

#include "settings/binary_plist.h"
#include "zimkit/date.h"
#include "zimkit/decimal.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace {

// Deeper trees are not documents or transactions; the bound keeps the recursion small.
constexpr int kMaximumDepth = 64;

bool looksLikeXMLPlist(const QByteArray& bytes)
{
    // Whitespace before the markup is tolerated, but only within the first 512 bytes, so a large
    // payload is not copied and trimmed as a whole just to recognise it.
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
    // Booleans, lists and maps have no text form here and give a null string, which textAt turns
    // into the empty text and the id check treats as missing.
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
    // The size is checked before any parser runs, so an oversized payload costs no parsing, and
    // empty data is told apart from an empty document.
    if (bytes.isEmpty() || bytes.size() > kPasteboardValueMaximumBytes)
        return std::nullopt;
    if (bytes.startsWith("bplist00")) {
        const ZRPlistPtr root = zrBinaryPlistFromData(bytes);
        return zrPlistToVariant(static_cast<plist_t>(root.get()), kMaximumDepth);
    }
    if (looksLikeXMLPlist(bytes)) {
        plist_t root = nullptr;
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
        // Takes over the tree that the parser allocated, so it is released on return, after the
        // conversion has read it.
        const ZRPlistPtr owner(root);
        return zrPlistToVariant(root, kMaximumDepth);
    }
    const std::optional<JsonValue> json = JsonValue::parse(bytes, nullptr, kMaximumDepth);
    if (!json)
        return std::nullopt;
    return json->toVariant();
}

// The stored type decides: the text "12.50" and a boolean give no number even though QVariant
// could convert them.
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
        // canConvert alone would also accept types that merely convert to Decimal, so the exact
        // type is compared as well.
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
    // Read with textOf, so a numeric id works like a text: 4711 ends up as "MoneyMoney-4711".
    QString id = textOf(transaction.value(QStringLiteral("id")));
    if (id.isEmpty()) {
        // Without the bank's id the transaction is known by what it says.
        const QVariant name = transaction.value(QStringLiteral("name"));
        const QByteArray facts = JsonValue(
            JsonArray { JsonValue(date), JsonValue(amount->toString()), JsonValue(purpose), JsonValue(account),
                JsonValue(name.typeId() == QMetaType::QString ? name.toString() : QStringLiteral("")) })
                                     .toJson();
        // The first 32 of 64 hex digits are kept. Equal facts give the same id on every paste, so
        // changing the facts, their order or their format changes the id of transactions imported
        // before. Two transactions with equal facts share one id.
        id = QString::fromLatin1(QCryptographicHash::hash(facts, QCryptographicHash::Sha256).toHex().left(32));
    }
    // The sign moves from the amount into "isCredit": -12.5 becomes the gross "12.50" with false,
    // and 12.5 the same gross with true. A zero amount is not a credit.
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
    // Contact and category are added only when they are texts; otherwise the key is left out,
    // unlike the fields above, which fall back to the empty text.
    const QVariant name = transaction.value(QStringLiteral("name"));
    if (name.typeId() == QMetaType::QString)
        record.insert(QStringLiteral("contact"), JsonValue(name.toString()));
    const QVariant category = transaction.value(QStringLiteral("category"));
    if (category.typeId() == QMetaType::QString) {
        // Categories arrive as a path separated by backslashes, and only the innermost name is
        // kept: "Home\Energy" gives "Energy". Empty pieces are skipped, so a trailing backslash
        // changes nothing and a path of backslashes alone adds no category.
        const QStringList pieces = category.toString().split(u'\\', Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            record.insert(QStringLiteral("category"), JsonValue(pieces.last()));
    }
    return record;
}
