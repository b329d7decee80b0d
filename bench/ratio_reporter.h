// Benchmarks put each figure beside a plain program or a peer command doing the same work in the
// same run. This reporter prints as usual, keeps every benchmark's time per iteration (of every
// repetition) and its "peak_rss_MB" counter, and prints the pairs' figures and ratios at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Summary {
        double median = 0;
        double low = 0;
        double high = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            m_times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
            if (const auto peak = run.counters.find("peak_rss_MB"); peak != run.counters.end())
                m_peak[run.run_name.function_name] = peak->second.value;
        }
    }

    /// The median and range of a benchmark's time per iteration, in the unit it reports.
    std::optional<Summary> times(const std::string& name) const
    {
        const auto found = m_times.find(name);
        if (found == m_times.end() || found->second.empty())
            return std::nullopt;
        std::vector<double> v = found->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return Summary { n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back() };
    }

    /// "what: <ours> T (low-high), <theirs> T (low-high), ratio R×", and the peak memories when both
    /// benchmarks report them; nothing when either did not run.
    void printRatio(const char* what, const std::string& ours, const char* oursLabel, const std::string& theirs,
        const char* theirsLabel, const char* unit = "ms") const
    {
        const std::optional<Summary> a = times(ours);
        const std::optional<Summary> b = times(theirs);
        if (!a || !b || b->median <= 0)
            return;
        std::printf("%s: %s %.4g %s (%.4g-%.4g), %s %.4g %s (%.4g-%.4g), ratio %.2fx\n", what, oursLabel, a->median,
            unit, a->low, a->high, theirsLabel, b->median, unit, b->low, b->high, a->median / b->median);
        const auto pa = m_peak.find(ours);
        const auto pb = m_peak.find(theirs);
        if (pa != m_peak.end() && pb != m_peak.end() && pb->second > 0)
            std::printf("%s: peak memory %s %.1f MB, %s %.1f MB, ratio %.2fx\n", what, oursLabel, pa->second,
                theirsLabel, pb->second, pa->second / pb->second);
    }

private:
    std::map<std::string, std::vector<double>> m_times;
    std::map<std::string, double> m_peak;
};

/// Runs the benchmarks the command line selects, then `report` with their figures (the ratios it
/// prints), and shuts the benchmark library down; the application object exists already.
template <class Report> int runRatioBenchmarks(int& argc, char** argv, Report report)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    report(reporter);
    benchmark::Shutdown();
    return 0;
}

inline int runRatioBenchmarks(int& argc, char** argv)
{
    return runRatioBenchmarks(argc, argv, [](RatioReporter&) {});
}
