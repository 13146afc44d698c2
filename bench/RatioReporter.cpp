#include "RatioReporter.h"

#include <cstdio>
#include <ostream>
#include <utility>

namespace {

std::string humanTime(double seconds) {
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
    return text;
}

} // namespace

RatioReporter::RatioReporter(OutputOptions options, std::vector<Comparison> comparisons)
    : benchmark::ConsoleReporter(options), m_comparisons(std::move(comparisons)) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred || run.iterations == 0)
            continue;
        const double seconds =
            run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const std::string name = run.run_name.str();
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "mean")
                m_seconds[name] = seconds;
        } else {
            m_seconds.try_emplace(name, seconds);
        }
    }
    benchmark::ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    std::ostream& out = GetOutputStream();
    bool first = true;
    for (const Comparison& comparison : m_comparisons) {
        const auto baseline = m_seconds.find(comparison.names.front());
        // A filter may have left the baseline out; then there is nothing to divide by.
        if (baseline == m_seconds.end() || baseline->second <= 0)
            continue;
        if (first) {
            out << "\nRatios (CPU time per iteration, baseline = first line of each group)\n";
            first = false;
        }
        out << "\n" << comparison.title << "\n";
        for (const std::string& name : comparison.names) {
            const auto found = m_seconds.find(name);
            if (found == m_seconds.end())
                continue;
            const double ratio = found->second / baseline->second;
            char line[160];
            // Two decimals read best side by side; a tiny ratio keeps two significant digits
            // rather than showing as 0.00.
            std::snprintf(line, sizeof line,
                          ratio >= 0.01 ? "  %-44s %12s %10.2fx\n" : "  %-44s %12s %10.2gx\n",
                          name.c_str(), humanTime(found->second).c_str(), ratio);
            out << line;
        }
    }
    benchmark::ConsoleReporter::Finalize();
}
