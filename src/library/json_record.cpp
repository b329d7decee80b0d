/*
 * Reads members of a JSON object with a sticky error, and loads and saves such files whole. A
 * caller parses with readJsonFile, hands the value to a JsonRecordReader, reads the members and
 * then checks ok() once, because the first failure makes later reads return nothing.
 */
#include "library/json_record.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

JsonRecordReader::JsonRecordReader(const JsonValue& value)
    : m_decoder(value.toObject())
{
    // With the error set here, each later read gives up at once.
    if (!value.isObject())
        fail(QStringLiteral("the file holds no JSON object"));
}

void JsonRecordReader::fail(const QString& reason)
{
    // Later failures must not replace the first reason.
    if (m_error.isEmpty())
        m_error = reason;
}

template <class T> std::optional<T> JsonRecordReader::read(const QString& key, bool required, const QString& wrongKind)
{
    std::optional<T> value;
    if (!ok())
        return value;
    // A false result means the wrong kind; success without a value means the member is absent or
    // null, which matters only if it is required.
    if (!m_decoder.decodeIfPresent(key, value))
        fail(wrongKind);
    else if (!value && required)
        fail(QStringLiteral("the member \"%1\" is missing").arg(key));
    return value;
}

QString JsonRecordReader::requiredString(const QString& key)
{
    // The empty string also stands for a refused record, so ok() must be checked before the result
    // is used.
    return read<QString>(key, true, QStringLiteral("the member \"%1\" is not a string").arg(key)).value_or(QString());
}

qint64 JsonRecordReader::requiredInteger(const QString& key)
{
    return read<qint64>(key, true, QStringLiteral("the member \"%1\" is not an integer").arg(key)).value_or(0);
}

QMap<QString, qint64> JsonRecordReader::requiredIntegerMap(const QString& key)
{
    // Chosen ahead of decoding and used only if that fails: {"a": 5} is "not an object", {"a":
    // {"x": "y"}} has a value that is "not an integer".
    const QString wrongKind = m_decoder.object().value(key).isObject()
        ? QStringLiteral("a value of \"%1\" is not an integer").arg(key)
        : QStringLiteral("the member \"%1\" is not an object").arg(key);
    return read<QMap<QString, qint64>>(key, true, wrongKind).value_or(QMap<QString, qint64>());
}

std::optional<QString> JsonRecordReader::optionalString(const QString& key)
{
    return read<QString>(key, false, QStringLiteral("the member \"%1\" is not a string").arg(key));
}

std::optional<qint64> JsonRecordReader::optionalInteger(const QString& key)
{
    return read<qint64>(key, false, QStringLiteral("the member \"%1\" is not an integer").arg(key));
}

std::optional<JsonValue> readJsonFile(const QString& path, QString* error, qint64 maxSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    if (file.size() > maxSize) {
        *error = QStringLiteral("the file is larger than %1 bytes (%2)").arg(maxSize).arg(file.size());
        return std::nullopt;
    }
    // Asks for one byte more than allowed, so a file that grew after the size check is still
    // noticed.
    const QByteArray bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize) {
        *error = QStringLiteral("the file is larger than %1 bytes").arg(maxSize);
        return std::nullopt;
    }
    // read() returns the bytes it got even after an error, so a cut-off file shows up only here.
    if (file.error() != QFile::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    JsonParseError parseError;
    std::optional<JsonValue> value = JsonValue::parse(QByteArrayView(bytes), &parseError);
    if (!value)
        *error = QStringLiteral("not valid JSON: ") + parseError.toString();
    return value;
}

bool writeJsonFileAtomically(const QString& path, const JsonValue& value, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = value.toJson(JsonWritePretty | JsonWriteSortedKeys | JsonWriteWithoutEscapingSlashes);
    // Until commit() succeeds the old file is untouched; returning early discards the temporary
    // one.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// 1999 ms gives 1.
qint64 currentUnixSeconds() { return QDateTime::currentMSecsSinceEpoch() / 1000; }
