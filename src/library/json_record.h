// Strict reading and atomic writing of the small JSON records of the library (description file,
// status file): a missing required member or one of the wrong kind refuses the whole record;
// members the record does not name are ignored.
#pragma once

#include "foundation/json_helpers.h"
#include "foundation/json_value.h"

#include <QMap>
#include <QString>

#include <optional>

/// Reads members of one JSON object through the keyed decoder, and words the first reason the
/// record was refused for the file's log line. Unlike the decoder, a null member counts as absent.
class JsonRecordReader {
public:
    explicit JsonRecordReader(const JsonValue& value);

    QString requiredString(const QString& key);
    qint64 requiredInteger(const QString& key);
    QMap<QString, qint64> requiredIntegerMap(const QString& key);
    /// Absent or null gives none; another kind refuses the record.
    std::optional<QString> optionalString(const QString& key);
    std::optional<qint64> optionalInteger(const QString& key);

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    template <class T> std::optional<T> read(const QString& key, bool required, const QString& wrongKind);
    void fail(const QString& reason);

    QvJSONKeyedDecoder m_decoder;
    QString m_error;
};

/// The largest description or status file that is read: these files hold a few hundred bytes, and
/// one in the package may come from any machine.
inline constexpr qint64 kMaxJsonRecordFileSize = 1 << 20;

/// Loads a file of at most `maxSize` bytes and parses it as JSON; none with `error` set when that
/// fails.
std::optional<JsonValue> readJsonFile(const QString& path, QString* error, qint64 maxSize = kMaxJsonRecordFileSize);

/// Writes the value pretty-printed, keys sorted, slashes unescaped, atomically (the old content
/// stays until the new one is complete). The folder must exist. False with `error` on failure.
bool writeJsonFileAtomically(const QString& path, const JsonValue& value, QString* error);

/// Whole seconds since 1970-01-01 UTC, truncated.
qint64 currentUnixSeconds();
