// The settings file of old libraries (XML or binary property list): any content reads or is refused
// without a fault, and what reads is written again and reads back.
#include "fuzz_support_files.h"
#include "settings/quorvel_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzWriteInput(QStringLiteral("Settings.plist"), data, size);
    const std::optional<QVariantMap> values = ZRQuorvelSettings::readPropertyList(path);
    if (!values)
        return 0;
    ZRQuorvelSettings settings(QString(), *values);
    const QString copy = fuzzFolder().filePath(QStringLiteral("copy.plist"));
    ZRQuorvelSettings written(copy, *values);
    FUZZ_CHECK(written.flush());
    FUZZ_CHECK(ZRQuorvelSettings::readPropertyList(copy).has_value());
    return 0;
}
