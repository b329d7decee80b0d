// The cost of a log call whose level is filtered out: trace lines sit on paths that run for
// every record, so a dropped line must cost next to nothing.
#include <benchmark/benchmark.h>

#include "foundation/log.h"

static void BM_LogFiltered(benchmark::State& state)
{
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    for (auto _ : state)
        log().trace(QStringLiteral("#bench dropped"));
}
BENCHMARK(BM_LogFiltered);

BENCHMARK_MAIN();
