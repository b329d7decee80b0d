/*
 * Gives a document its exchange rate and converted amount, at once from a cached answer or later
 * from a network reply. The document is reduced to plain values on the caller's thread, the
 * request starts on the main thread, and the reply is checked, cached and then applied to the
 * document looked up again by its uid. What a running request needs lives in a shared state that
 * outlasts the service, with a flag that tells it when the service has gone.
 */
#include "import/exchange_rate_service.h"

#include "foundation/concurrency.h"
#include "foundation/log.h"
#include "import/exchange_rate_answer.h"
#include "import/exchange_rate_cache.h"
#include "library/quorvel_library.h"
#include "model/document_values.h"
#include "model/schema.h"
#include "zimkit/date.h"
#include "zimkit/url_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

#include <mutex>

namespace {

constexpr int kTransferTimeoutMs = 30000;
// The cache reads its files back with the same 1 MiB bound, so a larger value here would let
// bodies in that come back from disk cut off.
constexpr qint64 kMaximumAnswerBytes = 1 << 20;

QString codeOrUnknown(const QString& code) { return code.isEmpty() ? QStringLiteral("XXX") : code; }

// QUrl::host() gives an IPv6 address without its brackets, hence "::1" and not "[::1]".
bool isLoopbackHost(const QString& host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

QDateTime dayStartOf(const QDate& day) { return dayStart(day.startOfDay()); }

// Sets rate, rate day and amount together, so they describe the same conversion. A document
// without a gross gets its amount cleared; otherwise an amount from an earlier rate could stay
// beside the new one.
void applyRate(DocumentSchema& document, const Decimal& rate, const QDate& day)
{
    const std::optional<Decimal> gross = qvGross(document);
    document.setExchangeRate(rate);
    document.setExchangeRateDate(dayStartOf(day));
    document.setAmount(gross ? std::optional<Decimal>(ZRExchangeRate::applyExchangeRate(rate, *gross)) : std::nullopt);
}

// What a fetch remembers of its document. It holds values and no pointer, because the document
// belongs to the caller's context and may be gone when the reply comes.
struct RateRequest {
    QString uid;
    QDate day;
    QString fromCode;
    QString toCode;
};

} // namespace

// Held by the service and by each fetch under way, so a late reply still finds valid memory. The
// mutex guards `alive` alone.
struct ZRExchangeRateService::Shared {
    std::shared_ptr<ExchangeRateCache> cache;
    std::mutex mutex;
    QPointer<ZRQuorvelLibrary> library; // read on the main thread only
    bool alive = true;

    bool isAlive()
    {
        std::lock_guard lock(mutex);
        return alive;
    }

