// The old-format store reader and the record conversion: any file as "Database.sqlite" opens or is
// refused without a fault, and a store that opens converts; every asset it makes names a file that is
// there.
#include "fuzz_support_files.h"
#include "library/asset_url.h"
#include "library/legacy_record_conversion.h"
#include "model/legacy_store.h"

#include <QDir>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString database = fuzzWriteInput(QStringLiteral("Database.sqlite"), data, size);
    const std::unique_ptr<LegacyStoreReader> store = LegacyStoreReader::open(database, nullptr);
    if (!store)
        return 0;
    const QString assets = fuzzFolder().filePath(QStringLiteral("assets"));
    QDir(assets).removeRecursively();
    QDir().mkpath(assets);
    QDir().mkpath(fuzzFolder().filePath(QStringLiteral("Documents")));
    const std::optional<std::vector<JsonValue>> records = convertLegacyRecords(
        *store, { fuzzFolder().filePath(QStringLiteral("Documents")), QStringLiteral("client"), assets }, nullptr);
    if (!records)
        return 0;
    for (const JsonValue& record : *records)
        for (const char* member : { "asset", "assetOriginal" })
            if (record[member].isString())
                FUZZ_CHECK(assetInfoFromAssetUrl(record[member].toString()).has_value());
    return 0;
}
