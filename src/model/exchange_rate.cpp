/*
 * Answers rate requests from a table in memory. A rate is entered under a text key of day and
 * currency pair; a request builds the same key from the document and, when it finds a rate, writes
 * rate, rate day and converted amount into the document. One mutex guards the table, the counter
 * and the unanswered uids.
 */
#include "model/exchange_rate.h"

#include "model/document_values.h"
#include "model/schema.h"
#include "zimkit/date.h"
#include "zimkit/decimal.h"

ZRExchangeRate::~ZRExchangeRate() = default;

Decimal ZRExchangeRate::applyExchangeRate(const Decimal& rate, const Decimal& gross) { return twoDigits(gross * rate); }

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

void ZRMemoryExchangeRate::updateExchangeRateForDocument(DocumentSchema& document)
{
    const QDateTime day = dayStart(document.date().isValid() ? document.date() : QDateTime::currentDateTime());
    const QString key = day.date().toString(Qt::ISODate) + QLatin1Char(' ') + qvCurrencyCode(document)
        + QLatin1Char(' ') + defaultCurrencyCode(document);
    std::optional<Decimal> rate;
    {
        // The lock ends before the document is changed, so its setters run without the mutex held.
        std::lock_guard lock(m_mutex);
        ++m_requests;
        const auto known = m_rates.constFind(key);
        if (known != m_rates.constEnd())
            rate = *known;
        else
            m_unanswered.append(document.uid());
    }
    if (!rate)
        return;
    const std::optional<Decimal> gross = qvGross(document);
    document.setExchangeRate(*rate);
    document.setExchangeRateDate(day);
    // Without a gross the amount is cleared, though rate and day are stored.
    document.setAmount(gross ? std::optional<Decimal>(applyExchangeRate(*rate, *gross)) : std::nullopt);
}
