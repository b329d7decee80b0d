// The bridge between JsonValue and QVariant trees.
#include "foundation/json_value.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QUrl>

namespace {

// Does the work for both public conversions by recursion. An empty optional from any depth travels
// straight up and refuses the whole tree. With `strict` false each branch ends in a value, which
// is what lets fromVariant dereference the result unchecked; a new branch must keep that.
std::optional<JsonValue> convertVariant(const QVariant& value, bool strict)
{
    if (!value.isValid())
        return JsonValue();
    const int id = value.metaType().id();
    // Ids of declared types are handed out at run time, so these two cannot be case labels in the
    // switch below.
    if (id == qMetaTypeId<JsonValue>())
        return value.value<JsonValue>();
    if (id == qMetaTypeId<Decimal>())
        return JsonValue(value.value<Decimal>());
    switch (id) {
    case QMetaType::Nullptr:
        return JsonValue();
    case QMetaType::Bool:
        return JsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return JsonValue(value.toLongLong());
    // Goes through text because the upper half of the unsigned range does not fit qint64:
    // 18446744073709551615 keeps all its digits this way.
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return JsonValue::fromNumberLiteral(QString::number(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        // A float is widened first, so 0.1f is written as 0.10000000149011612, the shortest text
        // for that double.
        auto number = JsonValue::fromDouble(value.toDouble());
        if (!number && !strict)
            return JsonValue();
        return number;
    }
    case QMetaType::QString:
        return JsonValue(value.toString());
    case QMetaType::QChar:
        return JsonValue(QString(value.toChar()));
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        JsonArray array;
        for (const QVariant& element : value.toList()) {
            auto converted = convertVariant(element, strict);
            if (!converted)
                return std::nullopt;
            array.push_back(std::move(*converted));
        }
        return JsonValue(std::move(array));
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A hash has no dependable order; going through QMap gives the same member order for the
        // same content.
        const QVariantMap map = value.toMap(); // sorted by key
        JsonObject object;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            auto converted = convertVariant(it.value(), strict);
            if (!converted)
                return std::nullopt;
            object.insert(it.key(), std::move(*converted));
        }
        return JsonValue(std::move(object));
    }
    default:
        break;
    }
    // The kinds below have no JSON form of their own and could only be passed on as text, so the
    // strict conversion ends here.
    if (strict)
        return std::nullopt;
    switch (id) {
    case QMetaType::QByteArray:
        return JsonValue(QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QUrl:
        return JsonValue(value.toUrl().toString(QUrl::FullyEncoded));
    case QMetaType::QDateTime:
        return JsonValue(value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QDate:
        return JsonValue(value.toDate().toString(Qt::ISODate));
    case QMetaType::QTime:
        return JsonValue(value.toTime().toString(Qt::ISODateWithMs));
    default:
        // A type that QVariant cannot turn into a string ends up as an empty string, not as null.
        return JsonValue(value.toString());
    }
}

} // namespace

JsonValue JsonValue::fromVariant(const QVariant& value) { return *convertVariant(value, false); }

std::optional<JsonValue> JsonValue::fromVariantStrict(const QVariant& value) { return convertVariant(value, true); }

// Produces only kinds that the strict conversion accepts again. A number that falls back to its
// literal returns as a string, though.
QVariant JsonValue::toVariant() const
{
    switch (m_type) {
    case Type::Null:
        return QVariant::fromValue(nullptr);
    case Type::Bool:
        return QVariant(m_bool);
    case Type::Number: {
        // The integer test comes first, so "3.0" becomes 3 and "1e3" becomes 1000, while "1.50"
        // goes on to Decimal.
        if (const auto integer = toInt64())
            return QVariant(qlonglong(*integer));
        if (const auto decimal = toDecimal())
            return QVariant::fromValue(*decimal);
        return QVariant(m_text);
    }
    case Type::String:
        return QVariant(m_text);
    case Type::Array: {
        QVariantList list;
        list.reserve(qsizetype(m_array->size()));
        for (const JsonValue& element : *m_array)
            list.append(element.toVariant());
        return list;
    }
    case Type::Object: {
        QVariantMap map;
        for (const auto& member : *m_object)
            map.insert(member.first, member.second.toVariant());
        return map;
    }
    }
    return {};
}
