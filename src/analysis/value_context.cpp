#include "analysis/value_context.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex& currencyMutex()
{
    static std::mutex mutex;
    return mutex;
}

QString& currencyStorage()
{
    static QString code = QStringLiteral("USD");
    return code;
}

std::atomic<bool> g_monthFirst { false };

} // namespace

QString sharedDefaultCurrencyCode()
{
    std::lock_guard lock(currencyMutex());
    return currencyStorage();
}

void setSharedDefaultCurrencyCode(const QString& code)
{
    std::lock_guard lock(currencyMutex());
    currencyStorage() = code;
}

ZRValueContext ZRValueContext::current()
{
    ZRValueContext context;
    context.locale = QLocale();
    context.currencyCode = sharedDefaultCurrencyCode();
    context.monthFirst = g_monthFirst.load();
    return context;
}

void ZRValueContext::setSharedMonthFirst(bool monthFirst) { g_monthFirst.store(monthFirst); }
