// JSON calls of the application-support layer: JSON text to values and values to JSON bytes or text.
// Pure functions; any thread.
#pragma once

#include "foundation/json_value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <optional>

/// The value of a JSON text (any value at the top level); none when the text is no valid JSON.
std::optional<JsonValue> fromJSON(QStringView text);
std::optional<JsonValue> fromJSON(QByteArrayView utf8);

/// Compact UTF-8 JSON with sorted keys and unescaped slashes, so equal values give equal bytes.
QByteArray toJSONData(const JsonValue& value);
/// As above for a QVariant tree (see `JsonValue::fromVariantStrict`); empty bytes, and a warning in the log, when
/// the value holds something JSON cannot (byte buffer, URL, date, non-finite number, unknown kind).
QByteArray toJSONData(const QVariant& value);

/// `toJSONData` as text; empty on failure.
QString toJSONString(const JsonValue& value);
QString toJSONString(const QVariant& value);
