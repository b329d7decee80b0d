// The feature script's bridge made and dropped once per document, as the import does, 50 bridges
// per iteration: on a worker thread, which keeps its script engine from one bridge to the next,
// beside the main thread, which makes a new engine for every bridge (as every thread did before).
// Prints the time per bridge of both and their ratio.
#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include "foundation/log.h"
#include "import/feature_script.h"
#include "import/javascript_engine_pool.h"

#include <QCoreApplication>

#include <cstdlib>
#include <thread>

namespace {

constexpr int kBridges = 50;

void makeBridges()
{
    for (int i = 0; i < kBridges; ++i) {
        JavascriptFeaturesAPI script;
        if (!script.hasScript())
            std::abort();
    }
}

void BM_FeatureBridgesOnAWorker(benchmark::State& state)
{
    const int before = JavascriptEngineLease::enginesMade();
    for (auto _ : state)
        std::thread(makeBridges).join();
    state.counters["engines_per_iteration"]
        = double(JavascriptEngineLease::enginesMade() - before) / state.iterations();
}
BENCHMARK(BM_FeatureBridgesOnAWorker)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

void BM_FeatureBridgesWithANewEngineEach(benchmark::State& state)
{
    const int before = JavascriptEngineLease::enginesMade();
    for (auto _ : state)
        makeBridges();
    state.counters["engines_per_iteration"]
        = double(JavascriptEngineLease::enginesMade() - before) / state.iterations();
}
BENCHMARK(BM_FeatureBridgesWithANewEngineEach)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ZimLog::sharedObject().setMaximumLevel(ZimLogLevelWarning);
    return runRatioBenchmarks(argc, argv, [&](RatioReporter& reporter) {
        reporter.printRatio("50 feature-script bridges", "BM_FeatureBridgesOnAWorker", "worker, engine kept",
            "BM_FeatureBridgesWithANewEngineEach", "a new engine each");
    });
}
