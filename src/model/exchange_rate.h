// The exchange-rate lookup as the data model sees it: one module per open library that sets a
// document's rate, rate day and converted amount.
#pragma once

#include "foundation/decimal.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

class DocumentSchema;

/// A library's exchange-rate module. Called on the thread of the document's context; an
/// implementation that fetches applies the answer later on the library's main context.
class ZRExchangeRate {
public:
    virtual ~ZRExchangeRate();

    /// Sets `exchangeRate`, `exchangeRateDate` and `amount` from a cache, or fetches the rate of the
    /// document's day (today when it has no date) and applies it when it arrives.
    virtual void updateExchangeRateForDocument(DocumentSchema& document) = 0;

    /// gross × rate, rounded to two fraction digits with plain rounding.
    static Decimal applyExchangeRate(const Decimal& rate, const Decimal& gross);
};

/// An exchange-rate module over a table of known rates, for tests and for callers without network:
/// a known (day, from, to) rate is applied at once; any other request is only counted.
class ZRMemoryExchangeRate : public ZRExchangeRate {
public:
    void setRate(const QDate& day, const QString& fromCurrency, const QString& toCurrency, const Decimal& rate);
    void updateExchangeRateForDocument(DocumentSchema& document) override;

    /// Number of `updateExchangeRateForDocument` calls so far.
    int requestCount() const;
    /// Uids of the documents asked for whose day and pair no rate was known.
    QStringList unansweredDocumentUids() const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, Decimal> m_rates; // "yyyy-MM-dd from to"
    int m_requests = 0;
    QStringList m_unanswered;
};
