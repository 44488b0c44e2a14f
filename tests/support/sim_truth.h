#pragma once
// The simulator's --truth file (its exact speed every millisecond) and a step's response cut from
// it, timed as a step's samples are: from the run command on.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tuning/step_figures.h"

namespace veltro9::sim::test {

struct TruthRow {
    double seconds, target, setpoint, speed;
};

inline std::vector<TruthRow> ReadTruth(const std::string& path) {
    std::ifstream file(path);
    std::vector<TruthRow> rows;
    std::string line;
    std::getline(file, line);  // header
    while (std::getline(file, line)) {
        TruthRow row{};
        if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf", &row.seconds, &row.target, &row.setpoint, &row.speed) == 4)
            rows.push_back(row);
    }
    return rows;
}

// The exact speed from the run command to `target` on, for `seconds`.
inline std::vector<tuning::SpeedSample> TruthOfStep(const std::vector<TruthRow>& rows, double target, double seconds) {
    std::vector<tuning::SpeedSample> samples;
    double start = -1;
    for (const TruthRow& row : rows) {
        if (start < 0 && row.target == target) start = row.seconds - 0.001;  // written at the tick after the command
        if (start >= 0 && row.seconds - start <= seconds) samples.push_back({row.seconds - start, row.speed});
    }
    return samples;
}

}  // namespace veltro9::sim::test
