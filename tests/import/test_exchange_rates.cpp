#include "import/exchange_rate_answer.h"
#include "import/exchange_rate_cache.h"
#include "import/exchange_rate_service.h"

#include "import_fixture.h"
#include "log_capture.h"
#include "loopback_http_server.h"
#include "zimkit/decimal.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QString kToken = QStringLiteral("q4RtP.mZkYe-8Hs2LcNvJw");

/// A loopback HTTP server that answers every request with the status and body set last.
class RateServer {
public:
    RateServer()
        : m_server([this](const LoopbackHttpServer::Request&) -> std::optional<QByteArray> {
            const QByteArray status
                = QByteArray::number(m_status) + (m_status == 200 ? " OK" : " Internal Server Error");
            return LoopbackHttpServer::response(status, "text/plain", m_body);
        })
    {
    }

    QString host() const { return m_server.url().toString(); }
    void respond(int status, const QByteArray& body)
    {
        m_status = status;
        m_body = body;
    }
    /// The query items of the requests so far, decoded.
    QList<QUrlQuery> requests() const
    {
        QList<QUrlQuery> queries;
        for (const auto& request : m_server.requests())
            queries.append(QUrlQuery(request.target));
        return queries;
    }
    QStringList paths() const
    {
        QStringList paths;
        for (const auto& request : m_server.requests())
            paths.append(request.target.path());
        return paths;
    }

private:
    int m_status = 200;
    QByteArray m_body;
    LoopbackHttpServer m_server;
};

/// A library whose exchange-rate module is the service over `server`, with a cache in `folder`.
struct RatedLibrary {
    RatedLibrary(const QString& folder, const QString& host)
        : cache(std::make_shared<ExchangeRateCache>(folder))
        , open(services(cache, host))
    {
    }
    static LibraryServices services(const std::shared_ptr<ExchangeRateCache>& cache, const QString& host)
    {
        LibraryServices services;
        services.makeExchangeRate = [cache, host] {
            return std::make_unique<ZRExchangeRateService>(cache, ExchangeRateServiceSettings { host, kToken });
        };
        return services;
    }
    ZRExchangeRateService& module() { return *dynamic_cast<ZRExchangeRateService*>(open.library.exchangeModule()); }

    /// A saved document of 100 in `currency` dated 2024-03-12, in a library whose default is USD.
    DocumentSchema* document(const QString& currency, const QDate& day = QDate(2024, 3, 12))
    {
        ObjectContext* moc = open.library.moc();
        DocumentSchema::setDefaultCurrencyCode(moc, QStringLiteral("USD"));
        auto* document = qvMakeDocumentSchemaWithMOC(moc);
        document->setCurrencyCode(currency);
        document->setGross(Decimal::fromInt(100));
        document->setDate(day.startOfDay());
        EXPECT_TRUE(qvSaveAndHandleError(moc));
        return document;
    }

    std::shared_ptr<ExchangeRateCache> cache;
    OpenLibrary open;
};

Decimal decimal(const char* text) { return *Decimal::fromString(QString::fromLatin1(text)); }

} // namespace

TEST(ExchangeRateAnswer, RatesOfAPairAndAnswersThatAreRefused)
{
    const auto rates = parseExchangeRateAnswer("USD\t1.1\nGBP\t0.85\r\nUSD\t1.2\n\n");
    ASSERT_TRUE(rates);
    EXPECT_EQ(rates->value(QStringLiteral("USD")), decimal("1.2")) << "a later line overrides";
    struct Case {
        const char* from;
        const char* to;
        std::optional<Decimal> rate;
    };
    const QList<Case> cases {
        { "EUR", "USD", decimal("1.2") }, // the base currency is never listed
        { "USD", "EUR", *qvDecimalNumberByDividingBy(Decimal::fromInt(1), decimal("1.2")) },
        { "GBP", "USD", *qvDecimalNumberByDividingBy(Decimal::fromInt(1), decimal("0.85")) * decimal("1.2") },
        { "EUR", "EUR", Decimal::fromInt(1) },
        { "JPY", "CHF", std::nullopt }, // neither listed: the answer says nothing about the pair
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchangeRateFromAnswer(*rates, QString::fromLatin1(c.from), QString::fromLatin1(c.to)), c.rate)
            << c.from << "->" << c.to;

    for (const QByteArray& refused : { QByteArray(), QByteArray("\n"), QByteArray("USD\t1.1\nGBP"),
             QByteArray("USD\t1.1\nGB\t0.8"), QByteArray("USD\t0"), QByteArray("USD\t-1"), QByteArray("USD\tabc"),
             QByteArray("<html>busy</html>"), QByteArray("USD\t1.1\n\xff\xfe") })
        EXPECT_EQ(parseExchangeRateAnswer(refused), std::nullopt) << refused.toStdString();
}

