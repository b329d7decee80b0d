// The library's working exchange-rate module: a document in a foreign currency gets the rate of its
// day, the rate day and its amount in the library's default currency, from the process's cache of
// answers or, when the day is not cached, from the exchange-rate service over the network.
#pragma once

#include "foundation/decimal.h"
#include "library/library_modules.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class ExchangeRateCache;
class QNetworkAccessManager;

/// Where the service is and how it lets us in; both are settings, and either empty means no
/// lookups. The access token is a secret: it travels only in the request and never into a log line.
struct ExchangeRateServiceSettings {
    QString host; ///< a host name (HTTPS), or a base URL; plain HTTP only to the loopback host
    QString accessToken;

    /// From the user defaults "ExchangeRateHost" and "ExchangeRateAccessToken".
    static ExchangeRateServiceSettings fromDefaults();
    /// The request URL of a day and a pair; none when a setting is empty or the host is unusable.
    std::optional<QUrl> requestUrl(const QString& dayKey, const QString& fromCode, const QString& toCode) const;
};

/// Callers come from the main thread (the model's setters) and from import workers. The cache path
/// changes the document at once, on the caller's thread in its own context; a fetch applies the
/// answer later on the main thread, in the library's main context, and saves it. Made and destroyed
/// on the main thread; lookups still in flight when it goes are dropped.
class ZRExchangeRateService : public ZRExchangeRateModule {
public:
    ZRExchangeRateService(std::shared_ptr<ExchangeRateCache> cache, ExchangeRateServiceSettings settings);
    ~ZRExchangeRateService() override;

    /// From the cache when it holds the day, else a fetch in the background.
    void updateExchangeRateForDocument(DocumentSchema& document) override;
    /// Applies the cached rate of the document's day and answers true, or answers false when the
    /// day is not cached. A cached day whose answer lists neither currency leaves the document as
    /// it is (and still answers true: fetching again would not tell more). Never fetches.
    bool updateExchangeRateFromCache(DocumentSchema& document);
    /// Fetches the day's answer, caches it and applies it to the document found again by uid;
    /// returns at once. Nothing for a document in the default currency or without settings.
    void asyncUpdateExchangeRateForDocument(DocumentSchema* document);

    /// The day whose rate a document needs: its date's day, today without one.
    static QDate rateDay(const DocumentSchema& document);

protected:
    void addObservers() override;
    void removeObservers() override;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared; // what a fetch in flight still reaches after the module went
    const ExchangeRateServiceSettings m_settings;
    QNetworkAccessManager* m_network = nullptr; // main thread; deleted there
};
