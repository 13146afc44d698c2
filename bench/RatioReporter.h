// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// The console table as usual, and the figures kept for the ratios printed after it: what
// counts is how pieces of work compare on the same machine in the same run, not their
// absolute times, which differ from machine to machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(OutputOptions options);

    void ReportRuns(const std::vector<Run>& runs) override;

    // Seconds of CPU time per iteration: the median when repetitions ran. CPU time rather than
    // wall time, so that other work on a busy machine skews the ratios less (every benchmark
    // here runs on one thread).
    std::optional<double> seconds(const std::string& name) const;
    // The same in wall time, for what is measured by how long someone waits.
    std::optional<double> wallSeconds(const std::string& name) const;

private:
    std::map<std::string, double> m_seconds;
    std::map<std::string, double> m_wallSeconds;
};

// A time for a table: "12.3 ms".
std::string HumanTime(double seconds);
