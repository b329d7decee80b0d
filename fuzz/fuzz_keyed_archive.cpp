// The keyed-archive decoder of stored templates: any bytes decode or are refused without a fault,
// and what decodes is archived again into bytes that decode to an object archived the same way.
#include "fuzz_support.h"
#include "settings/template_storage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzSilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<ZRArchivedObject> object = zrUnarchive(bytes, &error);
    if (object) {
        const QByteArray archived = zrArchiveData(*object, &error);
        if (!archived.isEmpty()) {
            const std::optional<ZRArchivedObject> again = zrUnarchive(archived, &error);
            FUZZ_CHECK(again.has_value());
            FUZZ_CHECK(zrArchiveData(*again, &error) == archived);
        }
    }

    // The stored-text form of the same bytes, as settings and the pasteboard hand it over.
    const QString text
        = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const std::optional<ZRArchivedObject> stored = qvQuorvelDataUnserialize(text);
    FUZZ_CHECK(stored.has_value() == object.has_value());
    (void)zrTemplateFromStoredText(text);
    return 0;
}
