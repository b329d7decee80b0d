/*
 * Keeps one replaceable callback in a function-local static and asks it anew on each lookup, so no
 * library pointer is cached here.
 */
#include "ui/zr_library_access.h"

namespace {

ZRCurrentLibraryProvider& provider()
{
    static ZRCurrentLibraryProvider current;
    return current;
}

} // namespace

void zrSetCurrentLibraryProvider(ZRCurrentLibraryProvider newProvider) { provider() = std::move(newProvider); }

bool zrHasCurrentLibraryProvider() { return bool(provider()); }

ZRQuorvelLibrary* zrCurrentLibrary() { return provider() ? provider()() : nullptr; }

QString zrDescribePointer(const void* pointer)
{
    if (!pointer)
        return QStringLiteral("(null)");
    // Base 16 without padding: address 255 gives "0xff".
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}