    /// Main thread: the answer of a fetch reaches the document, found again in the main context.
    void applyFetched(const RateRequest& request, const QHash<QString, Decimal>& rates)
    {
        const std::optional<Decimal> rate = exchangeRateFromAnswer(rates, request.fromCode, request.toCode);
        const QString dayKey = ExchangeRateCache::dayKey(request.day);
        log().trace(QStringLiteral("Prepare to set %1 with rate %2 for date %3")
                        .arg(request.uid, rate ? rate->toString() : QStringLiteral("none"), dayKey));
        ZRQuorvelLibrary* lib = isAlive() ? library.data() : nullptr;
        if (!lib || !lib->moc()) {
            log().warn(QStringLiteral("No valid private moc for: %1 %2").arg(request.uid, dayKey));
            return;
        }
        DocumentSchema* document = DocumentSchema::qvGetRecordWithMoc(lib->moc(), request.uid);
        if (!document) {
            log().warn(QStringLiteral("Not able to find doc again: %1").arg(request.uid));
            return;
        }
        // The document may have been given another date while the fetch ran, and the rate of the
        // old day must not be put on it. A missing rate, when the answer lists neither currency,
        // ends here too.
        if (ZRExchangeRateService::rateDay(*document) != request.day || !rate) {
            log().warn(QStringLiteral("Something does not match: %1 %2").arg(request.uid, dayKey));
            return;
        }
        applyRate(*document, *rate, request.day);
        log().trace(QStringLiteral("Setting amount for date %1").arg(dayKey));
        qvSaveAndHandleError(lib->moc());
    }
};

ExchangeRateServiceSettings ExchangeRateServiceSettings::fromDefaults()
{
    const QSettings defaults;
    return { defaults.value(QStringLiteral("ExchangeRateHost")).toString().trimmed(),
        defaults.value(QStringLiteral("ExchangeRateAccessToken")).toString().trimmed() };
}

// Builds the address in steps: scheme, checks, path, query. The scheme has to be settled before
// the checks, since a bare host name gets HTTPS and would otherwise have no host part to look at.
std::optional<QUrl> ExchangeRateServiceSettings::requestUrl(
    const QString& dayKey, const QString& fromCode, const QString& toCode) const
{
    if (host.isEmpty() || accessToken.isEmpty())
        return std::nullopt;
    QUrl url(host.contains(QLatin1String("://")) ? host : QStringLiteral("https://") + host);
    // The token must never cross the network in the clear: plain HTTP only stays on this machine.
    const bool secure = url.scheme() == QLatin1String("https")
        || (url.scheme() == QLatin1String("http") && isLoopbackHost(url.host()));
    if (!url.isValid() || url.host().isEmpty() || !secure || !url.userInfo().isEmpty())
        return std::nullopt;
    QString path = url.path();
    // Trailing slashes go first, so a base path of "/api/" and one of "/api" both give
    // "/api/exchangerate".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/exchangerate"));
    // Each value is percent-encoded by itself before the parts are joined. An "&", "=" or "+"
    // inside the token would otherwise be read as part of the query's syntax; "a&b" becomes
    // "a%26b".
    const auto item = [](const char* key, const QString& value) {
        return QLatin1String(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    url.setQuery(
        QStringList { item("t", accessToken), item("date", dayKey), item("from", fromCode), item("to", toCode) }.join(
            QLatin1Char('&')),
        QUrl::StrictMode);
    url.setFragment(QString());
    return url;
}

ZRExchangeRateService::ZRExchangeRateService(
    std::shared_ptr<ExchangeRateCache> cache, ExchangeRateServiceSettings settings)
    : m_shared(std::make_shared<Shared>())
    , m_settings(std::move(settings))
    , m_network(new QNetworkAccessManager())
{
    m_shared->cache = std::move(cache);
    zrUseURLCache(*m_network);
}

ZRExchangeRateService::~ZRExchangeRateService()
{
    // Done here and not left to the base class, because in a base destructor a virtual call no
    // longer reaches this class's removeObservers().
    setLibrary(nullptr);
    {
        // From here on isAlive() answers false, so a start still waiting in the event queue
        // returns before it uses the network, and applyFetched() returns before it uses the
        // library.
        std::lock_guard lock(m_shared->mutex);
        m_shared->alive = false;
    }
    // The model may hold the last reference on a worker thread; the network object belongs to the
    // main thread and goes there, with the lookups still in flight.
    if (qvIsMainThread())
        delete m_network;
    else
        m_network->deleteLater();
}

void ZRExchangeRateService::addObservers() { m_shared->library = library(); }

void ZRExchangeRateService::removeObservers() { m_shared->library = nullptr; }

QDate ZRExchangeRateService::rateDay(const DocumentSchema& document)
{
    const QDateTime date = document.date();
    return dayStart(date.isValid() ? date : QDateTime::currentDateTime()).date();
}

void ZRExchangeRateService::updateExchangeRateForDocument(DocumentSchema& document)
{
    if (!updateExchangeRateFromCache(document))
        asyncUpdateExchangeRateForDocument(&document);
}

// The cache key is the day alone, so the pair is picked out of the answer here. One stored answer
// can serve documents in several currencies.
bool ZRExchangeRateService::updateExchangeRateFromCache(DocumentSchema& document)
{
    const QString fromCode = codeOrUnknown(document.currencyCode());
    const QString toCode = codeOrUnknown(defaultCurrencyCode(document));
    const QDate day = rateDay(document);
    const QString dayKey = ExchangeRateCache::dayKey(day);
    bool fromFile = false;
    const std::optional<QByteArray> answer = m_shared->cache->answerForDay(dayKey, &fromFile);
    if (!answer)
        return false;
    log().trace(fromFile ? QStringLiteral("Taking rate from file cache: %1").arg(dayKey)
                         : QStringLiteral("Taking rate from mem cache: %1").arg(dayKey));
    const std::optional<QHash<QString, Decimal>> rates = parseExchangeRateAnswer(*answer);
    const std::optional<Decimal> rate = rates ? exchangeRateFromAnswer(*rates, fromCode, toCode) : std::nullopt;
    if (rate)
        applyRate(document, *rate, day);
    else
        log().info(QStringLiteral("#xchange No rate for %1 on %2").arg(document.uid(), dayKey));
    return true;
}

// Everything needed from the document is read here, on the caller's thread, before the work moves
// to the main thread; the lambdas below must not capture `document`.
void ZRExchangeRateService::asyncUpdateExchangeRateForDocument(DocumentSchema* document)
{
    // Equal currencies would give a rate of 1, so nothing is sent.
    if (!document || document->currencyCode() == defaultCurrencyCode(*document))
        return;
    RateRequest request { document->uid(), rateDay(*document), codeOrUnknown(document->currencyCode()),
        codeOrUnknown(defaultCurrencyCode(*document)) };
    const QString dayKey = ExchangeRateCache::dayKey(request.day);
    const std::optional<QUrl> url = m_settings.requestUrl(dayKey, request.fromCode, request.toCode);
    if (!url) {
        log().debug(QStringLiteral("#xchange No exchange-rate service set; no lookup for %1").arg(request.uid));
        return;
    }
    std::shared_ptr<Shared> shared = m_shared;
    QPointer<QNetworkAccessManager> network = m_network;
    // Time may pass between queueing this and running it. The QPointer turns null when the network
    // object is deleted, and isAlive() covers the span in which it only waits for deletion.
    const auto start = [shared, network, request, dayKey, url = *url] {
        if (!network || !shared->isAlive())
            return;
        // The query carries the access token: the log gets the address without it.
        log().debug(QStringLiteral("#xchange GET %1 for %2").arg(url.toString(QUrl::RemoveQuery), request.uid));
        QNetworkRequest get(url);
        // A transfer that times out finishes with a network error and so takes the same way out as
        // other failures.
        get.setTransferTimeout(kTransferTimeoutMs);
        QNetworkReply* reply = network->get(get);
        // With `network` as the context object the handler runs on that object's thread and is
        // disconnected when it is deleted.
        QObject::connect(reply, &QNetworkReply::finished, network, [shared, reply, request, dayKey] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Reads one byte past the limit so that an oversized body can be told from one that
            // just fits: 1,048,577 bytes are refused, 1,048,576 are not.
            const QByteArray body = reply->read(kMaximumAnswerBytes + 1);
            if (reply->error() != QNetworkReply::NoError || status != 200 || body.isEmpty()
                || body.size() > kMaximumAnswerBytes) {
                log().warn(QStringLiteral("Some error while fetching exchange data: status %1, network error %2")
                               .arg(status)
                               .arg(int(reply->error())));
                return;
            }
            const std::optional<QHash<QString, Decimal>> rates = parseExchangeRateAnswer(body);
            if (!rates) {
                log().warn(QStringLiteral("#xchange The answer for %1 is no rate list; nothing cached").arg(dayKey));
                return;
            }
            // Stored before it is applied, so the day is cached even when the document has been
            // deleted or redated in the meantime.
            shared->cache->store(dayKey, body);
            shared->applyFetched(request, *rates);
        });
    };
    // A QNetworkAccessManager may only be used on its own thread. A worker therefore queues the
    // start there, while the main thread can call it directly, as get() does not wait for the
    // reply.
    if (qvIsMainThread())
        start();
    else
        QMetaObject::invokeMethod(m_network, start, Qt::QueuedConnection);
}
