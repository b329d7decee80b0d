// The package description reader ("info.json"): any file content reads or is refused without a
// fault, and a description that reads is written again and reads back the same.
#include "fuzz_support_files.h"
#include "library/document_read_error.h"
#include "library/sync_info_file.h"

#include <QDir>
#include <QFileInfo>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzWriteInput(QStringLiteral("info.json"), data, size);
    const std::optional<SyncInfoFile> info = readInfoFile(path);
    (void)checkInfoFileForOpening(info);
    if (!info)
        return 0;
    const QString copy = fuzzFolder().filePath(QStringLiteral("copy/info.json"));
    QDir().mkpath(QFileInfo(copy).absolutePath());
    FUZZ_CHECK(writeInfoFile(copy, *info));
    FUZZ_CHECK(readInfoFile(copy) == info);
    return 0;
}
