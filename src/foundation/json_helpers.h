// Shared JSON pieces: the compact sorted writer for any value (transaction payloads, script bridge, dragged
// documents, tax-rate lists), the converter to serializer-safe values, the typed-record encoder and decoder, the
// two-way name map of the sync engine and the application name and version written into exchanged JSON.
// Everything here keeps no mutable state and may be called from any thread.
#pragma once

#include "foundation/decimal.h"
#include "foundation/json_value.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

/// A value that supplies its own JSON object (a tax rate gives {"rate":19}). Register the type once with
/// `qvRegisterJSONEncodable<T>()` so that the writers recognise it inside a QVariant.
class QvJSONEncodable {
public:
    virtual ~QvJSONEncodable() = default;
    virtual JsonValue jsonObject() const = 0;
};

namespace qvjson_detail {
void registerEncodable(QMetaType type, std::function<JsonValue(const void*)> toJson);
}

/// Makes QVariants holding a T (a QvJSONEncodable) known to `qvJSONSafeValue` and `qvJSONValue`. Thread-safe.
template <class T> void qvRegisterJSONEncodable()
{
    static_assert(std::is_base_of_v<QvJSONEncodable, T>);
    qvjson_detail::registerEncodable(
        QMetaType::fromType<T>(), [](const void* value) { return static_cast<const T*>(value)->jsonObject(); });
}

/// The JSON object of a registered QvJSONEncodable held by `value`, or none.
std::optional<JsonValue> qvJSONEncodableObject(const QVariant& value);

/// The compact JSON text of any value; never fails. Members are sorted by their complete "key":value text in UTF-8
/// byte order; QByteArray is URL-safe Base64 without "="; QUrl its full encoded text; integers have no fraction,
/// other doubles the shortest text that reads back the same, Decimal and JsonValue numbers their exact text; NaN
/// and infinities, which JSON cannot hold, are null; other kinds are written as a string of their description.
QString qvJSONSafeValue(const QVariant& value);
QString qvJSONSafeValue(const JsonValue& value);

/// `text` as a JSON string literal with its quotation marks; "/" is not escaped.
QString qvJSONQuote(const QString& text);

/// A value that a JSON serializer accepts: nulls (invalid QVariant, nullptr) removed from lists and maps, byte
/// buffers as URL-safe Base64 text, URLs as text, registered QvJSONEncodable values as their object (as a plain
/// QVariant tree). Other kinds (dates, for example) pass unchanged. An invalid QVariant means none.
QVariant qvJSONValue(const QVariant& value);

/// Compact JSON text with sorted keys and unescaped slashes of a list or map (or a JsonValue array/object);
/// none for none, for other top-level kinds, and when a member cannot be held by JSON (byte buffer, URL, date,
/// NaN, unknown kind).
std::optional<QString> qvJSONString(const QVariant& value);
std::optional<QString> qvJSONString(const JsonValue& value);

class QvJSONKeyedEncoder;
class QvJSONKeyedDecoder;

/// Typed records take part in encoding by two members:
///     void encode(QvJSONKeyedEncoder& e) const { e.encode(u"rate"_qs, rate); e.encodeIfPresent(u"note"_qs, note); }
///     void decode(QvJSONKeyedDecoder& d) { d.decode(u"rate"_qs, rate); d.decodeIfPresent(u"note"_qs, note); }
/// Members are: bool, integers, double (finite), Decimal (a number with its exact digits), QString, QDateTime
/// (a number: seconds since 2001-01-01 00:00:00 UTC, millisecond precision), QByteArray (standard Base64 text
/// with "="), JsonValue (as is), std::optional of those (omitted when empty; missing or null reads as empty),
/// std::vector / QList of them (arrays), QMap / std::map with QString keys (objects), and nested records.
template <class T>
concept QvJSONRecord = requires(const T& constRecord, T& record, QvJSONKeyedEncoder& e, QvJSONKeyedDecoder& d)
{
    constRecord.encode(e);
    record.decode(d);
};

