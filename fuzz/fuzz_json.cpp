// The JSON parser: any bytes parse or are refused without a fault, and whatever parses is written
// by every writer layout into text that parses back to an equal value.
#include "foundation/json_value.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>

namespace {

/// Reads every number through each of its conversions, as the readers of records do.
void touchNumbers(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::Type::Number:
        (void)value.toInt64();
        (void)value.toDecimal();
        (void)value.toDouble();
        break;
    case JsonValue::Type::Array:
        for (const JsonValue& element : value.toArray())
            touchNumbers(element);
        break;
    case JsonValue::Type::Object:
        for (const auto& member : value.toObject())
            touchNumbers(member.second);
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    JsonParseError error;
    const std::optional<JsonValue> value = JsonValue::parse(bytes, &error);
    if (!value) {
        FUZZ_CHECK(error.offset >= 0 && error.offset <= bytes.size());
        (void)error.toString();
        return 0;
    }
    // Valid UTF-8 survives the way through QString unchanged, so the text overload agrees.
    const std::optional<JsonValue> fromText = JsonValue::parse(QStringView(QString::fromUtf8(bytes)));
    FUZZ_CHECK(fromText.has_value() && *fromText == *value);
    touchNumbers(*value);
    (void)value->toVariant();
    const JsonWriteOptions layouts[] = { JsonWriteCompact, JsonWritePretty | JsonWriteSortedKeys,
        JsonWritePretty | JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes };
    for (const JsonWriteOptions options : layouts) {
        const QByteArray text = value->toJson(options);
        const std::optional<JsonValue> again = JsonValue::parse(QByteArrayView(text));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(*again == *value);
    }
    return 0;
}
