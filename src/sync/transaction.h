// Transaction files: one batch of change records of one machine, as a checksummed header line and
// one JSON line per record. Other machines read these files byte for byte, so the layout is fixed:
//     {"c":"<sha-256, url-safe base64 without =>","s":<payload bytes>,"t":<seconds>,"v":1}\n
//     <record>\n<record>...            (no line feed after the last record)
#pragma once

#include "foundation/json_value.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

/// The largest transaction file read: a bigger one is refused unread, like a damaged one. No
/// writer's batch comes near it (one batch is one save of local changes).
constexpr qint64 kSyncTransactionMaxFileBytes = 64 * 1024 * 1024;
/// The most change records one file may hold; refused like a damaged file above it.
constexpr qsizetype kSyncTransactionMaxRecords = 1000000;

/// The header line of a transaction file.
struct SyncTransactionHeader {
    qint64 v = 1; ///< format version; only 1 is read
    QString c; ///< checksum of the payload
    qint64 t = 0; ///< time of writing, whole seconds since 1970
    qint64 s = 0; ///< payload length in bytes
};

/// Why a transaction file was refused.
enum class SyncTransactionError {
    invalidChecksum,
    invalidHeader,
    dataCorruption, ///< payload length differs from the header's
    missingData,
    unsupportedVersion, ///< a header `v` other than 1: written by a newer program
    invalidRecord, ///< a record line that is not JSON
    tooLarge, ///< more bytes than kSyncTransactionMaxFileBytes
    tooManyRecords, ///< more record lines than kSyncTransactionMaxRecords
};

struct SyncTransactionReadError {
    SyncTransactionError error = SyncTransactionError::missingData;
    QString detail; ///< the parser's message for `invalidRecord`; never file content

    /// "invalidChecksum", …, with the detail after a colon when there is one.
    QString toString() const;
};

struct SyncTransaction {
    SyncTransactionHeader header;
    std::vector<JsonValue> changes; ///< in file order
};

/// The records of one transaction file, parsed one at a time: opening checks the file as
/// readTransaction() does up to the records (size, header, version, length, checksum, record
/// count), and next() parses one record line, so a reader holds the file's bytes and the record it
/// gave, never every record of a file at once. Pure; one thread at a time.
class SyncTransactionRecords {
public:
    /// The file's records, or none with `error` filled. `data` is shared, not copied.
    static std::optional<SyncTransactionRecords> open(QByteArray data, SyncTransactionReadError* error = nullptr);

    const SyncTransactionHeader& header() const { return m_header; }
    /// Non-empty record lines of the payload (each given by next() unless one is no JSON).
    qsizetype recordCount() const { return m_count; }
    qint64 payloadBytes() const { return m_header.s; }
    bool atEnd() const { return m_given == m_count; }
    /// The next record; none at the end, or with `error` (`invalidRecord`, naming the payload line)
    /// filled for a line that is no JSON, after which the reader is at its end.
    std::optional<JsonValue> next(SyncTransactionReadError* error = nullptr);

private:
    SyncTransactionRecords() = default;

    QByteArray m_data;
    SyncTransactionHeader m_header;
    qsizetype m_pos = 0; ///< where the next line starts
    qsizetype m_count = 0;
    qsizetype m_given = 0;
    int m_line = 0; ///< payload lines passed, blank ones included
};

/// The checksum text of the header: SHA-256 in base64 with "-" and "_" for "+" and "/", no "=".
QString syncTransactionChecksum(QByteArrayView payload);

/// The bytes of one transaction file holding `changes` (each written by the compact sorted
/// writer, one per line) with `time` as its header time. Pure; any thread.
QByteArray writeTransaction(const std::vector<JsonValue>& changes, qint64 time);

/// The header and every record of one file (see SyncTransactionRecords), checked in this order: data present and within
/// the size limit, header line present (line feeds before it are skipped) and decodable, version 1, payload length,
/// checksum, record count within the limit, records. Empty lines of the payload are skipped. None with `error` filled.
/// Pure; any thread.
std::optional<SyncTransaction> readTransaction(QByteArrayView data, SyncTransactionReadError* error = nullptr);

/// The file of `index` in a client's transaction folder: "<folder>/<digit count>/…/<last>.<ext>".
/// `extension` includes its dot (".dat") or is empty. Only builds the path.
QString syncTransactionPath(const QString& clientFolder, qint64 index, const QString& extension);

/// Writes transaction index 0 of `localClientId` (".dat") into the package's "transactions"
/// folder for a new library: the dictionaries of `changes`, each completed with `_v` 0, a new
/// `_id`, `_deleted` false and `created` now where they lack them. Never replaces a file. False
/// after the error line "Error writing changes: …". Caller's thread.
bool transactionWriteInitalChanges(const QString& packagePath, const QString& workspaceId, const QString& localClientId,
    const std::vector<JsonValue>& changes);
