#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// The console table as usual, and after it the comparisons as ratios: what counts is how
// variants of one piece of work compare on the same machine in the same run, not their
// absolute times, which differ from machine to machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Comparison {
        std::string title;
        // Benchmark names; the first is the baseline the others are divided by.
        std::vector<std::string> names;
    };

    RatioReporter(OutputOptions options, std::vector<Comparison> comparisons);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::vector<Comparison> m_comparisons;
    // Seconds of CPU time per iteration, by benchmark name; the mean when repetitions ran. CPU
    // time rather than wall time, so that other work on a busy machine skews the ratios less
    // (every benchmark here runs on one thread).
    std::map<std::string, double> m_seconds;
};