namespace qvjson_detail {
template <class T> struct IsOptional : std::false_type {
};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {
};
template <class T> struct IsSequence : std::false_type {
};
template <class T> struct IsSequence<std::vector<T>> : std::true_type {
};
template <class T> struct IsSequence<QList<T>> : std::true_type {
};
template <class T> struct IsStringMap : std::false_type {
};
template <class V> struct IsStringMap<QMap<QString, V>> : std::true_type {
};
template <class V> struct IsStringMap<std::map<QString, V>> : std::true_type {
};

std::optional<JsonValue> encodeDouble(double value, QString& error);
JsonValue encodeDate(const QDateTime& value, QString& error);
JsonValue encodeData(const QByteArray& value);
bool decodeDate(const JsonValue& json, QDateTime& out);
bool decodeData(const JsonValue& json, QByteArray& out);
bool decodeDouble(const JsonValue& json, double& out);
bool decodeInteger(
    const JsonValue& json, qint64 min, quint64 max, bool isSigned, qint64& outSigned, quint64& outUnsigned);

template <class T> std::optional<JsonValue> encodeValue(const T& value, QString& error, const QString& path);
template <class T> bool decodeValue(const JsonValue& json, T& out, QString& error, const QString& path);
} // namespace qvjson_detail

/// Collects the members of one record as a JSON object. The first failure (a non-finite double, an invalid date,
/// or one the record reports through `fail`) is kept and makes the whole encoding fail.
class QvJSONKeyedEncoder {
public:
    explicit QvJSONKeyedEncoder(QString path = {})
        : m_path(std::move(path))
    {
    }

    template <class T> void encode(const QString& key, const T& value)
    {
        if (!m_error.isEmpty())
            return;
        if constexpr (qvjson_detail::IsOptional<T>::value) {
            if (!value) {
                m_object.insert(key, JsonValue());
                return;
            }
        }
        if (auto json = qvjson_detail::encodeValue(value, m_error, childPath(key)))
            m_object.insert(key, std::move(*json));
    }
    /// Writes the member only when it has a value.
    template <class T> void encodeIfPresent(const QString& key, const std::optional<T>& value)
    {
        if (value)
            encode(key, *value);
    }
    void fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = m_path.isEmpty() ? message : m_path + QStringLiteral(": ") + message;
    }
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    const JsonObject& object() const { return m_object; }

private:
    QString childPath(const QString& key) const { return m_path.isEmpty() ? key : m_path + u'.' + key; }

    QString m_path;
    QString m_error;
    JsonObject m_object;
};

/// Reads the members of one record from a JSON object. A missing required member, a null one or one of the wrong
/// kind is an error; members the record does not ask for are ignored. The first error is kept.
class QvJSONKeyedDecoder {
public:
    QvJSONKeyedDecoder(const JsonObject& object, QString path = {})
        : m_object(object)
        , m_path(std::move(path))
    {
    }

    bool contains(const QString& key) const { return m_object.contains(key); }
    template <class T> bool decode(const QString& key, T& out)
    {
        if (!m_error.isEmpty())
            return false;
        const JsonValue* json = m_object.find(key);
        if (!json) {
            m_error = QStringLiteral("missing key \"%1\"").arg(childPath(key));
            return false;
        }
        return qvjson_detail::decodeValue(*json, out, m_error, childPath(key));
    }
    /// A missing or null member gives none without error.
    template <class T> bool decodeIfPresent(const QString& key, std::optional<T>& out)
    {
        const JsonValue* json = m_object.find(key);
        if (!json || json->isNull()) {
            out.reset();
            return m_error.isEmpty();
        }
        T value {};
        if (!decode(key, value))
            return false;
        out = std::move(value);
        return true;
    }
    void fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = m_path.isEmpty() ? message : m_path + QStringLiteral(": ") + message;
    }
    bool hasError() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    const JsonObject& object() const { return m_object; }

private:
    QString childPath(const QString& key) const { return m_path.isEmpty() ? key : m_path + u'.' + key; }

    const JsonObject& m_object;
    QString m_path;
    QString m_error;
};

/// The typed-record encoder. The shared one (`qvJSONEncoder()`) writes compact text with sorted keys and
/// unescaped slashes; writers of files that need another layout make their own with other options.
class QvJSONEncoder {
public:
    explicit QvJSONEncoder(JsonWriteOptions options = JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes)
        : m_options(options)
    {
    }