TEST(ExchangeRateService, FetchesOnceThenAnswersFromMemoryAndAfterARestartFromTheFile)
{
    QTemporaryDir folder;
    RateServer server;
    server.respond(200, "USD\t1.1\nGBP\t0.85\n");
    LogCapture logs;
    {
        RatedLibrary rated(folder.path(), server.host());
        DocumentSchema* euro = rated.document(QStringLiteral("EUR"));
        rated.module().updateExchangeRateForDocument(*euro);
        ASSERT_TRUE(waitUntil([&] { return euro->exchangeRate().has_value(); }));
        EXPECT_EQ(euro->exchangeRate(), decimal("1.1"));
        EXPECT_EQ(euro->amount(), decimal("110"));
        EXPECT_EQ(euro->exchangeRateDate(), QDate(2024, 3, 12).startOfDay());
        EXPECT_FALSE(euro->hasChanges()) << "the answer is saved";
        ASSERT_EQ(server.requests().size(), 1);
        const QUrlQuery query = server.requests().first();
        EXPECT_EQ(server.paths().first(), QStringLiteral("/exchangerate"));
        EXPECT_EQ(query.queryItems(QUrl::FullyDecoded),
            (QList<std::pair<QString, QString>> { { QStringLiteral("t"), kToken },
                { QStringLiteral("date"), QStringLiteral("2024-03-12") },
                { QStringLiteral("from"), QStringLiteral("EUR") }, { QStringLiteral("to"), QStringLiteral("USD") } }));
        EXPECT_EQ(readFileText(QDir(folder.path()).filePath(QStringLiteral("2024-03-12"))), "USD\t1.1\nGBP\t0.85\n");

        // Another pair of the same day: from memory, without a request.
        DocumentSchema* pound = rated.document(QStringLiteral("GBP"));
        EXPECT_TRUE(rated.module().updateExchangeRateFromCache(*pound));
        EXPECT_EQ(pound->amount(), decimal("129.41"));
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_EQ(logs.count(QStringLiteral("Taking rate from mem cache: 2024-03-12")), 1);
    }
    // A new process: an empty memory, the day's file.
    RatedLibrary restarted(folder.path(), server.host());
    DocumentSchema* euro = restarted.document(QStringLiteral("EUR"));
    restarted.module().updateExchangeRateForDocument(*euro);
    EXPECT_EQ(euro->amount(), decimal("110"));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(logs.count(QStringLiteral("Taking rate from file cache: 2024-03-12")), 1);
    for (const QString& message : logs.messages())
        EXPECT_FALSE(message.contains(kToken)) << message.toStdString();
}

