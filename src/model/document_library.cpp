#include "model/document_library.h"

#include <mutex>

ZRDocumentLibrary::~ZRDocumentLibrary() = default;

namespace {
std::mutex g_libraryMutex;
std::weak_ptr<ZRDocumentLibrary> g_library;
} // namespace

void zrSetCurrentDocumentLibrary(const std::shared_ptr<ZRDocumentLibrary>& library)
{
    std::lock_guard lock(g_libraryMutex);
    g_library = library;
}

std::shared_ptr<ZRDocumentLibrary> zrCurrentDocumentLibrary()
{
    std::lock_guard lock(g_libraryMutex);
    return g_library.lock();
}
