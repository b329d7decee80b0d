#include "sync/transaction.h"

#include "foundation/identifiers.h"
#include "foundation/index_path.h"
#include "foundation/json_helpers.h"
#include "foundation/log.h"
#include "sync/file_access.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>

namespace {

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

std::optional<SyncTransactionHeader> decodeHeader(QByteArrayView line)
{
    const auto json = JsonValue::parse(line);
    if (!json || !json->isObject())
        return std::nullopt;
    const JsonValue& v = (*json)["v"];
    const JsonValue& c = (*json)["c"];
    const JsonValue& t = (*json)["t"];
    const JsonValue& s = (*json)["s"];
    const auto version = v.toInt64();
    const auto time = t.toInt64();
    const auto size = s.toInt64();
    if (!version || !c.isString() || !time || !size)
        return std::nullopt;
    return SyncTransactionHeader { *version, c.toString(), *time, *size };
}

} // namespace

QString SyncTransactionReadError::toString() const
{
    static const char* const names[] = { "invalidChecksum", "invalidHeader", "dataCorruption", "missingData",
        "unsupportedVersion", "invalidRecord", "tooLarge", "tooManyRecords" };
    QString text = QString::fromLatin1(names[int(error)]);
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail;
    return text;
}

QString syncTransactionChecksum(QByteArrayView payload)
{
    const QByteArray digest = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray writeTransaction(const std::vector<JsonValue>& changes, qint64 time)
{
    QByteArray payload;
    for (size_t i = 0; i < changes.size(); ++i) {
        if (i > 0)
            payload += '\n';
        payload += qvJSONSafeValue(changes[i]).toUtf8();
    }
    JsonObject header;
    header.insert(QStringLiteral("v"), JsonValue(qint64(1)));
    header.insert(QStringLiteral("c"), JsonValue(syncTransactionChecksum(payload)));
    header.insert(QStringLiteral("t"), JsonValue(time));
    header.insert(QStringLiteral("s"), JsonValue(qint64(payload.size())));
    QByteArray file = JsonValue(std::move(header)).toJson(qvJSONEncoder().options());
    file += '\n';
    file += payload;
    return file;
}

std::optional<SyncTransaction> readTransaction(QByteArrayView data, SyncTransactionReadError* error)
{
    auto fail = [&](SyncTransactionError kind, QString detail = {}) -> std::optional<SyncTransaction> {
        if (error)
            *error = SyncTransactionReadError { kind, std::move(detail) };
        return std::nullopt;
    };
    if (data.isEmpty())
        return fail(SyncTransactionError::missingData);
    if (data.size() > kSyncTransactionMaxFileBytes)
        return fail(SyncTransactionError::tooLarge, QString::number(data.size()) + QStringLiteral(" bytes"));
    qsizetype start = 0;
    while (start < data.size() && data[start] == '\n')
        ++start;
    const qsizetype end = data.indexOf('\n', start);
    if (start >= data.size() || end < 0)
        return fail(SyncTransactionError::invalidHeader);
    const auto header = decodeHeader(data.sliced(start, end - start));
    if (!header)
        return fail(SyncTransactionError::invalidHeader);
    if (header->v != 1)
        return fail(SyncTransactionError::unsupportedVersion, QStringLiteral("v=") + QString::number(header->v));
    const QByteArrayView payload = data.sliced(end + 1);
    if (payload.size() != header->s)
        return fail(SyncTransactionError::dataCorruption);
    if (syncTransactionChecksum(payload) != header->c)
        return fail(SyncTransactionError::invalidChecksum);

    // Counted before anything is parsed: the parsed records take many times the bytes of their lines.
    qsizetype lines = 0;
    for (qsizetype start = 0; start <= payload.size();) {
        qsizetype end = payload.indexOf('\n', start);
        if (end < 0)
            end = payload.size();
        if (end > start && ++lines > kSyncTransactionMaxRecords)
            return fail(SyncTransactionError::tooManyRecords,
                QStringLiteral("more than ") + QString::number(kSyncTransactionMaxRecords)
                    + QStringLiteral(" records"));
        start = end + 1;
    }
    SyncTransaction transaction { *header, {} };
    transaction.changes.reserve(size_t(lines));
    qsizetype lineStart = 0;
    int lineNumber = 0;
    while (lineStart <= payload.size()) {
        qsizetype lineEnd = payload.indexOf('\n', lineStart);
        if (lineEnd < 0)
            lineEnd = payload.size();
        ++lineNumber;
        if (lineEnd > lineStart) {
            JsonParseError parseError;
            auto record = JsonValue::parse(payload.sliced(lineStart, lineEnd - lineStart), &parseError);
            if (!record)
                return fail(SyncTransactionError::invalidRecord,
                    QStringLiteral("payload line %1: ").arg(lineNumber) + parseError.toString());
            transaction.changes.push_back(std::move(*record));
        }
        lineStart = lineEnd + 1;
    }
    return transaction;
}

QString syncTransactionPath(const QString& clientFolder, qint64 index, const QString& extension)
{
    return qvNestedDirectoryURL(quint64(std::max<qint64>(index, 0)), clientFolder, extension, true).value_or(QString());
}

bool transactionWriteInitalChanges(const QString& packagePath, const QString& /*workspaceId*/,
    const QString& localClientId, const std::vector<JsonValue>& changes)
{
    const qint64 now = nowSeconds();
    std::vector<JsonValue> records;
    records.reserve(changes.size());
    for (const JsonValue& change : changes) {
        if (!change.isObject())
            continue;
        JsonValue record = change;
        JsonObject& object = record.asObject();
        if (!object.value(QStringLiteral("_v")).toInt64())
            object.insert(QStringLiteral("_v"), JsonValue(qint64(0)));
        if (!object.value(QStringLiteral("_id")).isString())
            object.insert(QStringLiteral("_id"), JsonValue(qvUUID()));
        if (!object.value(QStringLiteral("_deleted")).isBool())
            object.insert(QStringLiteral("_deleted"), JsonValue(false));
        if (!object.value(QStringLiteral("created")).toInt64())
            object.insert(QStringLiteral("created"), JsonValue(now));
        records.push_back(std::move(record));
    }
    const QString folder = QDir(packagePath).filePath(QStringLiteral("transactions/") + localClientId);
    QString error;
    const auto path = qvNestedDirectoryURL(0, folder, QStringLiteral(".dat"), true, &error);
    if (path) {
        if (syncWriteFile(writeTransaction(records, now), *path, SyncWriteMode::createOnly, &error, packagePath)
            == SyncWriteResult::written)
            return true;
    }
    log().error(QStringLiteral("Error writing changes: ") + error);
    return false;
}