    /// The JSON value of `value`, or none with `error` set (the message names the member, never its content).
    template <class T> std::optional<JsonValue> encodeValue(const T& value, QString* error = nullptr) const
    {
        QString message;
        auto json = qvjson_detail::encodeValue(value, message, QString());
        if (!json && error)
            *error = message;
        return json;
    }
    /// The UTF-8 JSON text of `value`, or none with `error` set.
    template <class T> std::optional<QByteArray> encode(const T& value, QString* error = nullptr) const
    {
        auto json = encodeValue(value, error);
        if (!json)
            return std::nullopt;
        return json->toJson(m_options);
    }
    JsonWriteOptions options() const { return m_options; }

private:
    JsonWriteOptions m_options;
};

/// The typed-record decoder: strict JSON text, members as the record's `decode` asks for them.
class QvJSONDecoder {
public:
    template <class T> std::optional<T> decodeValue(const JsonValue& json, QString* error = nullptr) const
    {
        T value {};
        QString message;
        if (!qvjson_detail::decodeValue(json, value, message, QString())) {
            if (error)
                *error = message;
            return std::nullopt;
        }
        return value;
    }
    template <class T> std::optional<T> decode(QByteArrayView utf8, QString* error = nullptr) const
    {
        JsonParseError parseError;
        const auto json = JsonValue::parse(utf8, &parseError);
        if (!json) {
            if (error)
                *error = parseError.toString();
            return std::nullopt;
        }
        return decodeValue<T>(*json, error);
    }
};

/// The shared encoder and decoder, made once; safe to use from any thread.
const QvJSONEncoder& qvJSONEncoder();
const QvJSONDecoder& qvJSONDecoder();

/// Two-way map of names (internal ↔ external), filled once and then only read.
class QVStringMapper {
public:
    /// For every pair (internal, external) in order; a later pair replaces an earlier one in each direction.
    explicit QVStringMapper(const QList<std::pair<QString, QString>>& pairs);

    /// The external name, or `internalName` itself when it has none.
    QString toExt(const QString& internalName) const;
    /// The internal name, or `externalName` itself when it has none.
    QString toInt(const QString& externalName) const;

    QHash<QString, QString> intToExtDict;
    QHash<QString, QString> extToIntDict;
};

/// The application's name as written into exchanged JSON; "App" when none is set.
QString qvAppName();
/// The application's short version; "0.0" when none is set.
QString qvAppShortVersion();

// Template definitions

