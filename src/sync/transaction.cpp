/*
 * Builds and reads checksummed batches of JSON records. Writing joins the records into a payload
 * first, because the header carries its length and hash; reading checks both against the bytes
 * before any record is parsed. SyncTransactionRecords::open() does those checks and next() then
 * walks the payload line by line; readTransaction() is a loop over the two that keeps every
 * record.
 */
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

// All four members must be there in the right type. The version number itself is left to open(),
// so a header with `v` 2 that is otherwise complete is reported as unsupportedVersion, not as
// invalidHeader.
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
    // Indexed by the enum's number, so the order must match SyncTransactionError: invalidRecord is
    // 5 and the sixth name. A new enumerator needs its name at the same place, or toString() reads
    // past the array.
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
    // The 32 digest bytes give 43 characters, as the one "=" of padding is left out.
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray writeTransaction(const std::vector<JsonValue>& changes, qint64 time)
{
    QByteArray payload;
    // Line feeds stand between records only, and they count in `s`: records of 10 and 20 bytes
    // make a payload of 31. No changes give an empty payload with `s` 0, which open() accepts as a
    // file of no records.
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

std::optional<SyncTransactionRecords> SyncTransactionRecords::open(QByteArray data, SyncTransactionReadError* error)
{
    auto fail = [&](SyncTransactionError kind, QString detail = {}) -> std::optional<SyncTransactionRecords> {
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
    // The header's own line feed is required, even when no payload follows.
    if (start >= data.size() || end < 0)
        return fail(SyncTransactionError::invalidHeader);
    const auto header = decodeHeader(QByteArrayView(data).sliced(start, end - start));
    if (!header)
        return fail(SyncTransactionError::invalidHeader);
    if (header->v != 1)
        return fail(SyncTransactionError::unsupportedVersion, QStringLiteral("v=") + QString::number(header->v));
    const QByteArrayView payload = QByteArrayView(data).sliced(end + 1);
    // Compared before hashing: it costs nothing, and a file cut short is reported as
    // dataCorruption instead of invalidChecksum. Line feeds skipped before the header are not part
    // of the length, but one added at the end is.
    if (payload.size() != header->s)
        return fail(SyncTransactionError::dataCorruption);
    if (syncTransactionChecksum(payload) != header->c)
        return fail(SyncTransactionError::invalidChecksum);

    // Counted before anything is parsed: the parsed records take many times the bytes of their lines.
    qsizetype lines = 0;
    // The last line has no line feed, so it ends at the payload's size, and the step past it ends
    // the loop. For "a\n\nb" the lines start at 0, 2 and 3; the blank one is not counted, which
    // gives 2.
    for (qsizetype from = 0; from <= payload.size();) {
        qsizetype to = payload.indexOf('\n', from);
        if (to < 0)
            to = payload.size();
        if (to > from && ++lines > kSyncTransactionMaxRecords)
            return fail(SyncTransactionError::tooManyRecords,
                QStringLiteral("more than ") + QString::number(kSyncTransactionMaxRecords)
                    + QStringLiteral(" records"));
        from = to + 1;
    }
    SyncTransactionRecords records;
    // `payload` is a view into `data`, so the move comes after its last use. Positions are offsets
    // from the start of the file, line feeds before the header included.
    records.m_data = std::move(data);
    records.m_header = *header;
    records.m_pos = end + 1;
    records.m_count = lines;
    return records;
}

std::optional<JsonValue> SyncTransactionRecords::next(SyncTransactionReadError* error)
{
    // Ends by the count from open(), not by position, so blank lines after the last record are
    // never visited. At the end `error` stays untouched; callers tell the end from a bad line by
    // asking atEnd() first.
    while (m_given < m_count) {
        qsizetype lineEnd = m_data.indexOf('\n', m_pos);
        if (lineEnd < 0)
            lineEnd = m_data.size();
        const qsizetype lineStart = m_pos;
        m_pos = lineEnd + 1;
        ++m_line;
        if (lineEnd == lineStart)
            continue;
        JsonParseError parseError;
        auto record = JsonValue::parse(QByteArrayView(m_data).sliced(lineStart, lineEnd - lineStart), &parseError);
        if (!record) {
            // Puts the reader at its end, so no record after a bad one is given.
            m_given = m_count;
            if (error)
                *error = SyncTransactionReadError { SyncTransactionError::invalidRecord,
                    QStringLiteral("payload line %1: ").arg(m_line) + parseError.toString() };
            return std::nullopt;
        }
        ++m_given;
        return record;
    }
    return std::nullopt;
}

std::optional<SyncTransaction> readTransaction(QByteArrayView data, SyncTransactionReadError* error)
{
    // The view's bytes outlive the reader, which never leaves this call: no copy is needed.
    std::optional<SyncTransactionRecords> records
        = SyncTransactionRecords::open(QByteArray::fromRawData(data.data(), data.size()), error);
    if (!records)
        return std::nullopt;
    SyncTransaction transaction { records->header(), {} };
    transaction.changes.reserve(size_t(records->recordCount()));
    while (!records->atEnd()) {
        std::optional<JsonValue> record = records->next(error);
        // Inside this loop none can only mean a bad record; the records read so far are dropped,
        // so a file is taken whole or not at all.
        if (!record)
            return std::nullopt;
        transaction.changes.push_back(std::move(*record));
    }
    return transaction;
}

QString syncTransactionPath(const QString& clientFolder, qint64 index, const QString& extension)
{
    // A negative index counts as 0, and a path that cannot be built comes back as an empty string.
    return qvNestedDirectoryURL(quint64(std::max<qint64>(index, 0)), clientFolder, extension, true).value_or(QString());
}

bool transactionWriteInitalChanges(const QString& packagePath, const QString& /*workspaceId*/,
    const QString& localClientId, const std::vector<JsonValue>& changes)
{
    // Taken once, so the header's time and each `created` filled in below are the same second.
    const qint64 now = nowSeconds();
    std::vector<JsonValue> records;
    records.reserve(changes.size());
    for (const JsonValue& change : changes) {
        if (!change.isObject())
            continue;
        JsonValue record = change;
        JsonObject& object = record.asObject();
        // The test is for a usable type, not just presence: a `_v` of 0 or 7 stays, while one that
        // gives no integer becomes 0. The three members below follow the same pattern, so a
        // `_deleted` that is not a boolean becomes false.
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
        // Both the path builder and the writer fill `error`, so one log line serves either
        // failure. An index 0 file that is already there is left as it is, and the call returns
        // false.
        if (syncWriteFile(writeTransaction(records, now), *path, SyncWriteMode::createOnly, &error, packagePath)
            == SyncWriteResult::written)
            return true;
    }
    log().error(QStringLiteral("Error writing changes: ") + error);
    return false;
}
