// The dashboard's computation as its worker runs it: the JSON object and its text for 10,000
// documents over two years (credits and debits in two currencies, with tax lines), 200 categories,
// 500 contacts and 300 tags, from plain values. Aim: under 200 ms.
#include <benchmark/benchmark.h>

#include "browse/dashboard_render_job.h"
#include "browse/dashboard_values.h"
#include "foundation/zim_log.h"

#include <QCoreApplication>

namespace {

ZRDashboardInput makeInput()
{
    ZRDashboardInput input;
    input.context.locale = QLocale(QLocale::German, QLocale::Germany);
    input.context.currencyCode = QStringLiteral("EUR");
    for (int t = 0; t < 300; ++t)
        input.tags.append({ QStringLiteral("tag%1").arg(t), QStringLiteral("Tag %1").arg(t) });
    const QDateTime start(QDate(2023, 1, 1), QTime(10, 0));
    for (int i = 0; i < 10000; ++i) {
        ZRDashboardDocument d;
        const bool usd = i % 10 == 0;
        d.money.currencyCode = usd ? QStringLiteral("USD") : QStringLiteral("EUR");
        d.money.defaultCurrencyCode = QStringLiteral("EUR");
        d.money.credit = i % 3 == 0;
        const Decimal gross = Decimal::fromInt(1000 + (i * 37) % 90000).scaledByPowerOf10(-2).value_or(Decimal());
        d.money.gross = gross;
        d.money.tax = gross.multiply(*Decimal::fromString(u"0.19")).value_or(Decimal()).rounded(2);
        d.money.exchangeRate = usd ? Decimal::fromString(u"0.92") : Decimal::fromString(u"1");
        d.money.amount = usd ? gross.multiply(*Decimal::fromString(u"0.92")).value_or(gross).rounded(2) : gross;
        d.date = start.addDays(i % 730);
        d.significantDate = d.date;
        d.categoryUid = QStringLiteral("cat%1").arg(i % 200);
        d.categoryTitle = QStringLiteral("Category %1").arg(i % 200);
        d.contactUid = QStringLiteral("con%1").arg(i % 500);
        d.contactTitle = QStringLiteral("Contact %1").arg(i % 500);
        d.tagUids = { QStringLiteral("tag%1").arg(i % 300), QStringLiteral("tag%1").arg((i * 7) % 300) };
        d.taxLines.insert(QStringLiteral("19"), *d.money.tax);
        input.documents.append(d);
    }
    return input;
}

void BM_DashboardJSON(benchmark::State& state)
{
    const ZRDashboardInput input = makeInput();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const std::optional<JsonObject> object = ZRDashboardValues(input).calculateValuesWithTitle();
        bytes = ZRDashboardRenderer::jsonText(*object).size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_DashboardJSON)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
