#pragma once
// Order statistics of a set of measured durations, and their plain-text line for the report.

#include <cstddef>
#include <string>
#include <vector>

namespace veltro9::bench {

struct Summary {
    size_t count = 0;
    double min = 0, p1 = 0, median = 0, p90 = 0, p99 = 0, max = 0;
};

// Nearest-rank percentiles (the value at rank ceil(p/100 * n)); all zero for no samples.
Summary Summarise(std::vector<double> samples);

// "n=1000  min 0.101  p1 ...  max 3.250 ms" with the values in the unit given.
std::string FormatSummary(const Summary& summary, const char* unit);

}  // namespace veltro9::bench
