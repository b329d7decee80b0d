// The status-file reader: any file content reads or is refused without a fault, and a status that
// reads is written again and reads back the same (but for the write time it is stamped with).
#include "fuzz_support_files.h"
#include "library/sync_status.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzWriteInput(QStringLiteral("status-5.json"), data, size);
    const std::optional<SyncStatus> status = readSyncStatus(path);
    if (!status)
        return 0;
    const QString copy = fuzzFolder().filePath(QStringLiteral("copy/status-5.json"));
    FUZZ_CHECK(writeSyncStatus(copy, *status));
    std::optional<SyncStatus> again = readSyncStatus(copy);
    FUZZ_CHECK(again.has_value());
    again->lastSync = status->lastSync;
    FUZZ_CHECK(*again == *status);
    return 0;
}
