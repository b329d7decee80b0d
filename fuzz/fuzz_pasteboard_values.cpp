// Values other applications put on the clipboard: property lists or JSON, and the bank transactions
// read from them.
#include "import/pasteboard_values.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<QVariant> value = zrPasteboardPropertyList(payload);
    if (!value)
        return 0;
    for (const QVariant& transaction : value->toMap().value(QStringLiteral("transactions")).toList())
        (void)zrMoneyMoneyRecord(transaction.toMap());
    return 0;
}
