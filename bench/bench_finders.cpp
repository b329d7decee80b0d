// The finders over one page of receipt text (dates, currency amounts, bank details), checking an
// IBAN, and the classifier's token string of the page; each call reuses the expressions built once
// per process.
#include "analysis/classifier.h"
#include "analysis/receipt_parser_bank.h"
#include "analysis/receipt_parser_currency.h"
#include "analysis/receipt_parser_date.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

// Four header lines, 40 item lines and a payment line. Each item line carries two amounts, one
// marked EUR and one €, so the page holds 80. One date is written in digits and one with a month
// name, and the IBAN stands in groups of four.
QString pageText()
{
    QString text = QStringLiteral("ACME GmbH\nHauptstr. 12\n12345 Berlin\nRechnung Nr. 4711 vom 12.03.2024\n");
    // The first arg fills %1 and the second %2, giving positions 0 to 39 with article numbers 1000
    // to 1039.
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("Pos %1  Artikel Nummer %2   3 x 12,50 EUR   37,50 €\n").arg(i).arg(1000 + i);
    text += QStringLiteral("Zahlbar bis 26. März 2024 auf DE89 3704 0044 0532 0130 00\n");
    return text;
}

void BM_DateFinder(benchmark::State& state)
{
    // Built ahead of the loop, so its cost stays out of the timing.
    const QString text = pageText();
    const ZRReceiptParserDate finder;
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.findDatesInText(text, false));
}
BENCHMARK(BM_DateFinder);

void BM_CurrencyFinder(benchmark::State& state)
{
    const QString text = pageText();
    ZRReceiptParserCurrency finder;
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.findInText(text, false, QStringLiteral("EUR")));
}
BENCHMARK(BM_CurrencyFinder);

void BM_BankFinder(benchmark::State& state)
{
    const QString text = pageText();
    const ZRReceiptParserBank finder;
    for (auto _ : state)
        benchmark::DoNotOptimize(finder.findBankInfoInText(text));
}
BENCHMARK(BM_BankFinder);

void BM_ValidateIBAN(benchmark::State& state)
{
    const ZRReceiptParserBank bank;
    // The page's IBAN with its spaces removed, 22 characters.
    const QString iban = QStringLiteral("DE89370400440532013000");
    for (auto _ : state)
        benchmark::DoNotOptimize(bank.validateIBAN(iban));
}
BENCHMARK(BM_ValidateIBAN);

void BM_ClassifierTokenString(benchmark::State& state)
{
    const QString text = pageText();
    // Called on the class itself, so no object is set up beforehand.
    for (auto _ : state)
        benchmark::DoNotOptimize(ZRClassifier::tokenStringForText(text));
}
BENCHMARK(BM_ClassifierTokenString);

} // namespace

BENCHMARK_MAIN();
