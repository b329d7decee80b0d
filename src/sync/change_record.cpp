/*
 * Converts attribute values to their form in change records and back, and holds the name mappings
 * both directions use. syncRecordMember() gives the JSON value together with the history keys it
 * touches, and takes JSON attributes through syncJsonDifference() so that only changed members are
 * written. syncValueFromRecord() goes the other way and answers store, clear, or drop with a
 * reason. Day numbers pass through a SyncDayDates without a lock, which may fall back on a locked
 * SyncDayDateCache shared by several of them.
 */
#include "sync/change_record.h"

#include "foundation/decimal.h"
#include "library/sync_engine_field_pairs.h"
#include "zimkit/date.h"

#include <QSet>

#include <cmath>

namespace {

using Pairs = QList<std::pair<QString, QString>>;

// Text that does not parse and JSON that is no object both come back as none, so callers treat
// them alike.
std::optional<JsonObject> parseObject(const QByteArray& text)
{
    const auto json = JsonValue::parse(QByteArrayView(text));
    if (!json || !json->isObject())
        return std::nullopt;
    return json->toObject();
}

// Builds what must be sent to get from the old object to the new one: removed members become null,
// objects are compared recursively, and arrays and plain values are sent whole. For example
// {"a":1,"b":2} to {"a":1,"c":{"d":3}} gives {"b":null,"c":{"d":3}}.
JsonObject difference(const std::optional<JsonObject>& oldObject, const JsonObject& newObject)
{
    if (!oldObject)
        return newObject;
    JsonObject result;
    for (const auto& [key, value] : *oldObject) {
        if (!newObject.contains(key))
            result.insert(key, JsonValue());
    }
    for (const auto& [key, value] : newObject) {
        const JsonValue* old = oldObject->find(key);
        if (value.isObject()) {
            const std::optional<JsonObject> oldMember
                = old && old->isObject() ? std::optional<JsonObject>(old->toObject()) : std::nullopt;
            JsonObject nested = difference(oldMember, value.toObject());
            if (!nested.isEmpty())
                result.insert(key, JsonValue(std::move(nested)));
        } else if (value.isNull()) {
            // A null member where the old object had none is no change, since null already means
            // absent.
            if (old && !old->isNull())
                result.insert(key, value);
        } else if (!old || !(*old == value)) {
            result.insert(key, value);
        }
    }
    return result;
}

bool isFloatingPoint(const QVariant& value)
{
    return value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float;
}

/// Whole seconds since 1970, rounded down also before 1970.
qint64 floorSeconds(const QDateTime& date)
{
    // Plain division would round towards zero. For -1500 ms the second branch gives -(2499 / 1000)
    // = -2, and for -1000 ms exactly -1.
    const qint64 msecs = date.toMSecsSinceEpoch();
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

// Booleans count as 1 and 0; anything else is left to toInt64(), and none means there is no whole
// number to use.
std::optional<qint64> wholeNumber(const JsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    return value.toInt64();
}

SyncReadValue stored(QVariant value) { return { SyncReadValue::Outcome::store, std::move(value), {} }; }
SyncReadValue cleared() { return { SyncReadValue::Outcome::clear, {}, {} }; }
// The reason is put together from the kind found and the kind wanted, such as "string where a
// number belongs", so `expected` brings its own article.
SyncReadValue dropped(const JsonValue& value, const char* expected)
{
    return { SyncReadValue::Outcome::drop, {},
        syncJsonKindName(value) + QStringLiteral(" where ") + QLatin1String(expected) + QStringLiteral(" belongs") };
}

/// The UTF-8 length of `text` when it is over the text limit, counted only as far as needed.
std::optional<qsizetype> utf8LengthOverLimit(const QString& text)
{
    // A UTF-16 unit takes one to three UTF-8 bytes (a surrogate pair four for two units).
    if (text.size() * 3 <= kSyncRecordMaxTextBytes)
        return std::nullopt;
    // Each UTF-16 unit needs at least one byte, so a unit count over the limit settles it without
    // converting; the result is then a lower bound. Were the limit 300, up to 100 units would pass
    // above, 101 to 300 would be converted and counted, and 301 would already be too many.
    const qsizetype length = text.size() > kSyncRecordMaxTextBytes ? text.size() : text.toUtf8().size();
    if (length <= kSyncRecordMaxTextBytes)
        return std::nullopt;
    return length;
}

} // namespace

// The first name of each pair is the entity, the second the type in a change record: digest()
// looks up "doc" as DocumentSchema. A type needs a pair here to be translated.
const QList<std::pair<QString, QString>>& syncTypeNames()
{
    static const Pairs pairs {
        { QStringLiteral("CategorySchema"), QStringLiteral("category") },
        { QStringLiteral("DocumentSchema"), QStringLiteral("doc") },
        { QStringLiteral("DocumentTypeSchema"), QStringLiteral("doctype") },
        { QStringLiteral("ContactSchema"), QStringLiteral("contact") },
        { QStringLiteral("SourceSchema"), QStringLiteral("source") },
        { QStringLiteral("LocalSchema"), QStringLiteral("local") },
        { QStringLiteral("TagSchema"), QStringLiteral("tag") },
        { QStringLiteral("SettingsSchema"), QStringLiteral("settings") },
    };
    return pairs;
}

// Function-local statics are initialised once even when several threads arrive together, which
// readers on parallel threads rely on.
const QVStringMapper& syncMapKind()
{
    static const QVStringMapper mapper(syncTypeNames());
    return mapper;
}

const QVStringMapper& syncMapFieldWrite()
{
    static const QVStringMapper mapper(syncEngineFieldWritePairs());
    return mapper;
}

const QVStringMapper& syncMapFieldRead()
{
    // "ibanString" is read as `iban`, while `iban` keeps its own name when written.
    static const QVStringMapper mapper = [] {
        QVStringMapper result(syncEngineFieldReadPairs());
        // Added inside the initialiser, so no thread can see the mapper without this entry.
        result.intToExtDict.insert(QStringLiteral("iban"), QStringLiteral("iban"));
        return result;
    }();
    return mapper;
}

bool syncIsNeverWrittenKey(const QString& recordKey)
{
    static const QSet<QString> keys { QStringLiteral("syncHistory_"), QStringLiteral("syncTime_"),
        QStringLiteral("uid"), QStringLiteral("statusCode"), QStringLiteral("documents"), QStringLiteral("document"),
        QStringLiteral("updated"), QStringLiteral("source") };
    return keys.contains(recordKey);
}

// Member "a" of tagsJson becomes "tagsJson.a", which lets each member have its own history.
QString syncMemberHistoryKey(const QString& attribute, const QString& member) { return attribute + u'.' + member; }

// None means there is no new object to compare, while an empty object means nothing changed. An
// old value that is absent or does not parse counts as no old value, so the whole new object is
// returned.
std::optional<JsonObject> syncJsonDifference(
    const std::optional<QByteArray>& oldValue, const std::optional<QByteArray>& newValue)
{
    if (!newValue)
        return std::nullopt;
    const auto newObject = parseObject(*newValue);
    if (!newObject)
        return std::nullopt;
    return difference(oldValue ? parseObject(*oldValue) : std::nullopt, *newObject);
}

// The old value matters only for JSON attributes; the other kinds write the whole new value under
// the attribute's own name.
SyncRecordMember syncRecordMember(
    const QString& attribute, SyncAttributeKind kind, const QVariant& newValue, const QVariant& oldValue)
{
    SyncRecordMember member;
    if (kind == SyncAttributeKind::json) {
        auto bytes = [](const QVariant& value) -> std::optional<QByteArray> {
            if (!value.isValid() || value.isNull())
                return std::nullopt;
            return value.toByteArray();
        };
        const auto diff = syncJsonDifference(bytes(oldValue), bytes(newValue));
        if (!diff)
            return member;
        // Only top-level members get a history key: a change deep inside member "c" is still
        // recorded under "c".
        for (const QString& key : diff->keys())
            member.historyKeys.append(syncMemberHistoryKey(attribute, key));
        member.value = JsonValue(*diff);
        return member;
    }
    member.historyKeys.append(attribute);
    if (!newValue.isValid() || newValue.isNull()) {
        // An explicit null is written, which syncValueFromRecord() answers with clear on the other
        // side.
        member.value = JsonValue();
        return member;
    }
    switch (kind) {
    case SyncAttributeKind::text:
    case SyncAttributeKind::reference: {
        member.value = JsonValue(newValue.toString());
        break;
    }
    case SyncAttributeKind::flag:
        member.value = JsonValue(newValue.toBool());
        break;
    case SyncAttributeKind::integer:
        // A floating-point value is written as it is, so its fraction is not cut off; the reader
        // likewise falls back to a double.
        if (isFloatingPoint(newValue))
            member.value = JsonValue::fromDouble(newValue.toDouble());
        else
            member.value = JsonValue(newValue.toLongLong());
        break;
    case SyncAttributeKind::decimal:
        // A Decimal is passed on directly; going through a double could change its digits.
        if (newValue.metaType() == QMetaType::fromType<Decimal>())
            member.value = JsonValue(newValue.value<Decimal>());
        else if (isFloatingPoint(newValue))
            member.value = JsonValue::fromDouble(newValue.toDouble());
        else
            member.value = JsonValue(Decimal::fromInt(newValue.toLongLong()));
        break;
    case SyncAttributeKind::days:
        if (newValue.toDateTime().isValid())
            member.value = JsonValue(days(newValue.toDateTime()));
        break;
    case SyncAttributeKind::seconds:
        // The type is checked first because toDateTime() would also convert a text that looks like
        // a date.
        if (newValue.metaType() == QMetaType::fromType<QDateTime>() && newValue.toDateTime().isValid())
            member.value = JsonValue(floorSeconds(newValue.toDateTime()));
        break;
    case SyncAttributeKind::data:
        // The URL-safe alphabet must match the one the reader decodes with.
        member.value = JsonValue(QString::fromLatin1(
            newValue.toByteArray().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
        break;
    // JSON attributes have returned before the switch.
    case SyncAttributeKind::json:
        break;
    }
    return member;
}

QDateTime SyncDayDateCache::dateOf(qint64 days)
{
    // The lock also covers the conversion, so two threads asking for the same day do not both
    // compute it. The date is returned by value and stays valid after the lock is released.
    std::lock_guard locker(m_mutex);
    const auto found = m_dates.constFind(days);
    if (found != m_dates.constEnd())
        return *found;
    return *m_dates.insert(days, dateFromDays(days).toUTC());
}

SyncDayDates::SyncDayDates(std::shared_ptr<SyncDayDateCache> shared)
    : m_shared(std::move(shared))
{
}

// Looks in its own table first, which takes no lock; the shared cache is asked only for a day this
// object has not met. The table itself is unguarded, so an object must not be used by two threads
// at once.
QDateTime SyncDayDates::dateOf(qint64 days)
{
    const auto found = m_dates.constFind(days);
    if (found != m_dates.constEnd())
        return *found;
    return *m_dates.insert(days, m_shared ? m_shared->dateOf(days) : dateFromDays(days).toUTC());
}

SyncReadValue syncValueFromRecord(SyncAttributeKind kind, const JsonValue& value, SyncDayDates* days)
{
    // Null clears the attribute whatever its kind, so the cases below never see it.
    if (value.isNull())
        return cleared();
    switch (kind) {
    case SyncAttributeKind::text:
    case SyncAttributeKind::reference:
        if (value.isString()) {
            // A text over the limit is dropped whole, not shortened.
            if (const auto length = utf8LengthOverLimit(value.toString()))
                return { SyncReadValue::Outcome::drop, {},
                    QStringLiteral("a text of at least %1 bytes, over the limit of %2")
                        .arg(*length)
                        .arg(kSyncRecordMaxTextBytes) };
            return stored(value.toString());
        }
        return dropped(value, "a text");
    case SyncAttributeKind::flag:
        if (value.isBool())
            return stored(value.toBool());
        // Any number other than zero sets the flag: 0 is false, 1 and 0.5 are true.
        if (value.isNumber())
            return stored(!value.toDecimal().value_or(Decimal()).isZero());
        return dropped(value, "a flag");
    case SyncAttributeKind::integer:
        // Whole numbers are tried first and stored as integers; a number that has no whole value
        // is kept as a double, so 12 and 12.5 end up with different variant types.
        if (const auto number = wholeNumber(value))
            return stored(qlonglong(*number));
        if (value.isNumber())
            return stored(value.toDouble());
        return dropped(value, "a number");
    case SyncAttributeKind::decimal:
        if (value.isBool())
            return stored(QVariant::fromValue(Decimal::fromInt(value.toBool() ? 1 : 0)));
        if (value.isNumber()) {
            const auto decimal = value.toDecimal();
            // A number that does not fit a Decimal clears the attribute instead of dropping the
            // change, and so does a text that is no number.
            return decimal ? stored(QVariant::fromValue(*decimal)) : cleared();
        }
        if (value.isString()) {
            const auto decimal = Decimal::fromString(value.toString().trimmed());
            return decimal ? stored(QVariant::fromValue(*decimal)) : cleared();
        }
        return dropped(value, "an amount");
    case SyncAttributeKind::days:
        if (const auto number = wholeNumber(value)) {
            // Without a cache the date is used as dateFromDays() gives it; the caches hold it
            // converted to UTC.
            const QDateTime date = days ? days->dateOf(*number) : dateFromDays(*number);
            return date.isValid() ? stored(date) : cleared();
        }
        return dropped(value, "a day number");
    case SyncAttributeKind::seconds:
        if (value.isBool() || value.isNumber()) {
            const double seconds = value.isBool() ? (value.toBool() ? 1 : 0) : value.toDouble();
            // Must come before the cast: converting NaN or a double beyond the range of qint64 is
            // undefined. At the bound, 1e13 seconds make 1e16 milliseconds, which still fits.
            if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13)
                return dropped(value, "seconds");
            // Fractions are floored as in floorSeconds(), so -1.5 becomes -2 seconds also before
            // 1970.
            return stored(QDateTime::fromMSecsSinceEpoch(qint64(std::floor(seconds)) * 1000, Qt::UTC));
        }
        return dropped(value, "seconds");
    case SyncAttributeKind::data:
        if (value.isString()) {
            // Decoding stops at the first character that is not base64, so a damaged text is
            // dropped and no partial bytes are stored.
            auto decoded = QByteArray::fromBase64Encoding(
                value.toString().toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
            if (decoded)
                return stored(decoded.decoded);
        }
        return dropped(value, "base64 data");
    // JSON attributes are applied member by member elsewhere, so a value other than null that
    // arrives here is dropped.
    case SyncAttributeKind::json:
        break;
    }
    return dropped(value, "JSON members");
}

// The names appear in the reasons that dropped() builds.
QString syncJsonKindName(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::Type::Null:
        return QStringLiteral("null");
    case JsonValue::Type::Bool:
        return QStringLiteral("boolean");
    case JsonValue::Type::Number:
        return QStringLiteral("number");
    case JsonValue::Type::String:
        return QStringLiteral("string");
    case JsonValue::Type::Array:
        return QStringLiteral("array");
    case JsonValue::Type::Object:
        return QStringLiteral("object");
    }
    return {};
}
