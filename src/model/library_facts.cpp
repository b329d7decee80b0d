/*
 * Holds one process-wide source of library facts behind a mutex.
 */
#include "model/library_facts.h"

#include <mutex>

namespace {

std::mutex& providerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<ZRLibraryFacts()>& providerStorage()
{
    static std::function<ZRLibraryFacts()> provider;
    return provider;
}

} // namespace

ZRLibraryFacts zrCurrentLibraryFacts()
{
    std::function<ZRLibraryFacts()> provider;
    {
        std::lock_guard lock(providerMutex());
        provider = providerStorage();
    }
    // Runs on a copy after the lock is released, so a provider may itself call
    // zrSetLibraryFactsProvider without deadlock. An empty function gives the default facts.
    return provider ? provider() : ZRLibraryFacts();
}

void zrSetLibraryFactsProvider(std::function<ZRLibraryFacts()> provider)
{
    std::lock_guard lock(providerMutex());
    providerStorage() = std::move(provider);
}
