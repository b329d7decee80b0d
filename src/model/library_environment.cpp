/*
 * Keeps a library's shared objects and settings behind one mutex and lets free functions look them
 * up from a context. The getters return copies made under the lock, so a caller's document library
 * stays alive even if another thread swaps it meanwhile. The free functions go through
 * zrLibraryEnvironment and fall back to null or default values when it gives null, so their
 * callers need no check of their own for a missing environment.
 */
#include "model/library_environment.h"

#include "model/document_library.h"
#include "model/exchange_rate.h"
#include "model/schema.h"
#include "store/object_context.h"

ZRLibraryEnvironment::ZRLibraryEnvironment()
    : m_defaultCurrencyCode(zrFallbackCurrencyCode())
{
}

ZRLibraryEnvironment::~ZRLibraryEnvironment() = default;

std::shared_ptr<ZRDocumentLibrary> ZRLibraryEnvironment::documentLibrary() const
{
    std::lock_guard lock(m_mutex);
    return m_documentLibrary;
}

void ZRLibraryEnvironment::setDocumentLibrary(std::shared_ptr<ZRDocumentLibrary> library)
{
    std::lock_guard lock(m_mutex);
    m_documentLibrary = std::move(library);
}

std::shared_ptr<ZRExchangeRate> ZRLibraryEnvironment::exchangeRateModule() const
{
    std::lock_guard lock(m_mutex);
    return m_exchangeModule;
}

void ZRLibraryEnvironment::setExchangeRateModule(std::shared_ptr<ZRExchangeRate> module)
{
    std::lock_guard lock(m_mutex);
    m_exchangeModule = std::move(module);
}

QString ZRLibraryEnvironment::defaultCurrencyCode() const
{
    std::lock_guard lock(m_mutex);
    return m_defaultCurrencyCode;
}

void ZRLibraryEnvironment::setDefaultCurrencyCode(const QString& code)
{
    std::lock_guard lock(m_mutex);
    m_defaultCurrencyCode = code;
}

QString ZRLibraryEnvironment::deviceId() const
{
    {
        std::lock_guard lock(m_mutex);
        // An empty identifier counts as not set, so setDeviceId with an empty string brings back
        // the user default.
        if (!m_deviceId.isEmpty())
            return m_deviceId;
    }
    // The lock is released by now: qvDeviceId() takes a mutex of its own and may write settings,
    // and the other getters need not wait for that.
    return qvDeviceId();
}

void ZRLibraryEnvironment::setDeviceId(const QString& deviceId)
{
    std::lock_guard lock(m_mutex);
    m_deviceId = deviceId;
}

ZRLibraryFacts ZRLibraryEnvironment::facts() const { return ZRLibraryFacts(); }

std::optional<ZRTemplateLibraryInfo> ZRLibraryEnvironment::templateLibraryInfo() const { return std::nullopt; }

ZRValueContext ZRLibraryEnvironment::valueContext() const
{
    ZRValueContext context = ZRValueContext::withoutLibrary();
    // The getter locks for itself. Holding m_mutex here would lock a non-recursive mutex twice.
    context.currencyCode = defaultCurrencyCode();
    // facts() is virtual, so a derived library's month-first setting reaches the context through
    // this call.
    context.monthFirst = facts().monthFirst;
    return context;
}

ZRLibraryEnvironment* zrLibraryEnvironment(const ObjectContext* moc)
{
    // An environment of another class gives null too, as does a context whose environment() is
    // null.
    return moc ? dynamic_cast<ZRLibraryEnvironment*>(moc->environment()) : nullptr;
}

std::shared_ptr<ZRDocumentLibrary> zrDocumentLibrary(const ObjectContext* moc)
{
    const ZRLibraryEnvironment* environment = zrLibraryEnvironment(moc);
    return environment ? environment->documentLibrary() : nullptr;
}

std::shared_ptr<ZRExchangeRate> zrExchangeRateModule(const ObjectContext* moc)
{
    const ZRLibraryEnvironment* environment = zrLibraryEnvironment(moc);
    return environment ? environment->exchangeRateModule() : nullptr;
}

ZRLibraryFacts zrLibraryFacts(const ObjectContext* moc)
{
    const ZRLibraryEnvironment* environment = zrLibraryEnvironment(moc);
    return environment ? environment->facts() : ZRLibraryFacts();
}

ZRValueContext zrValueContext(const ObjectContext* moc)
{
    const ZRLibraryEnvironment* environment = zrLibraryEnvironment(moc);
    return environment ? environment->valueContext() : ZRValueContext::withoutLibrary();
}

ZRTemplateLibraryInfo zrTemplateLibraryInfo(const ObjectContext* moc)
{
    const ZRLibraryEnvironment* environment = zrLibraryEnvironment(moc);
    // A missing environment and an environment without info both become none here, so the one
    // default below covers both.
    const std::optional<ZRTemplateLibraryInfo> info = environment ? environment->templateLibraryInfo() : std::nullopt;
    return info.value_or(ZRTemplateLibraryInfo());
}