namespace qvjson_detail {

inline QString typeError(const QString& path, const char* expected)
{
    return QStringLiteral("\"%1\": expected %2").arg(path, QLatin1String(expected));
}

template <class T> std::optional<JsonValue> encodeValue(const T& value, QString& error, const QString& path)
{
    if constexpr (std::is_same_v<T, bool>) {
        return JsonValue(value);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return JsonValue(qint64(value));
    } else if constexpr (std::is_integral_v<T>) {
        return JsonValue::fromNumberLiteral(QString::number(quint64(value)));
    } else if constexpr (std::is_floating_point_v<T>) {
        auto json = encodeDouble(double(value), error);
        if (!json)
            error = QStringLiteral("\"%1\": %2").arg(path, error);
        return json;
    } else if constexpr (std::is_same_v<T, Decimal> || std::is_same_v<T, QString> || std::is_same_v<T, JsonValue>) {
        return JsonValue(value);
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        JsonValue json = encodeDate(value, error);
        if (!error.isEmpty()) {
            error = QStringLiteral("\"%1\": %2").arg(path, error);
            return std::nullopt;
        }
        return json;
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        return encodeData(value);
    } else if constexpr (IsOptional<T>::value) {
        if (!value)
            return JsonValue();
        return encodeValue(*value, error, path);
    } else if constexpr (IsSequence<T>::value) {
        JsonArray array;
        array.reserve(size_t(value.size()));
        qsizetype index = 0;
        for (const auto& element : value) {
            auto json = encodeValue(element, error, path + u'[' + QString::number(index++) + u']');
            if (!json)
                return std::nullopt;
            array.push_back(std::move(*json));
        }
        return JsonValue(std::move(array));
    } else if constexpr (IsStringMap<T>::value) {
        JsonObject object;
        auto add = [&](const QString& key, const auto& member) {
            auto json = encodeValue(member, error, path.isEmpty() ? key : path + u'.' + key);
            if (json)
                object.insert(key, std::move(*json));
            return json.has_value();
        };
        if constexpr (requires { value.cbegin().key(); }) {
            for (auto it = value.cbegin(); it != value.cend(); ++it) {
                if (!add(it.key(), it.value()))
                    return std::nullopt;
            }
        } else {
            for (const auto& [key, member] : value) {
                if (!add(key, member))
                    return std::nullopt;
            }
        }
        return JsonValue(std::move(object));
    } else {
        static_assert(QvJSONRecord<T>, "not a JSON-encodable member type");
        QvJSONKeyedEncoder encoder(path);
        value.encode(encoder);
        if (encoder.hasError()) {
            error = encoder.errorString();
            return std::nullopt;
        }
        return JsonValue(encoder.object());
    }
}

template <class T> bool decodeValue(const JsonValue& json, T& out, QString& error, const QString& path)
{
    if (json.isNull() && !std::is_same_v<T, JsonValue> && !IsOptional<T>::value) {
        error = QStringLiteral("\"%1\": null where a value is required").arg(path);
        return false;
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (!json.isBool()) {
            error = typeError(path, "a boolean");
            return false;
        }
        out = json.toBool();
        return true;
    } else if constexpr (std::is_integral_v<T>) {
        qint64 s = 0;
        quint64 u = 0;
        if (!decodeInteger(json, qint64(std::numeric_limits<T>::min()), quint64(std::numeric_limits<T>::max()),
                std::is_signed_v<T>, s, u)) {
            error = typeError(path, "an integer in range");
            return false;
        }
        out = std::is_signed_v<T> ? T(s) : T(u);
        return true;
    } else if constexpr (std::is_floating_point_v<T>) {
        double d = 0;
        if (!decodeDouble(json, d)) {
            error = typeError(path, "a number");
            return false;
        }
        out = T(d);
        return true;
    } else if constexpr (std::is_same_v<T, Decimal>) {
        const auto decimal = json.toDecimal();
        if (!decimal) {
            error = typeError(path, "a decimal number");
            return false;
        }
        out = *decimal;
        return true;
    } else if constexpr (std::is_same_v<T, QString>) {
        if (!json.isString()) {
            error = typeError(path, "a string");
            return false;
        }
        out = json.toString();
        return true;
    } else if constexpr (std::is_same_v<T, JsonValue>) {
        out = json;
        return true;
    } else if constexpr (std::is_same_v<T, QDateTime>) {
        if (!decodeDate(json, out)) {
            error = typeError(path, "a date (seconds since 2001-01-01)");
            return false;
        }
        return true;
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        if (!decodeData(json, out)) {
            error = typeError(path, "Base64 data");
            return false;
        }
        return true;
    } else if constexpr (IsOptional<T>::value) {
        if (json.isNull()) {
            out.reset();
            return true;
        }
        typename T::value_type value {};
        if (!decodeValue(json, value, error, path))
            return false;
        out = std::move(value);
        return true;
    } else if constexpr (IsSequence<T>::value) {
        if (!json.isArray()) {
            error = typeError(path, "an array");
            return false;
        }
        T result;
        qsizetype index = 0;
        for (const JsonValue& element : json.toArray()) {
            typename T::value_type value {};
            if (!decodeValue(element, value, error, path + u'[' + QString::number(index++) + u']'))
                return false;
            result.push_back(std::move(value));
        }
        out = std::move(result);
        return true;
    } else if constexpr (IsStringMap<T>::value) {
        if (!json.isObject()) {
            error = typeError(path, "an object");
            return false;
        }
        T result;
        for (const auto& member : json.toObject()) {
            typename T::mapped_type value {};
            if (!decodeValue(member.second, value, error, path.isEmpty() ? member.first : path + u'.' + member.first))
                return false;
            result[member.first] = std::move(value);
        }
        out = std::move(result);
        return true;
    } else {
        static_assert(QvJSONRecord<T>, "not a JSON-decodable member type");
        if (!json.isObject()) {
            error = path.isEmpty() ? QStringLiteral("expected an object") : typeError(path, "an object");
            return false;
        }
        QvJSONKeyedDecoder decoder(json.toObject(), path);
        out.decode(decoder);
        if (decoder.hasError()) {
            error = decoder.errorString();
            return false;
        }
        return true;
    }
}

} // namespace qvjson_detail
