#include "model/exchange_rate.h"

#include "zimkit/zim_decimal.h"

namespace {

std::mutex& moduleMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ZRExchangeRate>& moduleStorage()
{
    static std::shared_ptr<ZRExchangeRate> module;
    return module;
}

} // namespace

ZRExchangeRate::~ZRExchangeRate() = default;

Decimal ZRExchangeRate::applyExchangeRate(const Decimal& rate, const Decimal& gross) { return twoDigits(gross * rate); }

std::shared_ptr<ZRExchangeRate> zrCurrentExchangeRateModule()
{
    std::lock_guard lock(moduleMutex());
    return moduleStorage();
}

void zrSetCurrentExchangeRateModule(std::shared_ptr<ZRExchangeRate> module)
{
    std::lock_guard lock(moduleMutex());
    moduleStorage() = std::move(module);
}

void ZRMemoryExchangeRate::setRate(
    const QDate& day, const QString& fromCurrency, const QString& toCurrency, const Decimal& rate)
{
    std::lock_guard lock(m_mutex);
    m_rates.insert(day.toString(Qt::ISODate) + QLatin1Char(' ') + fromCurrency + QLatin1Char(' ') + toCurrency, rate);
}

int ZRMemoryExchangeRate::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QStringList ZRMemoryExchangeRate::unansweredDocumentUids() const
{
    std::lock_guard lock(m_mutex);
    return m_unanswered;
}
