/*
 * Writes and converts JSON along separate paths. The tolerant writer, writeSafe, walks a QVariant
 * or JsonValue recursively and finds some text for whatever it meets; qvJSONValue walks the same
 * kinds but returns a cleaned QVariant tree, and qvJSONString refuses what JSON cannot hold. The
 * first two ask a process-wide registry for types that supply their own object, so such types must
 * be registered before they are written. The functions in qvjson_detail are the non-template part
 * of the typed encoder and decoder, whose templates add the member path to the error messages.
 */
#include "foundation/json_helpers.h"

#include "foundation/meta_type_kinds.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace {

// Seconds between 1970-01-01 and 2001-01-01 00:00:00 UTC, the reference date of encoded dates.
constexpr qint64 kReferenceDateMSecs = 978307200000LL;

// Converters by meta type id. Lookups take the mutex shared and registration takes it exclusively,
// so registering while other threads write JSON is allowed.
struct EncodableRegistry {
    std::shared_mutex mutex;
    QHash<int, std::function<JsonValue(const void*)>> converters;
};

EncodableRegistry& encodableRegistry()
{
    static EncodableRegistry registry;
    return registry;
}

QByteArray urlSafeBase64(const QByteArray& data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Whole numbers below 1e15 go through qint64 to avoid an exponent: to_chars would write 100000 as
// 1e+05. This also turns -0.0 into 0. Other values get the shortest text that reads back the same,
// which fits easily into 64 characters.
QByteArray formatDouble(double value)
{
    if (!std::isfinite(value))
        return "null"; // JSON cannot hold it; a bare nan would make the whole text unreadable
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QByteArray::number(qint64(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QByteArray(buffer, result.ptr - buffer);
}

// Last resort for kinds without a JSON form: first the QString conversion, then the debug stream
// output, then the type name. An empty conversion result falls through to the next step.
QString describe(const QVariant& value)
{
    if (value.canConvert<QString>()) {
        const QString text = value.toString();
        if (!text.isEmpty())
            return text;
    }
    QMetaType type = value.metaType();
    if (type.hasRegisteredDebugStreamOperator()) {
        QString text;
        QDebug debug(&text);
        debug.noquote().nospace();
        type.debugStream(debug, value.constData());
        return text;
    }
    return QString::fromLatin1(type.name());
}

bool isMap(int id) { return id == QMetaType::QVariantMap || id == QMetaType::QVariantHash; }

bool isList(int id)
{
    return id == QMetaType::QVariantList || id == QMetaType::QStringList || id == QMetaType::QByteArrayList;
}

bool isNumber(int id) { return isBuiltInNumberType(id) || id == qMetaTypeId<Decimal>(); }

// Declared ahead because the two overloads call each other.
void writeSafe(QByteArray& out, const JsonValue& value);

// Sorts finished member texts, so the closing quotation mark of the key takes part in the
// comparison: "a b":2 comes before "a":1, because a space (0x20) is lower than the quotation mark
// (0x22).
void writeSortedMembers(QByteArray& out, std::vector<QByteArray>& members)
{
    std::sort(members.begin(), members.end());
    out += '{';
    for (size_t i = 0; i < members.size(); ++i) {
        if (i > 0)
            out += ',';
        out += members[i];
    }
    out += '}';
}

void writeSafe(QByteArray& out, const QVariant& value)
{
    if (!value.isValid()) {
        out += "null";
        return;
    }
    const int id = value.metaType().id();
    if (id == qMetaTypeId<JsonValue>()) {
        writeSafe(out, value.value<JsonValue>());
        return;
    }
    if (isMap(id)) {
        std::vector<QByteArray> members;
        // Each member is written into its own buffer, because its place in the output is known
        // only after sorting. Sorting also makes a QVariantHash, which has no fixed order, give
        // the same text every time.
        auto add = [&](const QString& key, const QVariant& member) {
            QByteArray text = jsonQuoteUtf8(key, false);
            text += ':';
            writeSafe(text, member);
            members.push_back(std::move(text));
        };
        if (id == QMetaType::QVariantHash) {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
                add(it.key(), it.value());
        } else {
            const QVariantMap map = value.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it)
                add(it.key(), it.value());
        }
        writeSortedMembers(out, members);
        return;
    }
    if (isList(id)) {
        out += '[';
        bool first = true;
        auto element = [&](const QVariant& item) {
            if (!first)
                out += ',';
            first = false;
            writeSafe(out, item);
        };
        // Wrapping each buffer in a QVariant sends it through the QByteArray branch below, so it
        // comes out as Base64.
        if (id == QMetaType::QByteArrayList) {
            for (const QByteArray& bytes : value.value<QByteArrayList>())
                element(QVariant(bytes));
        } else {
            for (const QVariant& item : value.toList())
                element(item);
        }
        out += ']';
        return;
    }
    if (id == QMetaType::Bool) {
        out += value.toBool() ? "true" : "false";
        return;
    }
    // Unsigned 64-bit values need their own branch: 18446744073709551615 does not fit the signed
    // one. A float is widened to double first, so 0.1f is written as 0.10000000149011612.
    if (isNumber(id)) {
        if (id == qMetaTypeId<Decimal>())
            out += value.value<Decimal>().toString().toLatin1();
        else if (id == QMetaType::Double || id == QMetaType::Float)
            out += formatDouble(value.toDouble());
        else if (id == QMetaType::ULongLong || id == QMetaType::ULong)
            out += QByteArray::number(value.toULongLong());
        else
            out += QByteArray::number(value.toLongLong());
        return;
    }
    // The URL-safe alphabet holds nothing that JSON must escape, so the quotation marks are added
    // directly: the bytes fb ff give "-_8".
    if (id == QMetaType::QByteArray) {
        out += '"';
        out += urlSafeBase64(value.toByteArray());
        out += '"';
        return;
    }
    if (id == QMetaType::QUrl) {
        out += jsonQuoteUtf8(value.toUrl().toString(QUrl::FullyEncoded), false);
        return;
    }
    if (id == QMetaType::QString || id == QMetaType::QChar) {
        out += jsonQuoteUtf8(value.toString(), false);
        return;
    }
    // The lookup has returned and released the registry lock before the object is written, so
    // values inside it may be handled freely. The JsonValue overload sorts its members like those
    // of a map.
    if (const auto object = qvJSONEncodableObject(value)) {
        writeSafe(out, *object);
        return;
    }
    if (id == QMetaType::Nullptr) {
        out += "null";
        return;
    }
    out += jsonQuoteUtf8(describe(value), false);
}

void writeSafe(QByteArray& out, const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::Type::Object: {
        std::vector<QByteArray> members;
        for (const auto& member : value.toObject()) {
            QByteArray text = jsonQuoteUtf8(member.first, false);
            text += ':';
            writeSafe(text, member.second);
            members.push_back(std::move(text));
        }
        writeSortedMembers(out, members);
        break;
    }
    case JsonValue::Type::Array: {
        out += '[';
        bool first = true;
        for (const JsonValue& element : value.toArray()) {
            if (!first)
                out += ',';
            first = false;
            writeSafe(out, element);
        }
        out += ']';
        break;
    }
    // Scalars keep the text JsonValue gives them, so numbers do not pass through formatDouble.
    default:
        out += value.toJson(JsonWriteWithoutEscapingSlashes);
    }
}

} // namespace

