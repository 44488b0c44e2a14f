#pragma once
// veltro9-cli against a plant of veltro9-sim, as the tuning and step-figure benchmarks run it: the
// simulator keeping the line's time (--wire-time) and writing the exact shaft speed (--truth), the
// driver's line at 115200 before the first step.

#include <QJsonObject>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "sim_process.h"
#include "tuning/step_figures.h"

namespace veltro9::bench {

using Args = std::vector<std::string>;

Args With(Args a, const Args& b);

// veltro9-cli's JSON result (empty when it printed none); its exit status in `status`.
QJsonObject RunCli(const Args& args, int& status);

// The CLI's link to the driver once its line is at 115200, with JSON results.
Args Link(const sim::test::SimProcess& sim);

// veltro9-sim with a plant's arguments, its truth written afresh to `truthFile`, the driver's line
// moved to 115200.
class PlantProcess : public sim::test::SimProcess {
public:
    PlantProcess(const Args& plantArgs, const std::filesystem::path& truthFile, const std::filesystem::path& workDir);
};

inline constexpr double kWholeStep = std::numeric_limits<double>::infinity();

// The truth of the n-th step to `target` in the file (0 first): from the millisecond the target
// changed to it, for as long as it stayed and at most `seconds`, on the tool's clock (the driver
// taking the command).
std::vector<tuning::SpeedSample> TruthOfStep(const std::filesystem::path& path, double target, double seconds, int n = 0);

}  // namespace veltro9::bench
