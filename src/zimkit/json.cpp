/*
 * Hands parsing and writing to JsonValue. The text writers go through the byte writers, and both
 * of those use kOptions, so text and bytes cannot differ in layout.
 */
#include "zimkit/json.h"

#include "foundation/log.h"

namespace {

constexpr JsonWriteOptions kOptions = JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes;

} // namespace

std::optional<JsonValue> fromJSON(QStringView text) { return JsonValue::parse(text); }

std::optional<JsonValue> fromJSON(QByteArrayView utf8) { return JsonValue::parse(utf8); }

QByteArray toJSONData(const JsonValue& value) { return value.toJson(kOptions); }

QByteArray toJSONData(const QVariant& value)
{
    // The whole tree is converted before anything is written, so a refused value gives empty bytes
    // and never a partial document.
    const auto json = JsonValue::fromVariantStrict(value);
    if (!json) {
        log().warn(QStringLiteral("#json value of type %1 cannot be written as JSON")
                       .arg(QLatin1String(value.metaType().name())));
        return {};
    }
    return json->toJson(kOptions);
}

QString toJSONString(const JsonValue& value) { return QString::fromUtf8(toJSONData(value)); }

QString toJSONString(const QVariant& value) { return QString::fromUtf8(toJSONData(value)); }