namespace qvjson_detail {

// Registering a type again replaces its earlier converter.
void registerEncodable(QMetaType type, std::function<JsonValue(const void*)> toJson)
{
    EncodableRegistry& registry = encodableRegistry();
    std::unique_lock lock(registry.mutex);
    registry.converters.insert(type.id(), std::move(toJson));
}

std::optional<JsonValue> encodeDouble(double value, QString& error)
{
    auto json = JsonValue::fromDouble(value);
    if (!json)
        error = QStringLiteral("number is not finite");
    return json;
}

// The difference is scaled as a Decimal, so no binary rounding creeps in: 1500 ms after the
// reference date becomes exactly 1.5. Failure shows only in the error text, which the calling
// template tests, because the returned null is itself a JsonValue.
JsonValue encodeDate(const QDateTime& value, QString& error)
{
    if (!value.isValid()) {
        error = QStringLiteral("invalid date");
        return {};
    }
    const Decimal msecs = Decimal::fromInt(value.toMSecsSinceEpoch() - kReferenceDateMSecs);
    return JsonValue(*msecs.scaledByPowerOf10(-3));
}

JsonValue encodeData(const QByteArray& value) { return JsonValue(QString::fromLatin1(value.toBase64())); }

// Reverses encodeDate, rounding to whole milliseconds: 1.2346 becomes 1234.6 and then 1235. The
// upper limit is tested before the reference date is added, to avoid signed overflow; the low end
// needs no test, since the added constant is positive.
bool decodeDate(const JsonValue& json, QDateTime& out)
{
    const auto seconds = json.toDecimal();
    if (!seconds)
        return false;
    const auto msecs = seconds->scaledByPowerOf10(3);
    const auto whole = msecs ? msecs->toInt64(Decimal::RoundHalfUp) : std::nullopt;
    if (!whole || *whole > std::numeric_limits<qint64>::max() - kReferenceDateMSecs)
        return false;
    out = QDateTime::fromMSecsSinceEpoch(*whole + kReferenceDateMSecs, Qt::UTC);
    return out.isValid();
}

// Without the abort option Qt would skip invalid characters and return data that was never
// encoded. The output stays untouched on failure.
bool decodeData(const JsonValue& json, QByteArray& out)
{
    if (!json.isString())
        return false;
    auto result = QByteArray::fromBase64Encoding(json.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    out = std::move(result.decoded);
    return true;
}

bool decodeDouble(const JsonValue& json, double& out)
{
    if (!json.isNumber())
        return false;
    out = json.toDouble();
    return std::isfinite(out);
}

// Fills only one of the two outputs, chosen by isSigned; the calling template reads the same one
// and passes the limits of its own integer type.
bool decodeInteger(
    const JsonValue& json, qint64 min, quint64 max, bool isSigned, qint64& outSigned, quint64& outUnsigned)
{
    const auto decimal = json.toDecimal();
    if (!decimal || !decimal->isInteger())
        return false;
    if (isSigned) {
        const auto value = decimal->toInt64();
        // Negative values are raised to 0 before the unsigned comparison, or -5 would turn into a
        // huge number and fail. For a qint8, -5 passes (at least -128, and 0 is within 127) while
        // 200 fails.
        if (!value || *value < min || quint64(std::max<qint64>(*value, 0)) > max)
            return false;
        outSigned = *value;
        return true;
    }
    if (decimal->isNegative())
        return false;
    // The unsigned range reaches beyond qint64, so the limit is compared as a Decimal and the
    // value is read back through its text.
    const auto limit = Decimal::fromString(QString::number(max));
    if (*decimal > *limit)
        return false;
    outUnsigned = QString(decimal->toString()).toULongLong();
    return true;
}

} // namespace qvjson_detail

std::optional<JsonValue> qvJSONEncodableObject(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    EncodableRegistry& registry = encodableRegistry();
    std::shared_lock lock(registry.mutex);
    const auto it = registry.converters.constFind(value.metaType().id());
    if (it == registry.converters.constEnd())
        return std::nullopt;
    // The converter runs under the shared lock. A jsonObject() must therefore not register or look
    // up types itself, because a thread may not lock a std::shared_mutex it already holds.
    return (*it)(value.constData());
}

QString qvJSONSafeValue(const QVariant& value)
{
    QByteArray out;
    writeSafe(out, value);
    return QString::fromUtf8(out);
}

QString qvJSONSafeValue(const JsonValue& value)
{
    QByteArray out;
    writeSafe(out, value);
    return QString::fromUtf8(out);
}

QString qvJSONQuote(const QString& text) { return QString::fromUtf8(jsonQuoteUtf8(text, false)); }

// Rebuilds lists and maps from converted members. An invalid result means "leave it out", so the
// list [1, null, 3] becomes [1, 3] and later elements move up.
QVariant qvJSONValue(const QVariant& value)
{
    if (!value.isValid())
        return {};
    const int id = value.metaType().id();
    if (id == qMetaTypeId<JsonValue>())
        return qvJSONValue(value.value<JsonValue>().toVariant());
    if (isList(id)) {
        QVariantList list;
        // The buffers are copied into a variant list, so that the recursive call sees each as a
        // QByteArray and encodes it.
        const QVariantList source = id == QMetaType::QByteArrayList ? [&]() {
            QVariantList items;
            for (const QByteArray& bytes : value.value<QByteArrayList>())
                items.append(bytes);
            return items;
        }()
                                                                  : value.toList();
        for (const QVariant& item : source) {
            QVariant converted = qvJSONValue(item);
            if (converted.isValid())
                list.append(std::move(converted));
        }
        return list;
    }
    if (isMap(id)) {
        QVariantMap map;
        auto add = [&](const QString& key, const QVariant& member) {
            QVariant converted = qvJSONValue(member);
            if (converted.isValid())
                map.insert(key, std::move(converted));
        };
        if (id == QMetaType::QVariantHash) {
            const QVariantHash hash = value.toHash();
            for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
                add(it.key(), it.value());
        } else {
            const QVariantMap source = value.toMap();
            for (auto it = source.constBegin(); it != source.constEnd(); ++it)
                add(it.key(), it.value());
        }
        return map;
    }
    if (id == QMetaType::Bool || isNumber(id) || id == QMetaType::QString)
        return value;
    if (id == QMetaType::QByteArray)
        return QString::fromLatin1(urlSafeBase64(value.toByteArray()));
    if (id == QMetaType::QUrl)
        return value.toUrl().toString(QUrl::FullyEncoded);
    if (const auto object = qvJSONEncodableObject(value))
        return object->toVariant();
    // A QVariant holding nullptr is valid, so the test at the top lets it through; returning an
    // invalid one here makes the enclosing list or map drop it.
    if (id == QMetaType::Nullptr)
        return {};
    return value;
}

// Byte buffers and URLs inside the value make this fail; running it through qvJSONValue first
// turns them into text. Dates pass that step unchanged and still give none.
std::optional<QString> qvJSONString(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    const auto json = JsonValue::fromVariantStrict(value);
    if (!json)
        return std::nullopt;
    return qvJSONString(*json);
}

std::optional<QString> qvJSONString(const JsonValue& value)
{
    if (!value.isArray() && !value.isObject())
        return std::nullopt;
    return QString::fromUtf8(value.toJson(JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes));
}

// Made on first use, which C++ guards against concurrent callers. The encoder holds only its
// options and is const, so sharing it needs no lock.
const QvJSONEncoder& qvJSONEncoder()
{
    static const QvJSONEncoder encoder;
    return encoder;
}

const QvJSONDecoder& qvJSONDecoder()
{
    static const QvJSONDecoder decoder;
    return decoder;
}

// Each direction is replaced separately, so a shared external name does not map back to both: with
// (a, x) and (b, x), toExt gives x for a and b, but toInt gives b for x.
QVStringMapper::QVStringMapper(const QList<std::pair<QString, QString>>& pairs)
{
    for (const auto& [internalName, externalName] : pairs) {
        intToExtDict.insert(internalName, externalName);
        extToIntDict.insert(externalName, internalName);
    }
}

QString QVStringMapper::toExt(const QString& internalName) const
{
    return intToExtDict.value(internalName, internalName);
}

QString QVStringMapper::toInt(const QString& externalName) const
{
    return extToIntDict.value(externalName, externalName);
}

// Read from QCoreApplication on each call, so a name set later during startup is still picked up.
QString qvAppName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("App") : name;
}

QString qvAppShortVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.0") : version;
}
