// Hot helpers that run for every record: identifiers.
#include <benchmark/benchmark.h>

#include "foundation/zim_log.h"

static void BM_LogFiltered(benchmark::State& state)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    for (auto _ : state)
        log().trace(QStringLiteral("#bench dropped"));
}
BENCHMARK(BM_LogFiltered);

BENCHMARK_MAIN();
