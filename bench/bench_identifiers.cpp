// Making a new identifier (qvUUID) and the base-32 text of 16 bytes: both run for every inserted
// record and every import.
#include <benchmark/benchmark.h>

#include "foundation/identifiers.h"

static void BM_qvUUID(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(qvUUID());
}
BENCHMARK(BM_qvUUID);

static void BM_qvBase32Encode16Bytes(benchmark::State& state)
{
    const QByteArray bytes = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    for (auto _ : state)
        benchmark::DoNotOptimize(qvBase32Encode(bytes));
}
BENCHMARK(BM_qvBase32Encode16Bytes);

BENCHMARK_MAIN();
