// The transaction-file reader. Each input is read twice: as a whole file, and as the payload of a
// file whose header fits it (a fuzzer cannot forge the checksum, so this reaches the records). A
// file that reads is written again and must read back to the same records, and every member of
// every record goes through the value conversions of each attribute kind.
#include "fuzz_support.h"
#include "sync/change_record.h"
#include "sync/transaction.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr SyncAttributeKind kKinds[] = { SyncAttributeKind::text, SyncAttributeKind::flag, SyncAttributeKind::integer,
    SyncAttributeKind::decimal, SyncAttributeKind::days, SyncAttributeKind::seconds, SyncAttributeKind::data,
    SyncAttributeKind::json, SyncAttributeKind::reference };

void checkTransaction(const SyncTransaction& transaction)
{
    const QByteArray written = writeTransaction(transaction.changes, transaction.header.t);
    SyncTransactionReadError error;
    const std::optional<SyncTransaction> again = readTransaction(written, &error);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->changes.size() == transaction.changes.size());
    for (size_t i = 0; i < transaction.changes.size(); ++i)
        FUZZ_CHECK(again->changes[i] == transaction.changes[i]);

    for (const JsonValue& record : transaction.changes) {
        for (const auto& member : record.toObject()) {
            for (const SyncAttributeKind kind : kKinds)
                (void)syncValueFromRecord(kind, member.second);
        }
    }
}

/// Reads the file; true when it read, otherwise `error` says why.
bool readAndCheck(QByteArrayView file, SyncTransactionReadError& error)
{
    const std::optional<SyncTransaction> transaction = readTransaction(file, &error);
    if (!transaction) {
        (void)error.toString();
        return false;
    }
    checkTransaction(*transaction);
    return true;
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
    SyncTransactionReadError error;
    readAndCheck(bytes, error);

    QByteArray file = QStringLiteral(R"({"c":"%1","s":%2,"t":1700000000,"v":1})")
                          .arg(syncTransactionChecksum(bytes))
                          .arg(bytes.size())
                          .toUtf8();
    file += '\n';
    file += bytes;
    // With a header that fits, only a record line or the file's bounds can refuse it.
    if (!readAndCheck(file, error))
        FUZZ_CHECK(error.error == SyncTransactionError::invalidRecord
            || error.error == SyncTransactionError::tooManyRecords || error.error == SyncTransactionError::tooLarge);
    return 0;
}
