// The payload of documents dragged onto the sidebar.
#include "browse/tree_drop.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)zrDraggedDocumentUids(payload, QStringLiteral("L"));
    return 0;
}
