#include "library/json_record.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

JsonRecordReader::JsonRecordReader(const JsonValue& value)
    : m_value(value)
{
    if (!value.isObject())
        fail(QStringLiteral("the file holds no JSON object"));
}

void JsonRecordReader::fail(const QString& reason)
{
    if (m_error.isEmpty())
        m_error = reason;
}

const JsonValue* JsonRecordReader::member(const QString& key, bool required)
{
    if (!ok())
        return nullptr;
    const JsonValue* found = m_value.toObject().find(key);
    if (!found || found->isNull()) {
        if (required)
            fail(QStringLiteral("the member \"%1\" is missing").arg(key));
        return nullptr;
    }
    return found;
}

QString JsonRecordReader::requiredString(const QString& key)
{
    const JsonValue* found = member(key, true);
    if (!found)
        return QString();
    if (!found->isString())
        fail(QStringLiteral("the member \"%1\" is not a string").arg(key));
    return found->toString();
}

qint64 JsonRecordReader::requiredInteger(const QString& key)
{
    const JsonValue* found = member(key, true);
    if (!found)
        return 0;
    const std::optional<qint64> number = found->toInt64();
    if (!number) {
        fail(QStringLiteral("the member \"%1\" is not an integer").arg(key));
        return 0;
    }
    return *number;
}

QMap<QString, qint64> JsonRecordReader::requiredIntegerMap(const QString& key)
{
    QMap<QString, qint64> map;
    const JsonValue* found = member(key, true);
    if (!found)
        return map;
    if (!found->isObject()) {
        fail(QStringLiteral("the member \"%1\" is not an object").arg(key));
        return map;
    }
    for (const auto& [name, value] : found->toObject()) {
        const std::optional<qint64> number = value.toInt64();
        if (!number) {
            fail(QStringLiteral("a value of \"%1\" is not an integer").arg(key));
            return {};
        }
        map.insert(name, *number);
    }
    return map;
}

std::optional<QString> JsonRecordReader::optionalString(const QString& key)
{
    const JsonValue* found = member(key, false);
    if (!found)
        return std::nullopt;
    if (!found->isString()) {
        fail(QStringLiteral("the member \"%1\" is not a string").arg(key));
        return std::nullopt;
    }
    return found->toString();
}

std::optional<qint64> JsonRecordReader::optionalInteger(const QString& key)
{
    const JsonValue* found = member(key, false);
    if (!found)
        return std::nullopt;
    const std::optional<qint64> number = found->toInt64();
    if (!number)
        fail(QStringLiteral("the member \"%1\" is not an integer").arg(key));
    return number;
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
    const QByteArray bytes = file.read(maxSize + 1);
    if (bytes.size() > maxSize) {
        *error = QStringLiteral("the file is larger than %1 bytes").arg(maxSize);
        return std::nullopt;
    }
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
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

qint64 currentUnixSeconds() { return QDateTime::currentMSecsSinceEpoch() / 1000; }
