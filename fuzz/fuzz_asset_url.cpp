// The asset-URL parser: any text parses or is refused without a fault; a parsed URL names a file
// inside its client's asset folder, and the URL built from it parses back to the same values.
#include "fuzz_support.h"
#include "library/asset_url.h"
#include "library/library_package.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)queryDictionary(text);
    const std::optional<AssetInfo> info = assetInfoFromAssetUrl(text);
    if (!info)
        return 0;
    FUZZ_CHECK(isIdentifierText(info->clientId));
    FUZZ_CHECK(info->index >= 0);
    const std::optional<AssetInfo> again = assetInfoFromAssetUrl(assetUrlFromAssetInfo(*info));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *info);
    return 0;
}
