/*
 * Sorts a private copy of the samples once, reads every percentile from it by rank, and formats
 * the result as one line.
 */
#include "stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veltro9::bench {
namespace {

double NearestRank(const std::vector<double>& sorted, double percent) {
    // For 10 samples, p99 gives ceil(9.9) = 10, index 9. The clamp needs at least one sample,
    // which Summarise ensures by returning early when there are none.
    const auto rank = static_cast<size_t>(std::ceil(percent / 100.0 * double(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

Summary Summarise(std::vector<double> samples) {
    Summary summary;
    if (samples.empty()) return summary;
    std::sort(samples.begin(), samples.end());
    summary.count = samples.size();
    summary.min = samples.front();
    summary.p1 = NearestRank(samples, 1);
    summary.median = NearestRank(samples, 50);
    summary.p90 = NearestRank(samples, 90);
    summary.p99 = NearestRank(samples, 99);
    summary.max = samples.back();
    return summary;
}

std::string FormatSummary(const Summary& s, const char* unit) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "n=%zu  min %.3f  p1 %.3f  median %.3f  p90 %.3f  p99 %.3f  max %.3f %s", s.count,
                  s.min, s.p1, s.median, s.p90, s.p99, s.max, unit);
    return line;
}

}  // namespace veltro9::bench
