// figures_bench: whether the bounds `veltro9-cli step` states hold the truth. On smooth and noisy
// plants of veltro9-sim (--wire-time, 115200 baud) each plant is stepped again and again, and each
// figure the tool gives (rise time, overshoot, settling time, steady-state error) is compared with
// the same figure taken from the simulator's --truth (the exact shaft speed every millisecond), the
// settling time in the band the tool stated. A bound holds when |measured - truth| <= its stated
// uncertainty; the goal is that every bound holds in at least 95 % of the runs, plant by plant.
//
// Usage: figures_bench [--quick] [--check] [--runs N] [--only TEXT (the plants whose name holds it)]

#include <unistd.h>

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim_plant.h"
#include "tuning/step_figures.h"

namespace fs = std::filesystem;
using namespace veltro9::bench;

namespace {

constexpr double kGoalShare = 0.95;
constexpr int kRuns = 20;

struct Plant {
    const char* name;
    std::vector<std::string> simArgs;
    bool fastRamps;  // the judging step (R51/R52 at their fastest) rather than the operator's own
    double from, to;
};

// How often each bound held over a plant's runs.
struct Tally {
    int runs = 0;
    int held[4] = {0, 0, 0, 0};
    int judged[4] = {0, 0, 0, 0};
    int noneMeasured[4] = {0, 0, 0, 0}, noneTrue[4] = {0, 0, 0, 0};  // one says "none", the other a time
    double worst[4] = {0, 0, 0, 0};  // the largest miss beyond the bound, in the figure's unit
    double meanBound[4] = {0, 0, 0, 0};
    double meanOff[4] = {0, 0, 0, 0};
    int both[4] = {0, 0, 0, 0};  // runs in which both gave the figure  // measured - truth, signed: a figure that comes late or high
};
const char* const kFigureNames[4] = {"rise time", "overshoot", "settling time", "steady-state error"};
// Means are over the runs in which both gave the figure.
const char* const kUnits[4] = {"ms", "%", "ms", "RPM"};
const double kScales[4] = {1000, 1, 1000, 1};

void Judge(Tally& tally, int which, std::optional<double> measured, std::optional<double> bound, std::optional<double> truth) {
    ++tally.judged[which];
    if (!measured || !truth) {
        tally.held[which] += !measured && !truth;  // both say "none"
        tally.noneMeasured[which] += !measured && truth;
        tally.noneTrue[which] += measured && !truth;
        return;
    }
    ++tally.both[which];
    const double off = std::abs(*measured - *truth) - *bound;
    tally.held[which] += off <= 1e-9;
    tally.worst[which] = std::max(tally.worst[which], off * kScales[which]);
    tally.meanBound[which] += *bound * kScales[which];
    tally.meanOff[which] += (*measured - *truth) * kScales[which];
}

std::optional<double> Number(const QJsonObject& json, const char* key) {
    return json[key].isDouble() ? std::optional<double>(json[key].toDouble()) : std::nullopt;
}

bool RunPlant(const fs::path& dir, const Plant& plant, int runs, bool& allMet) {
    const fs::path truthFile = dir / "truth.csv";
    PlantProcess sim(plant.simArgs, truthFile, dir);
    const Args link = Link(sim);
    int status = 0;
    if (plant.fastRamps) RunCli(With({"set", "default_inc_acc=65535", "default_dec_acc=65535"}, link), status);
    Tally tally;
    std::vector<QJsonObject> steps;
    for (int run = 0; run < runs; ++run) {
        // The operator's step ramps for a second at R51: captured for two more, the small one for 1.5 s.
        std::vector<std::string> args{"step", "--to", std::to_string(int(plant.to)), "--yes", "--seconds",
                                      plant.fastRamps ? "1.5" : "3"};
        if (plant.from != 0) args = With(args, {"--from", std::to_string(int(plant.from))});
        const QJsonObject step = RunCli(With(args, link), status);
        if (status != 0 || step.isEmpty()) {
            std::printf("  %s: step %d failed (exit %d)\n", plant.name, run + 1, status);
            allMet = false;
            return false;
        }
        steps.push_back(step);
    }
    sim.Stop();
    double rate = 0;
    for (int run = 0; run < runs; ++run) {
        const QJsonObject& step = steps[size_t(run)];
        const auto truth = TruthOfStep(truthFile, plant.to, kWholeStep, run);
        const double band = step["settling_band_pct"].toDouble() / 100.0;
        const auto exact = veltro9::tuning::MeasureStep(truth, plant.from, plant.to);
        const auto settled = veltro9::tuning::SettlingTimeWithin(truth, plant.from, plant.to, band);
        ++tally.runs;
        rate += step["sample_rate_hz"].toDouble() / runs;
        Judge(tally, 0, Number(step, "rise_time_s"), Number(step, "rise_time_uncertainty_s"),
              exact.riseTime ? std::optional<double>(exact.riseTime->value) : std::nullopt);
        Judge(tally, 1, Number(step, "overshoot_pct"), Number(step, "overshoot_uncertainty_pct"), exact.overshootPct.value);
        Judge(tally, 2, Number(step, "settling_time_s"), Number(step, "settling_time_uncertainty_s"), settled);
        Judge(tally, 3, Number(step, "steady_state_error_rpm"), Number(step, "steady_state_error_uncertainty_rpm"),
              exact.steadyStateErrorRpm.value);
    }
    std::printf(" %s (%d runs, %.0f samples a second, band %.1f %%, noise %.1f RPM%s):\n", plant.name, tally.runs, rate,
                steps.back()["settling_band_pct"].toDouble(), steps.back()["noise_rpm"].toDouble(),
                steps.back()["current_limited"].toBool() ? ", current-limited" : "");
    for (int which = 0; which < 4; ++which) {
        const double share = tally.judged[which] ? double(tally.held[which]) / tally.judged[which] : 0;
        const bool met = share >= kGoalShare;
        allMet = allMet && met;
        const int measured = std::max(1, tally.both[which]);
        std::printf("  %-18s held %2d/%2d = %5.1f %%  measured-truth %+7.2f %-3s bound ±%7.2f worst miss %6.2f [goal >= 95 %%: %s]%s\n",
                    kFigureNames[which], tally.held[which], tally.judged[which], share * 100,
                    tally.meanOff[which] / measured, kUnits[which], tally.meanBound[which] / measured, tally.worst[which],
                    met ? "met" : "MISSED",
                    tally.noneMeasured[which] + tally.noneTrue[which]
                        ? (" (none measured where the truth has one: " + std::to_string(tally.noneMeasured[which]) +
                           ", the reverse: " + std::to_string(tally.noneTrue[which]) + ")").c_str()
                        : "");
    }
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, check = false;
    int runs = 0;
    std::string only;  // a part of the plants' names to run alone
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else if (std::strcmp(argv[i], "--check") == 0) check = true;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
        else {
            std::fprintf(stderr, "usage: figures_bench [--quick] [--check] [--runs N] [--only TEXT]\n");
            return 2;
        }
    }
    if (runs <= 0) runs = quick ? kRuns / 4 : kRuns;
    const Plant plants[] = {
        {"smooth, the operator's step 0 -> 1000 RPM at R51", {}, false, 0, 1000},
        {"smooth, heavy (3x inertia), the operator's step", {"--inertia", "0.018"}, false, 0, 1000},
        {"smooth, light (0.3x inertia), load 30 %, the operator's step", {"--inertia", "0.0018", "--load", "0.3"}, false, 0, 1000},
        {"smooth, small fast step 850 -> 1000 RPM", {}, true, 850, 1000},
        {"noise 3 RPM, small fast step", {"--speed-noise", "3"}, true, 850, 1000},
        {"noise 10 RPM, small fast step", {"--speed-noise", "10"}, true, 850, 1000},
        {"noise 5 RPM, 2x inertia, load 30 %, small fast step", {"--speed-noise", "5", "--inertia", "0.012", "--load", "0.3"},
         true, 850, 1000},
        {"noise 10 RPM, the operator's step", {"--speed-noise", "10"}, false, 0, 1000},
    };
    const fs::path dir = fs::temp_directory_path() / ("veltro9_figures_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("XDG_STATE_HOME", dir.c_str(), 1);  // the steps' change journals stay in the bench's folder
    std::printf("\n== Step figures: each stated bound against veltro9-sim's --truth (115200, --wire-time) ==\n");
    bool allMet = true;
    for (const Plant& plant : plants)
        if (std::string(plant.name).find(only) != std::string::npos) RunPlant(dir, plant, runs, allMet);
    fs::remove_all(dir);
    return check && !allMet ? 1 : 0;
}