TEST(ExchangeRateService, AFailedOrUselessAnswerWritesNothing)
{
    QTemporaryDir folder;
    RateServer server;
    RatedLibrary rated(folder.path(), server.host());
    struct Case {
        const char* what;
        int status;
        QByteArray body;
    };
    const QList<Case> cases {
        { "status 500", 500, "USD\t1.1\n" },
        { "an empty body", 200, "" },
        { "a cut-off answer", 200, "USD\t1.1\nGB" },
    };
    for (const Case& c : cases) {
        server.respond(c.status, c.body);
        LogCapture logs;
        DocumentSchema* euro = rated.document(QStringLiteral("EUR"));
        const qsizetype before = server.requests().size();
        rated.module().asyncUpdateExchangeRateForDocument(euro);
        ASSERT_TRUE(waitUntil([&] {
            return logs.count(QStringLiteral("Some error while fetching exchange data")) == 1
                || logs.count(QStringLiteral("#xchange The answer for 2024-03-12 is no rate list")) == 1;
        })) << c.what;
        EXPECT_EQ(server.requests().size(), before + 1) << c.what;
        EXPECT_FALSE(QFileInfo::exists(QDir(folder.path()).filePath(QStringLiteral("2024-03-12")))) << c.what;
        EXPECT_FALSE(rated.module().updateExchangeRateFromCache(*euro)) << c.what << ": nothing cached";
        EXPECT_EQ(euro->exchangeRate(), std::nullopt) << c.what;
    }

    // A good answer that lists neither currency: cached, and the document keeps its values.
    server.respond(200, "GBP\t0.85\n");
    DocumentSchema* yen = rated.document(QStringLiteral("JPY"));
    LogCapture logs;
    rated.module().asyncUpdateExchangeRateForDocument(yen);
    ASSERT_TRUE(waitUntil([&] { return logs.count(QStringLiteral("Something does not match: ")) == 1; }));
    EXPECT_EQ(yen->exchangeRate(), std::nullopt);
    EXPECT_TRUE(rated.module().updateExchangeRateFromCache(*yen));
    EXPECT_EQ(yen->exchangeRate(), std::nullopt);

    // The document moves to another day while its lookup is in flight: the answer is kept, the
    // document is left for the new day's lookup.
    server.respond(200, "USD\t1.1\n");
    DocumentSchema* euro = rated.document(QStringLiteral("EUR"), QDate(2024, 5, 2));
    rated.module().asyncUpdateExchangeRateForDocument(euro);
    euro->setDate(QDate(2024, 5, 3).startOfDay());
    ASSERT_TRUE(waitUntil([&] { return logs.count(QStringLiteral("Something does not match: ")) == 2; }));
    EXPECT_EQ(euro->exchangeRate(), std::nullopt);
    EXPECT_EQ(readFileText(QDir(folder.path()).filePath(QStringLiteral("2024-05-02"))), "USD\t1.1\n");
}

TEST(ExchangeRateService, WithoutHostOrTokenOrWithAPlainRemoteHostNothingIsAsked)
{
    const QList<ExchangeRateServiceSettings> refused {
        { QString(), kToken },
        { QStringLiteral("rates.example.org"), QString() },
        { QStringLiteral("http://rates.example.org"), kToken }, // the token would travel in the clear
        { QStringLiteral("https://user:secret@rates.example.org"), kToken },
    };
    for (const ExchangeRateServiceSettings& settings : refused)
        EXPECT_EQ(settings.requestUrl(QStringLiteral("2024-03-12"), QStringLiteral("EUR"), QStringLiteral("USD")),
            std::nullopt)
            << settings.host.toStdString();
    const ExchangeRateServiceSettings plain { QStringLiteral("rates.example.org"), kToken };
    EXPECT_EQ(plain.requestUrl(QStringLiteral("2024-03-12"), QStringLiteral("A&B"), QStringLiteral("USD"))
                  ->toString(QUrl::FullyEncoded),
        QStringLiteral("https://rates.example.org/exchangerate?t=") + kToken
            + QStringLiteral("&date=2024-03-12&from=A%26B&to=USD"));

    // A document in the default currency is never fetched.
    QTemporaryDir folder;
    RateServer server;
    RatedLibrary rated(folder.path(), server.host());
    DocumentSchema* dollar = rated.document(QStringLiteral("USD"));
    rated.module().updateExchangeRateForDocument(*dollar);
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.requests().isEmpty());
}
