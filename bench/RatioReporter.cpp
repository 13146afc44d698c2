// SPDX-License-Identifier: GPL-3.0-or-later
#include "RatioReporter.h"

#include <cstdio>

std::string HumanTime(double seconds) {
    char text[32];
    if (seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    else if (seconds >= 1e-6)
        std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    return text;
}

RatioReporter::RatioReporter(OutputOptions options) : benchmark::ConsoleReporter(options) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred || run.iterations == 0)
            continue;
        const double seconds =
            run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const double wall =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        const std::string name = run.run_name.function_name;
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median") {
                m_seconds[name] = seconds;
                m_wallSeconds[name] = wall;
            }
        } else {
            m_seconds.try_emplace(name, seconds);
            m_wallSeconds.try_emplace(name, wall);
        }
    }
    benchmark::ConsoleReporter::ReportRuns(runs);
}

std::optional<double> RatioReporter::seconds(const std::string& name) const {
    const auto found = m_seconds.find(name);
    // Zero or negative times count as absent, so a caller can divide by the result.
    if (found == m_seconds.end() || found->second <= 0)
        return std::nullopt;
    return found->second;
}

std::optional<double> RatioReporter::wallSeconds(const std::string& name) const {
    const auto found = m_wallSeconds.find(name);
    if (found == m_wallSeconds.end() || found->second <= 0)
        return std::nullopt;
    return found->second;
}
